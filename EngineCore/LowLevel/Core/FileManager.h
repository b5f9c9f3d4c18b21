#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Queue.h"
#include "EngineCore/LowLevel/Foundation/StaticString.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <atomic>
#include <cstdio>

namespace Quorin::EngineCore
{
class File;
class PakFile;

// The engine's background file service: one, owned by the kernel. It preloads files into a table
// that `File::OpenForLoad` serves first, checks packs stored in cache files, writes buffers to disk,
// keeps the windows of streamed files filled and holds the mounted packs, newest first.
//
// Every operation belongs to the main thread except `LoadFileFromPakFiles`, which the worker also
// calls. The worker thread starts with the first queued work and touches only entries, streamed files
// and packs, never game objects; `Update` is the main-thread step that takes finished work back.
class FileManager : public TaggedObject<kMemoryTagNone>, public Thread
{
public:
    // One request or one loaded file.
    struct FileEntry
    {
        static constexpr uint32 kFlagFailed = 0x1;
        // Loaded, verified or written.
        static constexpr uint32 kFlagDone = 0x2;
        // Belongs to its caller: the file manager never frees it.
        static constexpr uint32 kFlagExternal = 0x4;
        static constexpr uint32 kFlagReadyToWrite = 0x8;
        static constexpr uint32 kFlagCancelled = 0x10;

        FileEntry() = default;
        ~FileEntry();
        FileEntry(const FileEntry&) = delete;
        FileEntry& operator=(const FileEntry&) = delete;

        [[nodiscard]] bool HasFlags(uint32 flags) const { return (iFlags.load(std::memory_order_acquire) & flags) != 0; }
        void AddFlags(uint32 flags) { iFlags.fetch_or(flags, std::memory_order_acq_rel); }
        void RemoveFlags(uint32 flags) { iFlags.fetch_and(~flags, std::memory_order_acq_rel); }

        // The path key of a load or check entry; the full path of a write request.
        String sPath;
        // Read by the main thread while the worker sets done or failed on the entry it holds.
        std::atomic<uint32> iFlags{0};
        // The file's bytes; for a write request the bytes to write.
        Buffer oData;
        // The stored bytes of a pack entry while the worker reads it.
        Buffer oScratch;
        // Check entry: the pack's offset in its file. Write request: non-zero appends.
        uint32 iExtra = 0;
        std::FILE* pFile = nullptr;
        // 0 not yet known, kSizeNotFound found nowhere.
        uint32 iSize = 0;
        // Non-zero when the bytes come from a pack.
        uint32 iStoredSize = 0;
        uint32 iUseCount = 0;
        // Holds one of the buffer slots while queued.
        bool bBufferSlot = false;
    };

    static constexpr uint32 kQueueCapacity = 128;
    static constexpr uint32 kSizeNotFound = 0xFFFFFFFFu;
    static constexpr uint32 kMaxUseCount = 255;
    static constexpr uint32 kSingleFileLimit = 0x100000;
    static constexpr uint32 kStreamWindow = 0x80000;
    static constexpr uint32 kStreamChunkSize = 0x10000;
    static constexpr uint32 kBufferSlots = 8;
    static constexpr float kIdleSecondsBeforePause = 10.0f;

    FileManager();
    ~FileManager() override;

    // The key of a load or check path: the path without the override root or the root folder it
    // begins with.
    [[nodiscard]] static String GetRelativePath(const String& path);

    bool PreloadFile(const String& path);
    [[nodiscard]] bool IsFileLoaded(const String& path) const;
    [[nodiscard]] bool IsFilePreloading(const String& path) const;
    // An empty path evicts the least-used file (only with a cache budget).
    bool UnloadFile(const String& path);
    bool CancelFilePreload(const String& path);

    bool PreloadCacheFile(const String& path, uint32 pakOffset);
    [[nodiscard]] bool IsCacheFileLoaded(const String& path) const;
    [[nodiscard]] bool IsCacheFilePreloading(const String& path) const;
    bool UnloadCacheFile(const String& path);
    bool CancelCacheFilePreload(const String& path);

    [[nodiscard]] bool HasFileLoadFailed(const String& path) const;
    bool ClearFileLoadFailed(const String& path);

