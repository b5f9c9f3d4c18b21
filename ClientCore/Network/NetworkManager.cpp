#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Messaging/MessageBuilder.h"
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/NetworkLog.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// The login form is copied into the post data, the request's body and the request's text.
constexpr uint64 kLoginFormCopies = 4;

void OnAuthenticate(const String& url, const String& login, const String& password, void* user)
{
    static_cast<NetworkManager*>(user)->Authenticate(url, login, password);
}

void OnOpenURL(const String& url, const String& target, void* user) { static_cast<NetworkManager*>(user)->OpenURL(url, target); }

void OnCreateServerCallback(uint32 port, void* user) { static_cast<NetworkManager*>(user)->OnCreateServer(port); }

void OnSearchForServersCallback(uint32 port, void* user) { static_cast<NetworkManager*>(user)->OnSearchForServers(port); }

void OnDisconnectCallback(void* user) { static_cast<NetworkManager*>(user)->OnDisconnect(); }

// Without an HTTP manager a request is never made: the waiting side hears of the failure at once
// instead of waiting for bytes that cannot come.
bool RefuseRequest(const char* failure, const CacheTransfers::Callbacks& callbacks)
{
    Log::Warning(LogCategory::kNetwork, failure);
    if (callbacks.pfnData)
        callbacks.pfnData(nullptr, -2, 0, true, String(), callbacks.pDataUser1, callbacks.pDataUser2);
    return false;
}
}

NetworkManager::NetworkManager()
{
    oSettings.iProxyPort = kDefaultProxyPort;
    oSettings.pNetwork = this;
}

NetworkManager::~NetworkManager()
{
    bAbandon = true;
    if (pKernel)
    {
        pKernel->GetHost().SetNetworkAuthenticateCallback(nullptr, nullptr);
        pKernel->GetHost().SetOpenURLCallback(nullptr, nullptr);
        pKernel->GetHost().SetNetworkCreateServerCallback(nullptr, nullptr);
        pKernel->GetHost().SetNetworkSearchForServersCallback(nullptr, nullptr);
        pKernel->GetHost().SetNetworkDisconnectCallback(nullptr, nullptr);
    }
    delete pKXBIN;
    delete pHTTP;
}

void NetworkManager::SetReachabilityCallback(ReachabilityCallback callback, void* userData)
{
    MutexLock lock(oReachabilityLock);
    pfnReachability = callback;
    pReachabilityUserData = userData;
}

bool NetworkManager::HasReachabilityCallback() const
{
    MutexLock lock(oReachabilityLock);
    return pfnReachability != nullptr;
}

bool NetworkManager::IsNetworkReachable() const { return AskReachability(true); }

bool NetworkManager::IsConnectFailureFinal() const { return !AskReachability(false); }

bool NetworkManager::AskReachability(bool withoutCallback) const
{
    ReachabilityCallback callback = nullptr;
    void* userData = nullptr;
    {
        MutexLock lock(oReachabilityLock);
        callback = pfnReachability;
        userData = pReachabilityUserData;
    }
    // Asked outside the lock: the host may take its time.
    return callback ? callback(userData, const_cast<NetworkManager*>(this)) != 0 : withoutCallback;
}

void NetworkManager::Initialize(Kernel* kernel, GameManager* gameManager)
{
    pKernel = kernel;
    pGameManager = gameManager;
    if (!pHTTP)
    {
        pHTTP = new (QUORIN_HERE) HTTPConnectionManager(*this);
        if (pHTTP)
        {
            pHTTP->SetMaxConnections(iMaxHTTPConnections);
            pHTTP->SetFollowRedirects(bFollowRedirects);
            pHTTP->SetFinishNotification(bFinishNotification);
        }
    }
    if (!pKXBIN)
    {
        pKXBIN = new (QUORIN_HERE) KXBINConnectionManager(this);
        // The client runtime always runs the kernel in client mode.
        if (pKXBIN)
            pKXBIN->SetTag(KXBINFrame::kClientTag);
    }
    if (pKernel)
    {
        pKernel->GetHost().SetNetworkAuthenticateCallback(OnAuthenticate, this);
        pKernel->GetHost().SetOpenURLCallback(OnOpenURL, this);
        pKernel->GetHost().SetNetworkCreateServerCallback(OnCreateServerCallback, this);
        pKernel->GetHost().SetNetworkSearchForServersCallback(OnSearchForServersCallback, this);
        pKernel->GetHost().SetNetworkDisconnectCallback(OnDisconnectCallback, this);
    }
}

