#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/CoreServices.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kFileManagerLogCategory = 3;
constexpr uint32 kReadPieceSize = 0x40000;
constexpr uint32 kMaxCandidateLength = 1023;
constexpr uint32 kPassMicroseconds = 1000;

using Entry = FileManager::FileEntry;
constexpr uint32 kFailed = Entry::kFlagFailed;
constexpr uint32 kDone = Entry::kFlagDone;
constexpr uint32 kExternal = Entry::kFlagExternal;
constexpr uint32 kReady = Entry::kFlagReadyToWrite;
constexpr uint32 kCancelled = Entry::kFlagCancelled;

// The ranks of the file manager's mutexes that this thread holds, a bit each.
thread_local uint32 tHeldLockRanks = 0;

// Appends from `file` at `offset` into the room left in `target`, a piece at a time; answers false
// when a read came back empty before the room was filled.
bool ReadIntoRoom(std::FILE* file, Buffer& target, uint32& offset, uint32 limit)
{
    while (target.GetDataSize() < limit)
    {
        const uint32 at = target.GetDataSize();
        const uint32 read = FileUtils::ReadAt(target.GetData() + at, 1, std::min(limit - at, kReadPieceSize), file, offset);
        if (read == 0)
            return false;
        target.SetDataSize(at + read);
        offset += read;
    }
    return true;
}
}

class FileManager::OrderedLock
{
public:
    OrderedLock(Mutex& mutex, LockRank rank) : rMutex(mutex), eRank(rank)
    {
        // A rank at or after one held would break the order.
        assert((tHeldLockRanks >> rank) == 0 && "file manager lock taken out of order");
        rMutex.Lock();
        tHeldLockRanks |= 1u << rank;
    }
    ~OrderedLock() { UnlockInOrder(rMutex, eRank); }
    OrderedLock(const OrderedLock&) = delete;
    OrderedLock& operator=(const OrderedLock&) = delete;

private:
    Mutex& rMutex;
    const LockRank eRank;
};

bool FileManager::TryLockInOrder(Mutex& mutex, LockRank rank)
{
    if (!mutex.TryLock())
        return false;
    tHeldLockRanks |= 1u << rank;
    return true;
}

void FileManager::UnlockInOrder(Mutex& mutex, LockRank rank)
{
    tHeldLockRanks &= ~(1u << rank);
    mutex.Unlock();
}

FileManager::FileEntry::~FileEntry()
{
    if (pFile)
        std::fclose(pFile);
}

FileManager::FileManager() : aLoadQueue(kQueueCapacity), aCheckQueue(kQueueCapacity), aWriteQueue(kQueueCapacity)
{
    SetName("FileManagerThread");
    SetPriority(-0.5f);
    SetKind(1);
}

FileManager::~FileManager()
{
    StopAndWait(1000);
    RemoveAllPakFiles();
    Clear();
    aFailedLoads.RemoveAll();
    aStreamedFiles.RemoveAll();
}

String FileManager::GetRelativePath(const String& path)
{
    const String& overrideRoot = CoreServices::GetOverrideRootPath();
    if (!overrideRoot.IsEmpty() && path.BeginsWith(overrideRoot))
        return String(path.GetBuffer() + overrideRoot.GetCharCount());
    const String& root = CoreServices::GetRootPath();
    if (!root.IsEmpty() && path.BeginsWith(root))
        return String(path.GetBuffer() + root.GetCharCount());
    return path;
}

void FileManager::WakeUp()
{
    bWorkQueued.store(true, std::memory_order_release);
    if (!IsRunning())
        Start();
    Resume();
}

void FileManager::DeleteEntry(FileEntry* entry)
{
    if (entry && !entry->HasFlags(kExternal))
        Memory::Delete(entry, kMemoryTagCache);
}

void FileManager::ReleaseLoadEntry(FileEntry* entry)
{
    if (!entry)
        return;
    if (entry->bBufferSlot && iBufferedLoads > 0)
        --iBufferedLoads;
    entry->bBufferSlot = false;
    if (entry->HasFlags(kExternal))
        return;
    const uint32 capacity = entry->oData.GetCapacity();
    if (iCachedBytes >= capacity)
        iCachedBytes -= capacity;
    DeleteEntry(entry);
}

void FileManager::AddFailedLoad(const String& key)
{
    if (!aFailedLoads.Contains(key))
        aFailedLoads.Add(key, true);
}

void FileManager::ClearCurrent(FileEntry*& current, Mutex& mutex, LockRank rank)
{
    OrderedLock lock(mutex, rank);
    current = nullptr;
}

