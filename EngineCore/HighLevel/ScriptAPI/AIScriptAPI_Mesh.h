#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "mesh" package: subsets, buffers, vertices, indices, levels of detail, normals, bounds,
// morphing and sorting of meshes reached through mesh handles.
class AIScriptAPI_Mesh
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
