#pragma once

#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>

namespace Quorin::EngineCore
{
class Buffer;
class PakFile;
}

namespace Quorin::ClientCore
{
class CacheSpace;

// One file known to the download cache: its key and local path, the values of the HTTP response that
// made it, the bytes of a download on their way to disk (or, for memory files and streams, held in
// memory), and the counters and flags that progress queries read.
//
// A download of a file kept on disk goes, as it arrives, to a work file beside the local path, behind
// its cache header; only the whole file is renamed over the local path, so a reader never meets part
// of one and memory never holds more than one delivery.
//
// The transfer thread writes bytes and reads the response values under `GetLock`; flags and counters
// are atomics. Everything that reaches the file manager runs on the main thread, which owns it.
class CacheFileEntry
{
public:
    enum Kind : uint16
    {
        kKindPlain = 0,
        kKindPack = 1,
        kKindMemory = 2,
        kKindStream = 3,
        kKindInstalledPack = 4
    };

    static constexpr uint32 kFlagPrepared = 0x1;
    static constexpr uint32 kFlagPreloadRequested = 0x2;
    static constexpr uint32 kFlagReaderClosed = 0x8;
    static constexpr uint32 kFlagPaused = 0x10;
    static constexpr uint32 kFlagDropped = 0x20;
    static constexpr uint32 kFlagReceiveFinished = 0x40;
    static constexpr uint32 kFlagSendFinished = 0x80;
    static constexpr uint32 kFlagComplete = 0x100;
    static constexpr uint32 kFlagHeaderChecked = 0x200;
    static constexpr uint32 kFlagHeaderStale = 0x400;
    static constexpr uint32 kFlagPlainLocalFile = 0x800;
    // A finished download replaced the local file: what the file manager holds of it is stale.
    static constexpr uint32 kFlagReplaced = 0x1000;

    // Received bytes are kept in buffers of this size at most.
    static constexpr uint32 kBufferWindow = 0x80000;

    CacheFileEntry();
    ~CacheFileEntry();
    CacheFileEntry(const CacheFileEntry&) = delete;
    CacheFileEntry& operator=(const CacheFileEntry&) = delete;

    // The kind a key gives: ".kpk" a pack, ".kNN" an installed pack, the temporary marker a memory file.
    static uint16 GetKindOfKey(const EngineCore::String& key);
    bool IsStoredOnDisk() const;
    bool IsPack() const;

    bool HasFlags(uint32 flags) const { return (iFlags.load(std::memory_order_acquire) & flags) != 0; }
    void AddFlags(uint32 flags) { iFlags.fetch_or(flags, std::memory_order_acq_rel); }
    void RemoveFlags(uint32 flags) { iFlags.fetch_and(~flags, std::memory_order_acq_rel); }
    void SetFlags(uint32 flags, bool on) { on ? AddFlags(flags) : RemoveFlags(flags); }

    uint16 GetKind() const { return iKind.load(std::memory_order_acquire); }
    void SetKind(uint16 kind) { iKind.store(kind, std::memory_order_release); }
    uint16 GetHeaderSize() const { return iHeaderSize.load(std::memory_order_acquire); }
    void SetHeaderSize(uint16 size) { iHeaderSize.store(size, std::memory_order_release); }
    uint32 GetHeaderDay() const { return iHeaderDay; }
    // The day stamp written into new headers.
    void SetToday(uint32 day) { iToday = day; }

    int64 GetReceived() const { return iReceived.load(std::memory_order_acquire); }
    uint64 GetTotal() const { return iTotal.load(std::memory_order_acquire); }
    int32 GetSent() const { return iSent.load(std::memory_order_acquire); }
    uint32 GetSendTotal() const { return iSendTotal.load(std::memory_order_acquire); }
    void SetReceiveState(int64 received, uint64 total, bool finished);
    void SetSendState(int32 sent, bool finished);
    void SetSendTotal(uint32 total) { iSendTotal.store(total, std::memory_order_release); }
    // The room this entry's bytes take in the cache (`SetSpace`, none without one): its file in the
    // cache folder (or a memory file's bytes), and the part of a download written so far.
    void SetSpace(CacheSpace* space) { pSpace = space; }
    uint64 GetStoredSize() const { return iStoredSize.load(std::memory_order_acquire); }
    // Main thread: the entry's file, found in the cache folder, is already counted there.
    void AdoptStored(uint64 size) { iStoredSize.store(size, std::memory_order_release); }
    // Main thread: the entry's bytes become `size`; false, with a line naming `name`, when the cache
    // would pass its size.
    bool ClaimStored(uint64 size, const EngineCore::String& name);
    // Its file is gone.
    void ReleaseStored();