FileManager::FileEntry* FileManager::FindInQueue(const Queue<FileEntry*, kMemoryTagCache>& queue, const String& key)
{
    for (uint32 k = queue.GetCount(); k-- > 0;)
        if (FileEntry* entry = queue[k]; entry && !entry->HasFlags(kCancelled) && entry->sPath == key)
            return entry;
    return nullptr;
}

FileManager::FileEntry* FileManager::FindOldestInQueue(const Queue<FileEntry*, kMemoryTagCache>& queue, const String& key)
{
    for (uint32 k = 0; k < queue.GetCount(); ++k)
        if (FileEntry* entry = queue[k]; entry && !entry->HasFlags(kCancelled) && entry->sPath == key)
            return entry;
    return nullptr;
}

FileManager::FileEntry* FileManager::TakeEntryAt(StringHashTable<FileEntry*, kMemoryTagCache>& table, uint32 index, FileEntry*& current, Mutex& mutex,
                                                 LockRank rank)
{
    FileEntry* entry = table.GetAt(index);
    if (entry == current)
        ClearCurrent(current, mutex, rank);
    table.RemoveAt(index);
    return entry;
}

bool FileManager::IsFilePendingIn(const Queue<FileEntry*, kMemoryTagCache>& queue, const StringHashTable<FileEntry*, kMemoryTagCache>& table,
                                  const FileEntry* current, const String& key) const
{
    if (FindInQueue(queue, key))
        return true;
    FileEntry* const* entry = table.Get(key);
    return entry && (!(*entry)->HasFlags(kDone) || *entry == current);
}

bool FileManager::QueueEntry(Queue<FileEntry*, kMemoryTagCache>& queue, const String& key, uint32 extra)
{
    if (queue.IsFull())
        return false;
    FileEntry* entry = QUORIN_NEW(FileEntry, kMemoryTagCache);
    if (!entry)
        return false;
    entry->sPath = key;
    entry->iExtra = extra;
    // A new request supersedes an older failure of the same file.
    aFailedLoads.Remove(key);
    if (&queue == &aLoadQueue)
    {
        OrderedLock lock(oLoadMutex, kRankLoad);
        queue.Push(entry);
    }
    else
        queue.Push(entry);
    return true;
}

// Loads

bool FileManager::PreloadFile(const String& path)
{
    const String key = GetRelativePath(path);
    if (IsFileLoaded(key))
        UnloadFile(key);
    if (!IsFilePreloading(key) && !QueueEntry(aLoadQueue, key, 0))
        return false;
    WakeUp();
    return true;
}

bool FileManager::IsFileLoaded(const String& path) const
{
    FileEntry* const* entry = aLoadedFiles.Get(GetRelativePath(path));
    return entry && (*entry)->HasFlags(kDone) && !(*entry)->HasFlags(kFailed) && *entry != pCurrentLoad;
}

bool FileManager::IsFilePreloading(const String& path) const { return IsFilePendingIn(aLoadQueue, aLoadedFiles, pCurrentLoad, GetRelativePath(path)); }

bool FileManager::UnloadFile(const String& path)
{
    uint32 index = kNotFound;
    if (path.IsEmpty())
    {
        // Evicts the least-used file that was read at least once; the later of equals.
        if (iCacheBudget == 0)
            return false;
        uint32 least = 0;
        for (uint32 i = 0; i < aLoadedFiles.GetCount() && least != 1; ++i)
        {
            const FileEntry* entry = aLoadedFiles.GetAt(i);
            if (!entry->HasFlags(kDone) || entry->HasFlags(kExternal) || entry == pCurrentLoad || entry->iUseCount == 0)
                continue;
            if (index == kNotFound || entry->iUseCount <= least)
            {
                index = i;
                least = entry->iUseCount;
            }
        }
    }
    else if (!aLoadedFiles.SearchIndex(GetRelativePath(path), index))
        index = kNotFound;
    if (index == kNotFound)
        return false;
    ReleaseLoadEntry(TakeEntryAt(aLoadedFiles, index, pCurrentLoad, oCurrentLoadMutex, kRankCurrentLoad));
    return true;
}

bool FileManager::CancelFilePreload(const String& path)
{
    if (path.IsEmpty())
        return false;
    const String key = GetRelativePath(path);
    if (pCurrentLoad && pCurrentLoad->sPath == key)
    {
        ClearCurrent(pCurrentLoad, oCurrentLoadMutex, kRankCurrentLoad);
        return false;
    }
    OrderedLock lock(oLoadMutex, kRankLoad);
    FileEntry* entry = FindOldestInQueue(aLoadQueue, key);
    if (!entry)
        return false;
    entry->AddFlags(kCancelled);
    const uint32 capacity = entry->oData.GetCapacity();
    if (!entry->HasFlags(kExternal) && iCachedBytes >= capacity)
    {
        iCachedBytes -= capacity;
        entry->oData.Reallocate(0);
    }
    return true;
}

