/*
 * Runs one render target through a table of surface sizes, viewports and pixel aspect ratios,
 * checking both the returned flag and the aspect written to the output argument.
 */
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// The aspect a camera projects with: the viewport's pixel height over its pixel width, over the pixel
// aspect ratio when it is positive; nothing for a surface without pixels or a viewport too narrow.
TEST(GFXRenderTargetTest, TheViewAspectRatioIsTheViewportsPixelHeightOverItsWidth)
{
    struct Case
    {
        uint16 iWidth, iHeight;
        // Fractions of the surface, width at index 2 and height at index 3: half of 320x480 each
        // way is 160x240 pixels, hence 1.5.
        float aViewport[4];
        float fPixelAspectRatio;
        bool bMeasured;
        float fAspect;
    };
    // At 200 pixels wide, 0.001 spans 0.2 pixels and still measures, 100 / 0.2 = 500, while 0.0009
    // and NaN are refused.
    const Case cases[] = {
        {200, 100, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, true, 0.5f},
        {100, 100, {0.0f, 0.0f, 0.5f, 1.0f}, 1.0f, true, 2.0f},
        {320, 480, {0.25f, 0.0f, 0.5f, 0.5f}, 1.0f, true, 1.5f},
        {200, 100, {0.0f, 0.0f, 1.0f, 1.0f}, 2.0f, true, 0.25f},
        {200, 100, {0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, true, 0.5f},
        {200, 100, {0.0f, 0.0f, 1.0f, 1.0f}, -1.0f, true, 0.5f},
        {200, 100, {0.0f, 0.0f, 0.001f, 1.0f}, 1.0f, true, 500.0f},
        {200, 100, {0.0f, 0.0f, 0.0009f, 1.0f}, 1.0f, false, 0.0f},
        {200, 100, {0.0f, 0.0f, std::nanf(""), 1.0f}, 1.0f, false, 0.0f},
        {0, 100, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, false, 0.0f},
        {200, 0, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, false, 0.0f},
    };
    GFXRenderTarget* target = new (QUORIN_HERE) GFXRenderTarget();
    for (const Case& test : cases)
    {
        // The target is shared, so each case sets both size and viewport.
        target->SetSurfaceSize(test.iWidth, test.iHeight);
        target->SetViewport(test.aViewport);
        // No case expects a negative aspect, so -7 surviving shows that a refused call left the
        // output untouched.
        float aspect = -7.0f;
        EXPECT_EQ(target->ComputeViewAspectRatio(test.fPixelAspectRatio, aspect), test.bMeasured) << test.iWidth << "x" << test.iHeight;
        if (test.bMeasured)
            EXPECT_NEAR(aspect, test.fAspect, 1e-4f) << test.iWidth << "x" << test.iHeight << " " << test.aViewport[2];
        else
            EXPECT_EQ(aspect, -7.0f);
    }
    target->Release();
}
}
}
