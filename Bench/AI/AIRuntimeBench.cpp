// A handler call through the engine (the running-instance bracket, the string pool and handle table
// of an outermost call, "this", the class and the arguments as engine values) against a bare
// `lua_pcall` of the same Lua function with the same arguments, in the same state and run. The
// difference is the engine's cost per call.
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "AIBenchRuntime.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Quorin::EngineCore;

// One runtime with one model whose handler returns its first argument.
struct Fixture : Bench::AIBenchRuntime
{
    Fixture() : AIBenchRuntime("Bench", "function Bench.onHit ( a, b )\n  return a\nend\n")
    {
        pInstance = QUORIN_NEW(AIInstance, kMemoryTagAI, pModel, nullptr);
        aArguments[0].SetNumberValue(3.0f);
        aArguments[1].SetStringValue("hit");
    }
    ~Fixture() { Memory::Delete(pInstance, kMemoryTagAI); }

    AIInstance* pInstance = nullptr;
    AIVariable aArguments[2];
    const String sName{"onHit"};
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_BareProtectedCall(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const int function = fixture.ReferenceHandler();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.CallBare(function));
    fixture.Unreference(function);
}
BENCHMARK(BM_BareProtectedCall);

void BM_EngineHandlerCall(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    if (!fixture.pInstance->CallHandler(fixture.sName, fixture.aArguments, 2))
        state.SkipWithError("the handler did not run");
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.pInstance->CallHandler(fixture.sName, fixture.aArguments, 2));
}
BENCHMARK(BM_EngineHandlerCall);
}