// Cache-file checks

bool FileManager::PreloadCacheFile(const String& path, uint32 pakOffset)
{
    const String key = GetRelativePath(path);
    if (IsCacheFileLoaded(key))
        UnloadCacheFile(key);
    if (!IsCacheFilePreloading(key) && !QueueEntry(aCheckQueue, key, pakOffset))
        return false;
    WakeUp();
    return true;
}

bool FileManager::IsCacheFileLoaded(const String& path) const
{
    FileEntry* const* entry = aCheckedFiles.Get(GetRelativePath(path));
    return entry && (*entry)->HasFlags(kDone) && *entry != pCurrentCheck;
}

bool FileManager::IsCacheFilePreloading(const String& path) const
{
    return IsFilePendingIn(aCheckQueue, aCheckedFiles, pCurrentCheck, GetRelativePath(path));
}

bool FileManager::UnloadCacheFile(const String& path)
{
    if (path.IsEmpty())
        return false;
    uint32 index = 0;
    if (!aCheckedFiles.SearchIndex(GetRelativePath(path), index))
        return false;
    DeleteEntry(TakeEntryAt(aCheckedFiles, index, pCurrentCheck, oCurrentCheckMutex, kRankCurrentCheck));
    return true;
}

bool FileManager::CancelCacheFilePreload(const String& path)
{
    if (path.IsEmpty())
        return false;
    FileEntry* entry = FindOldestInQueue(aCheckQueue, GetRelativePath(path));
    if (entry)
        entry->AddFlags(kCancelled);
    return entry != nullptr;
}

bool FileManager::HasFileLoadFailed(const String& path) const { return aFailedLoads.Contains(GetRelativePath(path)); }

bool FileManager::ClearFileLoadFailed(const String& path) { return aFailedLoads.Remove(GetRelativePath(path)); }

// Writes

bool FileManager::QueueFileWrite(const String& path)
{
    if (!IsFileWritePending(path))
    {
        FileEntry* entry = QUORIN_NEW(FileEntry, kMemoryTagCache);
        if (!entry)
            return false;
        entry->sPath = path;
        OrderedLock lock(oWriteMutex, kRankWrite);
        if (!aWriteQueue.Push(entry))
        {
            Memory::Delete(entry, kMemoryTagCache);
            return false;
        }
    }
    WakeUp();
    return true;
}

bool FileManager::QueueEntryWrite(FileEntry* entry)
{
    if (!entry)
        return false;
    {
        OrderedLock lock(oWriteMutex, kRankWrite);
        if (aWriteQueue.IsFull())
            return false;
        entry->iFlags.store((entry->iFlags.load() & ~(kDone | kFailed)) | kExternal | kReady, std::memory_order_release);
        aWriteQueue.Push(entry);
    }
    WakeUp();
    return true;
}

bool FileManager::IsFileWritePending(const String& path)
{
    // The worker asks with a load key, so a request under the root folder matches its key too.
    const auto matches = [&path](const FileEntry* entry) { return entry && (entry->sPath == path || GetRelativePath(entry->sPath) == path); };
    OrderedLock lock(oWriteMutex, kRankWrite);
    if (matches(pCurrentWrite))
        return true;
    for (uint32 k = aWriteQueue.GetCount(); k-- > 0;)
        if (matches(aWriteQueue[k]))
            return true;
    return false;
}

FileManager::FileEntry* FileManager::FindWriteRequest(const String& path)
{
    for (uint32 k = aWriteQueue.GetCount(); k-- > 0;)
        if (FileEntry* entry = aWriteQueue[k]; entry && entry->sPath == path)
            return entry;
    return nullptr;
}

bool FileManager::CancelFileWrite(const String& path)
{
    OrderedLock lock(oWriteMutex, kRankWrite);
    if (pCurrentWrite && pCurrentWrite->sPath == path)
    {
        // Out of the queue already: nothing else would free it.
        DeleteEntry(pCurrentWrite);
        pCurrentWrite = nullptr;
        bWriteFinished.store(false, std::memory_order_release);
    }
    for (uint32 k = 0; k < aWriteQueue.GetCount(); ++k)
        if (FileEntry*& entry = aWriteQueue[k]; entry && entry->sPath == path)
        {
            DeleteEntry(entry);
            entry = nullptr;
            return true;
        }
    return false;
}

// Loaded files

