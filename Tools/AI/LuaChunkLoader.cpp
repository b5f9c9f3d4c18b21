#include "Tools/AI/LuaChunkLoader.h"

#include "EngineCore/HighLevel/Scripting/ScriptLuaChunk.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdio>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::Tools
{
namespace
{
// No block a chunk loads into can be much bigger than the chunk: a constant takes one byte of it
// and 16 in memory. Anything bigger is a length the chunk only claims.
constexpr size_t kLoadGrowth = 16;
constexpr size_t kLoadSlack = 0x10000;
}

int LuaChunkLoader::Load(lua_State* state, const void* bytes, uint32 size, const char* name)
{
    // The text leaves the engine string before Lua may raise anything.
    char text[320] = {};
    {
        EngineCore::String error;
        if (!EngineCore::ScriptLuaChunk::CheckHeader(bytes, size, name, error))
            std::snprintf(text, sizeof(text), "%s", error.GetBuffer());
    }
    if (text[0])
    {
        lua_pushstring(state, text);
        return LUA_ERRSYNTAX;
    }
    const size_t limit = EngineCore::ScriptLuaMemory::SetBlockLimit(size_t(size) * kLoadGrowth + kLoadSlack);
    const int status = luaL_loadbuffer(state, static_cast<const char*>(bytes), size, name);
    EngineCore::ScriptLuaMemory::SetBlockLimit(limit);
    return status;
}
}
