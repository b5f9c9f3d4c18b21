// 100,000 `table.add`, `table.getAt` and `hashtable.get` calls from Lua, against the same operations
// on plain Lua tables in the same state and run: Lua's own library calls (`rawset`, `rawget`) and its
// bare operators. Each run starts from empty containers; the handle table is cleared after
// each, as at the end of an AI call.
#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/PackageBinding.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace DataPackagesBench
{
using namespace Quorin::EngineCore;

// The keys of the hash tables, made once; each run reads them in turn.
constexpr const char* kPrelude = "N = 100000\n"
                                 "keys = { }\n"
                                 "for i = 1, 1000 do keys [ i ] = 'key' .. i end\n";

// The engine's packages.
constexpr const char* kEngine = "local t = table.newInstance ( )\n"
                                "for i = 1, N do table.add ( t, i ) end\n"
                                "local s = 0\n"
                                "for i = 0, N - 1 do s = s + table.getAt ( t, i ) end\n"
                                "local h = hashtable.newInstance ( )\n"
                                "for i = 1, 1000 do hashtable.add ( h, keys [ i ], i ) end\n"
                                "for i = 1, N do s = s + hashtable.get ( h, keys [ i % 1000 + 1 ] ) end\n"
                                "return s\n";
// Lua's library calls on a plain table.
constexpr const char* kLuaLibrary = "local t = { }\n"
                                    "for i = 1, N do rawset ( t, i, i ) end\n"
                                    "local s = 0\n"
                                    "for i = 1, N do s = s + rawget ( t, i ) end\n"
                                    "local h = { }\n"
                                    "for i = 1, 1000 do rawset ( h, keys [ i ], i ) end\n"
                                    "for i = 1, N do s = s + rawget ( h, keys [ i % 1000 + 1 ] ) end\n"
                                    "return s\n";
// Lua's operators on a plain table.
constexpr const char* kLuaOperators = "local t = { }\n"
                                      "for i = 1, N do t [ #t + 1 ] = i end\n"
                                      "local s = 0\n"
                                      "for i = 1, N do s = s + t [ i ] end\n"
                                      "local h = { }\n"
                                      "for i = 1, 1000 do h [ keys [ i ] ] = i end\n"
                                      "for i = 1, N do s = s + h [ keys [ i % 1000 + 1 ] ] end\n"
                                      "return s\n";

struct Fixture
{
    Fixture()
    {
        Log::SetEnabled(false);
        pState = ScriptLuaState::Open();
        Testing::BindPublicFunctions(pState, AIScriptAPI_Table::GetInstance());
        Testing::BindPublicFunctions(pState, AIScriptAPI_HashTable::GetInstance());
        oHandles.SetReleaseFunction(&AIValueHandles::ReleaseOwned);
        luaL_dostring(pState, kPrelude);
    }
    ~Fixture() { lua_close(pState); }

    // The chunk's sum; -1 when it failed.
    double Run(int chunk)
    {
        ScriptHandleTable::SetCurrent(&oHandles);
        lua_rawgeti(pState, LUA_REGISTRYINDEX, chunk);
        const double sum = lua_pcall(pState, 0, 1, 0) == 0 ? lua_tonumber(pState, -1) : -1.0;
        lua_settop(pState, 0);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        return sum;
    }

    int Compile(const char* text)
    {
        luaL_loadstring(pState, text);
        return luaL_ref(pState, LUA_REGISTRYINDEX);
    }

    lua_State* pState = nullptr;
    ScriptHandleTable oHandles;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void RunChunk(benchmark::State& state, const char* text)
{
    Fixture& fixture = GetFixture();
    const int chunk = fixture.Compile(text);
    double sum = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sum = fixture.Run(chunk));
        // The garbage of a run is collected outside the timing, so that runs do not pay for each other.
        state.PauseTiming();
        lua_gc(fixture.pState, LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    // 100,000 adds of 1..N and reads of them, 100,000 reads of 1..1000 in turn.
    if (sum != 5000050000.0 + 50050000.0)
        state.SkipWithError("the chunk's sum is wrong");
    luaL_unref(fixture.pState, LUA_REGISTRYINDEX, chunk);
}

void BM_EnginePackages(benchmark::State& state) { RunChunk(state, kEngine); }
BENCHMARK(BM_EnginePackages)->Unit(benchmark::kMillisecond);

void BM_LuaLibraryCalls(benchmark::State& state) { RunChunk(state, kLuaLibrary); }
BENCHMARK(BM_LuaLibraryCalls)->Unit(benchmark::kMillisecond);

void BM_LuaOperators(benchmark::State& state) { RunChunk(state, kLuaOperators); }
BENCHMARK(BM_LuaOperators)->Unit(benchmark::kMillisecond);
}
