#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cmath>

namespace Quorin::EngineCore::GFXPostPassValues
{
// The small sums the full-screen passes build their uniform vectors with.
inline void Set(float (&vector)[4], float x, float y, float z, float w)
{
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
    vector[3] = w;
}

[[nodiscard]] inline float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// Below a millionth the passes take 0 rather than divide.
[[nodiscard]] inline float Reciprocal(float value) { return std::fabs(value) < 1e-6f ? 0.0f : 1.0f / value; }

// Eye distance from window depth d: 1 / (x + d * y); z is 1 / (far - near).
inline void SetDepthToDistance(float (&vector)[4], float nearDistance, float farDistance)
{
    Set(vector, Reciprocal(nearDistance), Reciprocal(nearDistance * farDistance) * (nearDistance - farDistance), Reciprocal(farDistance - nearDistance),
        0.0f);
}
}
