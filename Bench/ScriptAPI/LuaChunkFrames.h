#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::Bench
{
// Runs the chunk `text` once per iteration of `state` in `lua`, counting `itemsPerRun` items a run, and
// gives the number the last run returned for the caller to check. A run that fails ends the benchmark
// with Lua's message.
inline double RunLuaChunkFrames(benchmark::State& state, lua_State* lua, const char* text, int64_t itemsPerRun)
{
    luaL_loadstring(lua, text);
    const int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    double last = 0.0;
    for (auto _ : state)
    {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(lua, 0, 1, 0) != 0)
        {
            state.SkipWithError(lua_tostring(lua, -1));
            lua_settop(lua, 0);
            break;
        }
        last = lua_tonumber(lua, -1);
        lua_settop(lua, 0);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * itemsPerRun);
    luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
    return last;
}
}
