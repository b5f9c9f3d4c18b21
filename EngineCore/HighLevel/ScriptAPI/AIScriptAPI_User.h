#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "user" package: a user of the running game given by a handle, local or remote: identity,
// events, its AI models, view and scene, and its environment of saved variables.
class AIScriptAPI_User : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_User& GetInstance();

    constexpr AIScriptAPI_User(List publicList, List internalList, List deprecatedList, List nativeOnlyList)
        : ScriptAPITablePackage("user", publicList, internalList, deprecatedList, nativeOnlyList)
    {
    }
};
}
