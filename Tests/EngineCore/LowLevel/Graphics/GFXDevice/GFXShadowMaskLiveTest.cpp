/*
 * Draws the device's shadow mask extract and apply passes on a live 32 by 32 target and compares
 * the picture with one worked out on the CPU. Two computed images serve both as uploaded textures
 * and as the source of the expected colours, so a test samples kFrame or kMask for its reference
 * while the device samples the texture made from it. Passes go through Draw, which opens and
 * closes the pass frame, and ExpectPicture then reads the target back. Under OpenGL ES 1 the
 * passes are expected to draw nothing, and the picture is not compared.
 */
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/PostPassReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Quorin::EngineCore::ShadowMaskLive
{
namespace
{
constexpr uint16 kMaskSide = 32;
using Image = Testing::PostImage;
using Colour = Image::Colour;

Image MakeImage(uint8 (*texel)(int x, int y, int channel))
{
    std::vector<uint8> bytes(size_t(kMaskSide) * kMaskSide * 4);
    for (int y = 0; y < kMaskSide; ++y)
        for (int x = 0; x < kMaskSide; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[(size_t(y) * kMaskSide + size_t(x)) * 4 + size_t(c)] = texel(x, y, c);
    return Image::FromBytes(kMaskSide, kMaskSide, bytes);
}

// A frame whose alpha holds a shadow: a ramp along x, with a fully shadowed and a fully lit band.
const Image kFrame = MakeImage(
    [](int x, int y, int c) -> uint8
    {
        // The ramps stay inside a byte: green ends at 40 + 31 * 6 = 226 and blue at 90 + 31 * 5 =
        // 245, so no channel wraps.
        if (c < 3)
            return uint8(c == 0 ? 200 : c == 1 ? 40 + y * 6 : 90 + x * 5);
        // Rows 0 to 7 are 255, rows 8 to 15 are 0, and the rest ramp from 0 at x = 0 to 31 * 255 /
        // 31 = 255 at x = 31.
        return uint8(y < 8 ? 255 : y < 16 ? 0 : x * 255 / 31);
    });
// A grey mask as the blur leaves it: its red is the shadow.
const Image kMask = MakeImage([](int x, int y, int c) -> uint8 { return uint8(c == 3 ? 255 : (x * 8 + y * 3) % 256); });

class GFXShadowMaskLiveTest : public Testing::LiveDeviceTest<kMaskSide>
{
protected:
    void SetUp() override
    {
        OpenDevice();
        pFrame = Make(kFrame);
        pMask = Make(kMask);
    }
    void TearDown() override
    {
        // Either pointer is still null if SetUp stopped early. The textures are released while the
        // device is still open.
        for (GFXTexture* texture : {pFrame, pMask})
            if (texture)
                texture->Release();
        CloseDevice();
    }

    GFXTexture* Make(const Image& image)
    {
        // Create gets a pointer into this vector, so it has to outlive that call.
        const std::vector<uint8> bytes = image.Bytes();
        GFXTexture* texture = static_cast<GFXTexture*>(oServices->Factory().CreateTemporaryResource(GFXTexture::kResourceType));
        // The && keeps Create from running on a null texture. A failure is recorded, but the
        // pointer is still returned.
        EXPECT_TRUE(texture &&
                    texture->Create({.iFormat = 3, .iWidth = kMaskSide, .iHeight = kMaskSide, .pPixels = bytes.data(), .iPixelBytes = bytes.size()}));
        return texture;
    }

    // Draws `pass` in a pass frame over the target as it stands; false when it drew nothing.
    bool Draw(const std::function<bool()>& pass)
    {
        EXPECT_TRUE(oDevice.BeginPostProcessPass());
        // The result is kept so that the pass frame is closed whether or not the pass drew.
        const bool drawn = pass();
        EXPECT_TRUE(oDevice.EndPostProcessPass());
        return drawn;
    }

    // The target's red, green and blue against `expected` at pixel centres.
    void ExpectPicture(const std::function<Colour(float u, float v)>& expected)
    {
        std::vector<uint8> top(size_t(kMaskSide) * kMaskSide * 4);
        uint16 width = kMaskSide, height = kMaskSide;
        EXPECT_TRUE(oDevice.ReadPixels(0, 0, width, height, top.data()));
        // Turning the rows over makes row y of the read-back match v = (y + 0.5) / 32 in the
        // reference.
        const std::vector<uint8> pixels = Testing::FlipRows(top, kMaskSide, kMaskSide);
        std::vector<uint8> reference(pixels.size());
        for (int y = 0; y < kMaskSide; ++y)
            for (int x = 0; x < kMaskSide; ++x)
            {
                const Colour want = expected((float(x) + 0.5f) / kMaskSide, (float(y) + 0.5f) / kMaskSide);
                // Clamped first, then rounded to the nearest byte: 0.5 gives 127.5 and so 128.
                // Alpha stays 0 in the reference because only three channels are compared.
                for (size_t c = 0; c < 3; ++c)
                    reference[(size_t(y) * kMaskSide + size_t(x)) * 4 + c] = uint8(std::lround(std::clamp(want[c], 0.0f, 1.0f) * 255.0f));
            }
        Testing::ExpectSamePixels(pixels, reference, kMaskSide, 3);
    }

    GFXTexture* pFrame = nullptr;
    GFXTexture* pMask = nullptr;
};

TEST_P(GFXShadowMaskLiveTest, TheExtractSpreadsTheFramesAlphaIntoEveryChannel)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    // Only programs can spread one channel into the others.
    ASSERT_EQ(Draw([this] { return oDevice.DrawShadowMaskExtract(pFrame, false); }), !IsGLES1());
    if (IsGLES1())
        return;
    ExpectPicture(
        [](float u, float v)
        {
            const float a = kFrame.Nearest(u, v)[3];
            return Colour{a, a, a, a};
        });
}

TEST_P(GFXShadowMaskLiveTest, TheApplyMultipliesTheFrameByWhiteTurningToTheShadowColourWithTheMask)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    struct Case
    {
        const char* pName;
        uint32 iShadowColor;
    };
    // The device's own grey first (0x88 of 0xFF where the mask is whole), then a coloured shadow.
    const Case cases[] = {{"default", oDevice.EditShadowReceiverSettings().iShadowColor}, {"coloured", 0x3070C0FF}};
    // Pins the device's default, since the first case takes its colour from the device itself.
    EXPECT_EQ(cases[0].iShadowColor, 0x888888FFu);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        oDevice.EditShadowReceiverSettings().iShadowColor = c.iShadowColor;
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        // The frame has to be in the target before the mask is applied, because the apply
        // multiplies what is already there.
        ASSERT_TRUE(Draw([this] { return oDevice.DrawFullScreenTexture(pFrame, 0, false); }));
        ASSERT_EQ(Draw([this] { return oDevice.DrawShadowMaskApply(pMask); }), !IsGLES1());
        if (IsGLES1())
            continue;
        ExpectPicture(
            [&c](float u, float v)
            {
                const Colour frame = kFrame.Nearest(u, v);
                const float m = kMask.Linear(u, v)[0];
                Colour out{};
                for (uint32 k = 0; k < 3; ++k)
                {
                    // The colour is packed red first, so the shifts are 24, 16 and 8: 0x3070C0FF
                    // gives 0x30, 0x70 and 0xC0. The low byte is not used.
                    const float shadow = float((c.iShadowColor >> (24 - 8 * k)) & 0xFF) / 255.0f;
                    // A mask of 0 leaves the frame alone and a mask of 1 multiplies it by the
                    // shadow colour. With 0x88, which is 0.533, a mask of 0.5 gives a factor of
                    // 0.767.
                    out[k] = frame[k] * (1.0f + (shadow - 1.0f) * m);
                }
                return out;
            });
    }
}

TEST_P(GFXShadowMaskLiveTest, ANullInputDrawsNothing)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    EXPECT_FALSE(Draw([this] { return oDevice.DrawShadowMaskExtract(nullptr, false); }));
    EXPECT_FALSE(Draw([this] { return oDevice.DrawShadowMaskApply(nullptr); }));
    // Opening and closing the two empty pass frames must not count as draw calls either.
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, 0u);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, GFXShadowMaskLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
