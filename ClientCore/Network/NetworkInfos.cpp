#include "ClientCore/Network/NetworkInfos.h"

namespace Quorin::ClientCore
{
namespace
{
template <typename Table>
auto* Entry(Table& table, uint32 key)
{
    if (!table.Contains(key))
        table.AddEmpty(key);
    return table.Get(key);
}
}

ServerInfos* NetworkInfos::GetWebServer(uint32 key) { return key ? Entry(oWebServers, key) : nullptr; }

GameServerInfos* NetworkInfos::GetGameServer(uint32 key) { return Entry(oGameServers, key); }

ServerInfos* NetworkInfos::GetWebServerByKey(uint32 key, const EngineCore::String& name)
{
    if (!key)
        return nullptr;
    const bool added = !oWebServers.Contains(key);
    ServerInfos* server = Entry(oWebServers, key);
    if (server && added)
        server->sURL = name;
    return server;
}
}
