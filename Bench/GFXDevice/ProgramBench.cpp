// Finding and binding the program of each draw through the device's program caches, against a plain
// array lookup of the same prebuilt GL programs, in the same run on llvmpipe. A frame is 1,000 draws
// over 50 distinct generic program pairs in a scattered order; both sides bind the program they found
// with glUseProgram. The figure that matters is the ratio of the cache benchmark to the array baseline.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "Bench/GFXDevice/HeadlessDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kDraws = 1000;
constexpr uint32 kPairs = 50;
// Hand-written generic vertex programs and fragment programs that read only what they all write.
constexpr uint32 kVertexKeys[] = {0, 1, 2, 3, 4, 0x8, 0x80, 0x1000000, 0x1000080, 0x1400000, 0x4000080, 0x5000000, 0x5000008, 0x5000080};
constexpr uint32 kFragmentKeys[] = {0x100, 0x101, 0x20100, 0x20101};

struct Pair
{
    uint64 iVertexKey;
    uint64 iFragmentKey;
};

// The OpenGL ES 2.0 device with every pair of the frame already linked.
class Device : public Bench::HeadlessDevice
{
public:
    Device()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        bReady = Start(16, false, false);
        for (uint32 i = 0; bReady && i < kPairs; ++i)
        {
            aPairs[i] = {kVertexKeys[i % 14], kFragmentKeys[i / 14]};
            bReady = oDevice.SetupGenericProgramPair(aPairs[i].iVertexKey, aPairs[i].iFragmentKey);
            aPrograms[i] = GFXDeviceContext::GetCurrent()->GetProgram();
        }
        // Scattered, so that consecutive draws change programs.
        for (uint32 draw = 0; draw < kDraws; ++draw)
            aOrder[draw] = (draw * 17 + draw / kPairs) % kPairs;
    }
    bool bReady = false;
    Pair aPairs[kPairs] = {};
    uint32 aPrograms[kPairs] = {};
    uint32 aOrder[kDraws] = {};
};

void ProgramCaches(benchmark::State& state)
{
    Device device;
    if (!device.bReady)
        return state.SkipWithError("no headless GL context or a pair did not link");
    const GFXGLFunctions& gl = GL();
    const GFXDeviceContext& context = *GFXDeviceContext::GetCurrent();
    for (auto _ : state)
    {
        for (uint32 draw = 0; draw < kDraws; ++draw)
        {
            const Pair& pair = device.aPairs[device.aOrder[draw]];
            device.oDevice.SetupGenericProgramPair(pair.iVertexKey, pair.iFragmentKey);
            gl.pfnUseProgram(context.GetProgram());
        }
        benchmark::DoNotOptimize(context.GetProgram());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void ArrayOfPrograms(benchmark::State& state)
{
    Device device;
    if (!device.bReady)
        return state.SkipWithError("no headless GL context or a pair did not link");
    const GFXGLFunctions& gl = GL();
    for (auto _ : state)
    {
        for (uint32 draw = 0; draw < kDraws; ++draw)
            gl.pfnUseProgram(device.aPrograms[device.aOrder[draw]]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

BENCHMARK(ArrayOfPrograms);
BENCHMARK(ProgramCaches);
}

BENCHMARK_MAIN();
