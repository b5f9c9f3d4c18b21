#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "camera" package: the projection and post-effect settings of an object's camera attributes,
// its render map, distortion map and mesh, and points carried between the world and the screen as
// the screen is turned.
class AIScriptAPI_Camera
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
