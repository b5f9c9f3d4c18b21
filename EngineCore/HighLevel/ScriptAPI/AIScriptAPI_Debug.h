#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "debug" package: the engine's diagnostic counters, the device's shader program lists and
// tools, and dumps of the loaded resources and models to the log.
class AIScriptAPI_Debug
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
