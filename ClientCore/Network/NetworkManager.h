#pragma once

#include "ClientCore/Cache/CacheTransfers.h"
#include "ClientCore/Network/NetworkInfos.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class Kernel;
}

namespace Quorin::ClientCore
{
class GameManager;

// The client's network manager as far as the client engine drives it: the page the content came
// from, the run mode, the HTTP settings, the server table and the HTTP transfers of the whole client
// (the download cache's and the game manager's). It opens no connection yet: every transfer fails at
// once (local files never come here, the cache serves them itself) and the per-frame work is empty.
// Main thread only.
class NetworkManager : public CacheTransfers, public EngineCore::TaggedObject<EngineCore::kMemoryTagNone>
{
public:
    static constexpr int16 kMaxHTTPConnections = 8;
    // What a timeout of 0 seconds stands for.
    static constexpr uint32 kDefaultTimeout = 60;

    void Initialize(EngineCore::Kernel* kernel, GameManager* gameManager);
    void Update() {}
    // Clears the server and session selection and the transfers; there are none without connections.
    void Reset(bool notify) override { (void)notify; }

    void SetGameManager(GameManager* gameManager) { pGameManager = gameManager; }
    GameManager* GetGameManager() const { return pGameManager; }
    EngineCore::Kernel* GetKernel() const { return pKernel; }

    // The base of relative URLs.
    void SetSourcePage(const EngineCore::String& url) { sSourcePage = url; }
    const EngineCore::String& GetSourcePage() const { return sSourcePage; }
    // A text holding "://" is kept; any other is appended to `base` (the source page when `base` is
    // empty), keeping only the scheme and host when it begins with "/".
    void ResolveURL(EngineCore::String& out, const EngineCore::String& base, const EngineCore::String& path) const;
    // Against the source page.
    void ResolveURL(EngineCore::String& url, const EngineCore::String& path) override { ResolveURL(url, EngineCore::String(), path); }

    // "host:port"; without a port (or with one that is not a number up to 65535) the port is 0.
    static void SplitHostAndPort(const EngineCore::String& address, EngineCore::String& host, uint32& port);
    // Applies the running game's server and session selection; nothing to connect without a
    // binary-protocol layer.
    void UpdateConnections() {}

    NetworkInfos& GetNetworkInfos() { return oInfos; }

    void SetRunMode(int32 mode) { iRunMode = mode; }
    int32 GetRunMode() const { return iRunMode; }
    // Clamped to 1..8.
    void SetMaxHTTPConnections(int16 count);
    int16 GetMaxHTTPConnections() const { return iMaxHTTPConnections; }
    void SetTimeout(uint32 seconds) { iTimeout = seconds ? seconds : kDefaultTimeout; }
    uint32 GetTimeout() const { return iTimeout; }
    void SetHTTPFollowRedirects(bool on) { bFollowRedirects = on; }
    bool IsHTTPFollowRedirects() const { return bFollowRedirects; }
    void SetHTTPFinishNotification(bool on) { bFinishNotification = on; }
    bool IsHTTPFinishNotification() const { return bFinishNotification; }
    bool GetFinishNotification() const override { return bFinishNotification; }
    // Whether the cache may copy downloaded files to "file://" targets.
    void SetAllowLocalCopy(bool on) { bAllowLocalCopy = on; }
    bool GetAllowLocalCopy() const override { return bAllowLocalCopy; }

    // Each logs its failure and reports it to the data callback before it returns false.
    bool CreateGetRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) override;
    bool CreatePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) override;
    bool CreateFilePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& content,
                               const EngineCore::String& fileName, const Callbacks& callbacks) override;
    // No request ever waits: post data, cancels and resets have nothing to act on.
    void ClearPostData() override {}
    void AddPostData(const EngineCore::String& text) override { (void)text; }
    void AddPostBinaryValue(const EngineCore::String& name, const EngineCore::Buffer& data, uint32 size) override { (void)name, (void)data, (void)size; }
    void CancelRequestsFor(void* owner) override { (void)owner; }

private:
    EngineCore::Kernel* pKernel = nullptr;
    GameManager* pGameManager = nullptr;
    EngineCore::String sSourcePage;
    NetworkInfos oInfos;
    int32 iRunMode = 1;
    int16 iMaxHTTPConnections = 1;
    uint32 iTimeout = kDefaultTimeout;
    bool bFollowRedirects = true;
    bool bFinishNotification = false;
    bool bAllowLocalCopy = false;
};
}
