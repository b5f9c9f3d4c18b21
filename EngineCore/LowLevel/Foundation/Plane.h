#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// The points with a·x + b·y + c·z + d = 0; a·x + b·y + c·z + d is the signed distance when (a, b, c)
// has unit length.
class Plane
{
public:
    float a;
    float b;
    float c;
    float d;

    constexpr Plane() : a(0.0f), b(0.0f), c(0.0f), d(0.0f) {}
    constexpr Plane(float fA, float fB, float fC, float fD) : a(fA), b(fB), c(fC), d(fD) {}

    [[nodiscard]] constexpr Vector3 GetNormal() const { return Vector3(a, b, c); }
    // Always evaluated in this order, so that every test built on it agrees to the last bit.
    [[nodiscard]] constexpr float GetDistance(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }

    // The point common to this plane and two others; false, with `point` untouched, when the
    // determinant of the three normals is below 1e-6 in magnitude or not a number.
    [[nodiscard]] bool ComputeIntersectionPoint(const Plane& second, const Plane& third, Vector3& point) const;
};
}
