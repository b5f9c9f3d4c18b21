#include "ClientCore/Network/HTTPConnectionManager.h"

#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/HTTPRequest.h"
#include "ClientCore/Network/NetworkLog.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/SOCKS4.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr int32 kMaxIdleDelay = 500;

uint32 HostKey(const String& host) { return host.IsEmpty() ? 0 : Crc32::Compute(host.GetCharCount(), host.GetBuffer(), 0); }

void WarnAbout(const char* format, const String& url)
{
    String shown;
    HTTPRequest::LoggableURL(url, shown);
    Log::WarningF(LogCategory::kEnvironment, format, shown.GetBuffer());
}

void AppendPair(Buffer& post, const String& name, const void* value, uint32 size, uint32 reserve)
{
    if (reserve)
        post.Reserve(post.GetDataSize() + reserve);
    if (name.IsEmpty())
        return;
    if (post.GetDataSize())
        post.AddData(1, "&");
    post.AddData(name.GetCharCount(), name.GetBuffer());
    post.AddData(1, "=");
    post.AddData(size, value);
}
}

HTTPConnectionManager::HTTPConnectionManager(NetworkManager& networkManager) : rNetworkManager(networkManager)
{
    SetName("HTTPConnectionManager");
    iWakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    iCancelEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HTTPConnectionManager::~HTTPConnectionManager()
{
    Reset(false);
    for (const int event : {iWakeEvent, iCancelEvent})
        if (event >= 0)
            close(event);
}

void HTTPConnectionManager::SetMaxConnections(int32 count)
{
    count = count < 0 ? -count : count;
    iMaxConnections = count < 1 ? 1 : count > kMaxConnections ? kMaxConnections : count;
}

void HTTPConnectionManager::SetOpenURLCallback(OpenURLCallback callback, void* user)
{
    pfnOpenURL = callback;
    pOpenURLUser = user;
}

void HTTPConnectionManager::AddPostData(const String& text) { oPostData.AddData(text.GetCharCount(), text.GetBuffer()); }

void HTTPConnectionManager::AddPostData(const Buffer& bytes) { oPostData.AddData(bytes.GetDataSize(), bytes.GetData()); }

void HTTPConnectionManager::AddPostValue(const String& name, const String& value, uint32 reserve)
{
    AppendPair(oPostData, name, value.GetBuffer(), value.GetCharCount(), reserve);
}

void HTTPConnectionManager::AddPostRawValue(const String& name, const Buffer& value, uint32 size, uint32 reserve)
{
    AppendPair(oPostData, name, value.GetData(), size < value.GetDataSize() ? size : value.GetDataSize(), reserve);
}

uint32 HTTPConnectionManager::GetRunningCount() const
{
    uint32 count = 0;
    for (const HTTPRequest* request : aSlots)
        count += request != nullptr;
    return count;
}

bool HTTPConnectionManager::Queue(HTTPRequest* request, const char* failure, const CacheTransfers::Callbacks& callbacks)
{
    if (!request || aPending.Add(request) == kNotFound)
    {
        delete request;
        Log::Warning(LogCategory::kNetwork, failure);
        if (callbacks.pfnData)
            callbacks.pfnData(nullptr, -2, 0, true, String(), callbacks.pDataUser1, callbacks.pDataUser2);
        return false;
    }
    request->oCallbacks = callbacks;
    request->bQuiet = request->bQuiet || !bFinishNotification;
    request->iServerKey = JarKey(*request);
    return true;
}

uint32 HTTPConnectionManager::JarKey(const HTTPRequest& request) const
{
    return rNetworkManager.IsCookieJarEnabled() ? HostKey(request.sHost) : 0;
}

String HTTPConnectionManager::JarCookie(const String& url, const String& given)
{
    // Cookies are kept per host, by its exact name: no other host ever sees them, even one whose key
    // (a checksum of the name) is the same, unless their Domain covers it.
    if (!rNetworkManager.IsCookieJarEnabled())
        return String();
    if (!given.IsEmpty())
        return given;
    String host;
    uint32 port = 0;
    bool https = false;
    ParseURL(url, host, port, https);
    NetworkInfos& infos = rNetworkManager.GetNetworkInfos();
    ServerInfos* own = infos.FindWebServer(host);
    if (!own)
        own = infos.AddWebServer(host, String());
    // A Secure cookie never goes over plain http, whoever set it and wherever a redirect leads.
    const String path = CookieJar::GetURLPath(url);
    const int64 now = int64(std::time(nullptr));
    String text;
    if (own && own->sURL == host)
        text = own->oJar.GetCookieText(path, https, now);
    for (uint32 i = 0; i < infos.GetWebServerCount(); ++i)
        if (const ServerInfos* other = infos.GetWebServerAt(i); other != own)
            text += other->oJar.GetDomainCookieText(host, path, https, now);
    return text;
}

bool HTTPConnectionManager::CreateGetRequest(const String& url, const String& cookie, const CacheTransfers::Callbacks& callbacks)
{
    return Queue(HTTPRequest::CreateGet(url, JarCookie(url, cookie), rNetworkManager.GetReferer()), "Failed to create HTTP Get Request.", callbacks);
}

bool HTTPConnectionManager::CreatePostRequest(const String& url, const String& cookie, const CacheTransfers::Callbacks& callbacks)
{
    HTTPRequest* request = HTTPRequest::CreatePost(url, JarCookie(url, cookie), rNetworkManager.GetReferer(), oPostData);
    // The request holds its copy: the room the data took goes too, or the script that posted it would
    // stay charged for it.
    oPostData.Reallocate(0);
    return Queue(request, "Failed to create HTTP Post Request.", callbacks);
}

bool HTTPConnectionManager::CreateFilePostRequest(const String& url, const String& cookie, const Buffer& content, const String& fileName,
                                                  const CacheTransfers::Callbacks& callbacks)
{
    return Queue(HTTPRequest::CreateFilePost(url, JarCookie(url, cookie), rNetworkManager.GetReferer(), content, fileName),
                 "Failed to create HTTP File Post Request.", callbacks);
}

void HTTPConnectionManager::Update()
{
    if (!aPending.GetCount() && !GetRunningCount())
        return;
    // The worker holds the mutex only for one bounded step; while it does, this frame leaves the
    // requests to the next one instead of waiting.
    if (!oMutex.TryLock())
        return;
    bool changed = false;
    // The running requests are taken from the worker for the frame: their callbacks then run with the
    // mutex released, so a callback may call back into the manager.
    HTTPRequest* taken[kSlotCount] = {};
    for (uint32 slot = 0; slot < kSlotCount; ++slot)
    {
        HTTPRequest*& request = aSlots[slot];
        if (!request || request->bConnecting.load())
            continue;
        if (request->bFinished)
        {
            delete request;
            request = nullptr;
            changed = true;
            continue;
        }
        request->bTaken = true;
        taken[slot] = request;
    }
    oMutex.Unlock();
    // A callback may end a request further on (a cancel): that one hears nothing more.
    for (uint32 slot = 0; slot < kSlotCount; ++slot)
        if (taken[slot] && !taken[slot]->bFinished)
            changed |= UpdateRunning(slot);
    bool wake = false;
    {
        MutexLock lock(oMutex);
        for (uint32 slot = 0; slot < kSlotCount; ++slot)
        {
            // A paused request has already gone back to the pending list (where a callback may have
            // dropped it): only the ones still in their slot are given back.
            HTTPRequest* request = taken[slot];
            if (!request || aSlots[slot] != request)
                continue;
            request->bTaken = false;
            if (request->bThrottled && request->iUnseenBytes < HTTPRequest::kMaxUnseenBytes)
            {
                request->bThrottled = false;
                wake = true;
            }
        }
        wake = wake || bTakenSkipped;
        bTakenSkipped = false;
    }
    if (wake)
        WakeWorker();
    if (!changed)
        StartPending();
}

bool HTTPConnectionManager::UpdateRunning(uint32 slot)
{
    HTTPRequest& request = *aSlots[slot];
    const CacheTransfers::Callbacks& callbacks = request.oCallbacks;
    if (callbacks.pfnCancel && callbacks.pfnCancel(callbacks.pCancelUser1, callbacks.pCancelUser2))
    {
        if (request.bAborted)
            return false;
        request.bAborted = true;
        request.bStatusAccepted = false;
        FinishRequest(slot);
        return true;
    }
    if (request.bFinished)
        return false;
    // Past its script's bound, on the worker or in a callback: a failure like any other.
    if (request.oTransfer.GetRefusedBytes())
    {
        request.bStatusAccepted = false;
        FailRequest(slot);
        return true;
    }
    if (!request.bRedirectChecked && !request.sResponseHeader.IsEmpty())
    {
        request.bRedirectChecked = true;
        String target;
        if (bFollowRedirects && MessageParser::GetHTTPRedirectLocation(request.sResponseHeader, target) && !target.IsEmpty())
            return FollowRedirect(slot);
    }
    // A transport error is a failure at once: a cut download is never handed on as whole.
    if (request.bAborted || request.bSocketError)
    {
        request.bStatusAccepted = false;
        FailRequest(slot);
        return true;
    }
    // A refused status is known from the header: the body that may follow changes nothing.
    if (!request.bStatusAccepted && (request.bComplete || !request.sResponseHeader.IsEmpty()))
    {
        WarnAbout("%s failed", request.sURL);
        FailRequest(slot);
        return true;
    }
    if (request.bComplete)
    {
        if (request.DeliverData())
        {
            FinishRequest(slot);
            return true;
        }
        if (request.bFinished || !request.IsTimedOut())
            return false;
        request.iContentLength = request.iBytesTransferred;
        EndTimedOut(slot);
        return true;
    }
    if (request.DeliverData())
    {
        if (!request.sResponseHeader.IsEmpty() && (callbacks.pfnData || request.bNoLength))
        {
            FinishRequest(slot);
            return true;
        }
    }
    else if (request.bPaused)
    {
        // Back to the pending list: the pause query decides when it runs again.
        if (aPending.Add(aSlots[slot]) == kNotFound)
        {
            request.bStatusAccepted = false;
            FailRequest(slot);
            return true;
        }
        request.iSlot = -1;
        MutexLock lock(oMutex);
        request.bTaken = false;
        aSlots[slot] = nullptr;
        return true;
    }
    if (request.bFinished || (!rNetworkManager.IsAbandoning() && !request.IsTimedOut()))
        return false;
    // A response ends whole only by its length or, without one, by the server's close: one that stops
    // before either is cut.
    request.bStatusAccepted = false;
    rNetworkManager.GetNetworkInfos().ClearPendingStatus();
    EndTimedOut(slot);
    return true;
}

bool HTTPConnectionManager::FollowRedirect(uint32 slot)
{
    HTTPRequest& request = *aSlots[slot];
    String target;
    String url;
    MessageParser::GetHTTPRedirectLocation(request.sResponseHeader, target);
    request.CollectCookies();
    const HTTPRequest::Redirect redirect = request.ResolveRedirect(target, url);
    if (redirect != HTTPRequest::kRedirectFollowed)
    {
        WarnAbout(redirect == HTTPRequest::kRedirectDowngrade ? "%s failed: its redirect from https to http is refused (a downgrade)" : "%s failed",
                  request.sURL);
        request.bStatusAccepted = false;
        FailRequest(slot);
        return true;
    }
    // The redirect's own cookies go into the jar before the next request reads it.
    FinishRequest(slot);
    HTTPRequest* next = HTTPRequest::CreateRedirect(request, url, JarCookie(url, String()), rNetworkManager.GetReferer());
    if (!next || aPending.Add(next) == kNotFound)
    {
        delete next;
        WarnAbout("%s failed", request.sURL);
        request.bStatusAccepted = false;
        request.DeliverData();
        return true;
    }
    next->iServerKey = JarKey(*next);
    return true;
}

void HTTPConnectionManager::FailRequest(uint32 slot)
{
    HTTPRequest& request = *aSlots[slot];
    if (request.bProxyDenied)
        rNetworkManager.SetNetworkError(String(SOCKS4::kDeniedText));
    if (const uint64 refused = request.oTransfer.GetRefusedBytes())
    {
        String shown;
        HTTPRequest::LoggableURL(request.sURL, shown);
        using Figure = unsigned long long;
        request.sConnectionWarning.Format("Not enough script memory for the transfer of %s: %llu bytes more would pass the scripts' memory limit of %llu bytes",
                                          shown.GetBuffer(), Figure(refused), Figure(request.oTransfer.GetLimit()));
    }
    if (!request.sConnectionWarning.IsEmpty())
    {
        Log::Warning(LogCategory::kNetwork, request.sConnectionWarning.GetBuffer());
        // Without a response, the failed delivery's header is the error text.
        if (request.sResponseHeader.IsEmpty())
            request.sResponseHeader = request.sConnectionWarning;
    }
    request.DeliverData();
    rNetworkManager.GetNetworkInfos().ClearPendingStatus();
    FinishRequest(slot);
}

void HTTPConnectionManager::EndTimedOut(uint32 slot)
{
    HTTPRequest& request = *aSlots[slot];
    // Said before the caller hears of the end, whatever part of the body it has already taken.
    if (request.IsTimedOut())
    {
        WarnAbout("%s timeout", request.sURL);
        // A failure's header is its cause for whoever reports it: a cut body's status line reads as success.
        if (!request.bStatusAccepted)
            request.sResponseHeader.Format("Timeout: no data received within %u s", request.oSettings.iTimeout);
    }
    request.DeliverData();
    FinishRequest(slot);
}

void HTTPConnectionManager::FinishRequest(uint32 slot)
{
    HTTPRequest& request = *aSlots[slot];
    if (request.bFinished)
        return;
    NetworkInfos& infos = rNetworkManager.GetNetworkInfos();
    if (rNetworkManager.IsCookieJarEnabled() && request.iServerKey && !request.sReceivedCookies.IsEmpty())
        if (ServerInfos* server = infos.FindWebServerByKey(request.iServerKey); server && server->sURL == request.sHost)
        {
            const String path = CookieJar::GetURLPath(request.sURL);
            const int64 now = int64(std::time(nullptr));
            // What this answer sets for its domain replaces what another host of it set before.
            CookieJar fresh;
            fresh.Store(request.sReceivedCookies, path, request.sHost, now);
            for (uint32 i = 0; i < infos.GetWebServerCount(); ++i)
                if (ServerInfos* other = infos.GetWebServerAt(i); other != server)
                    other->oJar.ForgetReplacedBy(fresh);
            server->oJar.Store(request.sReceivedCookies, path, request.sHost, now);
        }
    request.bFinished = true;
}

void HTTPConnectionManager::StartPending()
{
    const uint32 active = GetRunningCount();
    uint32 position = 0;
    for (uint32 k = 0; int32(k) < iMaxConnections - int32(active) && position < aPending.GetCount(); ++k)
    {
        const uint32 slot = (iNextSlot + k) % kSlotCount;
        if (aSlots[slot])
            continue;
        HTTPRequest* request = aPending[position];
        const CacheTransfers::Callbacks& callbacks = request->oCallbacks;
        if (callbacks.pfnCancel && callbacks.pfnCancel(callbacks.pCancelUser1, callbacks.pCancelUser2))
        {
            aPending.RemoveAt(position);
            delete request;
            return;
        }
        if (request->bPaused)
        {
            if (callbacks.pfnPause && callbacks.pfnPause(callbacks.pPauseUser1, callbacks.pPauseUser2))
            {
                ++position;
                --k;
                continue;
            }
            request->Restart(false);
        }
        aPending.RemoveAt(position);
        request->oSettings = rNetworkManager.GetConnectionSettings();
        request->oSettings.iCancelEvent = iCancelEvent;
        request->iSlot = int32(slot);
        request->bRedirectChecked = false;
        request->RestartTimer();
        {
            MutexLock lock(oMutex);
            aSlots[slot] = request;
        }
        if (!IsRunning())
            Start();
        WakeWorker();
        iNextSlot = (iNextSlot + 1) % kSlotCount;
        return;
    }
}

void HTTPConnectionManager::CancelRequestsFor(void* owner)
{
    {
        MutexLock lock(oMutex);
        for (uint32 slot = 0; slot < kSlotCount; ++slot)
            if (aSlots[slot] && aSlots[slot]->oCallbacks.pDataUser1 == owner)
                aSlots[slot]->bFinished = true;
    }
    for (uint32 position = aPending.GetCount(); position-- > 0;)
    {
        if (aPending[position]->oCallbacks.pDataUser1 != owner)
            continue;
        delete aPending[position];
        aPending.RemoveAt(position);
    }
}

void HTTPConnectionManager::Reset(bool notify)
{
    Stop();
    WakeWorker();
    const uint64 one = 1;
    if (iCancelEvent >= 0)
        (void)!write(iCancelEvent, &one, sizeof one);
    StopAndWait(10000);
    uint64 drained = 0;
    if (iCancelEvent >= 0)
        (void)!read(iCancelEvent, &drained, sizeof drained);
    // Each request leaves its list before its caller is told, with the mutex released: a callback that
    // calls back in (a cancel, a new request) finds it gone.
    for (HTTPRequest*& slot : aSlots)
    {
        HTTPRequest* request = nullptr;
        {
            MutexLock lock(oMutex);
            request = slot;
            slot = nullptr;
        }
        if (request && notify && !request->bFinished)
        {
            request->bStatusAccepted = false;
            request->DeliverData();
        }
        delete request;
    }
    // Counted: a callback that queues a new request on each failure cannot hold the reset in a loop.
    for (uint32 left = aPending.GetCount(); left-- > 0 && aPending.GetCount();)
    {
        HTTPRequest* request = aPending[0];
        aPending.RemoveAt(0);
        if (notify)
        {
            request->bStatusAccepted = false;
            request->DeliverData();
        }
        delete request;
    }
}

void HTTPConnectionManager::OpenURL(const String& url, const String& target)
{
    if (url.IsEmpty() || !pfnOpenURL)
        return;
    pfnOpenURL(url, target.IsEmpty() ? String("_self") : target, pOpenURLUser);
}

void HTTPConnectionManager::WakeWorker()
{
    const uint64 one = 1;
    if (iWakeEvent >= 0)
        (void)!write(iWakeEvent, &one, sizeof one);
}

int HTTPConnectionManager::Run()
{
    while (!IsStopRequested())
    {
        ConnectNewRequests();
        if (MoveBytes(iIdleDelay))
            iIdleDelay = 1;
        else if (++iIdleDelay >= kMaxIdleDelay - 1)
            iIdleDelay = kMaxIdleDelay;
    }
    return 0;
}

bool HTTPConnectionManager::SkipTaken(const HTTPRequest* request)
{
    if (!request || !request->bTaken)
        return false;
    bTakenSkipped = true;
    return true;
}

void HTTPConnectionManager::ConnectNewRequests()
{
    HTTPRequest* connecting[kSlotCount];
    uint32 count = 0;
    {
        MutexLock lock(oMutex);
        for (HTTPRequest* request : aSlots)
        {
            if (SkipTaken(request))
                continue;
            if (request && !request->bFinished && !request->bAborted && !request->bComplete && request->iSocket < 0 && !request->bPaused)
            {
                request->bConnecting.store(true);
                connecting[count++] = request;
            }
        }
    }
    // Outside the mutex: a slow server holds up only its own request, never the main thread.
    for (uint32 index = 0; index < count; ++index)
    {
        // A connection tried again (the host says the network is there) is no progress: the
        // request's timeout still runs.
        if (connecting[index]->SocketConnect() || connecting[index]->bAborted)
            connecting[index]->RestartTimer();
        connecting[index]->bConnecting.store(false);
    }
}

bool HTTPConnectionManager::MoveBytes(int waitMilliseconds)
{
    pollfd entries[kSlotCount + 1];
    HTTPRequest* owners[kSlotCount];
    uint32 count = 0;
    bool buffered = false;
    {
        MutexLock lock(oMutex);
        for (HTTPRequest* request : aSlots)
        {
            if (!request || SkipTaken(request) || request->bFinished || request->bAborted || request->bSocketError || request->bComplete || request->iSocket < 0)
                continue;
            if (request->iUnseenBytes >= HTTPRequest::kMaxUnseenBytes)
            {
                request->bThrottled = true;
                continue;
            }
            owners[count] = request;
            entries[count++] = pollfd{request->iSocket, short(POLLIN | (request->bTextPending ? POLLOUT : 0)), 0};
            buffered = buffered || request->HasPendingTLSData();
        }
    }
    entries[count] = pollfd{iWakeEvent, POLLIN, 0};
    const int ready = poll(entries, count + 1, buffered ? 0 : waitMilliseconds);
    if (entries[count].revents & POLLIN)
    {
        uint64 drained = 0;
        (void)!read(iWakeEvent, &drained, sizeof drained);
    }
    if (ready <= 0 && !buffered)
        return false;
    bool moved = false;
    MutexLock lock(oMutex);
    for (uint32 index = 0; index < count; ++index)
    {
        HTTPRequest* request = owners[index];
        // The main thread may have ended it while the worker waited.
        bool live = false;
        for (HTTPRequest* slot : aSlots)
            live = live || slot == request;
        if (!live || request->bTaken || request->bFinished || request->iSocket != entries[index].fd)
            continue;
        const short events = entries[index].revents;
        if ((events & POLLOUT) && request->bTextPending)
        {
            request->SendRequestData();
            moved = true;
        }
        if ((events & (POLLIN | POLLHUP | POLLERR)) || request->HasPendingTLSData())
        {
            const MemoryTransfer::Scope charge(request->oTransfer);
            request->ReceiveResponseData();
            moved = true;
        }
    }
    return moved;
}
}
