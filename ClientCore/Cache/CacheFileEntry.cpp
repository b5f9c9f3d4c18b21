/*
 * Carries one cached file from the network to use. Deliveries go through WriteDownload into a work
 * file that opens with a cache header, and CommitDownload then renames the finished file over the
 * local path; memory files and streams gather their bytes in a list of buffers instead. Room in
 * the cache is claimed before bytes are written and given back when a download is dropped or a
 * file replaced. Progress queries read atomic counters and flags, and the main-thread query also
 * drives Prepare, which preloads plain files and mounts packs. ReadCacheHeader and
 * CheckCacheHeader decide whether a file already on disk still holds.
 */
#include "ClientCore/Cache/CacheFileEntry.h"

#include "ClientCore/Cache/CacheFileHeader.h"
#include "ClientCore/Cache/CacheSpace.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr const char* kTemporaryMarker = EngineCore::KernelHost::kTemporaryCacheMarker;

FileManager* GetFileManager() { return Kernel::GetInstance()->GetFileManager(); }

// The value of `name` in a response header: from `skip` characters after the name to the line end.
// Field names have no case: servers send "ETag" as often as "Etag".
bool FindField(const String& header, const char* name, uint32 skip, String& value)
{
    // Callers pass the name's length plus one for the colon as `skip`, so the blank after the
    // colon stays in the value: "Content-Length: 42" with 15 gives " 42".
    const uint32 at = header.FindFirst(name, 0, kNotFound, false);
    if (at == kNotFound)
        return false;
    const uint32 start = at + skip;
    // The start is clamped because a name at the very end of the text would put it past the last
    // character.
    uint32 end = header.FindFirst("\r\n", std::min(start, header.GetCharCount()));
    if (end == kNotFound)
        end = header.FindFirst("\n", std::min(start, header.GetCharCount()));
    // A field whose line has no end gives no value, and `value` keeps what it held.
    if (end == kNotFound || end < start)
        return false;
    value.Empty();
    value.AddData(end - start, header.GetBuffer() + start);
    return true;
}

bool SameText(const String& a, const String& b) { return a.GetCharCount() == b.GetCharCount() && a == b; }

// Asks the first game alone; with no factory or no game yet, the answer is no.
bool IsGameCheckingCachedPacks()
{
    Kernel* kernel = Kernel::GetInstance();
    GameFactory* factory = kernel->GetGameFactory();
    Game* game = factory ? factory->GetGameAt(0) : nullptr;
    return game && game->GetOption(kOptionCheckCachedPackFilesIntegrity) != 0;
}
}

CacheFileEntry::CacheFileEntry() = default;

CacheFileEntry::~CacheFileEntry()
{
    DestroyBuffers();
    DestroyPack();
}

// Endings are tested before the temporary marker, so a marked key that ends in ".kpk" is still a
// pack. The pattern takes a dot, a k and two digits at the end, as in "level.k07". A stream is not
// told by its key: that kind has to be set with SetKind.
uint16 CacheFileEntry::GetKindOfKey(const String& key)
{
    if (key.EndsWith(String(".kpk")))
        return kKindPack;
    int start = 0, end = 0;
    if (key.FindFirstMatching("(%.k%d%d)$", start, end))
        return kKindInstalledPack;
    if (key.BeginsWith(String(kTemporaryMarker)))
        return kKindMemory;
    return kKindPlain;
}

bool CacheFileEntry::IsStoredOnDisk() const
{
    const uint16 kind = GetKind();
    return kind == kKindPlain || kind == kKindPack || kind == kKindInstalledPack;
}

bool CacheFileEntry::IsPack() const
{
    const uint16 kind = GetKind();
    return kind == kKindPack || kind == kKindInstalledPack;
}

// The counters are stored before the flag, so a thread that sees the receive as finished also sees
// the counts that go with it.
void CacheFileEntry::SetReceiveState(int64 received, uint64 total, bool finished)
{
    iReceived.store(received, std::memory_order_release);
    iTotal.store(total, std::memory_order_release);
    SetFlags(kFlagReceiveFinished, finished);
}

void CacheFileEntry::SetSendState(int32 sent, bool finished)
{
    iSent.store(sent, std::memory_order_release);
    SetFlags(kFlagSendFinished, finished);
}

