#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

namespace Quorin::EngineCore
{
class Object;

// The "object" package: one scene object given by a handle, its identity, hierarchy, placement,
// visibility and activation.
class AIScriptAPI_Object
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
    // The object leaves its parent's children; a parent left without children stops being a group.
    static void LeaveParent(Object* object);
};
}
