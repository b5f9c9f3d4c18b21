#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "user" package: a user's scene change.
class AIScriptAPI_User : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_User& GetInstance();

    constexpr explicit AIScriptAPI_User(List publicList) : ScriptAPITablePackage("user", publicList) {}
};
}
