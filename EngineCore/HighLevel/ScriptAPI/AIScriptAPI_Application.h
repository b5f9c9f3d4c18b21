#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "application" package: the scripts' view of the running game. Only its native plug-in
// registration is written so far, a deprecated function with a Lua face alone.
class AIScriptAPI_Application : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Application& GetInstance();

    constexpr explicit AIScriptAPI_Application(List deprecatedList) : ScriptAPITablePackage("application", {}, {}, deprecatedList) {}
};
}
