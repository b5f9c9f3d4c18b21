/*
 * Writes files in the background from a queue of requests. UpdateWrites takes the head request
 * once it is marked kReady and makes it pCurrentWrite; the worker saves it in ThreadWriteFile and
 * sets bWriteFinished; the next UpdateWrites call logs a failure and clears the request.
 * oWriteMutex guards the queue and the current request, oWriteDiskMutex covers the save itself,
 * and code that needs both takes the disk lock first.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/FileManagerInternals.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
// A path already pending is not queued twice and counts as success. The new request carries only
// its path and waits in the queue until it is marked ready.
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
        // Old result flags are cleared and the new state set in one store, before the push makes
        // the entry visible to others. kExternal keeps UpdateWrites from deleting an entry that
        // belongs to the caller.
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

// Looks in the queue alone and takes no lock; the current write is not found.
FileManager::FileEntry* FileManager::FindWriteRequest(const String& path)
{
    for (uint32 k = aWriteQueue.GetCount(); k-- > 0;)
        if (FileEntry* entry = aWriteQueue[k]; entry && entry->sPath == path)
            return entry;
    return nullptr;
}

bool FileManager::CancelFileWrite(const String& path)
{
    // Waiting for the disk lock lets a save in progress finish before its request is deleted.
    OrderedLock disk(oWriteDiskMutex, kRankWriteDisk);
    OrderedLock lock(oWriteMutex, kRankWrite);
    if (pCurrentWrite && pCurrentWrite->sPath == path)
    {
        // Out of the queue already: nothing else would free it.
        DeleteEntry(pCurrentWrite);
        pCurrentWrite = nullptr;
        bWriteFinished.store(false, std::memory_order_release);
    }
    // The slot is emptied, not removed; UpdateWrites drops it when it reaches the head. True is
    // returned only for such a queued request, not for the current one.
    for (uint32 k = 0; k < aWriteQueue.GetCount(); ++k)
        if (FileEntry*& entry = aWriteQueue[k]; entry && entry->sPath == path)
        {
            DeleteEntry(entry);
            entry = nullptr;
            return true;
        }
    return false;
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
            Log::WarningF(LogCategory::kLoadSave, "Could not write file '%s'", written->sPath.GetBuffer());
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

bool FileManager::ThreadWriteFile()
{
    OrderedLock disk(oWriteDiskMutex, kRankWriteDisk);
    FileEntry* request = nullptr;
    {
        OrderedLock lock(oWriteMutex, kRankWrite);
        request = pCurrentWrite;
        if (!request || bWriteFinished.load(std::memory_order_acquire) || !request->HasFlags(kReady))
            return false;
        // oWriteMutex is let go before the save, so the main thread can queue more while the disk
        // is busy; oWriteDiskMutex keeps CancelFileWrite away from the request meanwhile.
        request->RemoveFlags(kReady);
    }
    // The main thread changes the current request only once it is finished, or under the disk lock.
    const bool written = !request->sPath.IsEmpty() && FileSaver::Save(request->sPath.GetBuffer(), request->oData.GetData(),
                                                                       request->oData.GetDataSize(), request->iExtra != 0);
    OrderedLock lock(oWriteMutex, kRankWrite);
    // Reported to the main thread, which logs it and tells the request's owner.
    if (!written)
        request->AddFlags(kFailed);
    // Set last, since UpdateWrites tests it before taking the lock and then relies on kFailed
    // being settled. The result is true even for a failed write: a request was handled.
    bWriteFinished.store(true, std::memory_order_release);
    return true;
}
}