// A negative count is itself the status (-1 at the start, -2 after a failed pack). Otherwise it is
// the fraction, held at 0.99: 500 of 1000 gives 0.5, and 1000 of 1000 still gives 0.99, because 1
// is left to the callers, which look at the complete flag. An unknown total reads as 0.
float CacheFileEntry::StatusOfCounters() const
{
    const int64 received = GetReceived();
    const uint64 total = GetTotal();
    if (received < 0)
        return float(received);
    if (total == 0)
        return 0.0f;
    return std::min(float(received) / float(total), 0.99f);
}

float CacheFileEntry::GetReceiveStatus(bool needPrepared)
{
    if (HasFlags(kFlagDropped))
        return -1.0f;
    if (HasFlags(kFlagComplete))
    {
        // Answered before Prepare is reached, so a pack that failed to open is not tried again on
        // each query. The query in which it fails still returns 0.99; the next one returns -2.
        if (GetReceived() == -2)
            return -2.0f;
        if (needPrepared && !HasFlags(kFlagPrepared))
            SetFlags(kFlagPrepared, Prepare());
        // Content with no bytes has nothing to preload, so it counts as prepared at once. Packs
        // are left out because they are usable only after PreparePack has mounted them.
        const uint16 kind = GetKind();
        if ((kind == kKindPlain || kind == kKindMemory || kind == kKindStream) && GetReceived() == 0)
            AddFlags(kFlagPrepared);
        return needPrepared && !HasFlags(kFlagPrepared) ? 0.99f : 1.0f;
    }
    return StatusOfCounters();
}

float CacheFileEntry::PeekReceiveStatus(bool needPrepared)
{
    if (HasFlags(kFlagDropped))
        return -1.0f;
    // The complete flag alone is not enough here: while the work file is open the new bytes are
    // not yet at the local path, so the answer falls back to the counters, which stop at 0.99. The
    // lock is needed because the transfer thread opens and closes that file.
    bool pending = false;
    if (IsStoredOnDisk())
    {
        MutexLock lock(oLock);
        pending = oDownload.IsOpen();
    }
    if (HasFlags(kFlagComplete) && !pending)
    {
        if (GetReceived() == -2)
            return -2.0f;
        return needPrepared && !HasFlags(kFlagPrepared) ? 0.99f : 1.0f;
    }
    return StatusOfCounters();
}

// Before a send reports anything the count is -1, and so is the status. Unlike receiving, the
// finished flag alone gives 1.
float CacheFileEntry::GetSendStatus() const
{
    if (HasFlags(kFlagSendFinished))
        return 1.0f;
    const int32 sent = GetSent();
    if (sent < 0)
        return float(sent);
    const uint32 total = GetSendTotal();
    if (total == 0)
        return 0.0f;
    return std::min(float(sent) / float(total), 0.99f);
}

// Slots may be null, so the pointer is tested before its size, here and in GetBufferedSize.
bool CacheFileEntry::HasBufferedBytes() const
{
    for (const Buffer* buffer : aBuffers)
        if (buffer && buffer->GetDataSize())
            return true;
    return false;
}

uint64 CacheFileEntry::GetBufferedSize() const
{
    uint64 size = 0;
    for (const Buffer* buffer : aBuffers)
        size += buffer ? buffer->GetDataSize() : 0;
    return size;
}

// The first call makes the work file and puts the header in front, so the header carries the
// response values held at that moment; values taken later do not reach this file. A call with no
// bytes just makes sure the file and its header exist, which CommitDownload relies on.
bool CacheFileEntry::WriteDownload(const uint8* data, uint32 size)
{
    if (!oDownload.IsOpen())
    {
        CacheFileHeader header;
        header.sKey = sKey;
        header.sLastModified = sLastModified;
        header.sETag = sETag;
        header.sContentLength = sContentLength;
        header.iDay = iToday;
        Buffer prefix;
        // The header's bytes are claimed like the body's, before the work file is begun, so a full
        // cache is noticed before anything is written.
        if (!header.Build(prefix) || !ClaimDownload(prefix.GetDataSize()))
            return false;
        if (!oDownload.Begin(sLocalPath.GetBuffer()) || !oDownload.Write(prefix.GetData(), prefix.GetDataSize()))
            return FailDownload();
        SetHeaderSize(header.iHeaderSize);
    }
    if (!size)
        return true;
    if (!ClaimDownload(size))
        return false;
    return oDownload.Write(data, size) || FailDownload();
}

