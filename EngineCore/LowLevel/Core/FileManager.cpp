/*
 * Runs the background file service: the worker's loop, the lock-order guard, the teardown, and the
 * queue and table helpers that loads and checks share. The main thread queues an entry and calls
 * `WakeUp`; `Run` then makes passes over loads, checks, writes and streams, and `Update` takes
 * finished work back. The two threads meet in the current entries, the atomic entry flags and
 * `bWorkQueued`. An entry must stop being current before it is freed, since the worker reaches it
 * through that pointer.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/FileManagerInternals.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cassert>
#include <cerrno>

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPassMicroseconds = 1000;

// The ranks of the file manager's mutexes that this thread holds, a bit each.
thread_local uint32 tHeldLockRanks = 0;
}

// Shifting the held bits right by `rank` leaves only equal and later ranks: holding rank 6 (64)
// and asking for rank 2 gives 16 and stops, while holding rank 2 (4) and asking for rank 6 gives
// 0.
FileManager::OrderedLock::OrderedLock(Mutex& mutex, LockRank rank) : rMutex(mutex), eRank(rank)
{
    // A rank at or after one held would break the order.
    assert((tHeldLockRanks >> rank) == 0 && "file manager lock taken out of order");
    rMutex.Lock();
    tHeldLockRanks |= 1u << rank;
}

// A try cannot block, so its order is not asserted, but its rank is recorded for the locks taken
// after it.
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
    // The worker is stopped first because the calls after this free packs and entries that it
    // reads.
    StopAndWait(1000);
    RemoveAllPakFiles();
    Clear();
    aFailedLoads.RemoveAll();
    aStreamedFiles.RemoveAll();
}

String FileManager::GetRelativePath(const String& path)
{
    // Tried before the root folder, which matters when one contains the other: with `/a/o/` as
    // override and `/a/` as root, `/a/o/x` becomes `x`, not `o/x`.
    const String& overrideRoot = CoreServices::GetOverrideRootPath();
    if (!overrideRoot.IsEmpty() && path.BeginsWith(overrideRoot))
        return String(path.GetBuffer() + overrideRoot.GetCharCount());
    const String& root = CoreServices::GetRootPath();
    if (!root.IsEmpty() && path.BeginsWith(root))
        return String(path.GetBuffer() + root.GetCharCount());
    return path;
}

std::FILE* FileManager::ThreadOpenFromDisk(const char* path)
{
    std::FILE* file = FileUtils::OpenRegularStream(path);
    // A missing file is the usual miss of a lookup and stays silent.
    if (!file && errno == EINVAL)
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not load file '%s': %s", path, FileUtils::GetOpenFailureText(EINVAL));
        errno = EINVAL;
    }
    return file;
}

void FileManager::WakeUp()
{
    // Set before the resume: a worker about to pause either sees the flag and resumes itself, or
    // has already made the pause request that `Resume` below lifts.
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
    // Without this test a capacity above the counted bytes would wrap the unsigned count.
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
    // Taking the mutex waits for a worker that holds it while using the entry, so the caller may
    // free the entry afterwards.
    OrderedLock lock(mutex, rank);
    current = nullptr;
}

FileManager::FileEntry* FileManager::FindInQueue(const Queue<FileEntry*, kMemoryTagCache>& queue, const String& key)
{
    // The test comes before the decrement, so a count of 3 visits 2, 1, 0 and an empty queue
    // visits nothing.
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
    // A finished entry still counts as pending while it is current, because the main-thread step
    // has yet to look at its result.
    return entry && (!(*entry)->HasFlags(kDone) || *entry == current);
}

bool FileManager::QueueEntry(Queue<FileEntry*, kMemoryTagCache>& queue, const String& key, uint32 extra)
{
    // Tested before the allocation, so a full queue fails with nothing to free and the older
    // failure record intact.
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

void FileManager::Clear()
{
    // The worker must lose sight of both entries before the tables below free them.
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

// The worker thread

int FileManager::Run()
{
    oIdleTimer.Reset();
    while (!IsStopRequested())
    {
        bool busy = false;
        // The stop test is repeated before each step, so a request made during one step skips the
        // rest of the pass.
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
        // While `busy` is true the exchange is skipped, so the flag survives to restart the count
        // on the next idle pass.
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
        // The elapsed time is past the limit by now; without the reset an idle pass right after a
        // resume could pause the thread again.
        if (pausing)
            oIdleTimer.Reset();
    }
    return 0;
}
}
