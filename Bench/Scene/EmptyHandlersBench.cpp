// A frame of 1,000 objects whose onEnterFrame only counts its call in a global: what remains is the
// engine's cost of calling a handler (finding it, the running-instance bracket, "this", the protected
// call). Raced against the same handler called protected in a bare Lua loop over 1,000 tables, in the
// same run.
#include "ScriptedSceneBench.h"

#include <benchmark/benchmark.h>

namespace EmptyHandlersBench
{
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
const std::vector<Bench::ScriptedHandler> kHandlers = {
    {"onEnterFrame", "function Idle.onEnterFrame ( )\n"
                     "  calls = calls + 1\n"
                     "end\n"}};

// Both sides count the calls in one global, so that a handler that never ran shows.
double ReadCalls(lua_State* state)
{
    lua_getglobal(state, "calls");
    const double calls = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return calls;
}

struct EngineFixture : Bench::ScriptedScene
{
    EngineFixture() : ScriptedScene("Idle", kHandlers, {}, {}, kObjects)
    {
        lua_State* state = pGame->GetAIRuntime()->GetLuaState();
        lua_pushnumber(state, 0);
        lua_setglobal(state, "calls");
        // The first frame initialises the instances; every later one calls onEnterFrame.
        Frame();
    }
};

struct BareFixture : Bench::BareScene
{
    BareFixture() : BareScene("Idle", kHandlers, "calls = 0\nfunction newObject ( i ) return { } end\n", kObjects) {}
};

void BM_BareEmptyHandlers(benchmark::State& state)
{
    static BareFixture fixture;
    const double before = ReadCalls(fixture.pState);
    for (auto _ : state)
        if (fixture.CallEach())
            state.SkipWithError("a handler failed");
    if (!fixture.bLoaded || ReadCalls(fixture.pState) != before + double(state.iterations()) * kObjects)
        state.SkipWithError("the handlers did not all run");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareEmptyHandlers)->Unit(benchmark::kMicrosecond);

void BM_EngineEmptyHandlers(benchmark::State& state)
{
    static EngineFixture fixture;
    lua_State* lua = fixture.pGame->GetAIRuntime()->GetLuaState();
    const double before = ReadCalls(lua);
    for (auto _ : state)
        fixture.Frame();
    if (ReadCalls(lua) != before + double(state.iterations()) * kObjects)
        state.SkipWithError("the handlers did not all run");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_EngineEmptyHandlers)->Unit(benchmark::kMicrosecond);
}
