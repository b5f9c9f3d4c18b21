#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "network" package: the game servers: log in, search this machine or host, pick the server to connect to, the known servers and the network status, disconnect. Every function works on the kernel's network information or calls its network operations; nothing here touches a socket.
class AIScriptAPI_Network
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
