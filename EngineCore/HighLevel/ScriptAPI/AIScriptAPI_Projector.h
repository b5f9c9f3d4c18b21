#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "projector" package: the colour, projection and map of objects with projector attributes, and
// (for scripts alone) the clip mask that sorts projectors and meshes into 16 groups.
class AIScriptAPI_Projector
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
