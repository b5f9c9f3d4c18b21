#include "ClientCore/Network/NetworkManager.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr uint32 kLogCategoryHTTP = 116;

// Without connections a request is never made: the waiting side hears of the failure at once instead
// of waiting for bytes that cannot come.
bool RefuseRequest(const char* failure, const String& url, const CacheTransfers::Callbacks& callbacks)
{
    Log::Warning(kLogCategoryHTTP, failure);
    if (callbacks.pfnData)
    {
        String reason;
        reason.Format("No network connection for %s", url.GetBuffer());
        callbacks.pfnData(nullptr, -2, 0, true, reason, callbacks.pDataUser1, callbacks.pDataUser2);
    }
    return false;
}
}

void NetworkManager::Initialize(Kernel* kernel, GameManager* gameManager)
{
    pKernel = kernel;
    pGameManager = gameManager;
}

void NetworkManager::ResolveURL(String& out, const String& base, const String& path) const
{
    if (path.FindFirst("://") != kNotFound)
    {
        out = path;
        return;
    }
    out = base.IsEmpty() ? sSourcePage : base;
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

void NetworkManager::SplitHostAndPort(const String& address, String& host, uint32& port)
{
    const uint32 colon = address.FindLast(":");
    host.Empty();
    port = 0;
    if (colon == kNotFound)
    {
        host = address;
        return;
    }
    host.AddData(colon, address.GetBuffer());
    uint32 value = 0;
    if (String(address.GetBuffer() + colon + 1).ToUInt(&value) && value <= 65535)
        port = value;
}

void NetworkManager::SetMaxHTTPConnections(int16 count)
{
    iMaxHTTPConnections = count < 1 ? 1 : count > kMaxHTTPConnections ? kMaxHTTPConnections : count;
}

bool NetworkManager::CreateGetRequest(const String& url, const String& cookie, const Callbacks& callbacks)
{
    (void)cookie;
    return RefuseRequest("Failed to create HTTP Get Request.", url, callbacks);
}

bool NetworkManager::CreatePostRequest(const String& url, const String& cookie, const Callbacks& callbacks)
{
    (void)cookie;
    return RefuseRequest("Failed to create HTTP Post Request.", url, callbacks);
}

bool NetworkManager::CreateFilePostRequest(const String& url, const String& cookie, const Buffer& content, const String& fileName,
                                           const Callbacks& callbacks)
{
    (void)cookie, (void)content, (void)fileName;
    return RefuseRequest("Failed to create HTTP File Post Request.", url, callbacks);
}
}
