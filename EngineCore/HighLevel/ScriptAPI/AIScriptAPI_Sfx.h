#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "sfx" package: the particle emitters and polygon trails that come with an object's sfx
// attributes, started, paused, stopped and tuned by scripts, and the particle fields scripts add to
// bend the emitters' particles.
class AIScriptAPI_Sfx
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
