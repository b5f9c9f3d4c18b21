#pragma once

#include "ClientCore/Network/CacheTransfers.h"
#include "ClientCore/Network/HTTPRequest.h"
#include "ClientCore/Network/NetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class Kernel;
}

namespace Quorin::ClientCore
{
class GameManager;
class HTTPConnectionManager;
class KXBINConnectionManager;
class KXBINGameLink;

// The client's single network object: it owns the HTTP connection manager and the server tables,
// holds the settings every connection reads (timeout, SOCKS4 proxy, certificate authorities, referer)
// and is the download cache's and the game manager's way to HTTP. The binary protocol's connections
// connect, host and search through the KXBIN connection manager, which follows the server and
// session that scripts select in the kernel's tables. Main thread only.
class NetworkManager : public CacheTransfers, public EngineCore::TaggedObject<EngineCore::kMemoryTagNetwork>
{
public:
    // What a timeout of 0 seconds stands for.
    static constexpr uint32 kDefaultTimeout = 60;
    static constexpr int32 kDefaultProxyPort = 1080;

    NetworkManager();
    ~NetworkManager() override;

    // Creates the HTTP connection manager and installs the kernel's login and open-URL callbacks.
    void Initialize(EngineCore::Kernel* kernel, GameManager* gameManager);
    // Processes what the binary protocol received, delivers HTTP data, follows the scripts'
    // selection, then logs a pending network error.
    void Update();
    // Ends every request (telling the callers when `notify`); without notification every later
    // request is ended at its first update until a reset with notification.
    void Reset(bool notify) override;

    void SetGameManager(GameManager* gameManager) { pGameManager = gameManager; }
    GameManager* GetGameManager() const { return pGameManager; }
    // The game manager as the binary protocol reaches it; null without one.
    void SetGameLink(KXBINGameLink* link) { pGameLink = link; }
    KXBINGameLink* GetGameLink() const { return pGameLink; }
    KXBINConnectionManager* GetKXBINConnectionManager() const { return pKXBIN; }
    EngineCore::Kernel* GetKernel() const { return pKernel; }
    HTTPConnectionManager* GetHTTPConnectionManager() const { return pHTTP; }

    // The base of relative URLs: the folder of the first http URL given (up to its last "/"), kept
    // for good; other schemes, and every later call, change nothing. Needs the HTTP manager.
    void SetSourcePage(const EngineCore::String& url);
    // Empty until an http URL was given.
    EngineCore::String GetSourcePage() const;
    // A text holding "://" is kept; any other is appended to `base` (the source page when `base` is
    // empty), keeping only the scheme and host when it begins with "/".
    void ResolveURL(EngineCore::String& out, const EngineCore::String& base, const EngineCore::String& path) const;
    // Against the source page.
    void ResolveURL(EngineCore::String& url, const EngineCore::String& path) override { ResolveURL(url, EngineCore::String(), path); }
    // What requests send as "Referer": the source page, else the loopback host's name.
    EngineCore::String GetReferer() const;

    // The port a game server's name without one gets.
    static constexpr uint32 kDefaultServerPort = 5354;
    // "host:port"; without a ":" the port is `defaultPort`, with one that is not a number up to
    // 65535 it is 0.
    static void SplitHostAndPort(const EngineCore::String& address, EngineCore::String& host, uint32& port, uint32 defaultPort = kDefaultServerPort);
    // Brings the kernel's script-visible server and session state and the client's tables into
    // step, connecting to the server and joining the session that scripts selected.
    void UpdateConnections();

    // The kernel's network callbacks.
    void OnCreateServer(uint32 port);
    void OnSearchForServers(uint32 port);
    void OnDisconnect();

    NetworkInfos& GetNetworkInfos() { return oInfos; }

