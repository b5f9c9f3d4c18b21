#pragma once

#include "ClientCore/Cache/CacheSpace.h"
#include "ClientCore/Cache/CacheWarnings.h"
#include "ClientCore/Network/CacheTransfers.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <algorithm>
#include <atomic>

namespace Quorin::EngineCore
{
class Buffer;
class Kernel;
}

namespace Quorin::ClientCore
{
class CacheFileEntry;
class CacheGameEntry;

// The client's download cache: the current game's entries by key, downloaded through the network
// manager's transfers into a cache folder with a small header in front of each file, served to the
// file layer, uploaded, stored from game buffers and purged. Main thread, except where the transfer
// callbacks and the open-file callback say otherwise.
class CacheManager
{
public:
    // Progress numbers of a file: 1 complete, 0 to 0.99 under way.
    static constexpr float kProgressComplete = 1.0f;
    static constexpr float kProgressUnknown = -1.0f;
    static constexpr float kProgressFailed = -2.0f;
    // Bytes one cache file may hold by default (on disk, or in memory for memory files and the unread
    // part of a stream): a download past it is refused. The file layer counts sizes in 32 bits: no
    // limit reaches past that, a cache header included.
    static constexpr uint64 kDefaultMaxFileSize = 1ull << 30;
    static constexpr uint64 kMostMaxFileSize = 0xFFFFFFFFull - 0xFF;
    // What the cache may hold at once by default ("CacheSize" of the configuration, in megabytes): its
    // folder's files, whichever run left them, downloads as they arrive and the game's memory files. A
    // store or a download past it is refused.
    static constexpr uint64 kDefaultMaxStoredSize = CacheSpace::kDefaultSize;

    CacheManager();
    ~CacheManager();
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    // Registers the kernel's cache callbacks when a kernel is given, and always the file layer's
    // open and close callbacks.
    void Attach(CacheTransfers* transfers, EngineCore::Kernel* kernel);
    // Takes effect at the next game change.
    void SetCacheFolder(const EngineCore::String& path);
    void ApplyCacheFolder(const EngineCore::String& folder);
    void SetCurrentGame(const EngineCore::String& url);
    void BeginGame(const EngineCore::String& url);

    // `callback` or user data make a direct request that bypasses the cache.
    void AddFile(const EngineCore::String& key, const EngineCore::String& url, const EngineCore::String& cookie,
                 const EngineCore::String& postData, void* callback, void* user1, void* user2, bool stream, bool install);
    CacheFileEntry* AddEntry(const EngineCore::String& key);
    float GetProgress(const EngineCore::String& key, bool needPrepared);
    float GetSendProgress(const EngineCore::String& key);
    EngineCore::String GetFileHTTPHeader(const EngineCore::String& key);
    uint16 GetHeaderSize(const EngineCore::String& key);
    CacheFileEntry* PauseFileReceiving(const EngineCore::String& key);
    CacheFileEntry* ResumeFileReceiving(const EngineCore::String& key);
    bool RemoveFile(const EngineCore::String& name);
    bool StoreBuffer(const EngineCore::String& name, const EngineCore::Buffer& buffer);
    bool SendFile(const EngineCore::String& name, const EngineCore::String& url);
    void Purge();
    void EmptyCache();

    void SetEmptyCacheOnQuit(bool on) { bEmptyOnGameChange = on; }
    void SetRevalidate(bool on) { bRevalidate.store(on, std::memory_order_release); }
    void SetPreparePacks(bool on) { bPreparePacks = on; }
    bool IsRevalidating() const { return bRevalidate.load(std::memory_order_acquire); }
    // 0 keeps the default; more than `kMostMaxFileSize` is that.
    void SetMaxFileSize(uint64 bytes) { iMaxFileSize.store(bytes == 0 ? kDefaultMaxFileSize : std::min(bytes, kMostMaxFileSize), std::memory_order_release); }
    uint64 GetMaxFileSize() const { return iMaxFileSize.load(std::memory_order_acquire); }
    // 0 keeps the default.
    void SetMaxStoredSize(uint64 bytes) { oSpace.SetSize(bytes); }
    uint64 GetMaxStoredSize() const { return oSpace.GetSize(); }
    // The bytes the cache holds now, against `GetMaxStoredSize`.
    uint64 GetStoredSize() const { return oSpace.GetUsed(); }
    void Lock(bool on);

    // Under `Lock`, for the open and close callbacks.
    CacheGameEntry* GetGameEntry() const { return pGameEntry; }
    CacheFileEntry* Find(const EngineCore::String& key) const;
    CacheTransfers* GetTransfers() const { return pTransfers; }
    const EngineCore::String& GetCacheFolder() const { return sCacheFolder; }
    const EngineCore::String& GetGameURL() const { return sGameURL; }
    uint32 GetToday() const { return iToday; }
    // The kernel's data folder (its root path) without a final "/".
    EngineCore::String GetDataFolder() const;
    // `key` without the data folder in front of it.
    EngineCore::String StripDataFolder(const EngineCore::String& key) const;

