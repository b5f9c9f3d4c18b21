/*
 * A plain value pairing a centre with a radius; default construction gives radius zero.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class Sphere
{
public:
    Vector3 oCenter;
    float fRadius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3& center, float radius) : oCenter(center), fRadius(radius) {}
};
}
