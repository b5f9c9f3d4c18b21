#include "ClientCore/Network/NetworkManager.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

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
}
