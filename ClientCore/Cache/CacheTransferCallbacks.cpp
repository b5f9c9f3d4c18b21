/*
 * Takes the bytes of running transfers into cache entries and hands them on to the file layer.
 * ReceiveData works under the entry's own lock: it checks the header and the limit, stores the
 * bytes on disk or in buffers, then records counts and flags. OnFileOpen reads those counts and
 * flags under the manager's lock to decide whether a path is served, and answers with buffered
 * bytes or with a path to read. Where both locks are held, the manager's is taken first and the
 * entry's second; a new callback must keep that order.
 */
#include "ClientCore/Cache/CacheTransferCallbacks.h"

#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheGameEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/CacheTransfers.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cstdint>

namespace Quorin::ClientCore
{
using namespace EngineCore;
using Entry = CacheFileEntry;

namespace
{
// Holds the cache manager's lock for a callback's whole run.
class ManagerLock
{
public:
    explicit ManagerLock(CacheManager& manager) : rManager(manager) { rManager.Lock(true); }
    // `Lock(false)` is the release, so that every early return of a callback gives the lock back.
    ~ManagerLock() { rManager.Lock(false); }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;

private:
    CacheManager& rManager;
};


// The file layer counts in 32 bits; the cache's limit keeps a file within them.
uint32 FileSize(const CacheFileEntry& entry) { return uint32(std::min<uint64>(entry.GetTotal(), UINT32_MAX)); }

// Moves at most `room` bytes from the front of `from` to the end of `to`: with room for 100 and 40
// waiting, 40 move. They leave the source only once AddData has answered true, so a failed copy
// loses nothing and counts as 0.
uint32 MoveBytes(Buffer& from, Buffer& to, uint32 room)
{
    const uint32 count = std::min(room, from.GetDataSize());
    if (count && to.AddData(count, from.GetData()))
    {
        from.RemoveLeft(count);
        return count;
    }
    return 0;
}
}

int32 CacheTransferCallbacks::OnDownloadData(const uint8* data, int32 size, uint32 total, bool finished, const String& responseHeader, void* entry,
                                             void* manager)
{
    if (!entry || !manager)
        return kAnswerFailed;
    return ReceiveData(data, size, total, finished, responseHeader, *static_cast<Entry*>(entry), *static_cast<CacheManager*>(manager), false);
}

int32 CacheTransferCallbacks::OnPackDownloadData(const uint8* data, int32 size, uint32 total, bool finished, const String& responseHeader,
                                                 void* entry, void* manager)
{
    if (!entry || !manager)
        return kAnswerFailed;
    // The final `true` marks a pack: its header is checked only while revalidating, and an
    // unchanged copy must also pass `PakFile::VerifyFile` to be kept.
    return ReceiveData(data, size, total, finished, responseHeader, *static_cast<Entry*>(entry), *static_cast<CacheManager*>(manager), true);
}

// Runs under the entry's lock, which ReceiveData holds. A failed entry carries the complete flag
// too, so that flag alone does not mean success: OnFileOpen looks for the received count of -2
// before it.
int32 CacheTransferCallbacks::Fail(Entry& entry, const String& responseHeader)
{
    entry.AbandonDownload();
    // A failed file is served to nobody until it is asked for again: what came of it goes now, not
    // when its name is removed.
    entry.DestroyBuffers();
    entry.SetResponseHeader(responseHeader);
    entry.AddFlags(Entry::kFlagComplete);
    entry.SetReceiveState(-2, uint64(-2), true);
    return kAnswerFailed;
}

int32 CacheTransferCallbacks::ReceiveData(const uint8* data, int32 size, uint32 total, bool finished, const String& responseHeader, Entry& entry,
                                          CacheManager& manager, bool pack)
{
    MutexLock lock(entry.GetLock());
    if (size == -2)
        return Fail(entry, responseHeader);
    // A dropped entry keeps nothing of its transfer: the work file is abandoned and the counts go
    // back to 0. The answer is done rather than failed, so the count never becomes -2.
    if (entry.HasFlags(Entry::kFlagDropped))
    {
        entry.AbandonDownload();
        if (Buffer* first = entry.GetBufferAt(0))
            first->SetDataSize(0);
        entry.SetReceiveState(0, 0, false);
        entry.RemoveFlags(Entry::kFlagComplete);
        return kAnswerDone;
    }

    const bool revalidate = manager.IsRevalidating();
    const bool checked = pack ? revalidate : entry.IsStoredOnDisk();
    if (checked && !entry.HasFlags(Entry::kFlagHeaderChecked) && !responseHeader.IsEmpty())
    {
        const bool unchanged = entry.CheckCacheHeader(responseHeader);
        // An unchanged copy ends the call here, before any byte of the body is counted or written.
        if (revalidate && unchanged)
        {
            // The cached copy stays, once a pack proves whole.
            if (!pack || PakFile::VerifyFile(entry.sLocalPath, false, entry.GetHeaderSize(), true))
            {
                entry.RemoveFlags(Entry::kFlagHeaderStale);
                entry.AddFlags(Entry::kFlagComplete);
                return kAnswerDone;
            }
            // The header matches but the pack does not verify: the copy goes, and the call runs on
            // to mark the header stale and take the bytes as a new download.
            FileUtils::RemoveFile(entry.sLocalPath);
            entry.ReleaseStored();
            entry.RemoveFlags(Entry::kFlagComplete);
        }
        if (revalidate)
            entry.AddFlags(Entry::kFlagHeaderStale);
    }

    // Whatever the server sends, a file holds no more than the limit: on disk for files kept there,
    // in memory for the others (for a stream, what its reader has not taken yet).
    const bool onDisk = entry.IsStoredOnDisk() && !entry.HasFlags(Entry::kFlagPlainLocalFile);
    const bool stream = entry.GetKind() == Entry::kKindStream;
    const uint64 limit = manager.GetMaxFileSize();
    // Null data or a size of 0 or less carries no bytes, yet the call still goes on to record the
    // total and the finish.
    const uint64 count = size > 0 && data ? uint64(size) : 0;
    int64 received = entry.GetReceived();
    // With a limit of 100, 90 received and 20 more make 110 and are refused. A stream that
    // received the same 90 but has only 10 left in its buffers holds 30 and goes on. A negative
    // received count stands for 0.
    const uint64 held = (stream ? entry.GetBufferedSize() : uint64(std::max<int64>(received, 0))) + count;
    if (held > limit || (!stream && uint64(total) > limit))
    {
        Log::WarningF(LogCategory::kEnvironment, "Cache : download of '%s' refused : more than %llu bytes", entry.sKey.GetBuffer(), (unsigned long long)limit);
        return Fail(entry, responseHeader);
    }
    if (count)
    {
        if (onDisk)
        {
            if (!entry.WriteDownload(data, uint32(count)))
                return Fail(entry, responseHeader);
        }
        else if (!(entry.HasFlags(Entry::kFlagReaderClosed) && entry.GetBufferCount()))
        {
            // Running out of memory leaves the receive state as it was, unlike a failed disk
            // write, which fails the whole entry.
            if (!entry.AppendReceived(data, uint32(count)))
                return kAnswerOutOfMemory;
            entry.DropEmptyFirstBuffer();
        }
        // Bytes passed over because the reader closed count as well, so that the transfer can
        // still reach its total.
        received = std::max<int64>(received, 0) + int64(count);
    }
    // A transfer that finishes with 900 of 1000 bytes is not complete; with a total of 0 the
    // finish alone is enough. The sign is tested before the cast, since a negative count would
    // turn into a huge one and pass.
    const bool complete = finished && received >= 0 && uint64(received) >= total;
    // Only the whole file takes the local path's place.
    if (complete && onDisk && !entry.CommitDownload())
        return Fail(entry, responseHeader);
    // Recorded after the commit, so that an entry on disk is marked complete only once its file is
    // in place.
    entry.SetReceiveState(received, total, finished);
    entry.SetFlags(Entry::kFlagComplete, complete);
    if (complete)
        return kAnswerDone;
    if (entry.HasFlags(Entry::kFlagPaused))
        return kAnswerPause;
    // 10 bytes received answer 13. The clamp comes before the addition, so that the largest answer
    // is INT32_MAX instead of an overflow, and a count of 0 or more never answers the same as
    // done.
    return int32(std::min<int64>(received, INT32_MAX - 3)) + 3;
}

// A send ends by its flag or by its count: 500 sent of 500 ends it even when `finished` is false.
// The sign is tested before the cast, because -1 as unsigned would reach any total.
int32 CacheTransferCallbacks::OnUploadProgress(const uint8*, int32 sent, uint32, bool finished, const String&, void* entryData, void* managerData)
{
    Entry* entry = static_cast<Entry*>(entryData);
    CacheManager* manager = static_cast<CacheManager*>(managerData);
    if (!entry || !manager)
        return kAnswerFailed;
    // With finish notification on, the count passed in is ignored and the whole send is recorded
    // as done.
    if (manager->GetTransfers() && manager->GetTransfers()->GetFinishNotification())
        entry->SetSendState(int32(entry->GetSendTotal()), true);
    else if (sent == -2)
    {
        entry->SetSendState(-2, false);
        return kAnswerFailed;
    }
    else
        entry->SetSendState(sent, finished || (sent >= 0 && uint32(sent) >= entry->GetSendTotal()));
    return entry->HasFlags(Entry::kFlagSendFinished) ? kAnswerDone : entry->GetSent() + 3;
}

bool CacheTransferCallbacks::IsEntryPaused(void* entry, void*) { return entry && static_cast<Entry*>(entry)->HasFlags(Entry::kFlagPaused); }

// A null entry counts as dropped here, while IsEntryPaused answers false for it.
bool CacheTransferCallbacks::IsEntryDropped(void* entry, void*) { return !entry || static_cast<Entry*>(entry)->HasFlags(Entry::kFlagDropped); }

CacheFileEntry* CacheTransferCallbacks::FindServed(CacheManager& manager, const String& path, bool searchSuffixes)
{
    if (Entry* entry = manager.Find(manager.StripDataFolder(path)))
        return entry;
    if (!searchSuffixes)
        return nullptr;
    String rest(path);
    // "a/b/c.dds" is tried as "b/c.dds", then as "c.dds", and the first entry found wins. Each
    // turn removes at least the slash, so the loop ends.
    for (uint32 slash = rest.FindFirst("/"); slash != kNotFound; slash = rest.FindFirst("/"))
    {
        rest.RemoveData(0, slash + 1);
        if (Entry* entry = manager.Find(rest))
            return entry;
    }
    return nullptr;
}

// The caller holds the entry's lock, as bytes leave the same buffers that ReceiveData appends to.
void CacheTransferCallbacks::ServeStream(Entry& entry, Buffer& buffer)
{
    if (entry.GetBufferCount() == 0)
        return;
    if (buffer.GetCapacity() < FileManager::kStreamWindow && !buffer.Reserve(FileManager::kStreamWindow))
        return;
    uint32 room = buffer.GetCapacity() - buffer.GetDataSize();
    Buffer* first = entry.GetBufferAt(0);
    // The test is strict: a room of exactly `kMinimumStreamRoom` still copies nothing.
    if (room <= kMinimumStreamRoom || !first || first->GetDataSize() == 0)
        return;
    room -= MoveBytes(*first, buffer, room);
    if (room && entry.GetBufferAt(1))
        MoveBytes(*entry.GetBufferAt(1), buffer, room);
    if (first->GetDataSize() == 0)
    {
        // Once the download is complete an emptied first buffer gives its place to the next; until
        // then it stays, empty.
        if (entry.HasFlags(Entry::kFlagComplete) && entry.GetBufferCount() > 1)
            entry.RemoveBufferAt(0);
        else
            first->SetDataSize(0);
    }
}

// `progress` goes both ways: the caller passes the lowest status it accepts and gets the entry's
// status back. A refusal leaves all the arguments as they were.
bool CacheTransferCallbacks::OnFileOpen(String& path, Buffer& buffer, float& progress, uint32& offset, uint32& size, void* managerData)
{
    if (!managerData)
        return false;
    CacheManager& manager = *static_cast<CacheManager*>(managerData);
    ManagerLock lock(manager);
    if (!manager.GetGameEntry() || manager.GetGameEntry()->GetEntryCount() == 0)
        return false;
    Entry* entry = FindServed(manager, path, true);
    if (!entry || entry->HasFlags(Entry::kFlagDropped) || entry->GetReceived() == -2)
        return false;
    // Undoes what OnFileClose set, so that ReceiveData appends to the entry's buffers again.
    entry->RemoveFlags(Entry::kFlagReaderClosed);
    // Only what is wholly on disk (or in memory) counts as ready: a file still being written is
    // served at most as in progress.
    const float status = entry->PeekReceiveStatus(false);
    const uint16 kind = entry->GetKind();
    const bool inMemory = kind == Entry::kKindMemory || kind == Entry::kKindStream;
    // Written as a negated `>=` so that a NaN on either side is refused too. A complete entry in
    // memory is served whatever its status says.
    if (!(status >= progress) && !(inMemory && entry->HasFlags(Entry::kFlagComplete)))
        return false;
    progress = status;
    if (kind == Entry::kKindMemory)
    {
        MutexLock entryLock(entry->GetLock());
        // The reader's buffer is emptied first, then the parts are joined in order into one whole
        // file.
        buffer.SetDataSize(0);
        for (uint32 i = 0; i < entry->GetBufferCount(); ++i)
            if (const Buffer* part = entry->GetBufferAt(i))
                buffer.AddData(part->GetDataSize(), part->GetData());
        offset = entry->GetHeaderSize();
        size = FileSize(*entry);
    }
    else if (kind == Entry::kKindStream)
    {
        MutexLock entryLock(entry->GetLock());
        ServeStream(*entry, buffer);
        size = FileSize(*entry);
    }
    else
    {
        // A download still arriving is read from its work file: a streamed reader follows the bytes
        // as they come, and the local path is only ever the whole file.
        size = FileSize(*entry);
        // A reader that brings its own offset keeps it; only a 0 is moved past the stored header.
        if (offset == 0)
            offset = entry->GetHeaderSize();
        path = entry->GetReadablePath();
    }
    return true;
}

void CacheTransferCallbacks::OnFileClose(const String& path, void* managerData)
{
    if (!managerData)
        return;
    CacheManager& manager = *static_cast<CacheManager*>(managerData);
    ManagerLock lock(manager);
    // From here on ReceiveData drops the bytes of an entry in memory that already has a buffer.
    // The path is looked up without the suffix search.
    if (Entry* entry = FindServed(manager, path, false))
        entry->AddFlags(Entry::kFlagReaderClosed);
}
}
