#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

struct lua_State;

namespace Quorin::EngineCore
{
class String;

// Loading code into a Lua state. Game code is only ever loaded from source text: the base library's
// loaders are replaced by ones that refuse chunks, and the engine has no loader of its own for them.
// Precompiled chunks are for the engine's own tests and tools (their loader is theirs), and must match
// this host exactly (Lua 5.1 as `lua_dump` writes it here); anything else is refused with a text
// that says why.
class ScriptLuaChunk
{
public:
    // Empty `error` when the bytes start with a header this host loads; otherwise why not, naming
    // the chunk as the messages do ("binary string" for a name that is itself binary).
    static bool CheckHeader(const void* bytes, uint32 size, const char* name, String& error);
    // Pushes the loaded function (0) or the error text (non-zero). `name` becomes the chunk's source.
    // The compile ends at the running script's deadline; outside script calls, `timeLimit`
    // nanoseconds from now (0: the state's budget's limit, or the default without one).
    static int LoadText(lua_State* state, const char* text, size_t length, const char* name, uint64 timeLimit = 0);
    // Replaces "load", "loadstring", "loadfile" and "dofile" of the globals with forms that refuse
    // precompiled input; the file loaders read only the game's own files (its packs, then its root
    // folder, never through a link that leads out of it), by relative names without "..", scheme or NUL.
    static void InstallLoaders(lua_State* state);
};
}