    // Queues an owned request; the caller fills it through `FindWriteRequest` and marks it ready.
    bool QueueFileWrite(const String& path);
    // The caller keeps the entry and learns from kFlagDone that it was handled, from kFlagFailed
    // that the write failed.
    bool QueueEntryWrite(FileEntry* entry);
    [[nodiscard]] bool IsFileWritePending(const String& path);
    [[nodiscard]] FileEntry* FindWriteRequest(const String& path);
    bool CancelFileWrite(const String& path);

    [[nodiscard]] FileEntry* FindLoadedFile(const String& path);
    [[nodiscard]] FileEntry* FindQueuedFile(const String& path);
    // `count` 0 takes everything from `offset` on.
    [[nodiscard]] bool GetLoadedFileData(const String& path, Buffer& target, uint32 offset, uint32 count);
    bool StoreLoadedFile(const String& path, uint32 size, const void* data, uint32 useCount);

    // Newest pack first; on success `path` becomes the path as the serving pack saw it.
    bool LoadFileFromPakFiles(String& path, Buffer& target, uint32* totalSize, uint32 offset, uint32 count);
    // The CRC-32 of the entry in the newest pack that holds the path, 0 when none does.
    [[nodiscard]] uint32 IsFileInPakFiles(const String& path);
    // The size the newest pack that holds the path gives its entry once unpacked, 0 when none does.
    [[nodiscard]] uint32 GetUnpackedSizeInPakFiles(const String& path);
    [[nodiscard]] uint32 GetPakFileCount() const { return aPakFiles.GetCount(); }
    [[nodiscard]] PakFile* GetPakFileAt(uint32 index) const { return index < aPakFiles.GetCount() ? aPakFiles[index] : nullptr; }
    // The file manager owns mounted packs and destroys those still mounted when it goes, or when all
    // are removed; a pack mounted as lent (`owned` false) stays its owner's, who destroys it: removing
    // it here only unmounts it. False, with a log line, when the list cannot grow.
    bool AddPakFile(PakFile* pak, bool owned = true);
    void RemovePakFile(PakFile* pak);
    void RemoveAllPakFiles();
    // The path `pak` answers for `path` (a suffix of it), or null when its mount prefix does not
    // match: a prefixed pack answers only paths holding prefix + "/", with what follows.
    [[nodiscard]] static const char* GetPathInPakFile(const PakFile& pak, const char* path);

    void AddStreamedFile(File* file);
    void RemoveStreamedFile(File* file);
    void ClearStreamedFiles(bool freeMemory);
    // Streamed files the worker still refills: none once every one has been closed.
    [[nodiscard]] uint32 GetStreamedFileCount();

    // Drops all queued work and loaded files; failed loads and packs stay.
    void Clear();
    void Update();

    [[nodiscard]] uint32 GetCacheBudget() const { return iCacheBudget; }
    // 0 (the default) turns caching off: a preloaded file is dropped after its first read.
    void SetCacheBudget(uint32 budget) { iCacheBudget = budget; }
    [[nodiscard]] uint32 GetCachedBytes() const { return iCachedBytes; }
    [[nodiscard]] bool GetKeepLoadedFiles() const { return bKeepLoadedFiles; }
    // Files opened normally refresh their loaded copies.
    void SetKeepLoadedFiles(bool keep) { bKeepLoadedFiles = keep; }
    [[nodiscard]] uint32 GetStreamChunkSize() const { return kStreamChunkSize; }

protected:
    int Run() override;

private:
    using PathBuffer = StaticString<1024>;

    // The lock order. A thread holding one of these takes only those after it in this list:
    //   oStreamMutex, a streamed File's own mutex, oLoadMutex, oCurrentLoadMutex, oCurrentCheckMutex,
    //   oWriteDiskMutex, oWriteMutex, oPakListMutex, oPakReadMutex (and, inside that, a pack's own mutex).
    // Readers take a File's mutex from outside the file manager, so the worker only tries it. Every
    // lock of the file manager goes through `OrderedLock`; debug builds stop on one taken out of order.
    enum LockRank : uint32
    {
        kRankStream,
        kRankStreamedFile,
        kRankLoad,
        kRankCurrentLoad,
        kRankCurrentCheck,
        kRankWriteDisk,
        kRankWrite,
        kRankPakList,
        kRankPakRead
    };
    class OrderedLock;
    static bool TryLockInOrder(Mutex& mutex, LockRank rank);
    static void UnlockInOrder(Mutex& mutex, LockRank rank);