FileManager::FileEntry* FileManager::FindLoadedFile(const String& path)
{
    FileEntry** entry = aLoadedFiles.Get(GetRelativePath(path));
    return entry && (*entry)->HasFlags(kDone) && !(*entry)->HasFlags(kFailed) && *entry != pCurrentLoad ? *entry : nullptr;
}

FileManager::FileEntry* FileManager::FindQueuedFile(const String& path) { return FindInQueue(aLoadQueue, GetRelativePath(path)); }

bool FileManager::GetLoadedFileData(const String& path, Buffer& target, uint32 offset, uint32 count)
{
    FileEntry* entry = FindLoadedFile(path);
    if (!entry)
        return false;
    const uint32 size = entry->oData.GetDataSize();
    if (offset > size)
        return false;
    const uint32 served = count ? std::min(count, size - offset) : size - offset;
    if (!target.SetDataSize(0) || !target.AddData(served, entry->oData.GetData() + offset))
        return false;
    if (iCacheBudget)
        entry->iUseCount = std::min(entry->iUseCount + 1, kMaxUseCount);
    else
        UnloadFile(String(entry->sPath));
    return true;
}

bool FileManager::StoreLoadedFile(const String& path, uint32 size, const void* data, uint32 useCount)
{
    // Files opened normally are not copied while caching is off.
    if (useCount == 1 && iCacheBudget == 0)
        return false;
    FileEntry* entry = FindQueuedFile(path);
    if (!entry)
        entry = FindLoadedFile(path);
    return entry && StoreInEntry(*entry, size, data, useCount);
}

bool FileManager::StoreInEntry(FileEntry& entry, uint32 size, const void* data, uint32 useCount)
{
    if (size == 0 || size >= kSingleFileLimit)
    {
        entry.AddFlags(kFailed);
        return false;
    }
    // Never read: the eviction below cannot pick this entry.
    entry.iUseCount = 0;
    while (iCacheBudget && iCachedBytes + size > iCacheBudget && UnloadFile(String()))
        ;
    bool stored = false;
    if (iCacheBudget == 0 || iCachedBytes < iCacheBudget)
    {
        const uint32 capacity = entry.oData.GetCapacity();
        entry.oData.SetDataSize(0);
        if (entry.oData.Reallocate(size))
        {
            iCachedBytes = iCachedBytes - std::min(iCachedBytes, capacity) + size;
            entry.iUseCount = useCount;
            if (data)
            {
                entry.oData.AddData(size, data);
                entry.AddFlags(kDone);
            }
            else
                entry.RemoveFlags(kDone);
            stored = true;
        }
    }
    entry.RemoveFlags(kFailed);
    return stored;
}

// Packs

const char* FileManager::GetPathInPakFile(const PakFile& pak, const char* path)
{
    const String& prefix = pak.GetMountPrefix();
    if (prefix.IsEmpty())
        return path;
    const uint32 length = prefix.GetCharCount();
    for (const char* at = std::strstr(path, prefix.GetBuffer()); at; at = std::strstr(at + 1, prefix.GetBuffer()))
        if (at[length] == '/')
            return at + length + 1;
    return nullptr;
}

bool FileManager::LoadFileFromPakFiles(String& path, Buffer& target, uint32* totalSize, uint32 offset, uint32 count)
{
    OrderedLock lock(oPakListMutex, kRankPakList);
    // Every pack is asked with the caller's path: a prefixed pack that lacks the file leaves no trace.
    for (uint32 i = aPakFiles.GetCount(); i-- > 0;)
    {
        const char* seen = GetPathInPakFile(*aPakFiles[i], path.GetBuffer());
        if (!seen)
            continue;
        String seenPath(seen);
        if (aPakFiles[i]->OpenFile(seenPath, &target, totalSize, offset, count))
        {
            path = seenPath;
            return true;
        }
    }
    return false;
}

uint32 FileManager::IsFileInPakFiles(const String& path)
{
    OrderedLock lock(oPakListMutex, kRankPakList);
    for (uint32 i = aPakFiles.GetCount(); i-- > 0;)
        if (const char* seen = GetPathInPakFile(*aPakFiles[i], path.GetBuffer()))
            if (const uint32 crc = aPakFiles[i]->GetFileCRC(String(seen)))
                return crc;
    return 0;
}

bool FileManager::AddPakFile(PakFile* pak)
{
    if (!pak)
        return false;
    {
        OrderedLock list(oPakListMutex, kRankPakList);
        OrderedLock read(oPakReadMutex, kRankPakRead);
        if (aPakFiles.Add(pak) == kNotFound)
        {
            Log::WarningF(0, "Could not mount PAK '%s'", pak->GetName().GetBuffer());
            return false;
        }
    }
    // What was loaded may be shadowed by the new pack.
    ClearCurrent(pCurrentLoad, oCurrentLoadMutex, kRankCurrentLoad);
    for (uint32 i = 0; i < aLoadedFiles.GetCount(); ++i)
        ReleaseLoadEntry(aLoadedFiles.GetAt(i));
    aLoadedFiles.RemoveAll();
    iCachedBytes = 0;
    return true;
}

