/*
 * Loads whole files in the background and keeps them for the main thread. A request waits in
 * aLoadQueue while the worker finds its size; UpdateLoads then gives it a buffer and moves the
 * head of the queue into aLoadedFiles as pCurrentLoad, which the worker fills. A later UpdateLoads
 * call retires the finished load, so nothing is delivered unless it is called regularly. kDone,
 * kFailed and kCancelled carry the state of an entry between the two threads, and iCachedBytes
 * tracks buffer memory against iCacheBudget.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/FileManagerInternals.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kMaxCandidateLength = 1023;
}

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

// Being in the table is not enough: an entry is put there before its bytes arrive. Even a filled
// one counts only after UpdateLoads has stopped it being the current load.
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
        // Entries with count zero are skipped, so 1 is the lowest count there can be and ends the
        // search. Counts 3, 2, 2 pick the last entry, while 3, 1, 1 pick the second.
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

// True only for a request still in the queue. A current load is just let go: its entry stays in
// aLoadedFiles and, if unfinished, is ignored by the finders until something unloads it.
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
    // The entry keeps its place in the queue; UpdateLoads pops and releases it when it reaches the
    // head. Unless it is external, its buffer is given back at once, and the comparison with
    // iCachedBytes keeps the unsigned total from wrapping below zero.
    entry->AddFlags(kCancelled);
    const uint32 capacity = entry->oData.GetCapacity();
    if (!entry->HasFlags(kExternal) && iCachedBytes >= capacity)
    {
        iCachedBytes -= capacity;
        entry->oData.Reallocate(0);
    }
    return true;
}

bool FileManager::HasFileLoadFailed(const String& path) const { return aFailedLoads.Contains(GetRelativePath(path)); }

bool FileManager::ClearFileLoadFailed(const String& path) { return aFailedLoads.Remove(GetRelativePath(path)); }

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
    // A count of zero asks for everything after the offset. With size 100 and offset 90, a count
    // of 20 serves 10 bytes, and so does 0. The test above keeps the subtraction from wrapping.
    const uint32 served = count ? std::min(count, size - offset) : size - offset;
    if (!target.SetDataSize(0) || !target.AddData(served, entry->oData.GetData() + offset))
        return false;
    // Without a budget nothing is kept: one read, even of a part, unloads the file. The path is
    // copied for that because the entry owning it is released.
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

// Sizes the entry's buffer, charges it to iCachedBytes and, given data, copies it in. With null
// data the room is only reserved and kDone cleared, which is how UpdateLoads prepares a buffer for
// the worker.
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
    // The budget is a soft limit: with a budget of 100, 90 in use and nothing left to evict, a
    // file of 30 is still stored and brings the total to 120. The next store then waits until the
    // total is below 100.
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
    // Lack of room is no failure of the file. With the flag clear and the capacity still unlike
    // the size, UpdateLoads tries the entry again on its next pass.
    entry.RemoveFlags(kFailed);
    return stored;
}

void FileManager::UpdateLoads()
{
    bool handed = false;
    {
        OrderedLock lock(oLoadMutex, kRankLoad);
        for (uint32 k = 0; k < aLoadQueue.GetCount(); ++k)
        {
            // A size of zero means the worker has not looked the file up yet. A capacity equal to
            // the size is the sign that the buffer is in place, here and in ThreadLoadFile.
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
            // Copied, since UnloadFile releases the entry that holds the path.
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
            // A head still waiting for its size or buffer stops the loop, so files are delivered
            // in the order of request. Cancelled, failed and empty slots are popped and do not
            // block.
            if (entry && !entry->HasFlags(kCancelled) && !entry->HasFlags(kFailed) && !ready)
                break;
            aLoadQueue.Pop(entry);
            if (ready)
            {
                // An unfinished copy left by a cancelled current load gives way.
                UnloadFile(entry->sPath);
                if (aLoadedFiles.Add(entry->sPath, entry))
                {
                    // The slot is free as soon as the entry is handed over, so another queued file
                    // can get its buffer while this one is read.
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

bool FileManager::ThreadTryOpen(FileEntry& entry, const String& folder, const char* text, bool bare)
{
    if ((folder.IsEmpty() && !bare) || folder.GetCharCount() + std::strlen(text) > kMaxCandidateLength)
        return false;
    sCandidatePath = folder.GetBuffer();
    sCandidatePath.Append(text);
    entry.pFile = ThreadOpenFromDisk(sCandidatePath.GetBuffer());
    return entry.pFile != nullptr;
}

// Tries loose files first, then packs from the last added to the first. For "data/a.txt" the order
// is override root and root with the full key, both again with "a.txt", then the key by itself.
// The open file stays in pFile for ThreadFill.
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
    // Zero stands for not looked up yet, so a file found nowhere needs its own value; otherwise
    // the worker would search for it on every pass.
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
    // A short read fails the load, yet kDone is still set: UpdateLoads retires a load only when it
    // sees that flag.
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
            // A file with a write pending is left at size zero and looked up on a later pass, once
            // the write is over.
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
}
