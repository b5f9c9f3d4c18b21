#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "math" package: scalar functions with angles in degrees, the engine's two random generators,
// cubic curves, ray intersections with a plane, a sphere and a box, and 3-vectors passed as three
// numbers. Single-precision arithmetic throughout.
class AIScriptAPI_Math
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
