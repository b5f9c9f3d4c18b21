#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "ai" package: what the classes built from AI models call to reach the instance running them.
// It has a Lua face only, and every game's Lua state gets it whole.
class AIScriptAPI_AI : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_AI& GetInstance();

    constexpr AIScriptAPI_AI(List internalList, List deprecatedList) : ScriptAPITablePackage("ai", {}, internalList, deprecatedList) {}
};
}
