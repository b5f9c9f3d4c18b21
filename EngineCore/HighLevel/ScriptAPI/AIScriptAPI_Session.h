#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "session" package: the selected session's status and name; any other session handle reads as not connected.
class AIScriptAPI_Session
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
