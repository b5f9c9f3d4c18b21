// The navigation section of a side by side grid, written node by node by the grid writer, raced in the
// same run against the engine's build pipeline over the same nodes (whose linking scans a whole column
// for each node): a plain grid, and one shaped as qelnav grid shapes it (blocked cells, slopes, a floor
// over part of it). The writer's times over the sides fit a line in the cells.
#include "EngineCore/LowLevel/Core/File.h"
#include "Tools/Navigation/NavigationGridWriter.h"

#include <benchmark/benchmark.h>

namespace NavigationGridBench
{
using namespace Quorin;
using Heights = EngineCore::Array<float, EngineCore::kMemoryTagNavigation>;

// A grid of the side: plain, or with every seventh cell blocked, the ground rising and falling along x
// and a floor above its lower half.
Tools::NavigationGrid MakeGrid(uint32 side, bool shaped)
{
    Tools::NavigationGrid grid;
    grid.iWidth = grid.iDepth = side;
    if (shaped)
        grid.fnCellHeights = [side](uint32 x, uint32 z, Heights& heights) {
            if ((x * 31 + z * 17) % 7 == 0)
                return;
            const float ground = 0.4f * float(x % 3);
            heights.Add(ground);
            if (z < side / 2)
                heights.Add(ground + 2.0f);
        };
    return grid;
}

void GridWriter(benchmark::State& state, bool shaped)
{
    const Tools::NavigationGrid grid = MakeGrid(uint32(state.range(0)), shaped);
    for (auto _ : state)
    {
        EngineCore::Buffer bytes;
        Tools::NavigationGridWriter::WriteToBuffer(grid, bytes);
        benchmark::DoNotOptimize(bytes.GetData());
    }
    state.SetComplexityN(int64_t(grid.iWidth) * grid.iDepth);
}

void EnginePipeline(benchmark::State& state, bool shaped)
{
    const Tools::NavigationGrid grid = MakeGrid(uint32(state.range(0)), shaped);
    Heights heights;
    for (auto _ : state)
    {
        EngineCore::SceneNavigationManager mesh;
        for (uint32 x = 0; x < grid.iWidth; ++x)
            for (uint32 z = 0; z < grid.iDepth; ++z)
            {
                heights.RemoveAll(false);
                if (grid.fnCellHeights)
                    grid.fnCellHeights(x, z, heights);
                else
                    heights.Add(0.0f);
                for (const float height : heights)
                    mesh.AddNode(EngineCore::Vector3(float(x), height, float(z)));
            }
        mesh.Rebuild();
        benchmark::DoNotOptimize(mesh.GetNodeCount());
    }
    state.SetComplexityN(int64_t(grid.iWidth) * grid.iDepth);
}

void BM_GridWriter(benchmark::State& state) { GridWriter(state, false); }
void BM_ShapedGridWriter(benchmark::State& state) { GridWriter(state, true); }
void BM_EnginePipeline(benchmark::State& state) { EnginePipeline(state, false); }
void BM_ShapedEnginePipeline(benchmark::State& state) { EnginePipeline(state, true); }
BENCHMARK(BM_GridWriter)->RangeMultiplier(2)->Range(32, 1024)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ShapedGridWriter)->RangeMultiplier(2)->Range(32, 1024)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_EnginePipeline)->RangeMultiplier(2)->Range(32, 256)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ShapedEnginePipeline)->RangeMultiplier(2)->Range(32, 256)->Unit(benchmark::kMillisecond)->Complexity();
}
