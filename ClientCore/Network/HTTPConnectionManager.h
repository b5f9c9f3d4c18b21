#pragma once

#include "ClientCore/Network/CacheTransfers.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

namespace Quorin::ClientCore
{
class HTTPRequest;
class NetworkManager;

// Runs every HTTP exchange of the client. Requests wait in a pending list and start, one a frame, into
// 32 running slots (at most the configured number at once); one worker thread connects them and moves
// their bytes; the main thread's `Update` hands received data to the callers, follows redirects, keeps
// the per-host cookie jars and ends requests that failed, timed out or were cancelled.
//
// The worker never blocks while it holds the mutex (connections are made outside it, sockets are
// non-blocking), so the main thread's short waits for it never wait on the network.
class HTTPConnectionManager : public EngineCore::Thread, public EngineCore::TaggedObject<EngineCore::kMemoryTagNetwork>
{
public:
    static constexpr uint32 kSlotCount = 32;
    static constexpr int32 kMaxConnections = 8;
    // The host's handler of URLs to show to the user (a browser); no URL ever reaches a shell.
    using OpenURLCallback = void (*)(const EngineCore::String& url, const EngineCore::String& target, void* user);

    explicit HTTPConnectionManager(NetworkManager& networkManager);
    ~HTTPConnectionManager() override;

    // The absolute value, clamped to 1..8.
    void SetMaxConnections(int32 count);
    int32 GetMaxConnections() const { return iMaxConnections; }
    void SetFinishNotification(bool on) { bFinishNotification = on; }
    void SetFollowRedirects(bool on) { bFollowRedirects = on; }
    void SetOpenURLCallback(OpenURLCallback callback, void* user);

    // The data of the next post; nothing is encoded.
    void ClearPostData() { oPostData.SetDataSize(0); }
    void AddPostData(const EngineCore::String& text);
    void AddPostData(const EngineCore::Buffer& bytes);
    // "&" (unless first), the name, "=" and the value's bytes; nothing for an empty name.
    void AddPostValue(const EngineCore::String& name, const EngineCore::String& value, uint32 reserve);
    void AddPostRawValue(const EngineCore::String& name, const EngineCore::Buffer& value, uint32 size, uint32 reserve);
    const EngineCore::Buffer& GetPostData() const { return oPostData; }

    // False, with a log line and the failure told to the data callback, when the request cannot be made.
    bool CreateGetRequest(const EngineCore::String& url, const EngineCore::String& cookie, const CacheTransfers::Callbacks& callbacks);
    // Takes the accumulated post data, whether or not the request can be made.
    bool CreatePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const CacheTransfers::Callbacks& callbacks);
    bool CreateFilePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& content,
                               const EngineCore::String& fileName, const CacheTransfers::Callbacks& callbacks);

    // The per-frame step, on the main thread.
    void Update();
    // Ends every request whose owner (first data user value) is `owner`; no callback of theirs runs
    // afterwards.
    void CancelRequestsFor(void* owner);
    // Stops the worker and drops every request, telling unfinished ones to their callbacks when asked.
    void Reset(bool notify);
    void OpenURL(const EngineCore::String& url, const EngineCore::String& target);

    const EngineCore::String& GetSourcePage() const { return sSourcePage; }
    void SetSourcePage(const EngineCore::String& page) { sSourcePage = page; }

    uint32 GetPendingCount() const { return aPending.GetCount(); }
    uint32 GetRunningCount() const;

protected:
    int Run() override;

private:
    bool Queue(HTTPRequest* request, const char* failure, const CacheTransfers::Callbacks& callbacks);
    // One running request's step of `Update`, taken from the worker; true when something changed.
    bool UpdateRunning(uint32 slot);
    bool FollowRedirect(uint32 slot);
    // The cookie text a request to `url` carries: the caller's, else its host's jar; none when jars are off.
    EngineCore::String JarCookie(const EngineCore::String& url, const EngineCore::String& given);
    // The key of the request's host jar; 0 when jars are off.
    uint32 JarKey(const HTTPRequest& request) const;
    void FailRequest(uint32 slot);
    // Ends a request that timed out (or is abandoned), telling its caller.
    void EndTimedOut(uint32 slot);
    void FinishRequest(uint32 slot);
    void StartPending();
    void WakeWorker();
    // Worker passes.
    void ConnectNewRequests();
    bool MoveBytes(int waitMilliseconds);
    // Whether a pass leaves `request` alone because the main thread has taken it; under the mutex.
    bool SkipTaken(const HTTPRequest* request);

    NetworkManager& rNetworkManager;
    HTTPRequest* aSlots[kSlotCount] = {};
    EngineCore::Array<HTTPRequest*, EngineCore::kMemoryTagNetwork> aPending;
    OpenURLCallback pfnOpenURL = nullptr;
    void* pOpenURLUser = nullptr;
    EngineCore::String sSourcePage;
    EngineCore::Buffer oPostData;
    int32 iIdleDelay = 10;
    int32 iMaxConnections = 1;
    uint32 iNextSlot = 0;
    bool bFinishNotification = true;
    bool bFollowRedirects = true;
    // Set by the worker when it left a taken request out of a pass: given back, the request's socket
    // is watched again only once the worker is woken.
    bool bTakenSkipped = false;
    EngineCore::Mutex oMutex;
    // Wakes the worker from its wait when a request starts or the thread is to stop.
    int iWakeEvent = -1;
    // Fires when the worker must stop: a connect or handshake in progress gives up at once.
    int iCancelEvent = -1;
};
}
