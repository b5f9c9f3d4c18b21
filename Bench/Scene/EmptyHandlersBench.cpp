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

// Shared by the separate races and the interleaved one.
EngineFixture& Engine()
{
    static EngineFixture fixture;
    return fixture;
}
BareFixture& Bare()
{
    static BareFixture fixture;
    return fixture;
}

void BM_BareEmptyHandlers(benchmark::State& state)
{
    BareFixture& fixture = Bare();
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
    const EngineFixture& fixture = Engine();
    lua_State* lua = fixture.pGame->GetAIRuntime()->GetLuaState();
    const double before = ReadCalls(lua);
    for (auto _ : state)
        fixture.Frame();
    if (ReadCalls(lua) != before + double(state.iterations()) * kObjects)
        state.SkipWithError("the handlers did not all run");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_EngineEmptyHandlers)->Unit(benchmark::kMicrosecond);

void BM_InterleavedEmptyHandlers(benchmark::State& state)
{
    const EngineFixture& engine = Engine();
    BareFixture& bare = Bare();
    lua_State* lua = engine.pGame->GetAIRuntime()->GetLuaState();
    const double engineBefore = ReadCalls(lua), bareBefore = ReadCalls(bare.pState);
    const int64_t frames = Bench::RunInterleaved(
        state, kObjects,
        [&] {
            engine.Frame();
            return true;
        },
        [&] { return bare.CallEach() == 0; });
    const double calls = double(frames) * kObjects;
    if (!bare.bLoaded || ReadCalls(lua) != engineBefore + calls || ReadCalls(bare.pState) != bareBefore + calls)
        state.SkipWithError("the handlers did not all run");
}
BENCHMARK(BM_InterleavedEmptyHandlers)->Unit(benchmark::kMicrosecond);
}
