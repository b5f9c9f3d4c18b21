#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "server" package: the selected game server: its status, name, ping delays and sessions; picking a session on it and sending AI events to it. Only the selected server answers: any other server handle reads as not connected.
class AIScriptAPI_Server : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Server& GetInstance();

    constexpr AIScriptAPI_Server(List publicList, List secondList = {}, List thirdList = {}) : ScriptAPITablePackage("server", publicList, secondList, thirdList) {}
};
}
