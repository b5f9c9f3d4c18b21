#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "hud" package: a user's HUD built and driven by scripts: its components, their common
// properties, the actions written command by command, timers, sounds and cursor.
class AIScriptAPI_HUD
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