    void SetRunMode(int32 mode) { iRunMode = mode; }
    int32 GetRunMode() const { return iRunMode; }
    // Forwarded to the HTTP manager as given (now, or when it is made), which bounds it.
    void SetMaxHTTPConnections(int16 count);
    void SetTimeout(uint32 seconds) { oSettings.iTimeout = seconds ? seconds : kDefaultTimeout; }
    uint32 GetTimeout() const { return oSettings.iTimeout; }
    void SetHTTPFollowRedirects(bool on);
    bool IsHTTPFollowRedirects() const { return bFollowRedirects; }
    void SetHTTPFinishNotification(bool on);
    bool IsHTTPFinishNotification() const { return bFinishNotification; }
    bool GetFinishNotification() const override { return bFinishNotification; }
    // Whether the cache may copy downloaded files to "file://" targets.
    void SetAllowLocalCopy(bool on) { bAllowLocalCopy = on; }
    bool GetAllowLocalCopy() const override { return bAllowLocalCopy; }
    // The host's answer whether the network can be reached at all (0: it cannot), asked on the
    // connection's own thread after a connection could not be made. Without one such a connection
    // fails at once; with one it fails only when the answer is 0, and is otherwise tried again by the
    // next poll, until the request's timeout.
    using ReachabilityCallback = int (*)(void* userData, void* networkManager);
    void SetReachabilityCallback(ReachabilityCallback callback, void* userData);
    // The callback's answer; true when none is installed. Any thread.
    [[nodiscard]] bool IsNetworkReachable() const;
    [[nodiscard]] bool HasReachabilityCallback() const;
    // Whether a connection that could not be made has failed for good: always without a callback,
    // else when it answers that the network cannot be reached. Any thread.
    [[nodiscard]] bool IsConnectFailureFinal() const;
    // A SOCKS4 proxy for plain requests that cannot connect directly; an empty host means none.
    void SetProxy(const EngineCore::String& host, int32 port);
    // Certificate authorities (a PEM file) for https in place of the system's store; empty for the system's.
    void SetCertificateAuthorities(const EngineCore::String& file) { oSettings.sCAFile = file; }
    // Per-host cookie texts: sent to their own host, merged from its answers.
    void SetCookieJarEnabled(bool on) { bCookieJar = on; }
    bool IsCookieJarEnabled() const { return bCookieJar; }
    // The data callback of the login's answer (the client's network configuration reader).
    void SetLoginReader(DataCallback reader) { pfnLoginReader = reader; }
    // Logged as a warning by the next update.
    void SetNetworkError(const EngineCore::String& text) { sNetworkError = text; }
    bool IsAbandoning() const { return bAbandon; }
    const HTTPConnectionSettings& GetConnectionSettings() const { return oSettings; }

    // Posts "LOGIN" and "PWD" (form-encoded) to `url`, or to the authentication server when it is
    // empty; the answer goes to the login reader.
    void Authenticate(const EngineCore::String& url, const EngineCore::String& login, const EngineCore::String& password);
    // Hands a URL to the host's browser callback; nothing without one.
    void OpenURL(const EngineCore::String& url, const EngineCore::String& target);

    // Each logs its failure and reports it to the data callback before it returns false.
    bool CreateGetRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) override;
    bool CreatePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) override;
    bool CreateFilePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& content,
                               const EngineCore::String& fileName, const Callbacks& callbacks) override;
    void ClearPostData() override;
    void AddPostData(const EngineCore::String& text) override;
    void AddPostBinaryValue(const EngineCore::String& name, const EngineCore::Buffer& data, uint32 size) override;
    void CancelRequestsFor(void* owner) override;

private:
    void SyncServers();
    void SyncSessions();
    void FollowServerSelection();
    void FollowSessionSelection();
    // Empties the client's game servers and the kernel's server table, and forgets the current
    // server and session.
    void ForgetGameServers();
    // The above, and the status, the environment and data servers and every web server (with its
    // cookies) go; the authentication server's key stays.
    void ForgetServers();
    // The environment server follows the URL scripts give the kernel.
    void SyncEnvironmentServer();
    // The callback's answer, or `withoutCallback` when none is installed.
    [[nodiscard]] bool AskReachability(bool withoutCallback) const;

    EngineCore::Kernel* pKernel = nullptr;
    GameManager* pGameManager = nullptr;
    HTTPConnectionManager* pHTTP = nullptr;
    KXBINConnectionManager* pKXBIN = nullptr;
    KXBINGameLink* pGameLink = nullptr;
    EngineCore::String sNetworkError;
    NetworkInfos oInfos;
    HTTPConnectionSettings oSettings;
    DataCallback pfnLoginReader = nullptr;
    // Read by the connections' threads: the pair changes under the lock.
    mutable EngineCore::Mutex oReachabilityLock;
    ReachabilityCallback pfnReachability = nullptr;
    void* pReachabilityUserData = nullptr;
    int32 iRunMode = 1;
    int16 iMaxHTTPConnections = 1;
    bool bFollowRedirects = true;
    bool bFinishNotification = false;
    bool bAllowLocalCopy = false;
    bool bCookieJar = true;
    bool bAbandon = false;
};
}
