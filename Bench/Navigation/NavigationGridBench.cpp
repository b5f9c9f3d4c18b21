// The navigation section of a side by side grid, written node by node by the grid writer, raced in the
// same run against the engine's build pipeline over the same nodes (whose linking scans a whole column
// for each node); the writer's times over the sides fit a line in the cells.
#include "EngineCore/LowLevel/Core/File.h"
#include "Tools/Navigation/NavigationGridWriter.h"

#include <benchmark/benchmark.h>

namespace NavigationGridBench
{
using namespace Quorin;

void BM_GridWriter(benchmark::State& state)
{
    const uint32 side = uint32(state.range(0));
    for (auto _ : state)
    {
        EngineCore::Buffer bytes;
        Tools::NavigationGridWriter::WriteToBuffer({side, side}, bytes);
        benchmark::DoNotOptimize(bytes.GetData());
    }
    state.SetComplexityN(int64_t(side) * side);
}
BENCHMARK(BM_GridWriter)->RangeMultiplier(2)->Range(32, 1024)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_EnginePipeline(benchmark::State& state)
{
    const uint32 side = uint32(state.range(0));
    for (auto _ : state)
    {
        EngineCore::SceneNavigationManager mesh;
        for (uint32 x = 0; x < side; ++x)
            for (uint32 z = 0; z < side; ++z)
                mesh.AddNode(EngineCore::Vector3(float(x), 0.0f, float(z)));
        mesh.Rebuild();
        benchmark::DoNotOptimize(mesh.GetNodeCount());
    }
    state.SetComplexityN(int64_t(side) * side);
}
BENCHMARK(BM_EnginePipeline)->RangeMultiplier(2)->Range(32, 256)->Unit(benchmark::kMillisecond)->Complexity();
}
