/*
 * Narrows the ray's range of parameters by the box's two planes on each axis, and reports a hit if
 * some of the range is left.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore::Testing
{
// Whether the ray from `origin` along `direction` meets the box ahead of it, and where first.
inline bool HitBox(const Box& box, const Vector3& origin, const Vector3& direction, float& distance)
{
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
    const float low[3] = {box.oMin.x, box.oMin.y, box.oMin.z}, high[3] = {box.oMax.x, box.oMax.y, box.oMax.z};
    // Starting at 0 leaves out what lies behind the origin, and an origin inside the box gets
    // distance 0.
    float enter = 0.0f, leave = 1e30f;
    for (uint32 axis = 0; axis < 3; ++axis)
    {
        // Parallel to these planes: no division, and a miss unless the origin lies between them.
        if (std::fabs(d[axis]) < 1e-9f)
        {
            if (o[axis] < low[axis] || o[axis] > high[axis])
                return false;
            continue;
        }
        float t0 = (low[axis] - o[axis]) / d[axis], t1 = (high[axis] - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    // Measured in lengths of `direction`, so a true distance only for a unit vector; this line
    // also runs for some misses.
    distance = enter;
    return enter <= leave;
}
}
