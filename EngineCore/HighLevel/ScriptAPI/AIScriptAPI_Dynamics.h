#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "dynamics" package: an object's rigid body (its shape, mass, surface, motion switches, forces,
// velocities and last contacts) and the joints that tie it to other bodies or to the world. Calls
// only store values in the dynamics controller; the scene's physics step hands them to the body.
class AIScriptAPI_Dynamics
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
