#pragma once

#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Matrix44;
class SweptSphere;

// Six planes whose positive sides hold the inside.
class Frustum
{
public:
    static constexpr uint32 kPlaneRight = 0;
    static constexpr uint32 kPlaneLeft = 1;
    static constexpr uint32 kPlaneBottom = 2;
    static constexpr uint32 kPlaneTop = 3;
    static constexpr uint32 kPlaneFar = 4;
    static constexpr uint32 kPlaneNear = 5;
    static constexpr uint32 kPlaneCount = 6;

    static constexpr uint32 kBoxOutside = 0;
    static constexpr uint32 kBoxIntersecting = 1;
    static constexpr uint32 kBoxInside = 2;

    Plane aPlanes[kPlaneCount];

    // The clip volume of m; planes are normalised unless already of unit length within 1e-6.
    void SetFromMatrix(const Matrix44& m);
    // View first, then projection.
    void SetFromMatrices(const Matrix44& view, const Matrix44& projection);
    // Carries the planes through m; `inverse` saves the inversion when the caller has it.
    void Transform(const Matrix44& m, const Matrix44* inverse);

    // A corner exactly on a plane counts as outside it.
    [[nodiscard]] uint32 ClassifyBox(const Box& box) const;
    [[nodiscard]] bool IsBoxVisible(const Box& box) const;
    [[nodiscard]] bool IsSweptSphereVisible(const SweptSphere& sphere) const;

private:
    // The tests take the planes in groups: with SSE two batches of four lanes (the second holding
    // planes 4 and 5 twice), otherwise one plane at a time. GetCornersInside<true> sets bit i of its
    // result when the farthest corner of the box lies strictly inside plane i of the group, and
    // GetCornersInside<false> when the nearest one does, so a box is out of the group's planes
    // unless the first gives the full mask, and wholly inside them when the second does.
    //
    // Each distance term takes the larger (or smaller) of its two products, and float arithmetic is
    // monotonic, so these are exactly the extremes of the eight corner distances evaluated one by one
    // (with `Plane::GetDistance`'s order of operations), whichever way the box's ends are ordered.
#if QUORIN_MATH_SSE
    struct PlaneGroup
    {
        __m128 a, b, c, d;
    };
    static constexpr uint32 kGroupCount = 2;
    static constexpr int kGroupMask = 0xF;

    [[nodiscard]] static PlaneGroup GetGroup(const Plane* planes, uint32 group)
    {
        static_assert(sizeof(Plane) == 4 * sizeof(float));
        const Plane* p = planes + 4 * group;
        PlaneGroup g{_mm_loadu_ps(&p[0].a), _mm_loadu_ps(&p[1].a), _mm_loadu_ps(&p[group ? 0 : 2].a), _mm_loadu_ps(&p[group ? 1 : 3].a)};
        _MM_TRANSPOSE4_PS(g.a, g.b, g.c, g.d);
        return g;
    }
    template <bool Farthest>
    [[nodiscard]] static int GetCornersInside(const PlaneGroup& p, const Box& box)
    {
        auto term = [](__m128 k, float low, float high) {
            const __m128 x = _mm_mul_ps(k, _mm_set1_ps(low)), y = _mm_mul_ps(k, _mm_set1_ps(high));
            return Farthest ? _mm_max_ps(y, x) : _mm_min_ps(y, x);
        };
        const __m128 distance = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(term(p.a, box.oMin.x, box.oMax.x), term(p.b, box.oMin.y, box.oMax.y)), term(p.c, box.oMin.z, box.oMax.z)), p.d);
        return _mm_movemask_ps(_mm_cmpgt_ps(distance, _mm_setzero_ps()));
    }
#else
    using PlaneGroup = Plane;
    static constexpr uint32 kGroupCount = kPlaneCount;
    static constexpr int kGroupMask = 1;

    static const Plane& GetGroup(const Plane* planes, uint32 group) { return planes[group]; }
    template <bool Farthest>
    static int GetCornersInside(const Plane& p, const Box& box)
    {
        auto term = [](float k, float low, float high) {
            const float x = k * low, y = k * high;
            return Farthest ? (y > x ? y : x) : (y < x ? y : x);
        };
        return term(p.a, box.oMin.x, box.oMax.x) + term(p.b, box.oMin.y, box.oMax.y) + term(p.c, box.oMin.z, box.oMax.z) + p.d > 0.0f;
    }
#endif
};

// Inline: culling asks this for every object and light each frame.
inline bool Frustum::IsBoxVisible(const Box& box) const
{
    // The four sides come first: most boxes that are out fall outside one of them.
    for (uint32 group = 0; group < kGroupCount; ++group)
        if (GetCornersInside<true>(GetGroup(aPlanes, group), box) != kGroupMask)
            return false;
    return true;
}
}