void FileManager::RemovePakFile(PakFile* pak)
{
    OrderedLock list(oPakListMutex, kRankPakList);
    OrderedLock read(oPakReadMutex, kRankPakRead);
    const uint32 index = aPakFiles.Find(pak);
    if (index != kNotFound)
        aPakFiles.RemoveAt(index);
}

void FileManager::RemoveAllPakFiles()
{
    while (aPakFiles.GetCount())
    {
        PakFile* pak = aPakFiles[0];
        RemovePakFile(pak);
        delete pak;
    }
}

// Streamed files

void FileManager::AddStreamedFile(File* file)
{
    if (!file)
        return;
    {
        OrderedLock lock(oStreamMutex, kRankStream);
        file->Reserve(kStreamWindow);
        if (aStreamedFiles.Find(file) == kNotFound)
            aStreamedFiles.Add(file);
    }
    WakeUp();
}

void FileManager::RemoveStreamedFile(File* file)
{
    OrderedLock lock(oStreamMutex, kRankStream);
    const uint32 index = aStreamedFiles.Find(file);
    if (index != kNotFound)
        aStreamedFiles.RemoveAt(index);
}

void FileManager::ClearStreamedFiles(bool freeMemory)
{
    OrderedLock lock(oStreamMutex, kRankStream);
    // Their readers would otherwise wait for data that nothing brings any more.
    for (File* file : aStreamedFiles)
        if (file)
            file->iStreamFlags.fetch_and(uint8(~File::kStreamFlagStreaming), std::memory_order_acq_rel);
    aStreamedFiles.RemoveAll(freeMemory);
}

void FileManager::Clear()
{
    ClearCurrent(pCurrentLoad, oCurrentLoadMutex, kRankCurrentLoad);
    ClearCurrent(pCurrentCheck, oCurrentCheckMutex, kRankCurrentCheck);
    {
        OrderedLock lock(oWriteMutex, kRankWrite);
        DeleteEntry(pCurrentWrite);
        pCurrentWrite = nullptr;
        bWriteFinished.store(false, std::memory_order_release);
        for (FileEntry* entry = nullptr; aWriteQueue.Pop(entry);)
            DeleteEntry(entry);
    }
    ClearStreamedFiles(false);
    for (uint32 i = 0; i < aLoadedFiles.GetCount(); ++i)
        ReleaseLoadEntry(aLoadedFiles.GetAt(i));
    aLoadedFiles.RemoveAll();
    {
        OrderedLock lock(oLoadMutex, kRankLoad);
        for (FileEntry* entry = nullptr; aLoadQueue.Pop(entry);)
            ReleaseLoadEntry(entry);
    }
    for (uint32 i = 0; i < aCheckedFiles.GetCount(); ++i)
        DeleteEntry(aCheckedFiles.GetAt(i));
    aCheckedFiles.RemoveAll();
    for (FileEntry* entry = nullptr; aCheckQueue.Pop(entry);)
        DeleteEntry(entry);
    iCachedBytes = 0;
    iBufferedLoads = 0;
}

// The main-thread step

void FileManager::Update()
{
    UpdateLoads();
    UpdateChecks();
    UpdateWrites();
}

