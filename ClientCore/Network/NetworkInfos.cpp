#include "ClientCore/Network/NetworkInfos.h"

#include <cstring>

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

void NetworkInfos::MergeCookies(EngineCore::String& jar, const EngineCore::String& cookies)
{
    using EngineCore::String;
    const char* text = cookies.GetBuffer();
    const uint32 length = cookies.GetCharCount();
    for (uint32 at = 0; at < length;)
    {
        while (at < length && text[at] == ' ')
            ++at;
        uint32 end = at;
        while (end < length && text[end] != ';')
            ++end;
        uint32 equals = at;
        while (equals < end && text[equals] != '=')
            ++equals;
        if (equals > at && equals < end)
        {
            // Drop the jar's item of the same name: it starts the jar or follows "; ".
            const uint32 nameLength = equals - at;
            for (uint32 item = 0; item < jar.GetCharCount();)
            {
                uint32 itemEnd = jar.FindFirst(";", item);
                if (itemEnd == kNotFound)
                    itemEnd = jar.GetCharCount();
                const char* stored = jar.GetBuffer() + item;
                if (itemEnd - item > nameLength && stored[nameLength] == '=' && std::strncmp(stored, text + at, nameLength) == 0)
                {
                    uint32 removeEnd = itemEnd < jar.GetCharCount() ? itemEnd + 1 : itemEnd;
                    while (removeEnd < jar.GetCharCount() && jar[removeEnd] == ' ')
                        ++removeEnd;
                    jar.RemoveData(item, removeEnd - item);
                    break;
                }
                item = itemEnd + 1;
                while (item < jar.GetCharCount() && jar[item] == ' ')
                    ++item;
            }
            jar.AddData(end - at, text + at);
            jar += "; ";
        }
        at = end + 1;
    }
}
}
