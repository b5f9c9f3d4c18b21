#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// A sphere moving from the start to the end.
class SweptSphere
{
public:
    Vector3 oStart;
    Vector3 oEnd;
    float fRadius = 0.0f;

    constexpr SweptSphere() = default;
    constexpr SweptSphere(const Vector3& start, const Vector3& end, float radius) : oStart(start), oEnd(end), fRadius(radius) {}
};
}