// Adds to what the download has claimed so far: a 200-byte header and a 1000-byte delivery leave
// iDownloadSize at 1200. A refusal drops the whole download and gives those 1200 back. Without a
// space nothing is counted and writing is not limited.
bool CacheFileEntry::ClaimDownload(uint64 size)
{
    if (!pSpace || pSpace->Claim(0, size, CacheSpace::Claimant::kDownload, sKey.GetBuffer()))
    {
        iDownloadSize += pSpace ? size : 0;
        return true;
    }
    AbandonDownload();
    return false;
}

void CacheFileEntry::AbandonDownload()
{
    oDownload.Abandon();
    if (pSpace)
        pSpace->Release(iDownloadSize);
    // Zeroed so that a second call has no room left to give back.
    iDownloadSize = 0;
}

void CacheFileEntry::AdoptDownload()
{
    uint32 size = 0;
    if (pSpace && oDownload.IsOpen())
        iDownloadSize = FileUtils::GetFileSizeByPath(GetPendingPath(), size) ? size : 0;
}

// Swaps the old size for the new one in a single claim, so growing from 300 to 500 does not need
// room for 800. A refusal leaves the stored size as it was. Without a space the size stays 0.
bool CacheFileEntry::ClaimStored(uint64 size, const String& name)
{
    const uint64 old = GetStoredSize();
    if (pSpace && !pSpace->Claim(old, size, CacheSpace::Claimant::kStore, name.GetBuffer()))
        return false;
    iStoredSize.store(pSpace ? size : 0, std::memory_order_release);
    if (pSpace && IsHeldOffFolder())
        pSpace->Hold(old, size);
    return true;
}

void CacheFileEntry::ReleaseStored()
{
    // Read and zeroed in one step, so two releases cannot give back the same bytes.
    const uint64 size = iStoredSize.exchange(0, std::memory_order_acq_rel);
    if (!pSpace)
        return;
    pSpace->Release(size);
    if (IsHeldOffFolder())
        pSpace->Hold(size, 0);
}

// Only a stored memory file's bytes are kept off the folder: downloads of memory files claim none.
bool CacheFileEntry::IsHeldOffFolder() const { return GetKindOfKey(sKey) == kKindMemory; }

// Until the rename both files count: an old file of 300 and a download of 500 take 800, and 500
// afterwards. The old room is therefore released only after Commit has succeeded; if it fails, the
// old file and its count stay.
bool CacheFileEntry::CommitDownload()
{
    if (!WriteDownload(nullptr, 0))
        return false;
    if (!oDownload.Commit())
        return FailDownload();
    // The whole download takes the place of the file it replaced.
    ReleaseStored();
    // The download's claim passes to the stored file without a new claim. iDownloadSize must then
    // be zeroed, or a later AbandonDownload would release room that the stored file still takes.
    iStoredSize.store(iDownloadSize, std::memory_order_release);
    iDownloadSize = 0;
    RemoveFlags(kFlagHeaderStale);
    AddFlags(kFlagReplaced);
    return true;
}

String CacheFileEntry::GetReadablePath()
{
    MutexLock lock(oLock);
    return oDownload.IsOpen() ? GetPendingPath() : sLocalPath;
}

String CacheFileEntry::GetPendingPath() const
{
    String path = sLocalPath.GetDirectory(false, true);
    path += oDownload.GetPendingName();
    return path;
}

bool CacheFileEntry::FailDownload()
{
    // Logged before the download is dropped, since closing and deleting files can change errno.
    Log::WarningF(LogCategory::kEnvironment, "Cache : could not write '%s' (%s)", sLocalPath.GetBuffer(), std::strerror(errno));
    AbandonDownload();
    return false;
}

