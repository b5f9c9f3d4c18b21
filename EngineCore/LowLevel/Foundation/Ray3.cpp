/*
 * Tests a segment against a plane, a sphere and a box by finding where its line first meets the
 * shape, then refusing a point past the end. The plane and box work in fractions of the segment, 0
 * at the start and 1 at the end; the sphere works in lengths along a unit direction.
 */
#include "EngineCore/LowLevel/Foundation/Ray3.h"

#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Sphere.h"

#include <cfloat>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kParallel = 1e-10f;

// One Liang-Barsky bound on [t0, t1]; false when it empties the range.
bool Clip(float denominator, float numerator, float& t0, float& t1)
{
    // The bound is denominator · t >= numerator, so a positive denominator can raise t0 and a
    // negative one can lower t1. Comparing products leaves the division to bounds that really
    // move.
    if (denominator > 0.0f)
    {
        if (numerator > denominator * t1)
            return false;
        if (numerator > denominator * t0)
            t0 = numerator / denominator;
        return true;
    }
    if (denominator < 0.0f)
    {
        if (numerator > denominator * t0)
            return false;
        if (numerator > denominator * t1)
            t1 = numerator / denominator;
        return true;
    }
    // Parallel to the face: no t changes the side, so the start alone decides.
    return numerator <= 0.0f;
}
}

bool Ray3::IntersectPlane(const Plane& plane, float& distance, bool frontOnly) const
{
    const Vector3 direction = oEnd - oStart;
    const Vector3 normal = plane.GetNormal();
    const float g = Dot(normal, direction);
    if (g > kParallel && frontOnly)
        return false;
    if (std::fabs(g) < kParallel)
        return false;
    // Solves normal · (start + t · direction) + d = 0. From z = 2 to z = -2 against z = 0 with the
    // normal along +z, g is -4 and t is 0.5, a squared distance of 4.
    const float t = -(plane.d + Dot(normal, oStart)) / g;
    if (t <= -kParallel)
        return false;
    distance = (direction * t).GetSquaredLength();
    return distance <= direction.GetSquaredLength();
}

bool Ray3::IntersectSphere(const Sphere& sphere, float& distance) const
{
    const Vector3 direction = oEnd - oStart;
    const float length = direction.GetLength();
    const Vector3 unit = length > 0.0f ? direction * (1.0f / length) : Vector3();
    const Vector3 toCenter = sphere.oCenter - oStart;
    const float g = toCenter.GetSquaredLength();
    const float squaredRadius = sphere.fRadius * sphere.fRadius;
    if (g < squaredRadius)
    {
        distance = 0.0f;
        return true;
    }
    const float m = Dot(toCenter, unit);
    // The squared half chord. A centre 5 straight ahead with radius 1 gives g = 25, m = 5 and k =
    // 1, so entry is 4 and the distance 16.
    const float k = squaredRadius - g + m * m;
    if (m >= 0.0f && k > 0.0f)
    {
        const float entry = m - std::sqrt(k);
        distance = entry * entry;
        return distance <= length * length;
    }
    distance = FLT_MAX;
    return false;
}

bool Ray3::IntersectBox(const Box& box, float& distance) const
{
    // The floor gives a flat box some thickness, and fabs accepts swapped corners.
    const float halfExtents[3] = {std::fmax(1e-6f, std::fabs(box.oMax.x - box.oMin.x) * 0.5f),
                                  std::fmax(1e-6f, std::fabs(box.oMax.y - box.oMin.y) * 0.5f),
                                  std::fmax(1e-6f, std::fabs(box.oMax.z - box.oMin.z) * 0.5f)};
    const Vector3 center = (box.oMin + box.oMax) * 0.5f;
    const Vector3 fromCenter = oStart - center;
    const Vector3 direction = oEnd - oStart;
    const float length = direction.GetLength();
    const float p[3] = {fromCenter.x, fromCenter.y, fromCenter.z};
    const float d[3] = {direction.x, direction.y, direction.z};

    // For x from -3 to 1 and a box from -1 to 1, t0 becomes 0.5 and t1 becomes 1, so the squared
    // distance is 0.25 · 16 = 4.
    float t0 = 0.0f, t1 = FLT_MAX;
    for (int i = 0; i < 3; ++i)
        if (!Clip(d[i], -p[i] - halfExtents[i], t0, t1) || !Clip(-d[i], p[i] - halfExtents[i], t0, t1))
            return false;
    // Neither bound moved, as with a zero-length segment inside the box.
    if (t0 == 0.0f && t1 == FLT_MAX)
        return false;
    distance = t0 * t0 * length * length;
    return distance <= length * length;
}
}
