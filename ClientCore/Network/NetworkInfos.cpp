/*
 * Finds or creates the table entries of web and game servers; a web server added by name is keyed
 * by the CRC-32 of that name.
 */
#include "ClientCore/Network/NetworkInfos.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::ClientCore
{
namespace
{
uint32 NameKey(const EngineCore::String& name) { return EngineCore::Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0); }

template <typename Table>
auto* Entry(Table& table, uint32 key)
{
    if (!table.Contains(key))
        table.AddEmpty(key);
    // Null when the entry could not be added, which the callers pass on.
    return table.Get(key);
}
}

// Key 0 stands for no selection and must not create an entry.
ServerInfos* NetworkInfos::GetWebServer(uint32 key) { return key ? Entry(oWebServers, key) : nullptr; }

GameServerInfos* NetworkInfos::GetGameServer(uint32 key) { return Entry(oGameServers, key); }

ServerInfos* NetworkInfos::AddWebServer(const EngineCore::String& name, const EngineCore::String& cookie)
{
    ServerInfos* server = Entry(oWebServers, NameKey(name));
    if (server)
    {
        server->sURL = name;
        server->sCookie = cookie;
    }
    return server;
}

ServerInfos* NetworkInfos::FindWebServer(const EngineCore::String& name) { return oWebServers.Get(NameKey(name)); }
}
