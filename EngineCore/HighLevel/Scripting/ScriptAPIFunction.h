#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/QelX/AIEngineAPI.h"

struct lua_State;

namespace Quorin::EngineCore
{
// The Lua face of a script function: reads its arguments from the stack, pushes its results and
// answers how many.
using ScriptLuaFunction = int (*)(lua_State* state);
// The native face of the same function, as plug-ins call it.
using ScriptNativeFunction = QelX::AICallback;

// One row of a package's function table. Both faces come from one typed C++ function (see
// `ScriptFunction`).
struct ScriptAPIFunction
{
    const char* pName;
    ScriptLuaFunction pCallback;
    // Comma-separated names with their type letter ("bOK", "x, y, z"); empty when not described.
    const char* pResults;
    const char* pArguments;
    // 0 documented, 1 not.
    uint32 iFlags;
    // Null, with key 0, for a function that has no native face.
    ScriptNativeFunction pNativeCallback;
    // The callback's key in the native API table (`ScriptNativeKey`).
    uint32 iNativeKey;
    // A sentence about the function, or why it is retired; mostly empty.
    const char* pDescription = "";
};
}
