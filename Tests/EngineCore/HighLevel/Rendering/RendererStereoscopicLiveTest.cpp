#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;

constexpr uint32 kMarker = 0xFF0000FF;
constexpr uint32 kBackground = 0x0000FFFF;

// A box before the camera over a blue background; each eye's picture is told apart by where the box
// lands, the camera moving by half the separation to each side.
class RendererStereoscopicLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kBackground);
        NewBox(Vector3(0.0f, 0.0f, 0.0f))->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    }

    // The target filled with the marker first, then one stereoscopic frame of the scene.
    std::vector<uint8> DrawEyes(uint8 mode, float separation, bool& drawn)
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        device->Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = kMarker});
        // No lens coefficients: the lens-distortion effect stays off.
        drawn = pRenderer->RenderStereoscopic(pScene,
                                              {.iMode = mode,
                                               .fSeparation = separation,
                                               .fConvergence = 2.0f,
                                               .aCoefficients = {0.0f, 0.0f, 0.0f, 0.0f},
                                               .aScale = {1.0f, 1.0f},
                                               .aCentreOffset = {0.1f, 0.0f}},
                                              true);
        device->EndFrame();
        return ReadTarget();
    }

    // Whether the pixel shows the box (grey: red and blue near each other), the background or the marker.
    static bool IsBox(const std::vector<uint8>& picture, uint32 x, uint32 y)
    {
        const uint8* p = &picture[(y * kSize + x) * 4];
        return p[0] > 16 && std::abs(int(p[0]) - int(p[2])) <= 3;
    }
    // The middle column of the box along row `y` between columns `from` and `to`, -1 without box.
    static float BoxMiddle(const std::vector<uint8>& picture, uint32 y, uint32 from, uint32 to)
    {
        int first = -1, last = -1;
        for (uint32 x = from; x < to; ++x)
            if (IsBox(picture, x, y))
            {
                first = first < 0 ? int(x) : first;
                last = int(x);
            }
        return first < 0 ? -1.0f : (float(first) + float(last)) * 0.5f;
    }
};

TEST_P(RendererStereoscopicLiveTest, SideBySideDrawsEachEyeInItsHalfFromItsOwnPlace)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ObjectCameraAttributes* lens = pCamera->GetCameraAttributes();
    const float aspectScale = lens->GetAspectRatioScale();
    bool drawn = false;
    // Without separation both halves show the same picture, the box in the middle of each.
    const std::vector<uint8> same = DrawEyes(1, 0.0f, drawn);
    EXPECT_TRUE(drawn);
    for (uint32 y = 0; y < kSize; ++y)
        for (uint32 x = 0; x < kSize / 2; ++x)
            for (uint32 c = 0; c < 3; ++c)
                ASSERT_NEAR(same[(y * kSize + x) * 4 + c], same[(y * kSize + x + kSize / 2) * 4 + c], 3) << x << "," << y;
    EXPECT_NEAR(BoxMiddle(same, kSize / 2, 0, kSize / 2), kSize / 4 - 0.5f, 1.0f);
    // Every pixel was drawn by one of the eyes.
    for (size_t i = 0; i < same.size(); i += 4)
        ASSERT_FALSE(same[i] == 0xFF && same[i + 2] == 0) << i / 4;

    // Apart, the box lies beyond the convergence distance (2): the eyes' images cross, the first eye
    // (moved left) seeing it left of its middle and the second right of it.
    const std::vector<uint8> apart = DrawEyes(1, 1.0f, drawn);
    EXPECT_TRUE(drawn);
    const float left = BoxMiddle(apart, kSize / 2, 0, kSize / 2), right = BoxMiddle(apart, kSize / 2, kSize / 2, kSize);
    ASSERT_GE(left, 0.0f);
    ASSERT_GE(right, 0.0f);
    EXPECT_LT(left, kSize / 4 - 0.5f - 1.0f);
    EXPECT_GT(right, kSize * 3 / 4 - 0.5f + 1.0f);

    // Afterwards the camera, its lens values, the device's eye and the target's viewport are as before.
    EXPECT_EQ(pCamera->GetTransform().GetTranslation(), Vector3(0.0f, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(lens->GetAspectRatioScale(), aspectScale);
    EXPECT_FLOAT_EQ(lens->GetStereoShift()[0], 0.0f);
    EXPECT_FLOAT_EQ(lens->GetStereoShift()[1], 0.0f);
    const float cleared[12] = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32 i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(lens->aRendererValues[i], cleared[i]) << i;
    EXPECT_EQ(pKernel->GetGFXDevice()->GetStereoscopicEye(), 0);
    const float* viewport = pKernel->GetGFXDevice()->GetCurrentRenderTarget()->GetViewport();
    EXPECT_EQ(std::vector<float>(viewport, viewport + 4), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
}

TEST_P(RendererStereoscopicLiveTest, OneAboveTheOtherPutsTheFirstEyeOnTheUpperHalf)
{
    [[maybe_unused]] const LeakCheckPause pause;
    bool drawn = false;
    const std::vector<uint8> picture = DrawEyes(2, 1.0f, drawn);
    EXPECT_TRUE(drawn);
    // Rows are read from the top: the first eye's box lies left of the middle, the second's right.
    const float upper = BoxMiddle(picture, kSize / 4, 0, kSize), lower = BoxMiddle(picture, kSize * 3 / 4, 0, kSize);
    ASSERT_GE(upper, 0.0f);
    ASSERT_GE(lower, 0.0f);
    EXPECT_LT(upper, kSize / 2 - 0.5f - 1.0f);
    EXPECT_GT(lower, kSize / 2 - 0.5f + 1.0f);
}

TEST_P(RendererStereoscopicLiveTest, InterlacedEyesDrawOnTheirOwnLinesOfTheMask)
{
    [[maybe_unused]] const LeakCheckPause pause;
    bool drawn = false;
    const std::vector<uint8> picture = DrawEyes(3, 1.0f, drawn);
    EXPECT_TRUE(drawn);
    // Rows alternate between the eyes: each pair of rows shows the box in two places, one row's box
    // right of the other's; and the whole target was cleared once before the eyes.
    uint32 pairs = 0;
    for (uint32 y = 0; y + 1 < kSize; y += 2)
    {
        const float a = BoxMiddle(picture, y, 0, kSize), b = BoxMiddle(picture, y + 1, 0, kSize);
        if (a >= 0.0f && b >= 0.0f)
        {
            EXPECT_GT(std::abs(a - b), 1.0f) << y;
            ++pairs;
        }
    }
    EXPECT_GT(pairs, 4u);
    for (size_t i = 0; i < picture.size(); i += 4)
        ASSERT_FALSE(picture[i] == 0xFF && picture[i + 2] == 0) << i / 4;
    // The next plain frame draws on every line again.
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> plain = ReadTarget();
    int first = -1, last = -1, rows = 0;
    for (uint32 y = 0; y < kSize; ++y)
    {
        const float middle = BoxMiddle(plain, y, 0, kSize);
        if (middle < 0.0f)
            continue;
        EXPECT_NEAR(middle, kSize / 2 - 0.5f, 0.5f) << y;
        first = first < 0 ? int(y) : first;
        last = int(y);
        ++rows;
    }
    EXPECT_GT(rows, 8);
    EXPECT_EQ(rows, last - first + 1);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererStereoscopicLiveTest, ::testing::Values(false), Testing::BackEndName);
}
}
