#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

namespace Quorin::EngineCore
{
// The "object" package: one scene object given by a handle, its identity, hierarchy, placement,
// visibility and activation.
class AIScriptAPI_Object : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Object& GetInstance();

    constexpr AIScriptAPI_Object(List publicList, List internalList, List deprecatedList, List nativeOnlyList)
        : ScriptAPITablePackage("object", publicList, internalList, deprecatedList, nativeOnlyList)
    {
    }
};
}
