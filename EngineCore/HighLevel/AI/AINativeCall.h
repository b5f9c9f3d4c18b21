#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/QelX/AIEngineAPI.h"

struct lua_State;

namespace Quorin::EngineCore
{
// Lua code calling a plug-in's native function: Lua values in, native values out and back.
class AINativeCall
{
public:
    // Values passed either way in one call, at most.
    static constexpr uint32 kMaxValues = 32;

    // Hands the Lua arguments after the first `skipped` ones (nil, booleans, numbers, strings and
    // handles; anything else as nil) to `callback` and pushes its results in order, up to the first
    // of an unknown type. Answers how many were pushed; a count out of range is taken as none or
    // as all, and a call that throws gives none.
    static int Call(lua_State* state, QelX::AICallback callback, int skipped);
    // A plug-in value as Lua sees it; false, and nothing pushed, for a type Lua has no form for.
    static bool Push(lua_State* state, const QelX::AIVariable& value);
};
}
