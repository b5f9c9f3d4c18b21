#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

struct lua_State;

namespace Quorin::Tools
{
// Loads compiled chunks, as `LuaChunkCompiler` writes them, into a Lua state. Lua does not verify
// bytecode (a patched chunk reads memory), so only tests and tools load it: the engine loads game
// code from its source text alone and has no such loader.
class LuaChunkLoader
{
public:
    // Pushes the loaded function (0) or the error text (non-zero): the engine's header check first,
    // then the library's loader. `name` becomes the chunk's source.
    static int Load(lua_State* state, const void* bytes, uint32 size, const char* name);
};
}
