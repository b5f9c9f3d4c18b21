#pragma once

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "group" package: the children of a group object, in order.
class AIScriptAPI_Group
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();

    // The object package reaches the same children: 0 and nil for an object that is not a group. Every
    // call makes a new handle, also for a child handed out before.
    [[nodiscard]] static uint32 GetSubObjectCount(AIScriptObject object);
    [[nodiscard]] static AIScriptNewObject GetSubObjectAt(AIScriptObject object, uint32 index);
};
}
