#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "server" package: the selected game server: its status, name, ping delays and sessions; picking a session on it and sending AI events to it. Only the selected server answers: any other server handle reads as not connected.
class AIScriptAPI_Server
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
