#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Tests/Support/PictureComparison.h"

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

// With the program in use: one triangle that covers the `size`-pixel square target (its corners in
// attribute 0), drawn without blending or depth test; the centre pixel.
inline LiveColour DrawCoverAndReadCentre(uint16 size)
{
    const GFXGLFunctions& gl = GL();
    gl.pfnDisable(GL_BLEND);
    gl.pfnDisable(GL_DEPTH_TEST);
    gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.pfnViewport(0, 0, size, size);
    gl.pfnClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.pfnClear(GL_COLOR_BUFFER_BIT);
    constexpr float kCover[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.pfnEnableVertexAttribArray(0);
    gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCover);
    gl.pfnDrawArrays(GL_TRIANGLES, 0, 3);
    gl.pfnDisableVertexAttribArray(0);
    uint8 rgba[4] = {};
    gl.pfnReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// One pixel against its expected colour, each channel within kPictureTolerance.
inline void ExpectLivePixel(const LiveColour& actual, const LiveColour& expected, const char* where = "")
{
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], kPictureTolerance) << where << (*where ? ", " : "") << "channel " << c;
}
}