void FileManager::UpdateLoads()
{
    bool handed = false;
    {
        OrderedLock lock(oLoadMutex, kRankLoad);
        for (uint32 k = 0; k < aLoadQueue.GetCount(); ++k)
        {
            FileEntry* entry = aLoadQueue[k];
            if (!entry || entry->iSize == 0 || entry->HasFlags(kCancelled | kFailed) || entry->oData.GetCapacity() == entry->iSize)
                continue;
            if (entry->iSize == kSizeNotFound)
            {
                entry->AddFlags(kFailed);
                continue;
            }
            // The last slot is kept for the head of the queue, which holds back every delivery.
            if (iBufferedLoads >= (k == 0 ? kBufferSlots : kBufferSlots - 1))
                continue;
            if (StoreInEntry(*entry, entry->iSize, nullptr, 0))
            {
                ++iBufferedLoads;
                entry->bBufferSlot = true;
                if (entry->iStoredSize && !entry->oScratch.Reallocate(entry->iStoredSize))
                    entry->AddFlags(kFailed);
            }
        }
    }

    if (pCurrentLoad && pCurrentLoad->HasFlags(kDone))
    {
        FileEntry* finished = pCurrentLoad;
        ClearCurrent(pCurrentLoad, oCurrentLoadMutex, kRankCurrentLoad);
        finished->oScratch.Reallocate(0);
        // Nothing delivered it whole: it is a failed load, not a loaded file.
        if (finished->HasFlags(kFailed))
        {
            const String key(finished->sPath);
            UnloadFile(key);
            AddFailedLoad(key);
        }
    }
    if (pCurrentLoad)
        return;

    {
        OrderedLock lock(oLoadMutex, kRankLoad);
        while (!pCurrentLoad && !aLoadQueue.IsEmpty())
        {
            FileEntry* entry = aLoadQueue[0];
            const bool ready = entry && !entry->HasFlags(kCancelled | kFailed) && entry->iSize && entry->iSize == entry->oData.GetCapacity();
            if (entry && !entry->HasFlags(kCancelled) && !entry->HasFlags(kFailed) && !ready)
                break;
            aLoadQueue.Pop(entry);
            if (ready)
            {
                // An unfinished copy left by a cancelled current load gives way.
                UnloadFile(entry->sPath);
                if (aLoadedFiles.Add(entry->sPath, entry))
                {
                    if (entry->bBufferSlot)
                        --iBufferedLoads;
                    entry->bBufferSlot = false;
                    OrderedLock current(oCurrentLoadMutex, kRankCurrentLoad);
                    pCurrentLoad = entry;
                    handed = true;
                    break;
                }
                entry->AddFlags(kFailed);
            }
            if (entry && entry->HasFlags(kFailed) && !entry->HasFlags(kCancelled))
                AddFailedLoad(entry->sPath);
            ReleaseLoadEntry(entry);
        }
    }
    // The worker may have paused itself while the entry waited for its buffer.
    if (handed)
        WakeUp();
}

void FileManager::UpdateChecks()
{
    if (pCurrentCheck && pCurrentCheck->HasFlags(kDone))
    {
        if (pCurrentCheck->HasFlags(kFailed))
        {
            const String key(pCurrentCheck->sPath);
            AddFailedLoad(key);
            UnloadCacheFile(key);
        }
        else
            ClearCurrent(pCurrentCheck, oCurrentCheckMutex, kRankCurrentCheck);
    }
    bool handed = false;
    for (FileEntry* entry = nullptr; !pCurrentCheck && aCheckQueue.Pop(entry);)
    {
        if (!entry || entry->HasFlags(kCancelled | kFailed))
        {
            if (entry && !entry->HasFlags(kCancelled))
                AddFailedLoad(entry->sPath);
            DeleteEntry(entry);
            continue;
        }
        UnloadCacheFile(entry->sPath);
        if (!aCheckedFiles.Add(entry->sPath, entry))
        {
            AddFailedLoad(entry->sPath);
            DeleteEntry(entry);
            continue;
        }
        OrderedLock current(oCurrentCheckMutex, kRankCurrentCheck);
        pCurrentCheck = entry;
        handed = true;
    }
    if (handed)
        WakeUp();
}

void FileManager::UpdateWrites()
{
    if (pCurrentWrite)
    {
        if (!bWriteFinished.load(std::memory_order_acquire))
            return;
        OrderedLock lock(oWriteMutex, kRankWrite);
        FileEntry* written = pCurrentWrite;
        if (written->HasFlags(kFailed))
            Log::WarningF(kFileManagerLogCategory, "Could not write file '%s'", written->sPath.GetBuffer());
        if (written->HasFlags(kExternal))
        {
            written->RemoveFlags(kReady);
            written->AddFlags(kDone);
        }
        else
            DeleteEntry(written);
        pCurrentWrite = nullptr;
        bWriteFinished.store(false, std::memory_order_release);
    }
    bool handed = false;
    {
        OrderedLock lock(oWriteMutex, kRankWrite);
        while (!aWriteQueue.IsEmpty() && !aWriteQueue[0])
        {
            FileEntry* empty = nullptr;
            aWriteQueue.Pop(empty);
        }
        // A request its owner has not finished holds back those behind it.
        if (!aWriteQueue.IsEmpty() && aWriteQueue[0]->HasFlags(kReady))
        {
            aWriteQueue.Pop(pCurrentWrite);
            handed = true;
        }
    }
    if (handed)
        WakeUp();
}

// The worker thread

