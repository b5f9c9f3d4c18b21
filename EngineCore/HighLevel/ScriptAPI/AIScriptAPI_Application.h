#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "application" package: the scripts' view of the running game, its users and the current
// user, frame timing and engine options.
class AIScriptAPI_Application : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Application& GetInstance();

    constexpr AIScriptAPI_Application(List publicList, List internalList, List deprecatedList, List nativeOnlyList)
        : ScriptAPITablePackage("application", publicList, internalList, deprecatedList, nativeOnlyList)
    {
    }
};
}
