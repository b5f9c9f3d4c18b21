#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "log" package: script lines into the engine log, and the log switched on and off.
class AIScriptAPI_Log
{
public:
    // Text built from several arguments is cut to this, with a warning.
    static constexpr uint32 kMessageBufferSize = 4096;
    // What one string argument among others contributes at most.
    static constexpr uint32 kStringArgumentLimit = 512;

    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
