#pragma once

#include "EngineCore/Kernel/Kernel.h"

namespace Quorin::EngineCore
{
// The kernel's table of game servers and their sessions, with the network status. The networking
// layer and the network, server and session script packages fill and read it; the kernel makes it
// empty and destroys it.
struct Kernel::SessionInfos
{
    String sName;
    uint32 iUserCount = 0;
};

struct Kernel::ServerInfos
{
    String sName;
    IntegerHashTable<SessionInfos> oSessions;
};

struct Kernel::NetworkInfos
{
    // Keyed by the CRC-32 of the server name.
    IntegerHashTable<ServerInfos> oServers;
    // 0 none, 1 connecting, 2 connected.
    uint32 iNetworkStatus = 0;
    // The CRC-32 of the current server's name, 0 for none.
    uint32 iCurrentServerID = 0;
    // 0 none, 1 pending, 2 connected; scripts write 1 to ask for a connection.
    uint32 iCurrentServerState = 0;
    // Seconds.
    float fCurrentPingDelay = 0.0f;
    float fAveragePingDelay = 0.0f;
    uint32 iCurrentSessionID = 0;
    uint32 iCurrentSessionState = 0;
    String sEnvironmentURL;
};
}
