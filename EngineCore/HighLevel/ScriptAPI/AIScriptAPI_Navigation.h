#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "navigation" package: objects placed on their scene's navigation mesh and sent to target
// nodes by their navigation controllers, and the mesh's nodes switched on and off. Nodes are
// indices into the mesh, not handles.
class AIScriptAPI_Navigation
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
