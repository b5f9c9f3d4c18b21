#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <gtest/gtest.h>

#include <array>

namespace Quorin::EngineCore::Testing
{
// One read-back pixel of a live test: red, green, blue, alpha.
using LiveColour = std::array<int, 4>;

// The pixel `x`, `y` of the device's current target, counted from the top-left corner.
inline LiveColour ReadLivePixel(const GFXDevice& device, uint16 x, uint16 y)
{
    uint16 width = 1, height = 1;
    uint8 rgba[4] = {};
    EXPECT_TRUE(device.ReadPixels(x, y, width, height, rgba));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// llvmpipe's pixels are compared with ±3 a channel.
inline void ExpectLivePixel(const LiveColour& actual, const LiveColour& expected)
{
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], 3) << "channel " << c;
}
}