    bool ThreadLoadFile();
    bool ThreadCheckCacheFile();
    bool ThreadWriteFile();
    bool ThreadStreamFiles();
    // Phase A of a load: opens or finds the file and records its size.
    void ThreadLookUp(FileEntry& entry);
    // `folder` + `text`; an empty folder is tried only when `bare`.
    bool ThreadTryOpen(FileEntry& entry, const String& folder, const char* text, bool bare);
    // Opens a file on disk for reading; what is there but is not a regular file is refused with a
    // warning, so that a FIFO cannot hold the thread and a device cannot be read without end. Null,
    // errno set (EINVAL for the refused), when it does not open.
    static std::FILE* ThreadOpenFromDisk(const char* path);
    void ThreadFill(FileEntry& entry);
    // Appends at most the window's free room from `path` at the file's stream offset; false when the
    // file does not open or a read came back empty while room remained. `refused` tells a path that
    // is there but is not a regular file from one that is missing.
    bool ThreadStreamFromDisk(File& file, const String& path, uint32 knownTotal, bool& refused);

    // Starts or resumes the worker for new work.
    void WakeUp();
    void AddFailedLoad(const String& key);
    // Frees a load entry, giving back its cached bytes and its buffer slot.
    void ReleaseLoadEntry(FileEntry* entry);
    static void DeleteEntry(FileEntry* entry);
    // Newest first, and oldest first; cancelled entries are passed over.
    [[nodiscard]] static FileEntry* FindInQueue(const Queue<FileEntry*, kMemoryTagCache>& queue, const String& key);
    [[nodiscard]] static FileEntry* FindOldestInQueue(const Queue<FileEntry*, kMemoryTagCache>& queue, const String& key);
    // Takes the entry out of the table; a current entry stops being current first.
    FileEntry* TakeEntryAt(StringHashTable<FileEntry*, kMemoryTagCache>& table, uint32 index, FileEntry*& current, Mutex& mutex, LockRank rank);
    [[nodiscard]] bool IsFilePendingIn(const Queue<FileEntry*, kMemoryTagCache>& queue, const StringHashTable<FileEntry*, kMemoryTagCache>& table,
                         const FileEntry* current, const String& key) const;
    bool QueueEntry(Queue<FileEntry*, kMemoryTagCache>& queue, const String& key, uint32 extra);
    void ClearCurrent(FileEntry*& current, Mutex& mutex, LockRank rank);
    bool StoreInEntry(FileEntry& entry, uint32 size, const void* data, uint32 useCount);
    void UpdateLoads();
    void UpdateChecks();
    void UpdateWrites();

    StringHashTable<FileEntry*, kMemoryTagCache> aLoadedFiles;
    Queue<FileEntry*, kMemoryTagCache> aLoadQueue;
    StringHashTable<FileEntry*, kMemoryTagCache> aCheckedFiles;
    Queue<FileEntry*, kMemoryTagCache> aCheckQueue;
    // A cancelled request leaves a null slot.
    Queue<FileEntry*, kMemoryTagCache> aWriteQueue;
    Array<File*, kMemoryTagCache> aStreamedFiles;
    StringHashTable<bool, kMemoryTagCache> aFailedLoads;
    Array<PakFile*, kMemoryTagCache> aPakFiles;
    // Mounted packs that another owner destroys (main thread only).
    Array<PakFile*, kMemoryTagCache> aLentPakFiles;

    // In lock order.
    Mutex oStreamMutex;
    Mutex oLoadMutex;
    Mutex oCurrentLoadMutex;
    Mutex oCurrentCheckMutex;
    // Held by the worker while the current write is on its way to disk, outside `oWriteMutex`, which
    // the main thread takes every frame; cancelling that write waits for it.
    Mutex oWriteDiskMutex;
    Mutex oWriteMutex;
    Mutex oPakListMutex;
    Mutex oPakReadMutex;

    // Changed by the main thread under their mutexes; the worker reads them under the same.
    FileEntry* pCurrentLoad = nullptr;
    FileEntry* pCurrentCheck = nullptr;
    FileEntry* pCurrentWrite = nullptr;
    std::atomic<bool> bWriteFinished{false};

    uint32 iCachedBytes = 0;
    uint32 iBufferedLoads = 0;
    uint32 iCacheBudget = 0;
    bool bKeepLoadedFiles = false;

    // The worker's alone.
    Timer oIdleTimer;
    PathBuffer sCandidatePath;
    // Set by every operation that queues work: the worker restarts its idle count.
    std::atomic<bool> bWorkQueued{false};
};
}
