#pragma once

#include "ClientCore/Network/CookieJar.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// A web server: its address, the session text the network configuration gave it, and the cookies
// its answers set.
struct ServerInfos
{
    EngineCore::String sURL;
    EngineCore::String sCookie;
    CookieJar oJar;
};

// A game server of the binary protocol, with the sessions it offers keyed by the CRC-32 of their text.
struct GameServerInfos
{
    EngineCore::String sName;
    EngineCore::String sHost;
    uint32 iPort = 0;
    EngineCore::String sSession;
    EngineCore::IntegerHashTable<EngineCore::String, EngineCore::kMemoryTagNone> oSessions;
};

// The network manager's table of game and web servers, the selected environment, authentication
// and data servers (0 for none) and the local user's state.
class NetworkInfos
{
public:
    enum UserState : uint32
    {
        kUserStateNone = 0,
        kUserStateWaiting = 1,
        kUserStateKnown = 2
    };

    // The entry of the selected server, created on first use; null when none is selected.
    ServerInfos* GetEnvironmentServer() { return GetWebServer(iEnvironmentServer); }
    ServerInfos* GetAuthenticateServer() { return GetWebServer(iAuthenticateServer); }
    ServerInfos* GetDataServer() { return GetWebServer(iDataServer); }
    // Added when missing; null when it cannot be added.
    GameServerInfos* GetGameServer(uint32 key);
    // The web server of `key` (a host's CRC-32), added under `name` when missing; null for key 0.
    ServerInfos* GetWebServerByKey(uint32 key, const EngineCore::String& name);
    ServerInfos* FindWebServerByKey(uint32 key) { return oWebServers.Get(key); }
    // A request that ended without an answer leaves no login or search waiting.
    void ClearPendingStatus()
    {
        if (iUserState == kUserStateWaiting)
            iUserState = kUserStateNone;
    }

    uint32 iEnvironmentServer = 0;
    uint32 iAuthenticateServer = 0;
    uint32 iDataServer = 0;
    uint32 iUserState = kUserStateNone;
    EngineCore::IntegerHashTable<GameServerInfos, EngineCore::kMemoryTagNone> oGameServers;
    EngineCore::IntegerHashTable<ServerInfos, EngineCore::kMemoryTagNone> oWebServers;

private:
    ServerInfos* GetWebServer(uint32 key);
};
}
