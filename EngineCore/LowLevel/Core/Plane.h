#pragma once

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
};
}
