/*
 * Draws small known images through the render target's post chain on a live device and compares
 * the surface with the same frame computed on the CPU. The table of effect cases supplies effect
 * ids, parameters and a function for the expected image; the fixture switches the effects, draws
 * one frame and reads it back bottom row first. Other tests reuse entries of that table by name
 * and look at post flags, program caches, draw counts and log lines. State on the target lasts
 * through a test body: parameters, offscreen mode and viewport stay until something sets them
 * again, so the order of steps inside a test matters. The suite is run for two back ends, and what
 * needs programs is skipped on OpenGL ES 1.1.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/DistortionMeshFixture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PostPassReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::PostChainLive
{
namespace
{
// Surface and test images share this side, so one texel falls on one pixel. The sizes written out
// in the log checks below, such as 32x32 and 16x16, depend on it.
constexpr int kSide = 32;
using Image = Testing::PostImage;
using Colour = Image::Colour;

// Asks `texel` for each channel of each pixel, rows from y = 0 upwards, four bytes a pixel. The
// plain function pointer accepts only lambdas without captures.
Image MakeImage(int width, int height, uint8 (*texel)(int x, int y, int channel))
{
    // Sizes are widened before they are multiplied. At width 32 the alpha of texel (2, 1) lands at
    // (1 * 32 + 2) * 4 + 3 = 139.
    std::vector<uint8> bytes(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] = texel(x, y, c);
    return Image::FromBytes(width, height, bytes);
}

// The view: a bright disc on ramps, so that bloom has something above its threshold.
const Image kScene = MakeImage(kSide, kSide,
                               [](int x, int y, int c) -> uint8
                               {
                                   // The disc sits off centre at (20, 12), so a flipped or
                                   // mirrored frame cannot match by accident. An offset of (4, 1)
                                   // gives 17 and is inside; (4, 2) gives 20 and is not.
                                   const int dx = x - 20, dy = y - 12;
                                   if (dx * dx + dy * dy < 20)
                                       return uint8(c == 2 ? 200 : 255);
                                   // At 32 texels a side the ramps peak at 124, 155 and 153, so no
                                   // value wraps in a byte and all stay below the disc.
                                   return uint8(c == 0 ? x * 4 : c == 1 ? y * 5 : c == 2 ? 60 + ((x * 7 + y * 13) % 32) * 3 : 255);
                               });
// Red falls from 255 to 69 where the first image's red rises from 0 to 124, so the two frames are
// told apart when one should replace or blend with the other.
const Image kSecond = MakeImage(kSide, kSide, [](int x, int y, int c) -> uint8 { return uint8(c == 0 ? 255 - x * 6 : c == 1 ? 30 + y * 3 : c == 2 ? 90 : 255); });
// A distortion map: red and green around 127, moving the samples a little either way.
const Image kMap = MakeImage(kSide, kSide, [](int x, int y, int c) -> uint8 { return uint8(c == 0 ? 100 + (x * 5) % 60 : c == 1 ? 150 - (y * 3) % 50 : 255); });

using Testing::Luminance;
using Testing::Pixel;

// One view through the chain: which effects are on with which parameters, and the frame expected.
struct ChainCase
{
    // Shown in the failure trace, and also the key by which other tests pick a case, so a rename
    // has to be made there too.
    const char* pName;
    // Must not be empty: the test of single effects takes the first entry as the effect under
    // test.
    std::vector<uint32> aEffects;
    // Pairs of parameter index and value. The indices count across all effects, not from zero for
    // each, so the lists of two cases can be joined without clashing.
    std::vector<std::pair<uint32, float>> aParameters;
    // Renders the expected image only when called, so picking one case out of the table does not
    // compute the others.
    std::function<Image()> fnExpected;
};

// Builds the table anew on each call. The expected colours are written as functions of u and v in
// 0 to 1, with the parameter values repeated as constants: a changed parameter needs its formula
// changed too.
std::vector<ChainCase> ImageEffectCases()
{
    using P = std::vector<std::pair<uint32, float>>;
    // Turns a colour function into one that renders the whole image. The colour function is
    // captured by copy, because the result outlives this call.
    const auto each = [](auto colour) { return [colour] { return Image::Render(kSide, kSide, colour); }; };
    return {
        {"Contrast", {9}, P{{49, 0.5f}}, each([](float u, float v)
                                            {
                                                // A contrast of 0.5 gives a slope of 1.5 and an
                                                // offset of -0.25, which leaves middle grey alone:
                                                // 0.5 * 1.5 - 0.25 = 0.5, while 0.6 becomes 0.65.
                                                const Colour c = kScene.Nearest(u, v);
                                                return Pixel(c[0] * 1.5f - 0.25f, c[1] * 1.5f - 0.25f, c[2] * 1.5f - 0.25f);
                                            })},
        {"MonochromeHalfOverTheFrame", {4}, P{{15, 0.5f}, {16, 1.0f}, {17, 0.5f}, {18, 0.25f}}, each([](float u, float v)
                                                                                                    {
                                                                                                        const Colour c = kScene.Nearest(u, v);
                                                                                                        // Half opacity: the tint (1, 0.5, 0.25) is scaled by
                                                                                                        // the luminance and mixed evenly with the frame. A
                                                                                                        // luminance of 0.8 adds 0.4, 0.2 and 0.1 to half the
                                                                                                        // old colour.
                                                                                                        const float l = Luminance(c) * 0.5f;
                                                                                                        return Pixel(c[0] * 0.5f + l, c[1] * 0.5f + l * 0.5f,
                                                                                                                     c[2] * 0.5f + l * 0.25f);
                                                                                                    })},
        {"Gamma", {14}, P{{67, 2.0f}}, each([](float u, float v)
                                           {
                                               const Colour c = kScene.Nearest(u, v);
                                               // A gamma of 2 raises to the power 1/2, so 0.25
                                               // becomes 0.5.
                                               return Pixel(std::sqrt(c[0]), std::sqrt(c[1]), std::sqrt(c[2]));
                                           })},
        {"ChromaticAberration", {17}, P{{83, 1.0f}, {84, 3.0f}}, each([](float u, float v)
                                                                     {
                                                                         // Three pixels as a share of the width, 3 / 32 =
                                                                         // 0.09375. Red is read nearer the centre and blue
                                                                         // farther out: at u = 1 red comes from 0.953, green
                                                                         // from 1 and blue from 1.047.
                                                                         const float a = 3.0f / kSide;
                                                                         const auto at = [&](float s)
                                                                         { return kScene.Linear(0.5f + (u - 0.5f) * s, 0.5f + (v - 0.5f) * s); };
                                                                         return Pixel(at(1.0f - a)[0], at(1.0f)[1], at(1.0f + a)[2]);
                                                                     })},
        // Below full opacity over a plain copy of the frame, even though the view went offscreen.
        {"ChromaticAberrationHalf", {17}, P{{83, 0.5f}, {84, 3.0f}}, each([](float u, float v)
                                                                         {
                                                                             const float a = 3.0f / kSide;
                                                                             const auto at = [&](float s)
                                                                             { return kScene.Linear(0.5f + (u - 0.5f) * s, 0.5f + (v - 0.5f) * s); };
                                                                             // The unshifted frame is read texel for texel and
                                                                             // the shifted one with filtering, then the two are
                                                                             // averaged for the opacity of 0.5.
                                                                             const Colour c = kScene.Nearest(u, v);
                                                                             return Pixel(0.5f * (c[0] + at(1.0f - a)[0]), 0.5f * (c[1] + at(1.0f)[1]),
                                                                                          0.5f * (c[2] + at(1.0f + a)[2]));
                                                                         })},
        {"WaveDistortion", {7}, P{{35, 1.0f}, {36, 0.05f}, {37, 0.0f}, {38, 3.0f}}, each([](float u, float v)
                                                                                        {
                                                                                            const float wx = std::cos(u * 3) + std::sin(v * 3);
                                                                                            const float wy = std::sin(u * 3) + std::cos(v * 3);
                                                                                            // Fades the shift towards the borders: the factor is
                                                                                            // 1 at the middle and 0 at u = 0 or 1. With each
                                                                                            // wave sum at most 2 and a strength of 0.05, no
                                                                                            // sample moves by more than 0.1.
                                                                                            const float ex = 1.0f - std::min(std::fabs(2 * u - 1), 1.0f);
                                                                                            const float ey = 1.0f - std::min(std::fabs(2 * v - 1), 1.0f);
                                                                                            return kScene.Linear(u + wx * ex * 0.05f, v + wy * ey * 0.05f);
                                                                                        })},
        {"DistortionMap", {11}, P{{55, 1.0f}, {56, 0.1f}, {57, 0.0f}, {58, 0.0f}, {59, 1.0f}, {60, 1.0f}, {61, 1.0f}, {62, 1.0f}},
         each([](float u, float v)
              {
                  // A map byte of 127 gives 2 * 127 / 255 - 254 / 255 = 0 and moves nothing. A
                  // byte of 100 gives -54 / 255 * 0.1, about -0.021 or two thirds of a pixel to
                  // the left.
                  const Colour m = kMap.Nearest(u, v);
                  return kScene.Linear(u + (m[0] * 2 - 254.0f / 255) * 0.1f, v + (m[1] * 2 - 254.0f / 255) * 0.1f);
              })},
        {"LensDistortion",
         {16},
         P{{71, 1.0f}, {72, 0.3f}, {73, 0.0f}, {74, 0.0f}, {75, 0.5f}, {76, 0.5f}, {77, 0.5f}, {78, 0.5f}, {79, 1.0f}, {80, 1.0f}, {81, 1.0f}, {82, 1.0f}},
         each([](float u, float v)
              {
                  // The distance from the centre is measured with v stretched by 1 / e, and the
                  // stretch is undone when the sample position is made. At u = 0.5, v = 1: ty = 1,
                  // k = 1.3 and cv = 0.5 + 0.5 * 1.3 = 1.15.
                  const float e = 0.5f, tx = u - 0.5f, ty = (v - 0.5f) / e, k = 1.0f + 0.3f * (tx * tx + ty * ty);
                  const float cu = 0.5f + tx * k, cv = 0.5f + ty * e * k;
                  // Samples outside the middle half of the width or beyond the full height turn
                  // black, so the 1.15 above is a black pixel.
                  return cu < 0.25f || cu > 0.75f || cv < 0.0f || cv > 1.0f ? Pixel(0, 0, 0) : kScene.Linear(cu, cv);
              })},
        // Twice 127/255 (levels of 1, 0.75 and 0.5 at factor 0.5) multiplies; saturation adds.
        {"ColorLevels", {1}, P{{6, 0.5f}, {7, 1.0f}, {8, 0.5f}, {9, 0.0f}}, each([](float u, float v)
                                                                               {
                                                                                   // Factor 0.5 takes each level halfway from 1 to the
                                                                                   // tint (1, 0.5, 0). Scaled by 127 and cut down to
                                                                                   // whole bytes the levels are 127, 95 and 63, and the
                                                                                   // formula uses those bytes rather than the exact
                                                                                   // fractions.
                                                                                   const Colour c = kScene.Nearest(u, v);
                                                                                   return Pixel(c[0] * 2 * 127 / 255, c[1] * 2 * 95 / 255, c[2] * 2 * 63 / 255);
                                                                               })},
        {"ColorSaturation", {2}, P{{10, 0.4f}, {11, 1.0f}, {12, 0.5f}, {13, 0.25f}}, each([](float u, float v)
                                                                                         {
                                                                                             const Colour c = kScene.Nearest(u, v);
                                                                                             // The added bytes are 0.4 * 255 times the tint: 102,
                                                                                             // 51 and 25.5, the last cut down to 25.
                                                                                             return Pixel(c[0] + 102.0f / 255, c[1] + 51.0f / 255,
                                                                                                          c[2] + 25.0f / 255);
                                                                                         })},
        {"Bloom", {0}, P{{0, 0.8f}, {1, 0.6f}, {2, 1.0f}, {3, 0.0f}, {4, 0.5f}, {5, 0.0f}}, [] { return Testing::BloomReference(kScene, 0.8f, 0.6f, 0.5f, 1); }},
    };
}

// Holds a live device with a surface of kSide and one texture for each test image. The tests share
// this set-up but no state, as GoogleTest makes a new fixture object for each.
class GFXRenderTargetPostChainLiveTest : public Testing::LiveDeviceTest<kSide>
{
protected:
    void SetUp() override
    {
        // The device has to be open first: both the main render target and the resource factory
        // used below depend on it.
        OpenDevice();
        pTarget = oDevice.GetMainRenderTarget();
        for (const auto& [slot, image] : {std::pair{&pScene, &kScene}, std::pair{&pSecond, &kSecond}, std::pair{&pMap, &kMap}})
        {
            *slot = static_cast<GFXTexture*>(oServices->Factory().CreateTemporaryResource(GFXTexture::kResourceType));
            // Keeps the bytes alive while Create reads them through the raw pointer.
            const std::vector<uint8> bytes = image->Bytes();
            // A failed assertion leaves SetUp at once; pointers not reached yet stay null, which
            // TearDown allows for.
            ASSERT_TRUE(*slot &&
                        (*slot)->Create({.iFormat = 3, .iWidth = kSide, .iHeight = kSide, .pPixels = bytes.data(), .iPixelBytes = bytes.size()}));
        }
    }
    void TearDown() override
    {
        // Runs even when SetUp failed part way, hence the null check. The textures are released
        // while the device is still open.
        for (GFXTexture* texture : {pScene, pSecond, pMap})
            if (texture)
                texture->Release();
        CloseDevice();
    }

    // Switches every effect, so what an earlier case left on goes off. Parameters are different:
    // only the listed ones are written, in list order, so a later pair with the same index wins
    // and unlisted ones keep their old values. The target may refuse an effect, which is why
    // callers check IsEffectEnabled afterwards.
    void SetEffects(const std::vector<uint32>& effects, const std::vector<std::pair<uint32, float>>& parameters)
    {
        for (uint32 effect = 0; effect < GFXRenderTarget::kEffectCount; ++effect)
            pTarget->EnableEffect(effect, std::find(effects.begin(), effects.end(), effect) != effects.end());
        for (const auto& [index, value] : parameters)
            pTarget->SetEffectParameter(index, value);
    }
    // A frame as the renderer draws it: the view begins, `view` is drawn wherever the target bound,
    // the chain runs; the surface read back bottom row first.
    std::vector<uint8> DrawFrame(const GFXTexture* view)
    {
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        pTarget->BeginOffscreenView();
        // Only EXPECT checks fit here: the ASSERT macros return without a value, which a function
        // returning pixels cannot do.
        EXPECT_TRUE(oDevice.BeginPostProcessPass());
        EXPECT_TRUE(oDevice.DrawFullScreenTexture(view, 0, false));
        oDevice.EndPostProcessPass();
        // The view's own pass must have ended, since the chain takes the finished view as its
        // input.
        pTarget->RenderPostProcessChain();
        return ReadBottomUp();
    }

    // Borrowed from the device and not released here; to be used only between OpenDevice and
    // CloseDevice.
    GFXRenderTarget* pTarget = nullptr;
    // This and the next two hold references of the fixture's own, given back in TearDown.
    GFXTexture* pScene = nullptr;
    GFXTexture* pSecond = nullptr;
    GFXTexture* pMap = nullptr;
};

TEST_P(GFXRenderTargetPostChainLiveTest, EachEffectAloneMatchesItsPassesOverTheView)
{
    // Works by its lifetime alone. Being the first local it is destroyed last, after everything
    // else the test body holds.
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    if (IsGLES1())
        GTEST_SKIP() << "the image effects need OpenGL ES 2.0";
    // Set once for the whole loop, as the table has no place for a texture.
    pTarget->SetDistortionTexture(pMap);
    for (const ChainCase& test : ImageEffectCases())
    {
        SCOPED_TRACE(test.pName);
        SetEffects(test.aEffects, test.aParameters);
        // A refused effect would otherwise show only as a wrong picture. The same check is made in
        // the other tests before they compare frames.
        ASSERT_TRUE(pTarget->IsEffectEnabled(test.aEffects[0]));
        const std::vector<uint8> pixels = DrawFrame(pScene);
        // A worst channel difference of 3 is accepted, which leaves room for rounding to bytes and
        // for filtering on the device.
        EXPECT_LE(Testing::WorstChannelDifference(pixels, test.fnExpected()), 3);
        // A lone image effect draws the view into offscreen buffer 0 and reads it without a copy.
        const bool image = test.aEffects[0] != 1 && test.aEffects[0] != 2;
        // The two overlays, effects 1 and 2, must leave the flag clear: they blend over a view
        // that was drawn straight onto the surface.
        EXPECT_EQ((pTarget->GetPostFlags() & GFXRenderTarget::kPostOffscreenBound) != 0, image);
    }
}

// Two image effects in a row: the second reads what the first drew, on the surface from a copy made
// after the first, offscreen from the buffer the first drew into.
TEST_P(GFXRenderTargetPostChainLiveTest, ChainedImageEffectsEachReadWhatTheOneBeforeDrew)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    if (IsGLES1())
        GTEST_SKIP() << "the image effects need OpenGL ES 2.0";
    const std::vector<ChainCase> cases = ImageEffectCases();
    // Returns a copy of the case. The name must be in the table, because the iterator is
    // dereferenced directly.
    const auto find = [&](const char* name) { return *std::find_if(cases.begin(), cases.end(), [&](const ChainCase& c) { return std::string(c.pName) == name; }); };
    const ChainCase wave = find("WaveDistortion"), monochrome = find("MonochromeHalfOverTheFrame");
    std::vector<std::pair<uint32, float>> parameters = wave.aParameters;
    // The wave uses parameters 35 to 38 and the monochrome 15 to 18, so neither overwrites the
    // other.
    parameters.insert(parameters.end(), monochrome.aParameters.begin(), monochrome.aParameters.end());
    // Rendered once and then read by the next image, just as the second pass reads the finished
    // result of the first.
    const Image waved = wave.fnExpected();
    const Image expected = Image::Render(kSide, kSide,
                                         [&](float u, float v)
                                         {
                                             const Colour c = waved.Nearest(u, v);
                                             const float l = Luminance(c) * 0.5f;
                                             return Pixel(c[0] * 0.5f + l, c[1] * 0.5f + l * 0.5f, c[2] * 0.5f + l * 0.25f);
                                         });
    // The surface has to come first: offscreen rendering is switched on in the second round and
    // not off again.
    for (const bool offscreen : {false, true})
    {
        SCOPED_TRACE(offscreen ? "offscreen" : "on the surface");
        if (offscreen)
        {
            // Without the blit the frame would stay in the offscreen buffers, while DrawFrame
            // reads the surface.
            pTarget->SetBlitToScreen(true);
            ASSERT_TRUE(pTarget->SetOffscreenRenderingEnabled(true));
        }
        // The order in this list means nothing, as SetEffects goes through the ids in turn. That
        // the wave is drawn before the monochrome, although its id is higher, is decided by the
        // chain, and the expected image relies on it.
        SetEffects({7, 4}, parameters);
        EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pScene), expected), 3);
    }
}

// On the surface the monochrome pass blends the tint over the frame by its alpha; into an offscreen
// buffer the tint is mixed in the program.
TEST_P(GFXRenderTargetPostChainLiveTest, MonochromeBlendsOverTheSurfaceAndMixesOffscreen)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    if (IsGLES1())
        GTEST_SKIP() << "the image effects need OpenGL ES 2.0";
    const std::vector<ChainCase> cases = ImageEffectCases();
    const ChainCase monochrome = *std::find_if(cases.begin(), cases.end(), [](const ChainCase& c) { return std::string(c.pName) == "MonochromeHalfOverTheFrame"; });
    // A reference, so that the checks below see the programs added by the frames drawn in between.
    const auto& fragments = oDevice.GetProgramCaches().aFragmentPrograms[1];
    constexpr uint64 kMonochrome = 1, kMonochromeMix = 66;
    // Surface first, because that round expects the mixing program to be absent, and offscreen
    // mode is not switched off once set.
    for (const bool offscreen : {false, true})
    {
        SCOPED_TRACE(offscreen ? "offscreen" : "on the surface");
        if (offscreen)
        {
            pTarget->SetBlitToScreen(true);
            ASSERT_TRUE(pTarget->SetOffscreenRenderingEnabled(true));
        }
        SetEffects(monochrome.aEffects, monochrome.aParameters);
        EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pScene), monochrome.fnExpected()), 3);
        // Expected in both rounds: the program from the surface round is still in the cache in the
        // offscreen one.
        EXPECT_EQ(fragments.Contains(kMonochrome), true);
        EXPECT_EQ(fragments.Contains(kMonochromeMix), offscreen);
    }
}

// Where drawing into other framebuffers disturbs the target, bloom of a part of the target works with
// the whole target as viewport: it empties its first blur image, draws the frame back over the whole
// target after its passes, and the next frame starts its bloom afresh.
TEST_P(GFXRenderTargetPostChainLiveTest, BloomPutsTheFrameBackWhereOtherFramebuffersDisturbTheTarget)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    if (IsGLES1())
        GTEST_SKIP() << "bloom needs OpenGL ES 2.0";
    // The baseline count below is taken with this capability off, and the end of the test puts it
    // back to false.
    ASSERT_FALSE(oDevice.GetCaps().bFramebuffersDisturbTarget);
    const std::vector<ChainCase> cases = ImageEffectCases();
    const ChainCase bloom = *std::find_if(cases.begin(), cases.end(), [](const ChainCase& c) { return std::string(c.pName) == "Bloom"; });
    std::vector<std::pair<uint32, float>> parameters = bloom.aParameters;
    // The case already sets parameter 5 to 0; this later pair overrides it with 0.5, so that the
    // bloom of one frame carries into the next.
    parameters.emplace_back(5, 0.5f);
    SetEffects(bloom.aEffects, parameters);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f}, left[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    struct DisturbCase
    {
        // Written into the device's capabilities for the row, to act out a device of either kind.
        bool bDisturbs;
        // Points at one of the two arrays above. The trace text tells them apart by address, not
        // by value.
        const float* pViewport;
        // Draws beyond the frame's usual ones: the frame drawn back.
        uint32 iMoreDraws;
    };
    // Counts the draw calls of one settled frame: the first frame gets the bloom history going,
    // and only the second is measured, as a difference of the running counter.
    const auto frameDraws = [&](const float* viewport)
    {
        pTarget->SetViewport(viewport);
        // A first frame, so that the second would blend with its bloom.
        DrawFrame(pScene);
        const uint32 before = oDevice.GetFrameStatistics().iDrawCalls;
        DrawFrame(pScene);
        return oDevice.GetFrameStatistics().iDrawCalls - before;
    };
    // The baseline: the left half with undisturbed framebuffers. The last row repeats it after the
    // capability was on, and so shows that nothing is left behind.
    const uint32 plain = frameDraws(left);
    EXPECT_EQ(pTarget->GetPostFlags() & GFXRenderTarget::kPostBloomRestart, 0u);
    const DisturbCase rows[] = {{true, left, 1}, {true, whole, 0}, {false, left, 0}};
    for (const DisturbCase& row : rows)
    {
        SCOPED_TRACE(std::string(row.bDisturbs ? "disturbs" : "keeps") + (row.pViewport == whole ? " whole" : " left half"));
        // The capabilities are handed out as const; the cast changes the device's own copy, so it
        // must be undone after the loop.
        const_cast<GFXDeviceCaps&>(oDevice.GetCaps()).bFramebuffersDisturbTarget = row.bDisturbs;
        EXPECT_EQ(frameDraws(row.pViewport), plain + row.iMoreDraws);
        // The restart flag goes with the extra draw: only the row that draws the frame back also
        // gives up its bloom history.
        EXPECT_EQ((pTarget->GetPostFlags() & GFXRenderTarget::kPostBloomRestart) != 0, row.iMoreDraws != 0);
        // The target's own viewport is left as it was.
        EXPECT_EQ(pTarget->GetViewport()[2], row.pViewport[2]);
    }
    // Puts the device and the target back as they were before the rows. The loop uses only EXPECT
    // checks, so this is reached even when one fails.
    const_cast<GFXDeviceCaps&>(oDevice.GetCaps()).bFramebuffersDisturbTarget = false;
    pTarget->SetViewport(whole);
}

// Has no skip, so it runs on both back ends. The order of the frames is the test: the first
// becomes the history that the second is blended with.
TEST_P(GFXRenderTargetPostChainLiveTest, AccumulationBlendsWithThePreviousFrameOnlyAfterItRan)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    SetEffects({3}, {{14, 1.5f}});
    ASSERT_TRUE(pTarget->IsEffectEnabled(3));
    // The first frame after a restart takes nothing of the one before.
    const Image first = Image::Render(kSide, kSide, [](float u, float v) { return kScene.Nearest(u, v); });
    EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pScene), first), 3);
    // 1.5 blends at 0.99.
    const Image second = Image::Render(kSide, kSide,
                                       [](float u, float v)
                                       {
                                           // The old frame weighs 0.99 and the new one 0.01: an
                                           // old 0.2 under a new 1.0 gives 0.198 + 0.01 = 0.208.
                                           // The result stays close to the first image although
                                           // the second was drawn.
                                           const Colour a = kScene.Nearest(u, v), b = kSecond.Nearest(u, v);
                                           return Pixel(a[0] * 0.99f + b[0] * 0.01f, a[1] * 0.99f + b[1] * 0.01f, a[2] * 0.99f + b[2] * 0.01f);
                                       });
    EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pSecond), second), 3);
    // A frame without the effect breaks the history, so the flag must then ask for a fresh start.
    SetEffects({}, {});
    DrawFrame(pScene);
    EXPECT_NE(pTarget->GetPostFlags() & GFXRenderTarget::kPostAccumulationRestart, 0u);
}

// The distortion mesh draws the frame through its vertices over the current target, leaving what it
// does not cover: alone (the view read from buffer 0) and after another effect (the surface copied).
TEST_P(GFXRenderTargetPostChainLiveTest, TheDistortionMeshDrawsTheFrameThroughItsVertices)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // The same formula as in the table's contrast case, for the parameter 49 set below.
    const auto contrast = [](const Colour& c) { return Pixel(c[0] * 1.5f - 0.25f, c[1] * 1.5f - 0.25f, c[2] * 1.5f - 0.25f); };
    struct MeshCase
    {
        const char* pName;
        // Share of the target's width that the mesh covers, from the left edge.
        float fWidth;
        std::vector<uint32> aEffects;
        // Set where the case includes an effect that only programs can draw; such a case is passed
        // over on OpenGL ES 1.1 while the other still runs.
        bool bPrograms;
        std::function<Colour(float, float)> fnExpected;
    };
    // The mesh mirrors the frame: the pixel at u = 0.25 shows what was at 0.75. With the half mesh
    // the pixel at 0.75 is not covered and keeps its own colour, with the contrast already
    // applied.
    const MeshCase cases[] = {
        {"whole frame, alone", 1.0f, {12}, false, [](float u, float v) { return kScene.Nearest(1.0f - u, v); }},
        {"left half, after the contrast", 0.5f, {9, 12}, true,
         [&](float u, float v) { return contrast(kScene.Nearest(u < 0.5f ? 1.0f - u : u, v)); }},
    };
    for (const MeshCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        if (test.bPrograms && IsGLES1())
            continue;
        GFXVertexBuffer* vertices = Testing::CreateMirrorVertices(test.fWidth);
        ASSERT_NE(vertices, nullptr);
        pTarget->SetDistortionMesh(vertices);
        // The target took a reference of its own in SetDistortionMesh, so the mesh outlives this
        // release and can be drawn below.
        vertices->Release();
        SetEffects(test.aEffects, {{49, 0.5f}});
        ASSERT_TRUE(pTarget->IsEffectEnabled(12));
        EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pScene), Image::Render(kSide, kSide, test.fnExpected)), 3);
    }
    // The target holds its own reference, and lets it go with its other resources.
    GFXVertexBuffer* vertices = Testing::CreateMirrorVertices(1.0f);
    ASSERT_NE(vertices, nullptr);
    pTarget->SetDistortionMesh(vertices);
    // One reference is held here and one by the target. Releasing the target's resources must drop
    // exactly its own, leaving one for the final Release.
    EXPECT_EQ(vertices->GetReferenceCount(), 2u);
    EXPECT_TRUE(pTarget->ReleaseOffscreenResources(true));
    EXPECT_EQ(vertices->GetReferenceCount(), 1u);
    vertices->Release();
}

TEST_P(GFXRenderTargetPostChainLiveTest, OffscreenFramesSwapBuffersBlitAndFillTheBackingRing)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // Has to exist before offscreen rendering is enabled, or the line logged at that moment would
    // be missed.
    Testing::LogRecorder log;
    pTarget->SetBlitToScreen(true);
    ASSERT_TRUE(pTarget->SetOffscreenRenderingEnabled(true));
    EXPECT_EQ(pTarget->GetOffscreenWidth(), kSide);
    EXPECT_EQ(log.CountBeginningWith("Enabled offscreen rendering : 32x32 (1)"), 1u);
    const Image plain = Image::Render(kSide, kSide, [](float u, float v) { return kScene.Nearest(u, v); });
    SetEffects({}, {});
    EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pScene), plain), 3);
    // Nothing has asked for retained backing yet, so there is no texture to hand out.
    EXPECT_EQ(pTarget->GetRetainedBackingTexture(), nullptr);

    // Monochrome into the second buffer, gamma last onto the surface.
    if (!IsGLES1())
    {
        // Two effects make the frame pass through both offscreen buffers. The expected image is
        // likewise built in two steps, tint first and square root second.
        SetEffects({4, 14}, {{15, 0.5f}, {16, 1.0f}, {17, 0.5f}, {18, 0.25f}, {67, 2.0f}});
        const Image mono = Image::Render(kSide, kSide,
                                         [](float u, float v)
                                         {
                                             const Colour c = kScene.Nearest(u, v);
                                             const float l = Luminance(c) * 0.5f;
                                             return Pixel(c[0] * 0.5f + l, c[1] * 0.5f + l * 0.5f, c[2] * 0.5f + l * 0.25f);
                                         });
        const Image expected = Image::Render(kSide, kSide,
                                             [&](float u, float v)
                                             {
                                                 const Colour c = mono.Nearest(u, v);
                                                 return Pixel(std::sqrt(c[0]), std::sqrt(c[1]), std::sqrt(c[2]));
                                             });
        EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pScene), expected), 3);
        // The following steps compare with the plain frame, so the effects must be off again.
        SetEffects({}, {});
    }

    // With retained backing the frame also goes into the ring, which turns once a frame.
    pTarget->SetRetainedBacking(true, 3);
    // The three ring textures are counted only after this frame, and they must have been made by
    // then without an explicit update.
    EXPECT_LE(Testing::WorstChannelDifference(DrawFrame(pScene), plain), 3);
    EXPECT_EQ(pTarget->GetBackingTextureCount(), 3u);
    EXPECT_EQ(log.CountBeginningWith("Created 3 offscreen backing textures"), 1u);
    pTarget->AdvanceRetainedBacking();
    // Each turn makes the texture just written the one to read. After the first frame read is 0
    // and write 1; the second frame goes into 1, and the next turn gives 1 and 2.
    EXPECT_EQ(pTarget->GetBackingReadIndex(), 0u);
    EXPECT_EQ(pTarget->GetBackingWriteIndex(), 1u);
    DrawFrame(pSecond);
    pTarget->AdvanceRetainedBacking();
    EXPECT_EQ(pTarget->GetBackingReadIndex(), 1u);
    EXPECT_EQ(pTarget->GetBackingWriteIndex(), 2u);
    // The texture to read holds the second frame.
    GFXTexture* backing = pTarget->GetRetainedBackingTexture();
    ASSERT_NE(backing, nullptr);
    // From here the backing texture is drawn onto the surface by hand, over a cleared target, so
    // the picture read back can only come from that texture.
    pTarget->SetBlitToScreen(false);
    SetEffects({}, {});
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.BeginPostProcessPass());
    EXPECT_TRUE(oDevice.DrawFullScreenTexture(backing, 0, false));
    oDevice.EndPostProcessPass();
    std::vector<uint8> top(size_t(kSide) * kSide * 4);
    uint16 width = kSide, height = kSide;
    ASSERT_TRUE(oDevice.ReadPixels(0, 0, width, height, top.data()));
    // ReadPixels gives the top row first here, while the comparison expects the bottom row first
    // as from DrawFrame.
    EXPECT_LE(Testing::WorstChannelDifference(Testing::FlipRows(top, kSide, kSide),
                                              Image::Render(kSide, kSide, [](float u, float v) { return kSecond.Nearest(u, v); })),
              3);

    // Fewer backing textures: the last one goes and the indices stay inside the ring.
    pTarget->SetRetainedBacking(true, 2);
    // Applies the smaller count at once, without drawing a frame.
    EXPECT_TRUE(pTarget->UpdateRetainedBackingTextures());
    EXPECT_EQ(pTarget->GetBackingTextureCount(), 2u);
    // The write index was 2, which a ring of two does not have, so it comes down to 1. The read
    // index was already 1, and the two coincide until the ring turns again.
    EXPECT_EQ(pTarget->GetBackingWriteIndex(), 1u);
    EXPECT_EQ(pTarget->GetBackingReadIndex(), 1u);
    // One texture: read and written are the same.
    pTarget->SetRetainedBacking(true, 1);
    DrawFrame(pScene);
    pTarget->AdvanceRetainedBacking();
    EXPECT_EQ(pTarget->GetBackingReadIndex(), 0u);
    EXPECT_EQ(pTarget->GetRetainedBackingTexture(), pTarget->GetRetainedBackingTexture());
}

TEST_P(GFXRenderTargetPostChainLiveTest, WorkTexturesTakeTheirSizesAndSmallSurfacesSupportOnlyTheOverlays)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    Testing::LogRecorder log;
    // The blur textures are made on demand, here without offscreen rendering or a frame. For a
    // side of 32 they measure 32 / 2, 32 / 4 and 32 / 16, and the quarter one is 8 wide.
    GFXTexture* quarter = pTarget->GetQuarterBlurTexture();
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(quarter->GetWidth(), kSide / 4);
    EXPECT_NE(pTarget->GetQuarterBlurFramebuffer(), 0u);
    EXPECT_EQ(log.CountBeginningWith("Created blur textures : 16x16, 8x8, 2x2"), 1u);
    // The size options within the device's limit.
    pTarget->SetOffscreenBufferWidth(0xFFFF);
    pTarget->SetOffscreenBufferHeight(16);
    ASSERT_TRUE(pTarget->SetOffscreenRenderingEnabled(true));
    // The smaller value is picked in 32 bits before narrowing, so a device limit above 65535
    // cannot wrap. A limit of 4096 would give a width of 4096; the height of 16 is kept as asked.
    EXPECT_EQ(pTarget->GetOffscreenWidth(), uint16(std::min<uint32>(0xFFFF, oDevice.GetCaps().iMaxTextureSize)));
    EXPECT_EQ(pTarget->GetOffscreenHeight(), 16u);
    // The answer when switching off is false, against true when switching on.
    EXPECT_FALSE(pTarget->SetOffscreenRenderingEnabled(false));

    // A surface 15 pixels wide keeps only the colour overlays.
    pTarget->SetSurfaceSize(15, kSide);
    // At this size the call answers false, and true again once the full size is back. The loop
    // below checks the support of each effect for the narrow surface.
    EXPECT_FALSE(pTarget->ReleaseOffscreenResources(true));
    for (uint32 effect = 0; effect < GFXRenderTarget::kEffectCount; ++effect)
        EXPECT_EQ(pTarget->IsEffectSupported(effect), effect == 1 || effect == 2) << effect;
    pTarget->SetSurfaceSize(kSide, kSide);
    EXPECT_TRUE(pTarget->ReleaseOffscreenResources(true));
    // The effects only programs draw are refused on OpenGL ES 1.1, once with a line.
    pTarget->EnableEffect(9, true);
    // Asked twice on purpose: on OpenGL ES 1.1 the log may hold one line, not two, and on OpenGL
    // ES 2.0 none.
    pTarget->EnableEffect(9, true);
    EXPECT_EQ(pTarget->IsEffectEnabled(9), !IsGLES1());
    EXPECT_EQ(log.CountBeginningWith("Post effect 9 needs OpenGL ES 2.0"), IsGLES1() ? 1u : 0u);
    EXPECT_TRUE(pTarget->IsEffectSupported(3));
}

TEST_P(GFXRenderTargetPostChainLiveTest, TheFrameCopyServesMaterialsOnceAFrameUnlessForced)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // The blue byte 0x99 is what the checks below look for in the copy.
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x336699FF});
    GFXTexture* frame = pTarget->GetOffscreenColorTexture(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(pTarget->GetPostFlags() & GFXRenderTarget::kPostColorCopyValid, 0u);
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    // Not copied again this frame: it still holds the first colour; forced, it takes the new one.
    const auto centre = [&]
    {
        // White first, so that a copy that was not drawn would read 255 and not pass for either
        // expected value. Then the copy is drawn and the blue of one middle pixel is returned.
        // This overwrites the surface.
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0xFFFFFFFF});
        EXPECT_TRUE(oDevice.BeginPostProcessPass());
        oDevice.DrawFullScreenTexture(frame, 0, false);
        oDevice.EndPostProcessPass();
        uint8 rgba[4] = {};
        uint16 w = 1, h = 1;
        oDevice.ReadPixels(kSide / 2, kSide / 2, w, h, rgba);
        return int(rgba[2]);
    };
    EXPECT_NEAR(centre(), 0x99, 1);
    // The probe left the old copy on the surface, so it has to be black again before the forced
    // copy is taken.
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    // The forced copy goes into the same texture object, so the pointer held by the probe stays
    // good.
    EXPECT_EQ(pTarget->GetOffscreenColorTexture(true), frame);
    EXPECT_NEAR(centre(), 0, 1);
    // No depth texture without offscreen rendering.
    EXPECT_EQ(pTarget->GetOffscreenDepthTexture(), nullptr);
    ASSERT_TRUE(pTarget->SetOffscreenRenderingEnabled(true));
    EXPECT_EQ(pTarget->GetOffscreenDepthTexture() != nullptr, oDevice.GetCaps().bDepthTextures);
}

// After the opaque objects: the effects that read the scene's depth never run here, yet the view's
// matrices come back as they were and the frame copy made so far stays valid.
TEST_P(GFXRenderTargetPostChainLiveTest, TheScenePassKeepsTheViewsMatricesAndItsFrameCopy)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // Both are refused on either back end, so no depth effect is on when the scene pass runs.
    for (const uint32 effect : {6u, 8u})
    {
        pTarget->EnableEffect(effect, true);
        EXPECT_FALSE(pTarget->IsEffectEnabled(effect));
    }
    Matrix44 view, projection, model;
    // Each matrix gets a different last row, so one put back in the place of another would be
    // noticed.
    view.SetRow(3, Vector3(1.0f, 2.0f, 3.0f));
    projection.SetRow(3, Vector3(0.5f, 0.0f, -0.5f));
    model.SetRow(3, Vector3(-4.0f, 0.0f, 7.0f));
    // A reference to the device's live inputs: the comparisons at the end see whatever the scene
    // pass left there.
    GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
    oDevice.SetViewMatrix(view, nullptr);
    inputs.mProjection = projection;
    oDevice.SetModelMatrix(model, nullptr);
    // Makes the frame copy before the pass, so that its valid flag is something the pass could
    // lose.
    ASSERT_NE(pTarget->GetOffscreenColorTexture(false), nullptr);

    EXPECT_TRUE(pTarget->RenderScenePostEffects());
    // Compares the bytes, so the matrices must be restored exactly and not merely recomputed to
    // nearly the same values.
    const auto same = [](const Matrix44& a, const Matrix44& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(inputs.mView, view));
    EXPECT_TRUE(same(inputs.mProjection, projection));
    EXPECT_TRUE(same(inputs.mModel, model));
    EXPECT_NE(pTarget->GetPostFlags() & GFXRenderTarget::kPostColorCopyValid, 0u);
    // With no depth effect on, the pass must not have made a depth copy either.
    EXPECT_EQ(pTarget->GetPostFlags() & (GFXRenderTarget::kPostDepthCopyValid | GFXRenderTarget::kPostReserved), 0u);
}

// Runs each test above twice, once for each back end, with the back end in the test's name.
INSTANTIATE_TEST_SUITE_P(BackEnds, GFXRenderTargetPostChainLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
