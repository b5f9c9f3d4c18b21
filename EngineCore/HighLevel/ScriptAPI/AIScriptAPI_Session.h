#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "session" package: the selected session's status and name; any other session handle reads as not connected.
class AIScriptAPI_Session : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Session& GetInstance();

    constexpr AIScriptAPI_Session(List publicList, List secondList = {}, List thirdList = {}) : ScriptAPITablePackage("session", publicList, secondList, thirdList) {}
};
}