    // The file behind a key: "file://" keys name it (confined to the game's folders, empty when they
    // leave them), any other key gets a cache file name under the cache folder.
    EngineCore::String GetLocalPath(const EngineCore::String& key) const;
    // A local file named from outside: relative paths go under the data folder; only paths inside the
    // data or cache folder are kept. False, with a warning, for any other.
    bool ConfineLocalPath(EngineCore::String& path) const;

    // The game's own folder (its saves folder), the only local place scripts' transfers reach; empty
    // while no game runs, and then they reach none.
    void SetGameFolder(const EngineCore::String& folder) { sGameFolder = folder; }
    const EngineCore::String& GetGameFolder() const { return sGameFolder; }
    // A local path a script named ("file://" and a path, or a plain path): relative ones go under
    // the game's folder; true, with the full path, only for one inside it that names a regular file
    // reached without links, or nothing yet. False, with a warning.
    bool ConfineToGameFile(EngineCore::String& path) const;

    // The kernel's cache requests of scripts: as `AddFile`, `SendFile` and `GetProgress`, but a local
    // source or target must lie in the game's folder. A refused source leaves the name failed (-2).
    bool AddScriptFile(const EngineCore::String& name, const EngineCore::String& uri, const EngineCore::String& postData, bool stream);
    bool SendScriptFile(const EngineCore::String& name, const EngineCore::String& url);
    float GetScriptProgress(const EngineCore::String& key);

private:
    static bool IsRemote(const EngineCore::String& url);
    // A "file://" key becomes "file://" and its full path in the game's folder; false when it leaves it.
    bool ConfineScriptKey(EngineCore::String& key) const;
    // Drops the entry's transfers, file-manager state, buffers and (unless it is not the cache's)
    // its file; the entry stays.
    void DropEntry(CacheFileEntry& entry);
    // A dropped entry leaves the table and goes; its requests were cancelled.
    void ForgetEntry(CacheFileEntry& entry);
    // An entry takes the room its file in the cache folder holds now: a file an earlier run left at its
    // local path is counted as its own; without one, nothing.
    void AdoptCacheFile(CacheFileEntry& entry);
    void EnsureFolder();
    // A POST with the post data when there is some, else a GET.
    void StartRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::String& postData,
                      const CacheTransfers::Callbacks& callbacks);
    CacheFileEntry* FindNamed(const EngineCore::String& name) const;
    bool IsInFolder(const EngineCore::String& path, const EngineCore::String& folder) const;
    void RegisterCallbacks(bool on);
    // Stops the transfers and starts an empty table for `url`.
    void ReplaceGame(const EngineCore::String& url);
    // Puts `entry` in place of the game entry and hands back the old one.
    CacheGameEntry* SwapGameEntry(CacheGameEntry* entry);
    // Every change the workers can see, the table and an entry's local path, is made under the lock;
    // nothing that reaches the file manager is (its worker holds its own locks while it takes this one).
    bool AddToTable(const EngineCore::String& key, CacheFileEntry* entry);
    void SetLocalPath(CacheFileEntry& entry, const EngineCore::String& path);
    // A local path as the innermost of the game's, data and cache folders that holds it, and the
    // relative path below; false when none does.
    bool SplitLocalPath(const EngineCore::String& path, EngineCore::String& folder, EngineCore::String& relative) const;
    // A local file read whole into a memory file: opened from its folder without following links,
    // and only when it is a regular file. False (the buffer emptied) otherwise.
    bool ReadLocalFile(const EngineCore::String& path, EngineCore::Buffer& content) const;
    // A local copy: the folders on the way are made when missing and never followed as links, and the
    // file is saved beside its place and renamed over it.
    bool WriteLocalCopy(const EngineCore::String& target, const EngineCore::Buffer& content) const;

    CacheTransfers* pTransfers = nullptr;
    EngineCore::Kernel* pKernel = nullptr;
    CacheGameEntry* pGameEntry = nullptr;
    EngineCore::String sCacheFolder;
    EngineCore::String sGameURL;
    EngineCore::String sFolderOverride;
    EngineCore::String sGameFolder;
    bool bFolderReady = false;
    std::atomic<bool> bRevalidate{true};
    std::atomic<uint64> iMaxFileSize{kDefaultMaxFileSize};
    CacheSpace oSpace;
    // The refusals of names, which a script may repeat at every store; the space says its own.
    CacheWarnings oWarnings;
    bool bEmptyOnGameChange = false;
    bool bPreparePacks = true;
    EngineCore::Mutex oLock;
    uint32 iToday = 0;
};
}