    // Main thread: prepares on the way. -1 unknown or dropped, -2 failed, 0 to 0.99 in progress, 1 ready.
    float GetReceiveStatus(bool needPrepared);
    // Any thread, changing nothing: 1 only once the whole file is on disk (or in memory for memory
    // files and streams), so a file still being written never reads as complete.
    float PeekReceiveStatus(bool needPrepared);
    float GetSendStatus() const;
    // Main thread: makes complete content usable (mounts packs, preloads plain files).
    bool Prepare();

    // Main thread, before or between transfers.
    bool ReadCacheHeader(const EngineCore::String& headerFile);
    bool ReadSecuredHeader(const EngineCore::String& file);
    // Under the lock: compares a response header with the values held and takes the new ones.
    bool CheckCacheHeader(const EngineCore::String& responseHeader);

    EngineCore::Mutex& GetLock() { return oLock; }
    // The rest below: under the lock.
    // Writes downloaded bytes to the work file, which starts with the cache header made of the
    // response values held; false (the work file gone) when it cannot be made or written.
    bool WriteDownload(const uint8* data, uint32 size);
    // The whole download (its header alone when no byte came) replaces the local path; false, with
    // a warning, when it cannot.
    bool CommitDownload();
    // Where the file's bytes are read now: its work file while a download fills it, else the local
    // path (which only ever holds a whole file).
    EngineCore::String GetReadablePath();
    // Drops the work file and the room it took.
    void AbandonDownload();
    // The download's room becomes what is left of its work file on disk: a clear that deleted it took
    // its bytes off the count, so they are not its to give back.
    void AdoptDownload();
    // False when no buffer could be made.
    bool AppendReceived(const uint8* data, uint32 size);
    // A first buffer emptied by the reader goes, unless it is the only one.
    void DropEmptyFirstBuffer();
    // Keeps the first buffer with no bytes and destroys the others.
    void KeepFirstBufferEmpty();
    void DestroyBuffers();
    // Created when the array is empty or its last slot is null.
    EngineCore::Buffer* GetLastBuffer();
    EngineCore::Buffer* GetBufferAt(uint32 index) { return index < aBuffers.GetCount() ? aBuffers[index] : nullptr; }
    uint32 GetBufferCount() const { return aBuffers.GetCount(); }
    void RemoveBufferAt(uint32 index);
    bool HasBufferedBytes() const;
    uint64 GetBufferedSize() const;
    void SetResponseHeader(const EngineCore::String& header) { sResponseHeader = header; }

    // Locks by itself.
    EngineCore::String GetResponseHeader();
    // Main thread, without the entry's lock: the file manager forgets the local path (loaded, cached,
    // preloading, failed).
    void ForgetInFileManager();
    // Main thread: the mounted pack is unmounted and destroyed.
    void DestroyPack();
    EngineCore::PakFile* GetPack() const { return pPack; }

    EngineCore::String sLocalPath;
    EngineCore::String sKey;

private:
    float StatusOfCounters() const;
    // The open work file's path.
    EngineCore::String GetPendingPath() const;
    // Warns with the reason (errno) and drops the work file; false.
    bool FailDownload();
    // Counts `size` more bytes of the work file; false, with a line, when the cache would pass its size.
    bool ClaimDownload(uint64 size);
    // Its stored bytes lie off the cache folder, in memory.
    bool IsHeldOffFolder() const;
    bool PreparePack();

    std::atomic<uint32> iFlags{kFlagHeaderStale};
    std::atomic<uint16> iKind{kKindPlain};
    std::atomic<uint16> iHeaderSize{0};
    uint32 iHeaderDay = 0;
    uint32 iToday = 0;
    EngineCore::String sLastModified;
    EngineCore::String sETag;
    EngineCore::String sContentLength;
    EngineCore::String sResponseHeader;
    EngineCore::Array<EngineCore::Buffer*, EngineCore::kMemoryTagCache> aBuffers;
    EngineCore::FileSaver::Stream oDownload;
    EngineCore::Mutex oLock;
    std::atomic<int64> iReceived{-1};
    std::atomic<uint64> iTotal{0};
    CacheSpace* pSpace = nullptr;
    std::atomic<uint64> iStoredSize{0};
    // The work file's bytes, counted as they are written (under the lock).
    uint64 iDownloadSize = 0;
    std::atomic<int32> iSent{-1};
    std::atomic<uint32> iSendTotal{0};
    EngineCore::PakFile* pPack = nullptr;
};
}
