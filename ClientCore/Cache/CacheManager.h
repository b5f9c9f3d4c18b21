#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class Kernel;
}

namespace Quorin::ClientCore
{
class NetworkManager;

// The download cache as far as the client engine needs it to open packs: a "file://" URI or a plain
// path is read in place, complete when the file is there. Nothing is downloaded yet, so any other
// URI reports a failed transfer instead of leaving its reader waiting. Main thread only.
class CacheManager
{
public:
    // Progress numbers of a file.
    static constexpr float kProgressComplete = 1.0f;
    static constexpr float kProgressUnknown = -1.0f;
    static constexpr float kProgressFailed = -2.0f;

    void Attach(NetworkManager* networkManager, EngineCore::Kernel* kernel);
    // The host's choice of folder; it replaces the default at the next game change.
    void SetCacheFolder(const EngineCore::String& path);
    // The override when there is one, else `folder`; ends with "/".
    void ApplyCacheFolder(const EngineCore::String& folder);
    const EngineCore::String& GetCacheFolder() const { return sCacheFolder; }
    void BeginGame(const EngineCore::String& url) { sGameURL = url; }
    // The pack of the running game, empty while the startup game runs or when no game does.
    void SetCurrentGame(const EngineCore::String& url);
    const EngineCore::String& GetGameURL() const { return sGameURL; }

    // A local file needs no transfer.
    void AddFile(const EngineCore::String& key, const EngineCore::String& url) { (void)key, (void)url; }
    float GetProgress(const EngineCore::String& key, bool needPrepared) const;
    // `GetProgress` with the entry prepared; unknown for an empty key.
    float OnGetFileStatus(const EngineCore::String& key) const;
    // The path of a local URI ("file://" dropped), else empty.
    EngineCore::String GetLocalPath(const EngineCore::String& uri) const;
    // Where a pack starts in its local file: local files carry no cache header.
    uint16 GetHeaderSize(const EngineCore::String& key) const { return (void)key, 0; }
    // Nothing is stored in the cache folder yet.
    void EmptyCache() {}

    void SetEmptyCacheOnQuit(bool on) { bEmptyCacheOnQuit = on; }
    bool IsEmptyCacheOnQuit() const { return bEmptyCacheOnQuit; }
    void SetRevalidate(bool on) { bRevalidate = on; }
    bool IsRevalidate() const { return bRevalidate; }
    void SetPreparePacks(bool on) { bPreparePacks = on; }
    bool IsPreparePacks() const { return bPreparePacks; }

private:
    NetworkManager* pNetworkManager = nullptr;
    EngineCore::Kernel* pKernel = nullptr;
    EngineCore::String sCacheFolderOverride;
    EngineCore::String sCacheFolder;
    EngineCore::String sGameURL;
    bool bEmptyCacheOnQuit = false;
    bool bRevalidate = true;
    bool bPreparePacks = true;
};
}
