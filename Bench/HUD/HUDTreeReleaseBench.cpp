// A HUD tree let go with as many components, actions and timers as a script's memory budget holds
// (100,000 and 400,000 of each), against the same number of engine blocks of their sizes made and
// freed in a bare loop, in the same run. Goal: the time per object the same at both sizes (each goes
// in steps that do not grow with how many are left), within ten times the bare loop's.
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

void TreeRelease(benchmark::State& state)
{
    const uint32 count = uint32(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        HUDTree* tree = new (QUORIN_HERE) HUDTree();
        for (uint32 i = 0; i < count; ++i)
        {
            tree->CreateComponent(HUDElement::kTypeLabel, nullptr);
            tree->CallAction(tree->CreateAction(nullptr));
            tree->CreateTimer(nullptr);
        }
        state.ResumeTiming();
        tree->Release();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count * 3);
}
BENCHMARK(TreeRelease)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: blocks of the three objects' sizes made and freed through the engine allocator.
void BareLoop(benchmark::State& state)
{
    const uint32 count = uint32(state.range(0));
    const uint32 sizes[] = {sizeof(HUDElement), sizeof(HUDAction), sizeof(HUDTimer)};
    std::vector<void*> blocks(size_t(count) * 3);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = QUORIN_ALLOCATE(sizes[i % 3], kMemoryTagHUD);
        state.ResumeTiming();
        for (size_t i = 0; i < blocks.size(); ++i)
            Memory::Free(blocks[i], sizes[i % 3], kMemoryTagHUD);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count * 3);
}
BENCHMARK(BareLoop)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
