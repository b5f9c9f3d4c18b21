#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "mesh" package: subsets, buffers, vertices, indices, levels of detail, normals, bounds,
// morphing and sorting of meshes reached through mesh handles.
class AIScriptAPI_Mesh : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Mesh& GetInstance();

    constexpr AIScriptAPI_Mesh(List publicList, List deprecatedList, List nativeOnlyList)
        : ScriptAPITablePackage("mesh", publicList, {}, deprecatedList, nativeOnlyList)
    {
    }
};
}