int FileManager::Run()
{
    oIdleTimer.Reset();
    while (!IsStopRequested())
    {
        bool busy = false;
        if (!IsStopRequested())
            busy |= ThreadLoadFile();
        if (!IsStopRequested())
            busy |= ThreadCheckCacheFile();
        if (!IsStopRequested())
            busy |= ThreadWriteFile();
        if (!IsStopRequested())
            busy |= ThreadStreamFiles();
        usleep(kPassMicroseconds);

        bool pausing = false;
        if (busy || bWorkQueued.exchange(false, std::memory_order_acq_rel))
            oIdleTimer.Reset();
        else
        {
            oIdleTimer.Update();
            if (oIdleTimer.GetElapsed() > kIdleSecondsBeforePause)
            {
                RequestPause();
                // Work queued between the pass and the request: its resume may have come first.
                if (bWorkQueued.exchange(false, std::memory_order_acq_rel))
                    Resume();
                pausing = true;
            }
        }
        WaitIfPaused();
        if (pausing)
            oIdleTimer.Reset();
    }
    return 0;
}

bool FileManager::ThreadTryOpen(FileEntry& entry, const String& folder, const char* text, bool bare)
{
    if ((folder.IsEmpty() && !bare) || folder.GetCharCount() + std::strlen(text) > kMaxCandidateLength)
        return false;
    sCandidatePath = folder.GetBuffer();
    sCandidatePath.Append(text);
    entry.pFile = std::fopen(sCandidatePath.GetBuffer(), "rb");
    return entry.pFile != nullptr;
}

void FileManager::ThreadLookUp(FileEntry& entry)
{
    const String& overrideRoot = CoreServices::GetOverrideRootPath();
    const String& root = CoreServices::GetRootPath();
    const char* key = entry.sPath.GetBuffer();
    const char* slash = std::strchr(key, '/');
    const bool opened = ThreadTryOpen(entry, overrideRoot, key, false) || ThreadTryOpen(entry, root, key, false) ||
                        (slash && (ThreadTryOpen(entry, overrideRoot, slash + 1, false) || ThreadTryOpen(entry, root, slash + 1, false))) ||
                        ThreadTryOpen(entry, String(), key, true);
    if (opened)
        entry.iSize = FileUtils::GetFileSize(entry.pFile);
    if (entry.iSize == 0)
    {
        OrderedLock read(oPakReadMutex, kRankPakRead);
        for (uint32 i = aPakFiles.GetCount(); i-- > 0 && !IsStopRequested();)
        {
            const char* seen = GetPathInPakFile(*aPakFiles[i], key);
            uint32 stored = 0, unpacked = 0;
            if (seen && aPakFiles[i]->GetFileSizes(String(seen), stored, unpacked) && unpacked)
            {
                entry.iSize = unpacked;
                entry.iStoredSize = stored;
                break;
            }
        }
    }
    if (entry.iSize == 0)
        entry.iSize = kSizeNotFound;
}

void FileManager::ThreadFill(FileEntry& entry)
{
    if (entry.iStoredSize == 0)
    {
        uint32 offset = 0;
        if (entry.pFile)
            ReadIntoRoom(entry.pFile, entry.oData, offset, entry.iSize);
    }
    else
    {
        OrderedLock read(oPakReadMutex, kRankPakRead);
        for (uint32 i = aPakFiles.GetCount(); i-- > 0 && !IsStopRequested();)
        {
            const char* seen = GetPathInPakFile(*aPakFiles[i], entry.sPath.GetBuffer());
            if (seen && aPakFiles[i]->ReadFileChunk(String(seen), entry.oScratch, entry.oData))
                break;
        }
    }
    if (entry.pFile)
        std::fclose(entry.pFile);
    entry.pFile = nullptr;
    if (entry.oData.GetDataSize() != entry.iSize)
        entry.AddFlags(kFailed);
    entry.AddFlags(kDone);
}

bool FileManager::ThreadLoadFile()
{
    {
        OrderedLock lock(oLoadMutex, kRankLoad);
        for (uint32 k = 0; k < aLoadQueue.GetCount() && !IsStopRequested(); ++k)
        {
            FileEntry* entry = aLoadQueue[k];
            if (entry && entry->iSize == 0 && !entry->HasFlags(kCancelled) && !IsFileWritePending(entry->sPath))
                ThreadLookUp(*entry);
        }
    }
    // Taken by the main thread: it is handing work over or taking it back.
    if (!TryLockInOrder(oCurrentLoadMutex, kRankCurrentLoad))
        return true;
    bool busy = false;
    if (FileEntry* entry = pCurrentLoad; entry && !entry->HasFlags(kDone) && entry->iSize == entry->oData.GetCapacity())
    {
        ThreadFill(*entry);
        busy = true;
    }
    UnlockInOrder(oCurrentLoadMutex, kRankCurrentLoad);
    return busy;
}

