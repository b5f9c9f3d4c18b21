/*
 * Keeps a box as two corners, stored as given, neither ordered nor checked.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Vector3.h"

namespace Quorin::EngineCore
{
// Axis-aligned.
class Box
{
public:
    Vector3 oMin;
    Vector3 oMax;

    constexpr Box() = default;
    constexpr Box(const Vector3& min, const Vector3& max) : oMin(min), oMax(max) {}
};
}
