#pragma once

#include "EngineCore/LowLevel/Foundation/HostCallback.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class Buffer;
class Kernel;

// The kernel's side of its host: the callbacks the client installs (cache, packs, URLs, networking,
// long operations, the render filter) and the forwarders that game code calls to reach them. Reached
// through `Kernel::GetHost`; the callbacks outlive the kernel's runs.
class KernelHost
{
public:
    // The user data given with each comes back as its last argument.
    // False when the host refuses the file (a local path outside the game's folder).
    using CacheAddFileCallback = bool (*)(const String& name, const String& uri, const String& optionalHeader, bool stream, void* userData);
    using CacheGetFileStatusCallback = float (*)(const String& name, void* userData);
    using CacheFileCallback = void (*)(const String& name, void* userData);
    using CacheGetFileHTTPHeaderCallback = void (*)(String& header, const String& name, void* userData);
    using CacheStoreBufferCallback = bool (*)(const String& name, const Buffer& buffer, void* userData);
    using CacheRemoveFileCallback = bool (*)(const String& name, void* userData);
    using CacheSendFileCallback = bool (*)(const String& name, const String& uri, void* userData);
    using CacheEmptyCallback = void (*)(void* userData);
    using PackLaunchCallback = bool (*)(const String& packURI, const String& configURI, void* userData);
    using OpenURLCallback = void (*)(const String& url, const String& target, void* userData);
    using NetworkPortCallback = void (*)(uint32 port, void* userData);
    using NetworkAuthenticateCallback = void (*)(const String& url, const String& login, const String& password, void* userData);
    using NetworkDisconnectCallback = void (*)(void* userData);
    using LongOperationCallback = void (*)();
    using UserRenderFilterCallback = bool (*)(uint8 displayIndex, void* userData);

    // File properties of `CacheGetFileProperty`.
    static constexpr uint32 kPropertyWidth = 1;
    static constexpr uint32 kPropertyHeight = 2;
    static constexpr uint32 kPropertySize = 6;
    // Names that begin with it are the host cache's temporary entries, kept in memory only.
    static constexpr const char* kTemporaryCacheMarker = "Quorin@@Cache@@Temp";

    explicit KernelHost(const Kernel& kernel) : oKernel(kernel) {}
    KernelHost(const KernelHost&) = delete;
    KernelHost& operator=(const KernelHost&) = delete;

    // Host callbacks. A null function removes one.
    void SetCacheAddFileCallback(CacheAddFileCallback function, void* userData);
    void SetCacheGetFileStatusCallback(CacheGetFileStatusCallback function, void* userData);
    void SetCachePauseFileReceivingCallback(CacheFileCallback function, void* userData);
    void SetCacheResumeFileReceivingCallback(CacheFileCallback function, void* userData);
    void SetCacheGetFileSendStatusCallback(CacheGetFileStatusCallback function, void* userData);
    void SetCacheGetFileHTTPHeaderCallback(CacheGetFileHTTPHeaderCallback function, void* userData);
    void SetCacheStoreBufferCallback(CacheStoreBufferCallback function, void* userData);
    void SetCacheRemoveFileCallback(CacheRemoveFileCallback function, void* userData);
    void SetCacheSendFileCallback(CacheSendFileCallback function, void* userData);
    void SetCacheEmptyCallback(CacheEmptyCallback function, void* userData);
    void SetPackLaunchCallback(PackLaunchCallback function, void* userData);
    void SetOpenURLCallback(OpenURLCallback function, void* userData);
    void SetNetworkCreateServerCallback(NetworkPortCallback function, void* userData);
    void SetNetworkSearchForServersCallback(NetworkPortCallback function, void* userData);
    void SetNetworkAuthenticateCallback(NetworkAuthenticateCallback function, void* userData);
    void SetNetworkDisconnectCallback(NetworkDisconnectCallback function, void* userData);
    void SetLongOperationCallback(LongOperationCallback function) { pfnLongOperation = function; }
    void SetUserRenderFilterCallback(UserRenderFilterCallback function, void* userData);
    [[nodiscard]] const HostCallback<UserRenderFilterCallback>& GetUserRenderFilterCallback() const { return oUserRenderFilter; }

