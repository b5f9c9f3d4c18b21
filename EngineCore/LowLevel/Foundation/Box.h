/*
 * Holds an axis-aligned box as its lowest and highest corners, with an overlap test and a merge
 * that both work axis by axis.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// Axis-aligned.
class Box
{
public:
    Vector3 oMin;
    Vector3 oMax;

    constexpr Box() = default;
    // Corners are stored as given; Overlaps relies on min not exceeding max on each axis.
    constexpr Box(const Vector3& min, const Vector3& max) : oMin(min), oMax(max) {}

    [[nodiscard]] constexpr bool IsZero() const { return oMin.IsZero() && oMax.IsZero(); }
    // Boxes that only touch overlap.
    [[nodiscard]] constexpr bool Overlaps(const Box& other) const
    {
        return oMin.x <= other.oMax.x && oMin.y <= other.oMax.y && oMin.z <= other.oMax.z && other.oMin.x <= oMax.x &&
               other.oMin.y <= oMax.y && other.oMin.z <= oMax.z;
    }
    // Grows to hold the other box too.
    constexpr void Merge(const Box& other)
    {
        // Any gap between the boxes is taken in: 0..2 merged with 5..6 becomes 0..6.
        oMin = Vector3(other.oMin.x < oMin.x ? other.oMin.x : oMin.x, other.oMin.y < oMin.y ? other.oMin.y : oMin.y,
                       other.oMin.z < oMin.z ? other.oMin.z : oMin.z);
        oMax = Vector3(other.oMax.x > oMax.x ? other.oMax.x : oMax.x, other.oMax.y > oMax.y ? other.oMax.y : oMax.y,
                       other.oMax.z > oMax.z ? other.oMax.z : oMax.z);
    }
};
}
