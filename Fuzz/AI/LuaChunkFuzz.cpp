// Loads arbitrary bytes as a script's compiled chunk (the header check, then the library's loader)
// and as its source text, into one engine Lua state. Nothing loaded is run.

#include "EngineCore/HighLevel/Scripting/ScriptLuaChunk.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/AI/LuaChunkLoader.h"

#include <cstddef>
#include <cstdint>

extern "C"
{
#include <lua.h>
}

namespace
{
lua_State* gState = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quorin::EngineCore::Log::SetEnabled(false);
    gState = Quorin::EngineCore::ScriptLuaState::Open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Quorin::EngineCore::ScriptLuaChunk;
    if (size > 0x100000)
        return 0;
    Quorin::Tools::LuaChunkLoader::Load(gState, data, uint32_t(size), "Fuzz_Handler_onInit");
    lua_settop(gState, 0);
    ScriptLuaChunk::LoadText(gState, reinterpret_cast<const char*>(data), uint32_t(size), "Fuzz_Function_f");
    lua_settop(gState, 0);
    lua_gc(gState, LUA_GCSTEP, 0);
    return 0;
}
