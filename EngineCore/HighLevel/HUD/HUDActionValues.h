#pragma once

#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include <cmath>

namespace Quorin::EngineCore::HUDActionValues
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

// A number made an integer toward zero; what no integer holds (NaN, out of range) becomes 0 or the bound.
[[nodiscard]] inline int32 Truncate(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return int32(value);
}

[[nodiscard]] inline float WrapAngle(float radians) { return std::fabs(radians) >= kTwoPi ? std::fmod(radians, kTwoPi) : radians; }

// Channels are truncated and shifted into place without a mask, as the commands pack them.
[[nodiscard]] inline uint32 PackColor(const float* channels)
{
    return uint32(Truncate(channels[0])) << 24 | uint32(Truncate(channels[1])) << 16 | uint32(Truncate(channels[2])) << 8 | uint32(Truncate(channels[3]));
}

inline uint32 ReadColor(HUDAction& action)
{
    float channels[4];
    for (float& channel : channels)
        channel = action.CommandRead_Number();
    return PackColor(channels);
}
}
