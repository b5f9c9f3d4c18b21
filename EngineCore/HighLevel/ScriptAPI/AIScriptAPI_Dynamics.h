#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "dynamics" package: an object's rigid body (its shape, mass, surface, motion switches, forces,
// velocities and last contacts) and the joints that tie it to other bodies or to the world. Calls
// only store values in the dynamics controller; the scene's physics step hands them to the body.
class AIScriptAPI_Dynamics : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Dynamics& GetInstance();

    constexpr AIScriptAPI_Dynamics(List publicList, List deprecatedList) : ScriptAPITablePackage("dynamics", publicList, {}, deprecatedList) {}
};
}
