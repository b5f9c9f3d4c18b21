#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "shape" package: the mesh instance of shape objects (materials, overrides, maps, vertex
// colours, the mesh itself), the skeleton pose of skinned shapes and the curves shapes carry.
class AIScriptAPI_Shape
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
