#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "shape" package: the mesh instance of shape objects (materials, overrides, maps, vertex
// colours, the mesh itself), the skeleton pose of skinned shapes and the curves shapes carry.
class AIScriptAPI_Shape : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Shape& GetInstance();

    constexpr AIScriptAPI_Shape(List publicList, List deprecatedList, List nativeOnlyList)
        : ScriptAPITablePackage("shape", publicList, {}, deprecatedList, nativeOnlyList)
    {
    }
};
}
