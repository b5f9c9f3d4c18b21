#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "light" package: an object's light attributes as the renderer reads them: kind, dynamic and
// active switches, colour, clip mask and the rectangle that bounds its dynamic shadows.
class AIScriptAPI_Light
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
