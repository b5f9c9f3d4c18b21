#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "application" package: the scripts' view of the running game, its users and the current
// user, frame timing and engine options.
class AIScriptAPI_Application
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
