// Frustum culling of 100,000 boxes against a plain scalar loop over the same six planes (every
// corner of the box against each plane, stopping at the first plane that excludes it), in the same
// run. The figure that matters is the ratio.
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr size_t kBoxCount = 100000;

bool ScalarIsBoxVisible(const Plane* planes, const Box& box)
{
    for (int p = 0; p < 6; ++p)
    {
        bool anyInside = false;
        for (int k = 0; k < 8 && !anyInside; ++k)
        {
            const Vector3 corner(k & 1 ? box.oMax.x : box.oMin.x, k & 2 ? box.oMax.y : box.oMin.y, k & 4 ? box.oMax.z : box.oMin.z);
            anyInside = planes[p].GetDistance(corner) > 0.0f;
        }
        if (!anyInside)
            return false;
    }
    return true;
}

uint32 ScalarClassifyBox(const Plane* planes, const Box& box)
{
    uint32 result = Frustum::kBoxInside;
    for (int p = 0; p < 6; ++p)
    {
        int inside = 0;
        for (int k = 0; k < 8; ++k)
        {
            const Vector3 corner(k & 1 ? box.oMax.x : box.oMin.x, k & 2 ? box.oMax.y : box.oMin.y, k & 4 ? box.oMax.z : box.oMin.z);
            inside += planes[p].GetDistance(corner) > 0.0f;
        }
        if (inside == 0)
            return Frustum::kBoxOutside;
        if (inside < 8)
            result = Frustum::kBoxIntersecting;
    }
    return result;
}

// A camera at the origin looking down -z over boxes scattered around it, about a fifth of them in view.
struct Scene
{
    Frustum oFrustum;
    std::vector<Box> aBoxes;
    bool bAgrees;

    Scene()
    {
        Matrix44 projection;
        projection.CreatePerspectiveProjection(16.0f / 9.0f, 0.5f, 0.1f, 200.0f, false);
        oFrustum.SetFromMatrix(projection);
        std::mt19937 engine(42);
        std::uniform_real_distribution<float> across(-150.0f, 150.0f), depth(-220.0f, 40.0f), size(0.25f, 4.0f);
        for (size_t i = 0; i < kBoxCount; ++i)
        {
            const Vector3 center(across(engine), across(engine) * 0.5f, depth(engine));
            const Vector3 half(size(engine), size(engine), size(engine));
            aBoxes.push_back(Box(center - half, center + half));
        }
        bAgrees = CheckAgreement();
    }

    // Both sides compute the same answers, or the comparison means nothing.
    bool CheckAgreement() const
    {
        size_t visible = 0;
        for (const Box& box : aBoxes)
        {
            if (oFrustum.IsBoxVisible(box) != ScalarIsBoxVisible(oFrustum.aPlanes, box) ||
                oFrustum.ClassifyBox(box) != ScalarClassifyBox(oFrustum.aPlanes, box))
                return false;
            visible += oFrustum.IsBoxVisible(box);
        }
        std::fprintf(stderr, "%zu of %zu boxes visible\n", visible, aBoxes.size());
        return true;
    }
};

const Scene& GetScene()
{
    static const Scene scene;
    return scene;
}

// With `reload`, the compiler may not keep the planes in registers from one box to the next, as in
// a culling walk that does other work between the tests.
template <bool Reload, typename Test>
void Cull(benchmark::State& state, Test test)
{
    const Scene& scene = GetScene();
    if (!scene.bAgrees)
    {
        state.SkipWithError("engine and baseline disagree");
        return;
    }
    for (auto _ : state)
    {
        uint32 sum = 0;
        for (const Box& box : scene.aBoxes)
        {
            sum += test(scene.oFrustum, box);
            if (Reload)
                benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.aBoxes.size()));
}

uint32 EngineVisible(const Frustum& frustum, const Box& box) { return frustum.IsBoxVisible(box); }
uint32 ScalarVisible(const Frustum& frustum, const Box& box) { return ScalarIsBoxVisible(frustum.aPlanes, box); }
uint32 EngineClassify(const Frustum& frustum, const Box& box) { return frustum.ClassifyBox(box); }
uint32 ScalarClassify(const Frustum& frustum, const Box& box) { return ScalarClassifyBox(frustum.aPlanes, box); }

void BM_IsBoxVisible(benchmark::State& state) { Cull<false>(state, EngineVisible); }
void BM_IsBoxVisible_Scalar(benchmark::State& state) { Cull<false>(state, ScalarVisible); }
void BM_IsBoxVisible_Reloaded(benchmark::State& state) { Cull<true>(state, EngineVisible); }
void BM_IsBoxVisible_Reloaded_Scalar(benchmark::State& state) { Cull<true>(state, ScalarVisible); }
void BM_ClassifyBox(benchmark::State& state) { Cull<false>(state, EngineClassify); }
void BM_ClassifyBox_Scalar(benchmark::State& state) { Cull<false>(state, ScalarClassify); }
}

BENCHMARK(BM_IsBoxVisible);
BENCHMARK(BM_IsBoxVisible_Scalar);
BENCHMARK(BM_IsBoxVisible_Reloaded);
BENCHMARK(BM_IsBoxVisible_Reloaded_Scalar);
BENCHMARK(BM_ClassifyBox);
BENCHMARK(BM_ClassifyBox_Scalar);