void NetworkManager::Update()
{
    if (pKXBIN)
        pKXBIN->Update();
    if (pHTTP)
        pHTTP->Update();
    if (pKernel && pKernel->IsInitialized())
        UpdateConnections();
    if (!sNetworkError.IsEmpty())
    {
        Log::Warning(LogCategory::kNetwork, sNetworkError.GetBuffer());
        sNetworkError.Empty();
        oInfos.iGameServerState = 0;
        oInfos.iSessionState = 0;
    }
}

void NetworkManager::Reset(bool notify)
{
    bAbandon = true;
    ForgetServers();
    if (Kernel::NetworkInfos* kernel = pKernel ? pKernel->GetNetworkInfos() : nullptr)
    {
        kernel->iNetworkStatus = 0;
        kernel->fCurrentPingDelay = kernel->fAveragePingDelay = 0.0f;
    }
    UpdateConnections();
    if (pHTTP)
        pHTTP->Reset(notify);
    if (pKXBIN)
        pKXBIN->Disconnect();
    bAbandon = !notify;
}

void NetworkManager::SetSourcePage(const String& url)
{
    if (!pHTTP || !pHTTP->GetSourcePage().IsEmpty())
        return;
    const uint32 scheme = url.FindFirst("http://", 0, kNotFound, false);
    if (scheme == kNotFound)
        return;
    // The folder: up to the last "/" past the scheme's; an address of a host alone is that host's root.
    const uint32 folderEnd = url.FindLast("/");
    String page;
    if (folderEnd != kNotFound && folderEnd > scheme + 6)
        page.AddData(folderEnd + 1, url.GetBuffer());
    else
    {
        page = url;
        page += "/";
    }
    pHTTP->SetSourcePage(page);
    Log::MessageF(LogCategory::kNetwork, "change Source Page to %s ", page.GetBuffer());
}

String NetworkManager::GetSourcePage() const { return pHTTP ? pHTTP->GetSourcePage() : String(); }

String NetworkManager::GetReferer() const
{
    const String page = GetSourcePage();
    return page.IsEmpty() ? String("localhost") : page;
}

void NetworkManager::SetProxy(const String& host, int32 port)
{
    oSettings.sProxyHost = host;
    oSettings.iProxyPort = port;
}

void NetworkManager::SetHTTPFollowRedirects(bool on)
{
    bFollowRedirects = on;
    if (pHTTP)
        pHTTP->SetFollowRedirects(on);
}

void NetworkManager::SetHTTPFinishNotification(bool on)
{
    bFinishNotification = on;
    if (pHTTP)
        pHTTP->SetFinishNotification(on);
}

void NetworkManager::Authenticate(const String& url, const String& login, const String& password)
{
    if (!pHTTP)
        return;
    // Form-encoded, so a login or password can neither add a field nor cut one short. The copying is
    // done in C, where the count hook never looks: the script that asks pays one instruction for each
    // byte of the texts it handed over, then for each copy of the form on its way into the request
    // (the form, the post data, the request's body and its text), each before it is made; a login its
    // budget does not cover is not made, and once the budget is spent no form is even encoded.
    Buffer post;
    if (!ScriptBudget::SpendForCurrent(uint64(url.GetCharCount()) + login.GetCharCount() + password.GetCharCount()) ||
        !MessageBuilder::AddFormValue(post, String("LOGIN"), login) || !MessageBuilder::AddFormValue(post, String("PWD"), password) ||
        !ScriptBudget::SpendForCurrent(uint64(post.GetDataSize()) * kLoginFormCopies))
    {
        // Refused before anything changed: the status the kernel set for a login falls back at once.
        UpdateConnections();
        return;
    }
    // The servers of an earlier login go, on the kernel's side too, which would bring them back.
    ForgetGameServers();
    String target(url);
    if (target.IsEmpty())
        if (const ServerInfos* server = oInfos.GetAuthenticateServer())
            target = server->sURL;
    if (target.IsEmpty())
        return;
    if (!oInfos.iAuthenticateServer)
    {
        oInfos.iAuthenticateServer = Crc32::Compute(target.GetCharCount(), target.GetBuffer(), 0);
        if (ServerInfos* server = oInfos.GetAuthenticateServer())
            server->sURL = target;
    }
    oInfos.iUserState = NetworkInfos::kUserStateWaiting;
    String absolute;
    ResolveURL(absolute, String(), target);
    if (pHTTP->GetPostData().GetDataSize())
        pHTTP->AddPostData(String("&"));
    pHTTP->AddPostData(post);
    // A new login replaces one not answered yet, queued or under way: only the last one's answer
    // counts, and logins made faster than they are answered never pile up. The manager owns its logins.
    pHTTP->CancelRequestsFor(this);
    Callbacks callbacks;
    callbacks.pfnData = pfnLoginReader;
    callbacks.pDataUser1 = this;
    callbacks.pDataUser2 = this;
    const ServerInfos* server = oInfos.GetAuthenticateServer();
    pHTTP->CreatePostRequest(absolute, server ? server->sCookie : String(), callbacks);
}

