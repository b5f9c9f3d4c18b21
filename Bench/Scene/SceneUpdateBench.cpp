// One scene frame of 1,000 objects, each running an AI model whose onEnterFrame moves its object
// through the object package, against the same handler body called in a bare `lua_pcall` loop over
// 1,000 plain tables (with an `object.translate` and a `this.getObject` written in plain Lua), in the
// same run. The engine's side holds everything its frame does: the activation decision, the call
// bracket of every instance, the handle of `this.getObject`, the translation and the sensor pass.
#include "ScriptedSceneBench.h"

#include <benchmark/benchmark.h>

namespace SceneUpdateBench
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
const std::vector<Bench::ScriptedHandler> kHandlers = {
    {"onEnterFrame", "function Mover.onEnterFrame ( )\n"
                     "  object.translate ( this.getObject ( ), 0.01, 0, 0, object.kGlobalSpace )\n"
                     "end\n"}};

// Their instances are initialised by a first frame so that every timed frame calls onEnterFrame.
struct EngineFixture : Bench::ScriptedScene
{
    EngineFixture() : ScriptedScene("Mover", kHandlers, {}, {}, kObjects) { pScene->Update(Bench::kSceneFrame, Scene::kEveryFrame); }

    float FirstX() const { return aObjects.front()->GetTransform().GetTranslation().x; }
};

EngineFixture& GetEngineFixture()
{
    static EngineFixture fixture;
    return fixture;
}

struct BareFixture : Bench::BareScene
{
    BareFixture()
        : BareScene("Mover", kHandlers,
                    "object = { kGlobalSpace = 0 }\n"
                    "function object.translate ( o, x, y, z, space ) o.x = o.x + x o.y = o.y + y o.z = o.z + z end\n"
                    "this = { getObject = function ( ) return current end }\n"
                    "function newObject ( ) return { x = 0, y = 0, z = 0 } end\n",
                    kObjects)
    {
    }
};

BareFixture& GetBareFixture()
{
    static BareFixture fixture;
    return fixture;
}

void BM_BareHandlerLoop(benchmark::State& state)
{
    BareFixture& fixture = GetBareFixture();
    const double before = fixture.GetField(0, "x");
    for (auto _ : state)
        if (fixture.CallEach())
            state.SkipWithError("a handler failed");
    if (!fixture.bLoaded || !(fixture.GetField(0, "x") > before))
        state.SkipWithError("the tables did not move");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareHandlerLoop)->Unit(benchmark::kMicrosecond);

void BM_SceneUpdate(benchmark::State& state)
{
    EngineFixture& fixture = GetEngineFixture();
    const float before = fixture.FirstX();
    for (auto _ : state)
        fixture.pScene->Update(Bench::kSceneFrame, Scene::kEveryFrame);
    if (!(fixture.FirstX() > before))
        state.SkipWithError("the objects did not move");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SceneUpdate)->Unit(benchmark::kMicrosecond);
}
