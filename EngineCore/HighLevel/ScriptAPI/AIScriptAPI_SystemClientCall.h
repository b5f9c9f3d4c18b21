#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"

namespace Quorin::EngineCore
{
// "system.callClientFunction": a script's call of a host function that the client registered with the
// kernel, its arguments handed over as native values and the values it writes handed back.
class AIScriptAPI_SystemClientCall
{
public:
    // Arguments passed on, and results taken back, at most.
    static constexpr uint32 kMaxValues = 32;

    static const ScriptRawFaces kFaces;
};
}
