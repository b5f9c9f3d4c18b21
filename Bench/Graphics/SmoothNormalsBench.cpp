// Smoothing a subset's normals by angle (45 degrees) over a bumpy grid of separate triangles, whose
// corners meet four to six at a place, against the rule tested vertex against vertex in a plain loop,
// in the same run. The figure that matters is the ratio of the two times, and how each grows with the
// vertex count.
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/SmoothNormalsReference.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::EngineCore::Testing::SmoothNormalsAllPairs;

constexpr float kAngle = 45.0f * 0.017453292f;

// Two triangles a cell, six corners each; positions and face normals of a wavy height field.
struct Grid
{
    std::vector<Vector3> aPositions;
    std::vector<Vector3> aNormals;
};

Grid MakeGrid(int64_t vertices)
{
    const int side = int(std::sqrt(double(vertices) / 6.0));
    auto at = [](int x, int y) { return Vector3(float(x), float(y), std::sin(float(x) * 0.7f) * std::cos(float(y) * 0.5f) * 2.0f); };
    Grid grid;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const Vector3 corners[6] = {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)};
            for (int t = 0; t < 6; t += 3)
            {
                const Vector3 normal = Cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]).GetNormalized();
                for (int k = 0; k < 3; ++k)
                {
                    grid.aPositions.push_back(corners[t + k]);
                    grid.aNormals.push_back(normal);
                }
            }
        }
    return grid;
}

void WriteNormals(GFXVertexBuffer& buffer, const Grid& grid)
{
    if (!buffer.Lock(GFXBufferData::kLockWrite, 0, 0, 0))
        std::abort();
    for (uint32 v = 0; v < grid.aPositions.size(); ++v)
    {
        *buffer.GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) = grid.aPositions[v];
        *buffer.GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal) = grid.aNormals[v];
    }
    buffer.Unlock();
}

void BM_Engine(benchmark::State& state)
{
    Log::SetEnabled(false);
    const Grid grid = MakeGrid(state.range(0));
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, uint32(grid.aPositions.size()), buffer, nullptr))
        std::abort();
    GFXMeshSubset subset;
    subset.SetVertexBuffer(buffer);
    buffer->Release();
    for (auto _ : state)
    {
        state.PauseTiming();
        WriteNormals(*buffer, grid);
        state.ResumeTiming();
        if (!subset.SmoothNormalsByAngle(kAngle))
            std::abort();
    }
    // The same normals as the rule gives.
    const std::vector<Vector3> expected = SmoothNormalsAllPairs(grid.aPositions, grid.aNormals, kAngle);
    for (uint32 v = 0; v < expected.size(); v += 97)
        if (std::fabs(buffer->GetComponent<Vector3>(v, GFXVertexBuffer::kNormal)->z - expected[v].z) > 1e-5f)
            std::abort();
    state.counters["vertices"] = double(grid.aPositions.size());
}

void BM_AllPairs(benchmark::State& state)
{
    const Grid grid = MakeGrid(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SmoothNormalsAllPairs(grid.aPositions, grid.aNormals, kAngle));
    state.counters["vertices"] = double(grid.aPositions.size());
}
}

BENCHMARK(BM_Engine)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPairs)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