// Meant to be called again until it returns true: false means not ready yet, or, for a pack,
// possibly failed. The work it starts goes on between calls.
bool CacheFileEntry::Prepare()
{
    if (!HasFlags(kFlagComplete))
        return false;
    // The transfer thread renamed the new file in; the file manager is the main thread's.
    if (HasFlags(kFlagReplaced))
    {
        // The flag is cleared before the file manager forgets the path, so a replacement that
        // lands in between sets it again and is handled by the next call.
        RemoveFlags(kFlagReplaced);
        ForgetInFileManager();
    }
    const uint16 kind = GetKind();
    if (kind == kKindMemory || kind == kKindStream)
        return true;
    FileManager* manager = GetFileManager();
    if (kind == kKindPlain)
    {
        if (!manager)
            return true;
        // The flag keeps later calls from asking again; they just poll until the preload ends. If
        // the manager refuses the preload, the file counts as ready without one.
        if (!HasFlags(kFlagPreloadRequested) && manager->PreloadFile(sLocalPath))
            AddFlags(kFlagPreloadRequested);
        return HasFlags(kFlagPreloadRequested) ? !manager->IsFilePreloading(sLocalPath) : true;
    }
    return PreparePack();
}

// Runs once per status query until the pack is mounted or has failed. A failure is recorded as -2
// in iReceived, which is what the status queries look at.
bool CacheFileEntry::PreparePack()
{
    FileManager* manager = GetFileManager();
    if (!manager)
        return false;
    // When the game wants cached packs checked, the file first goes through the manager's preload,
    // starting behind the cache header. The pack is opened only in a later call, once that load
    // has ended either way.
    if (IsGameCheckingCachedPacks() && !manager->IsCacheFileLoaded(sLocalPath) && !manager->HasFileLoadFailed(sLocalPath))
    {
        if (!manager->IsCacheFilePreloading(sLocalPath))
            manager->PreloadCacheFile(sLocalPath, GetHeaderSize());
        return false;
    }
    String game;
    bool opened = false;
    // A file whose load failed is not opened; it falls through to the failure below.
    if (!manager->HasFileLoadFailed(sLocalPath))
    {
        pPack = new (QUORIN_HERE) PakFile();
        opened = pPack && pPack->Open(sLocalPath, false, &game, String("gam"), GetHeaderSize(), nullptr, true);
    }
    if (!opened)
    {
        iReceived.store(-2, std::memory_order_release);
        Log::MessageF(LogCategory::kEnvironment, "Packfile : %s failed to load from cache", sKey.GetBuffer());
        delete pPack;
        pPack = nullptr;
        return false;
    }
    // A plain ".kpk" pack may not bring a Game with it; an installed pack may.
    if (!game.IsEmpty() && GetKind() == kKindPack)
    {
        iReceived.store(-2, std::memory_order_release);
        Log::MessageF(LogCategory::kEnvironment, "Packfile failed : %s contains a Game.", sKey.GetBuffer());
        delete pPack;
        pPack = nullptr;
        return false;
    }
    Log::MessageF(LogCategory::kEnvironment, "Packfile : %s loaded from cache", sKey.GetBuffer());
    String prefix(sKey);
    // Both pack endings, ".kpk" and ".kNN", are four characters, so "maps/town.kpk" is mounted
    // under "maps/town".
    prefix.RemoveData(prefix.GetCharCount() - 4, 4);
    pPack->SetMountPrefix(prefix);
    // The entry stays the pack's one owner: the file manager only unmounts it when it drops every pack.
    if (!manager->AddPakFile(pPack, false))
    {
        // No -2 is set here, so the next query that needs the pack prepared tries again from the
        // start.
        delete pPack;
        pPack = nullptr;
        return false;
    }
    pPack->SetReadable(true);
    return true;
}

void CacheFileEntry::DestroyPack()
{
    if (!pPack)
        return;
    // Unmounted before it is deleted, so that the manager is not left with a pointer to a
    // destroyed pack.
    if (FileManager* manager = GetFileManager())
        manager->RemovePakFile(pPack);
    delete pPack;
    pPack = nullptr;
}

