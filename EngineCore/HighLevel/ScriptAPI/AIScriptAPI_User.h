#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "user" package: a user of the running game given by a handle, local or remote: identity,
// events, its AI models, view and scene, and its environment of saved variables.
class AIScriptAPI_User
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