bool FileManager::ThreadCheckCacheFile()
{
    if (!TryLockInOrder(oCurrentCheckMutex, kRankCurrentCheck))
        return false;
    bool busy = false;
    if (FileEntry* entry = pCurrentCheck; entry && !entry->HasFlags(kDone))
    {
        if (PakFile::VerifyFile(entry->sPath, false, entry->iExtra, true))
            entry->RemoveFlags(kFailed);
        else
            entry->AddFlags(kFailed);
        entry->AddFlags(kDone);
        busy = true;
    }
    UnlockInOrder(oCurrentCheckMutex, kRankCurrentCheck);
    return busy;
}

bool FileManager::ThreadWriteFile()
{
    OrderedLock lock(oWriteMutex, kRankWrite);
    FileEntry* request = pCurrentWrite;
    if (!request || bWriteFinished.load(std::memory_order_acquire) || !request->HasFlags(kReady))
        return false;
    request->RemoveFlags(kReady);
    bool written = false;
    if (std::FILE* file = request->sPath.IsEmpty() ? nullptr : std::fopen(request->sPath.GetBuffer(), request->iExtra ? "ab" : "wb"))
    {
        const uint32 size = request->oData.GetDataSize();
        written = size == 0 || std::fwrite(request->oData.GetData(), 1, size, file) == size;
        written = std::fclose(file) == 0 && written;
    }
    // Reported to the main thread, which logs it and tells the request's owner.
    if (!written)
        request->AddFlags(kFailed);
    bWriteFinished.store(true, std::memory_order_release);
    return true;
}

bool FileManager::ThreadStreamFromDisk(File& file, const String& path, uint32 knownTotal)
{
    std::FILE* source = std::fopen(path.GetBuffer(), "rb");
    if (!source)
        return false;
    file.iTotalSize = std::max(knownTotal, FileUtils::GetFileSize(source));
    const bool filled = ReadIntoRoom(source, file, file.iStreamOffset, file.GetCapacity());
    std::fclose(source);
    return filled;
}

bool FileManager::ThreadStreamFiles()
{
    OrderedLock lock(oStreamMutex, kRankStream);
    if (aStreamedFiles.GetCount() == 0)
        return false;
    for (uint32 i = 0; i < aStreamedFiles.GetCount();)
    {
        File* file = aStreamedFiles[i];
        if (!file || !file->bOpen)
        {
            aStreamedFiles.RemoveAt(i);
            continue;
        }
        bool more = true;
        // A reader holding the file is served on a later pass.
        if (TryLockInOrder(file->oMutex, kRankStreamedFile))
        {
            const uint32 room = file->GetCapacity() - file->GetDataSize();
            const uint8 source = file->GetStreamFlags() & (File::kStreamFlagPak | File::kStreamFlagDisk | File::kStreamFlagCallback);
            if (room == 0)
            {
                // The window is full until the reader takes data off it.
            }
            else if (source & File::kStreamFlagPak)
            {
                // The requested path: the resolved one lost the prefix its pack is mounted under.
                String path(file->sRequestedPath);
                const uint32 before = file->GetDataSize();
                more = file->iStreamOffset < file->iTotalSize &&
                       LoadFileFromPakFiles(path, *file, &file->iTotalSize, file->iStreamOffset, room);
                if (more)
                    file->iStreamOffset += file->GetDataSize() - before;
            }
            else if (source == File::kStreamFlagDisk)
                more = ThreadStreamFromDisk(*file, file->sPath, 0);
            else
            {
                String path(source == File::kStreamFlagCallback ? file->sPath : file->sRequestedPath);
                float progress = 0.0f;
                uint32 dataOffset = file->iStreamOffset;
                uint32 total = file->iTotalSize;
                if (source == File::kStreamFlagCallback)
                    File::CallOpenFileCallback(path, *file, progress, dataOffset, total);
                else
                {
                    OrderedLock write(oWriteMutex, kRankWrite);
                    if (File::CallOpenFileCallback(path, *file, progress, dataOffset, total) && progress > 0.0f && (source & File::kStreamFlagDisk) &&
                        file->GetCapacity() > file->GetDataSize())
                        more = ThreadStreamFromDisk(*file, file->sPath, total) || progress < 1.0f;
                }
            }
            UnlockInOrder(file->oMutex, kRankStreamedFile);
        }
        if (more)
        {
            ++i;
            continue;
        }
        file->iStreamFlags.fetch_and(uint8(~File::kStreamFlagStreaming), std::memory_order_acq_rel);
        aStreamedFiles.RemoveAt(i);
    }
    return true;
}
}
