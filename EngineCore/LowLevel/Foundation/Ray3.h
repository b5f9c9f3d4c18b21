#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class Box;
class Plane;
class Sphere;

// The segment from the start to the end. Hits are reported as squared distances from the start.
class Ray3
{
public:
    Vector3 oStart;
    Vector3 oEnd;

    constexpr Ray3() = default;
    constexpr Ray3(const Vector3& start, const Vector3& end) : oStart(start), oEnd(end) {}

    // With `frontOnly`, a segment running the way the normal points is refused. `distance` is written
    // once the line meets the plane ahead of the start, even when that is beyond the end.
    [[nodiscard]] bool IntersectPlane(const Plane& plane, float& distance, bool frontOnly) const;
    // A start inside the sphere hits at 0; a miss writes the largest float.
    [[nodiscard]] bool IntersectSphere(const Sphere& sphere, float& distance) const;
    // A start inside the box hits at 0; a segment of zero length never hits.
    [[nodiscard]] bool IntersectBox(const Box& box, float& distance) const;
};
}