void NetworkManager::OpenURL(const String& url, const String& target)
{
    if (pHTTP)
        pHTTP->OpenURL(url, target);
}

void NetworkManager::ResolveURL(String& out, const String& base, const String& path) const
{
    if (path.FindFirst("://") != kNotFound)
    {
        out = path;
        return;
    }
    out = base.IsEmpty() ? GetSourcePage() : base;
    if (path.GetCharCount() && path[0] == '/')
    {
        // Scheme and host only: up to the first "/" after the "://".
        const uint32 scheme = out.FindFirst("://");
        const uint32 hostEnd = scheme == kNotFound ? kNotFound : out.FindFirst("/", scheme + 3);
        if (hostEnd != kNotFound)
            out.RemoveData(hostEnd, out.GetCharCount() - hostEnd);
    }
    out += path;
}

void NetworkManager::SplitHostAndPort(const String& address, String& host, uint32& port, uint32 defaultPort)
{
    const uint32 colon = address.FindLast(":");
    host.Empty();
    port = 0;
    if (colon == kNotFound)
    {
        host = address;
        port = defaultPort;
        return;
    }
    host.AddData(colon, address.GetBuffer());
    uint32 value = 0;
    if (String(address.GetBuffer() + colon + 1).ToUInt(&value) && value <= 65535)
        port = value;
}

void NetworkManager::SetMaxHTTPConnections(int16 count)
{
    iMaxHTTPConnections = count;
    if (pHTTP)
        pHTTP->SetMaxConnections(iMaxHTTPConnections);
}

bool NetworkManager::CreateGetRequest(const String& url, const String& cookie, const Callbacks& callbacks)
{
    return pHTTP ? pHTTP->CreateGetRequest(url, cookie, callbacks) : RefuseRequest("Failed to create HTTP Get Request.", callbacks);
}

bool NetworkManager::CreatePostRequest(const String& url, const String& cookie, const Callbacks& callbacks)
{
    return pHTTP ? pHTTP->CreatePostRequest(url, cookie, callbacks) : RefuseRequest("Failed to create HTTP Post Request.", callbacks);
}

bool NetworkManager::CreateFilePostRequest(const String& url, const String& cookie, const Buffer& content, const String& fileName,
                                           const Callbacks& callbacks)
{
    return pHTTP ? pHTTP->CreateFilePostRequest(url, cookie, content, fileName, callbacks)
                 : RefuseRequest("Failed to create HTTP File Post Request.", callbacks);
}

void NetworkManager::ClearPostData()
{
    if (pHTTP)
        pHTTP->ClearPostData();
}

void NetworkManager::AddPostData(const String& text)
{
    if (pHTTP)
        pHTTP->AddPostData(text);
}

void NetworkManager::AddPostBinaryValue(const String& name, const Buffer& data, uint32 size)
{
    if (pHTTP)
        pHTTP->AddPostRawValue(name, data, size, 0);
}

void NetworkManager::CancelRequestsFor(void* owner)
{
    if (pHTTP)
        pHTTP->CancelRequestsFor(owner);
}
}
