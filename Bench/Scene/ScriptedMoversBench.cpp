// A frame of 1,000 objects that move themselves: each one's onEnterFrame reads its velocity from
// three model variables and its position with `object.getTranslation`, moves by a frame of it,
// bounces inside a box and sets the position back. Raced against the same handler text called in a
// bare Lua loop over 1,000 plain tables in the same run; the ratio of the two is the engine's cost
// of the values that cross between Lua and the engine.
#include "ScriptedSceneBench.h"

#include <benchmark/benchmark.h>

namespace ScriptedMoversBench
{
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
const std::vector<Bench::ScriptedHandler> kHandlers = {
    {"onEnterFrame", "function Mover.onEnterFrame ( )\n"
                     "  local o = this.getObject ( )\n"
                     "  local x, y, z = object.getTranslation ( o, object.kGlobalSpace )\n"
                     "  local vx, vy, vz = this.vx ( ), this.vy ( ), this.vz ( )\n"
                     "  x, y, z = x + vx * 0.0166667, y + vy * 0.0166667, z + vz * 0.0166667\n"
                     "  if x < -10 or x > 10 then this.vx ( -vx ) end\n"
                     "  if y < -10 or y > 10 then this.vy ( -vy ) end\n"
                     "  if z < -10 or z > 10 then this.vz ( -vz ) end\n"
                     "  object.setTranslation ( o, x, y, z, object.kGlobalSpace )\n"
                     "end\n"}};
const std::vector<std::pair<const char*, float>> kVelocity = {{"vx", 1.3f}, {"vy", -2.7f}, {"vz", 0.9f}};

// Objects start spread over the box, so that their positions soon need all of a float's digits.
float StartX(int index) { return float(index % 20) - 9.5f; }

struct EngineFixture : Bench::ScriptedScene
{
    EngineFixture() : ScriptedScene("Mover", kHandlers, kVelocity, {}, kObjects)
    {
        for (int i = 0; i < kObjects; ++i)
            aObjects[size_t(i)]->GetTransform().SetTranslation(Vector3(StartX(i), 0.25f * float(i % 7), -0.5f * float(i % 11)), kGlobalSpace);
        // The first frame initialises the instances; every later one calls onEnterFrame.
        Frame();
    }
};

struct BareFixture : Bench::BareScene
{
    BareFixture()
        : BareScene("Mover", kHandlers,
                    "object = { kGlobalSpace = 0 }\n"
                    "function object.getTranslation ( o, space ) return o.x, o.y, o.z end\n"
                    "function object.setTranslation ( o, x, y, z, space ) o.x = x o.y = y o.z = z end\n"
                    "local function variable ( name ) return function ( v ) if v ~= nil then current[name] = v end return current[name] end end\n"
                    "this = { getObject = function ( ) return current end, vx = variable ( 'vx' ), vy = variable ( 'vy' ), vz = variable ( 'vz' ) }\n"
                    "function newObject ( i ) return { x = i % 20 - 9.5, y = 0.25 * ( i % 7 ), z = -0.5 * ( i % 11 ), vx = 1.3, vy = -2.7, vz = 0.9 } end\n",
                    kObjects)
    {
    }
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

void BM_BareMoversLoop(benchmark::State& state)
{
    BareFixture& fixture = Bare();
    const double before = fixture.GetField(0, "x");
    for (auto _ : state)
        if (fixture.CallEach())
            state.SkipWithError("a handler failed");
    if (!fixture.bLoaded || fixture.GetField(0, "x") == before)
        state.SkipWithError("the tables did not move");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareMoversLoop)->Unit(benchmark::kMicrosecond);

void BM_EngineMoversFrame(benchmark::State& state)
{
    const EngineFixture& fixture = Engine();
    const float before = fixture.aObjects.front()->GetTransform().GetTranslation().x;
    for (auto _ : state)
        fixture.Frame();
    if (fixture.aObjects.front()->GetTransform().GetTranslation().x == before)
        state.SkipWithError("the objects did not move");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_EngineMoversFrame)->Unit(benchmark::kMicrosecond);

void BM_InterleavedMoversFrame(benchmark::State& state)
{
    const EngineFixture& engine = Engine();
    BareFixture& bare = Bare();
    const float engineBefore = engine.aObjects.front()->GetTransform().GetTranslation().x;
    const double bareBefore = bare.GetField(0, "x");
    Bench::RunInterleaved(
        state, kObjects,
        [&] {
            engine.Frame();
            return true;
        },
        [&] { return bare.CallEach() == 0; });
    if (!bare.bLoaded || engine.aObjects.front()->GetTransform().GetTranslation().x == engineBefore || bare.GetField(0, "x") == bareBefore)
        state.SkipWithError("the objects did not move");
}
BENCHMARK(BM_InterleavedMoversFrame)->Unit(benchmark::kMicrosecond);
}
