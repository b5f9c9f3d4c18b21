// Path searches on a 256 x 256 navigation grid against a plain A* written here over the same nodes
// and links (binary heap of the standard library, per-search cost and parent arrays, the octile
// heuristic, same step costs), in the same run. The figure that matters is the ratio per case.

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr int32 kSize = 256;

struct Grid
{
    SceneNavigationManager oMesh;
    uint32 iFrom = 0;
    uint32 iTo = 0;
};

// Case 0: the open field corner to corner; case 1: a wall across the middle with one gap at its far end.
Grid& GetGrid(int64 which)
{
    static Grid grids[2];
    Grid& grid = grids[which];
    if (grid.oMesh.GetNodeCount() == 0)
    {
        Log::MuteMessages();
        for (int32 x = 0; x < kSize; ++x)
            for (int32 z = 0; z < kSize; ++z)
                if (which == 0 || x != kSize / 2 || z == kSize - 1)
                    grid.oMesh.AddNode(Vector3(float(x), 0.0f, float(z)));
        grid.oMesh.Rebuild();
        grid.iFrom = uint32(grid.oMesh.GetNearestNode(Vector3(0, 0, 0)));
        grid.iTo = uint32(grid.oMesh.GetNearestNode(Vector3(kSize - 1, 0, 0)));
        if (which == 0)
            grid.iTo = uint32(grid.oMesh.GetNearestNode(Vector3(kSize - 1, 0, kSize - 1)));
    }
    return grid;
}

// Textbook A*: the goal is reached when it is taken from the open list.
bool PlainAStar(const SceneNavigationManager& mesh, uint32 from, uint32 to, std::vector<uint32>& path)
{
    const uint32 count = mesh.GetNodeCount();
    std::vector<float> g(count, INFINITY);
    std::vector<int32> parent(count, -1);
    std::vector<char> closed(count, 0);
    using Entry = std::pair<float, uint32>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const Vector3 goal = mesh.GetNodePosition(to);
    const auto heuristic = [&](uint32 node)
    {
        const float dx = std::fabs(mesh.GetNodePosition(node).x - goal.x);
        const float dz = std::fabs(mesh.GetNodePosition(node).z - goal.z);
        return 10.0f * (dx + dz) - 6.0f * std::min(dx, dz);
    };
    g[from] = 0.0f;
    open.push({heuristic(from), from});
    while (!open.empty())
    {
        const uint32 node = open.top().second;
        open.pop();
        if (closed[node])
            continue;
        closed[node] = 1;
        if (node == to)
        {
            path.clear();
            for (int32 n = int32(to); n >= 0; n = parent[uint32(n)])
                path.push_back(uint32(n));
            return true;
        }
        const SceneNavigationManager::Node& source = mesh.GetNode(node);
        for (uint32 k = 0; k < SceneNavigationManager::kNeighbourCount; ++k)
        {
            const int32 link = source.aNeighbours[k];
            if (link < 0 || closed[uint32(link)])
                continue;
            const float cost = g[node] + (k < 4 ? 10.0f : 14.0f);
            if (cost < g[uint32(link)])
            {
                g[uint32(link)] = cost;
                parent[uint32(link)] = int32(node);
                open.push({cost + heuristic(uint32(link)), uint32(link)});
            }
        }
    }
    return false;
}

void BM_EnginePathSearch(benchmark::State& state)
{
    Grid& grid = GetGrid(state.range(0));
    SceneNavigationManager::Path path;
    for (auto _ : state)
    {
        path.RemoveAll(false);
        if (!grid.oMesh.FindPath(grid.iFrom, grid.iTo, path))
            std::abort();
        benchmark::DoNotOptimize(path.GetData());
    }
    state.counters["path nodes"] = double(path.GetCount());
}

void BM_PlainAStar(benchmark::State& state)
{
    Grid& grid = GetGrid(state.range(0));
    std::vector<uint32> path;
    for (auto _ : state)
    {
        if (!PlainAStar(grid.oMesh, grid.iFrom, grid.iTo, path))
            std::abort();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["path nodes"] = double(path.size());
}

BENCHMARK(BM_EnginePathSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAStar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