    // The cache's name for a script's file name: "filename.ext" goes to the folder of its kind
    // (resources, scenes, models; packs and unknown extensions stay as they are); a temporary name
    // (the marker, or the marker, '/' and a plain name) stays as it is. Empty, with a warning, for
    // any other form or for a name that would leave the cache.
    [[nodiscard]] String MapCacheFileName(const String& name) const;
    // The cache forwarders. Without the host cache they log "Cache system not available..." or
    // answer their neutral value; a name that maps to nothing is never passed on.
    // True when the host cache took the file on.
    bool CacheAddFile(const String& name, const String& uri, const String& optionalHeader, bool stream);
    float CacheGetFileStatus(const String& name);
    float CacheGetFileSendStatus(const String& name);
    void CachePauseFileReceiving(const String& name);
    void CacheResumeFileReceiving(const String& name);
    // A file already complete stays in the cache.
    void CacheCancelFileReceiving(const String& name);
    bool CacheRemoveFile(const String& name);
    bool CacheStoreBuffer(const String& name, const Buffer& buffer);
    bool CacheSendFile(const String& name, const String& uri);
    String CacheGetFileHTTPHeader(const String& name);
    void CacheEmpty();
    // Width and height are read from the header of a texture file ("tga", "jpg", "dds", "ddz") of the
    // texture folder; the size is the byte size of the cache's file.
    bool CacheGetFileProperty(const String& name, uint32 property, float& value);
    // A file a script names, read whole for `function`: the cache's file of the mapped name, else the
    // name as given, relative to the data folder. Only the game's own files are read: its packs, what
    // it stored or fetched, loose files of its content folders and of its own folder; never another
    // game's or the player's files, never through a link or from what is no regular file (refused with
    // a line). More than `limit` bytes is refused with a line before anything is read, and what is read
    // or unpacked is paid from the script's budget first. False, `content` empty, when nothing is read.
    // Without `mapped` the name is taken as given alone.
    bool ReadScriptFile(const char* function, const String& name, bool mapped, uint64 limit, Buffer& content) const;

    // Packs through the host cache and the client's pack loader; "Pack install system not
    // available..." without them.
    void PackInstall(const String& uri);
    bool PackIsInstalled(const String& uri);
    float PackGetInstallationStatus(const String& uri);
    bool PackLaunch(const String& packURI, const String& configURI);

    void OpenURL(const String& url, const String& target);

    // The running game's own folder on disk (its saves and local files), which the folders that
    // scripts list stay inside; empty while no game runs, and then scripts list nothing.
    void SetGameFolder(const String& folder) { sGameFolder = folder; }
    [[nodiscard]] const String& GetGameFolder() const { return sGameFolder; }
    // A path a script gives (relative, absolute or a "file://" URL) made the absolute path of a file of
    // the running game's folder; false, with a log line naming `function`, for any path that would
    // leave it, for every path while no game runs, and for one that names anything but a regular file
    // reached without links (a missing file passes: it may yet arrive).
    bool ConfineToGameFile(const char* function, String& path) const;
    // Whether a script's text for a file holds no NUL byte, which would cut it short of what the checks
    // see; false with the same line as any refused path.
    bool AcceptScriptFileText(const char* function, const char* text, uint32 length) const;
    // "Networking system not available..." without the host's callback.
    void NetworkAuthenticate(const String& url, const String& login, const String& password);
    void NetworkCreateServer(uint32 port);
    void NetworkDisconnect();
    void NetworkSearchForServers(uint32 port);
    void NotifyLongOperation();

private:
    struct ScriptFileSource;
    // Where the game's own file at `path` lies, and its size, with nothing read yet: the game's packs,
    // the cache, else the disk below the data folder. False when none holds it.
    bool FindScriptFile(const char* function, const String& path, ScriptFileSource& source) const;
    // Whether `path`, relative to the data folder, lies in the game's content folders or its own folder.
    [[nodiscard]] bool IsGamesOwnPath(const String& path) const;
    // The found file whole, paid for first.
    bool ReadFoundScriptFile(ScriptFileSource& source, Buffer& content) const;
    // The size of the cache's file `mapped`; a pack's entry is unpacked whole, paid for, to be counted.
    bool GetScriptFileSize(const char* function, const String& mapped, uint32& size) const;
    bool ReadImageSize(const String& name, uint32& width, uint32& height) const;
    static void LogRefusedFile(const char* function, const String& path, const char* reason);

    const Kernel& oKernel;

    HostCallback<CacheAddFileCallback> oCacheAddFile;
    HostCallback<CacheGetFileStatusCallback> oCacheGetFileStatus;
    HostCallback<CacheFileCallback> oCachePauseFileReceiving;
    HostCallback<CacheFileCallback> oCacheResumeFileReceiving;
    HostCallback<CacheGetFileStatusCallback> oCacheGetFileSendStatus;
    HostCallback<CacheGetFileHTTPHeaderCallback> oCacheGetFileHTTPHeader;
    HostCallback<CacheStoreBufferCallback> oCacheStoreBuffer;
    HostCallback<CacheRemoveFileCallback> oCacheRemoveFile;
    HostCallback<CacheSendFileCallback> oCacheSendFile;
    HostCallback<CacheEmptyCallback> oCacheEmpty;
    HostCallback<PackLaunchCallback> oPackLaunch;
    HostCallback<OpenURLCallback> oOpenURL;
    HostCallback<NetworkPortCallback> oNetworkCreateServer;
    HostCallback<NetworkPortCallback> oNetworkSearchForServers;
    HostCallback<NetworkAuthenticateCallback> oNetworkAuthenticate;
    HostCallback<NetworkDisconnectCallback> oNetworkDisconnect;
    LongOperationCallback pfnLongOperation = nullptr;
    HostCallback<UserRenderFilterCallback> oUserRenderFilter;
    String sGameFolder;
};
}
