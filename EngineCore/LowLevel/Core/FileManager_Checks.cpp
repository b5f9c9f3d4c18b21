/*
 * Verifies packs stored in cache files on the worker thread, one at a time. `PreloadCacheFile`
 * queues a request, `UpdateChecks` enters it in `aCheckedFiles` and makes it `pCurrentCheck`,
 * `ThreadCheckCacheFile` verifies it and marks it done, and a later `UpdateChecks` keeps the entry
 * or records the failure and drops it. The main thread alone changes `pCurrentCheck`, under its
 * mutex.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/FileManagerInternals.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

namespace Quorin::EngineCore
{
bool FileManager::PreloadCacheFile(const String& path, uint32 pakOffset)
{
    const String key = GetRelativePath(path);
    if (IsCacheFileLoaded(key))
        UnloadCacheFile(key);
    // A request already pending is left as it is, with the `pakOffset` it was queued with.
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
    // Blocks while the worker is verifying this entry, since the check holds the mutex throughout.
    DeleteEntry(TakeEntryAt(aCheckedFiles, index, pCurrentCheck, oCurrentCheckMutex, kRankCurrentCheck));
    return true;
}

bool FileManager::CancelCacheFilePreload(const String& path)
{
    if (path.IsEmpty())
        return false;
    FileEntry* entry = FindOldestInQueue(aCheckQueue, GetRelativePath(path));
    // Only marked here; `UpdateChecks` frees the entry when it pops it.
    if (entry)
        entry->AddFlags(kCancelled);
    return entry != nullptr;
}

void FileManager::UpdateChecks()
{
    if (pCurrentCheck && pCurrentCheck->HasFlags(kDone))
    {
        if (pCurrentCheck->HasFlags(kFailed))
        {
            // Copied, because the unload frees the entry that holds the path.
            const String key(pCurrentCheck->sPath);
            AddFailedLoad(key);
            UnloadCacheFile(key);
        }
        else
            ClearCurrent(pCurrentCheck, oCurrentCheckMutex, kRankCurrentCheck);
    }
    bool handed = false;
    // `pCurrentCheck` is tested before the pop, so no entry leaves the queue while another is
    // being checked.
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
        // Set last, because the main thread reads the failed flag as soon as it sees this one.
        entry->AddFlags(kDone);
        busy = true;
    }
    UnlockInOrder(oCurrentCheckMutex, kRankCurrentCheck);
    return busy;
}
}