// True means the file on disk can be used as it stands, as far as its own header tells. Plain
// local files and memory files carry no cache header, so they pass unread.
bool CacheFileEntry::ReadCacheHeader(const String& headerFile)
{
    if (HasFlags(kFlagPlainLocalFile) || GetKind() == kKindMemory)
        return true;
    Log::MessageF(LogCategory::kNone, "Load cache header from file : %s", headerFile.GetBuffer());
    Buffer bytes;
    uint32 size = 0;
    if (!FileUtils::GetFileSizeByPath(headerFile, size) || size == 0 ||
        !bytes.LoadFromFile(headerFile.GetBuffer(), 0, std::min(size, CacheFileHeader::kReadSize)))
        return false;
    CacheFileHeader header;
    const bool parsed = header.Parse(bytes.GetData(), bytes.GetDataSize());
    // Taken even when the rest of the header does not parse, as long as a size was found.
    if (header.iHeaderSize)
        SetHeaderSize(header.iHeaderSize);
    if (!parsed)
        return false;
    // The values are taken before the size check, so they stay held even when this returns false.
    MutexLock lock(oLock);
    sLastModified = header.sLastModified;
    sETag = header.sETag;
    sContentLength = header.sContentLength;
    // A download that named no length (a chunked body) was renamed into place whole: it holds, and
    // keeps the day it had.
    if (header.sContentLength.IsEmpty())
        return true;
    // What follows the header must have the named length: a 1200-byte file with a 200-byte header
    // has to match 1000. The header's day is taken only after this.
    if (!header.MatchesContentSize(uint64(size) - header.iHeaderSize))
        return false;
    iHeaderDay = header.iDay;
    return true;
}

bool CacheFileEntry::ReadSecuredHeader(const String& file)
{
    if (HasFlags(kFlagPlainLocalFile) || GetKind() == kKindMemory)
        return true;
    uint32 size = 0;
    Buffer bytes;
    if (!FileUtils::GetFileSizeByPath(file, size) || size == 0 || !bytes.LoadFromFile(file.GetBuffer(), 0, std::min(size, CacheFileHeader::kReadSize)))
        return false;
    uint16 headerSize = CacheFileHeader::kSecuredSize;
    const bool secured = CacheFileHeader::IsSecured(bytes.GetData(), bytes.GetDataSize(), size, headerSize);
    // The header size is set whether or not the check succeeds. No response values are read on
    // this path.
    SetHeaderSize(headerSize);
    return secured;
}

// False means the cached copy does not match the response. New values are stored even on a
// mismatch, so that the header WriteDownload builds next describes the new content. With an empty
// response the held values alone decide.
bool CacheFileEntry::CheckCacheHeader(const String& responseHeader)
{
    if (HasFlags(kFlagPlainLocalFile) || GetKind() == kKindMemory)
        return true;
    AddFlags(kFlagHeaderChecked);
    bool result = true;
    if (!responseHeader.IsEmpty())
    {
        // The Content-Length of a partial response is that of the range sent, not of the file, so
        // it is neither compared nor kept.
        const bool partial = responseHeader.FindFirst("Partial Content") != kNotFound;
        sResponseHeader = responseHeader;
        String value;
        if (FindField(responseHeader, "Last-Modified", 14, value))
        {
            if (!SameText(value, sLastModified))
            {
                result = false;
                Log::MessageF(LogCategory::kNone, "CheckCacheHeader failed due to LastModified field : %s - %s", sLastModified.GetBuffer(), value.GetBuffer());
            }
            sLastModified = value;
        }
        if (FindField(responseHeader, "Etag", 5, value))
        {
            // A first ETag with none held is not a change, whereas a Last-Modified with none held
            // is. A field missing from the response leaves its held value alone.
            if (result && !sETag.IsEmpty() && !SameText(value, sETag))
            {
                result = false;
                Log::MessageF(LogCategory::kNone, "CheckCacheHeader failed due to ETag field : %s - %s", sETag.GetBuffer(), value.GetBuffer());
            }
            sETag = value;
        }
        if (!partial)
        {
            // A full response that names no length fails the check, since the file's size cannot
            // be compared with it.
            if (!FindField(responseHeader, "Content-Length", 15, value))
                result = false;
            else
            {
                const bool same = SameText(value, sContentLength);
                sContentLength = value;
                if (!same)
                    result = false;
                else if (result)
                {
                    // Equal text does not prove the file is whole, so the size on disk, less the
                    // header, is compared too.
                    uint32 size = 0;
                    CacheFileHeader header;
                    header.sContentLength = sContentLength;
                    if (!FileUtils::GetFileSizeByPath(sLocalPath, size))
                        result = false;
                    else if (!header.MatchesContentSize(uint64(size) - GetHeaderSize()))
                    {
                        uint32 length = 0;
                        // Only for the log line: a length that does not read shows as 0.
                        (void)sContentLength.ToUInt(&length);
                        Log::MessageF(LogCategory::kNone, "CheckCacheHeader failed due to ContentLength field : %i - %i", int(length), int(int64(size) - GetHeaderSize()));
                        result = false;
                    }
                }
            }
        }
    }
    // With neither a date nor an ETag held, a length is the least that must be known for the copy
    // to hold.
    if (!sLastModified.IsEmpty() || !sETag.IsEmpty())
        return result;
    return !sContentLength.IsEmpty() && result;
}

