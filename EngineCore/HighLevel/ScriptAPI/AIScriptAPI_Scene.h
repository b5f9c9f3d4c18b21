#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "scene" package: one scene given by a handle, its users, events, tags and runtime objects, its
// object list and ray casts, its post-processing, physics, time, lighting thresholds, reverb and
// activation zones.
class AIScriptAPI_Scene
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
