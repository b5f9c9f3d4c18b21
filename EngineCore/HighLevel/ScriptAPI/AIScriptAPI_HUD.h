#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "hud" package: a user's HUD built and driven by scripts: its components, their common
// properties, the actions written command by command, timers, sounds and cursor.
class AIScriptAPI_HUD : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_HUD& GetInstance();

    constexpr AIScriptAPI_HUD(List publicList, List internalList, List deprecatedList)
        : ScriptAPITablePackage("hud", publicList, internalList, deprecatedList)
    {
    }
};
}