// Fills the last buffer to kBufferWindow (524288 bytes) before adding another: with 500000 held, a
// delivery of 50000 puts 24288 there and 25712 in a new one. On failure the bytes already copied
// stay.
bool CacheFileEntry::AppendReceived(const uint8* data, uint32 size)
{
    Buffer* last = aBuffers.GetCount() ? aBuffers.GetLast() : nullptr;
    while (size)
    {
        if (!last || last->GetDataSize() >= kBufferWindow)
        {
            last = new (QUORIN_HERE) Buffer();
            if (!last || !last->Reserve(kBufferWindow) || aBuffers.Add(last) == kNotFound)
            {
                // The buffer did not get into the array, so nothing else would free it.
                delete last;
                return false;
            }
        }
        // A buffer made by GetLastBuffer has had no room reserved; the full window is taken at
        // once so that it need not grow with each delivery.
        if (last->GetCapacity() < kBufferWindow && !last->Reserve(kBufferWindow))
            return false;
        const uint32 room = kBufferWindow - last->GetDataSize();
        const uint32 count = std::min(room, size);
        last->AddData(count, data);
        data += count;
        size -= count;
    }
    return true;
}

void CacheFileEntry::DropEmptyFirstBuffer()
{
    if (aBuffers.GetCount() > 1 && (!aBuffers[0] || aBuffers[0]->GetDataSize() == 0))
        RemoveBufferAt(0);
}

void CacheFileEntry::KeepFirstBufferEmpty()
{
    while (aBuffers.GetCount() > 1)
        RemoveBufferAt(aBuffers.GetCount() - 1);
    if (aBuffers.GetCount() && aBuffers[0])
        aBuffers[0]->SetDataSize(0);
}

void CacheFileEntry::DestroyBuffers()
{
    while (aBuffers.GetCount())
        RemoveBufferAt(aBuffers.GetCount() - 1);
}

// The index is not checked, and later buffers move down by one. A null slot is fine to remove.
void CacheFileEntry::RemoveBufferAt(uint32 index)
{
    delete aBuffers[index];
    aBuffers.RemoveAt(index);
}

Buffer* CacheFileEntry::GetLastBuffer()
{
    if (aBuffers.GetCount() && aBuffers.GetLast())
        return aBuffers.GetLast();
    Buffer* buffer = new (QUORIN_HERE) Buffer();
    if (!buffer)
        return nullptr;
    // A null last slot is filled in place, which keeps the buffer count unchanged.
    if (aBuffers.GetCount())
        aBuffers.GetLast() = buffer;
    else if (aBuffers.Add(buffer) == kNotFound)
    {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

String CacheFileEntry::GetResponseHeader()
{
    MutexLock lock(oLock);
    return sResponseHeader;
}

void CacheFileEntry::ForgetInFileManager()
{
    FileManager* manager = GetFileManager();
    if (!manager || sLocalPath.IsEmpty())
        return;
    manager->UnloadFile(sLocalPath);
    manager->UnloadCacheFile(sLocalPath);
    manager->CancelFilePreload(sLocalPath);
    manager->CancelCacheFilePreload(sLocalPath);
    // PreparePack gives up on a path marked as failed, so without this a newly downloaded pack
    // would be refused for the failure of the file it replaced.
    manager->ClearFileLoadFailed(sLocalPath);
}
}
