#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

namespace Quorin::EngineCore
{
class Object;

// The "object" package: one scene object given by a handle, its identity, hierarchy, placement,
// visibility and activation.
class AIScriptAPI_Object : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Object& GetInstance();
    // The object leaves its parent's children; a parent left without children stops being a group.
    static void LeaveParent(Object* object);

    constexpr AIScriptAPI_Object(List publicList, List internalList, List deprecatedList, List nativeOnlyList)
        : ScriptAPITablePackage("object", publicList, internalList, deprecatedList, nativeOnlyList)
    {
    }
};
}
