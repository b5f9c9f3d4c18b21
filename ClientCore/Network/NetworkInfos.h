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

// A session a game server announced, with its user count.
struct SessionInfos
{
    EngineCore::String sName;
    uint32 iUserCount = 0;
};

// A game server of the binary protocol, with the sessions it offers keyed by the CRC-32 of their
// name, and the ping delays (seconds) measured to it.
struct GameServerInfos
{
    EngineCore::String sName;
    EngineCore::String sHost;
    uint32 iPort = 0;
    EngineCore::String sSession;
    EngineCore::IntegerHashTable<SessionInfos, EngineCore::kMemoryTagNone> oSessions;
    float fCurrentPing = 0.0f;
    float fAveragePing = 0.0f;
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
        kUserStateKnown = 2,
        kUserStateSearchFinished = 3
    };

    // The entry of the selected server, created on first use; null when none is selected.
    ServerInfos* GetEnvironmentServer() { return GetWebServer(iEnvironmentServer); }
    ServerInfos* GetAuthenticateServer() { return GetWebServer(iAuthenticateServer); }
    ServerInfos* GetDataServer() { return GetWebServer(iDataServer); }
    // Added when missing; null when it cannot be added.
    GameServerInfos* GetGameServer(uint32 key);
    // The web server of `name` (keyed by its CRC-32), added when missing; its name and cookie text
    // become the given ones. Cookies pass between hosts of one domain by their Domain attribute
    // (`CookieJar`), not by the names' texts. Null when it cannot be added.
    ServerInfos* AddWebServer(const EngineCore::String& name, const EngineCore::String& cookie);
    ServerInfos* FindWebServer(const EngineCore::String& name);
    ServerInfos* FindWebServerByKey(uint32 key) { return oWebServers.Get(key); }
    [[nodiscard]] uint32 GetWebServerCount() const { return oWebServers.GetCount(); }
    // `index` below the count.
    ServerInfos* GetWebServerAt(uint32 index) { return &oWebServers.GetAt(index); }
    // A request that ended without an answer leaves no login or search waiting.
    void ClearPendingStatus()
    {
        if (iUserState == kUserStateWaiting)
            iUserState = kUserStateNone;
    }

    uint32 iEnvironmentServer = 0;
    uint32 iAuthenticateServer = 0;
    uint32 iDataServer = 0;
    // Also the network status: 3 once a server search has ended.
    uint32 iUserState = kUserStateNone;
    // The game server connected to (or connecting), 0 none; its state 0 none, 1 connecting, 2
    // connected or hosting.
    uint32 iCurrentGameServer = 0;
    uint32 iGameServerState = 0;
    // The session joined (or joining), 0 none; its state 0 none, 1 joining, 2 joined.
    uint32 iCurrentSession = 0;
    uint32 iSessionState = 0;
    EngineCore::IntegerHashTable<GameServerInfos, EngineCore::kMemoryTagNone> oGameServers;
    EngineCore::IntegerHashTable<ServerInfos, EngineCore::kMemoryTagNone> oWebServers;

private:
    ServerInfos* GetWebServer(uint32 key);
};
}
