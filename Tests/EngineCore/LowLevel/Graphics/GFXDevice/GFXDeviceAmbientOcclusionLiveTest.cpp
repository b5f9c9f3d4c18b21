/*
 * Draws the ambient occlusion pass on a live device and compares the pixels with the same formula
 * worked out on the processor. The scene is a synthetic room corner, written as packed depth and
 * normal bytes that go both to the device as textures and to the reference as images, so rounding
 * in the bytes is the same on both sides. The fixture builds the inputs and settings, Draw runs
 * one pass, and Reference computes the occlusion for each texel. Random normals and the sample
 * kernel are taken from the device class, so the comparison tests the arithmetic of the pass and
 * not those tables.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/PostPassReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::AmbientOcclusionLive
{
namespace
{
// The mirrored lookup in Reference::Occlusion covers texels 0 to 31 only, so a larger target needs
// that lookup changed as well.
constexpr uint16 kSide = 32;
constexpr float kNear = 1.0f;
constexpr float kFar = 20.0f;
// The corner of a room seen from inside: two walls meeting along the middle column, six units away
// there and half as far at the sides. Each wall's normal leans toward the other wall.
constexpr float kCornerDistance = 6.0f;
constexpr float kSlope = 1.0f;

using Image = Testing::PostImage;
using Vec3 = std::array<float, 3>;

Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
Vec3 Normalized(const Vec3& a) { return Scale(a, 1.0f / std::sqrt(Dot(a, a))); }
float Saturate(float value) { return std::clamp(value, 0.0f, 1.0f); }
// Takes the texel's centre: texel 0 gives -0.96875 and texel 31 gives 0.96875. With an even side
// no centre falls on zero, so each column belongs clearly to one wall.
float Ndc(int texel) { return 2.0f * (float(texel) + 0.5f) / kSide - 1.0f; }

// Eye distance over far in four base-255 digits, as the prepass packs it.
std::vector<uint8> PackedCorner()
{
    std::vector<uint8> bytes(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // The distance is 6 / (1 + abs(ndc)), which is a flat wall after projection: about
            // 5.82 at the middle columns and 3.05 at the outer ones. Doubles keep enough precision
            // for the fourth digit.
            double digits = double(kCornerDistance) / (1.0 + double(kSlope) * std::fabs(double(Ndc(x)))) / double(kFar) * 255.0;
            for (int k = 0; k < 4; ++k)
            {
                const double digit = std::floor(digits);
                // For the middle columns 5.818 / 20 * 255 is 74.18, so the first byte is 74, and
                // the remaining 0.18 times 255 gives 46 for the second. The clamp matters only for
                // a distance at or beyond far.
                bytes[(size_t(y) * kSide + size_t(x)) * 4 + size_t(k)] = uint8(std::min(digit, 255.0));
                digits = (digits - digit) * 255.0;
            }
        }
    return bytes;
}

std::vector<uint8> CornerNormals()
{
    std::vector<uint8> bytes(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // The left wall's normal points right and the right wall's points left, both toward
            // the eye along positive z. For the left wall x is 0.707, stored as 218; for the right
            // wall it is -0.707, stored as 37.
            const Vec3 n = Normalized({Ndc(x) < 0.0f ? kSlope : -kSlope, 0.0f, 1.0f});
            for (size_t k = 0; k < 3; ++k)
                bytes[(size_t(y) * kSide + size_t(x)) * 4 + k] = uint8(std::lround((n[k] * 0.5f + 0.5f) * 255.0f));
            bytes[(size_t(y) * kSide + size_t(x)) * 4 + 3] = 255;
        }
    return bytes;
}

struct Reference
{
    Image oDepth, oNormals, oRandom;
    // Rows of four floats, of which the formula reads the first three. Only the pointer is kept,
    // not a copy.
    const float (*pKernel)[4];
    GFXAmbientOcclusionSettings oSettings;

    float Distance(const Image::Colour& packed) const
    {
        // Undoes PackedCorner. The channels arrive as byte / 255, so the later digits are divided
        // by 255, 255 squared and 255 cubed.
        return (packed[0] + packed[1] / 255.0f + packed[2] / 65025.0f + packed[3] / 16581375.0f) * kFar;
    }
    static Vec3 Decoded(const Image::Colour& c) { return {c[0] * 2.0f - 1.0f, c[1] * 2.0f - 1.0f, c[2] * 2.0f - 1.0f}; }

    // The occlusion of texel (x, y), its sample coordinates moved by `nudge` texels and the bias by
    // `biasNudge`: what the pass computes, worked out here.
    float Occlusion(int x, int y, float nudge, float biasNudge) const
    {
        const GFXAmbientOcclusionSettings& s = oSettings;
        const float z = Distance(oDepth.Texel(x, y));
        // Rebuilds the eye space position from the texel centre and the stored distance. The eye
        // looks down negative z, hence the sign on the last component.
        const Vec3 p = {Ndc(x) / s.mProjection.m[0] * z, Ndc(y) / s.mProjection.m[5] * z, -z};
        // Normalized again after decoding, because bytes cannot hold the exact vector: a zero
        // component is stored as 128 and comes back as about 0.004.
        const Vec3 n = Normalized(Decoded(oNormals.Texel(x, y)));
        // The random normals repeat mirrored every 16 texels.
        const auto mirrored = [](int texel) { return texel < 16 ? texel : 31 - texel; };
        const Vec3 r = Decoded(oRandom.Texel(mirrored(x), mirrored(y)));
        // Takes away the part of the random vector that lies along the normal, so t, b and n stand
        // at right angles. The random vector turns the kernel differently from texel to texel, and
        // it must not be parallel to the normal.
        const Vec3 t = Normalized(Add(r, Scale(n, -Dot(r, n))));
        const Vec3 b = Cross(n, t);
        float sum = 0.0f;
        for (uint32 i = 0; i < s.iSampleCount; ++i)
        {
            const float* k = pKernel[i];
            // The kernel offset is read in the t, b, n frame and scaled to the radius, so its
            // third component moves the sample along the surface normal.
            const Vec3 sample = Add(p, Scale(Add(Add(Scale(t, k[0]), Scale(b, k[1])), Scale(n, k[2])), s.fRadius));
            const float w = -sample[2];
            // Projects the sample back to texel coordinates: divide by its eye distance, then map
            // -1..1 to 0..32. The nudge is added last, so it is measured in texels.
            const float u = (s.mProjection.m[0] * sample[0] / w * 0.5f + 0.5f) * kSide + nudge;
            const float v = (s.mProjection.m[5] * sample[1] / w * 0.5f + 0.5f) * kSide + nudge;
            // Positive when the sample lies behind the surface stored at that texel, which means
            // it is hidden.
            const float d = w - Distance(oDepth.Texel(int(std::floor(u)), int(std::floor(v))));
            // The bias stops a surface from shading itself through rounding. A hidden sample
            // counts less the deeper it lies: with a radius of 1.5, a depth of 0.3 adds 0.8 and
            // 1.5 or more adds nothing.
            if (d > s.fDepthBias + biasNudge)
                sum += 1.0f - Saturate(std::fabs(d) / s.fRadius);
        }
        // Averages, applies the intensity, then fades with distance. A sum of 1 over 8 samples at
        // intensity 4 gives 0.5; at a distance of 5.82 the fade from 5 to 15 leaves about 0.92 of
        // it, so 0.46.
        return Saturate(sum * s.fIntensity / float(s.iSampleCount)) * (1.0f - Saturate((z - s.fFadeStart) / (s.fFadeEnd - s.fFadeStart)));
    }
    // NaN where a sample sits on a texel edge or a depth on the bias: either side is right there.
    float SettledOcclusion(int x, int y) const
    {
        const float o = Occlusion(x, y, 0.0f, 0.0f);
        // Tries both signs of each nudge on its own. A change of more than half a byte step means
        // a lookup or a bias test flipped, and rounding on the device could then decide either
        // way.
        for (const auto& [nudge, biasNudge] : {std::pair{1e-3f, 0.0f}, std::pair{-1e-3f, 0.0f}, std::pair{0.0f, 1e-3f}, std::pair{0.0f, -1e-3f}})
            if (std::fabs(Occlusion(x, y, nudge, biasNudge) - o) > 0.5f / 255.0f)
                return NAN;
        return o;
    }
};

class GFXDeviceAmbientOcclusionLiveTest : public Testing::LiveDeviceTest<kSide>
{
protected:
    void SetUp() override
    {
        // Has to come first, because Make creates its textures through the services' factory.
        OpenDevice();
        pDepth = Make(PackedCorner());
        pNormals = Make(CornerNormals());
        GFXAmbientOcclusionSettings& s = oReference.oSettings;
        s.iColor = 0x204080FF;
        s.fRadius = 1.5f;
        s.fIntensity = 4.0f;
        s.fDepthBias = 0.05f;
        s.fFadeStart = 5.0f;
        s.fFadeEnd = 15.0f;
        s.pPackedDepth = pDepth;
        s.pNormals = pNormals;
        s.fFar = kFar;
        // Ninety degrees each way, as the camera makes it (row vectors).
        Matrix44& m = s.mProjection;
        // Only the depth terms are set here. Reference uses just m[0] and m[5], which are left as
        // Matrix44 creates them; ninety degrees needs 1 in both.
        m.m[10] = (kFar + kNear) / (kNear - kFar);
        m.m[11] = -1.0f;
        m.m[14] = 2.0f * kFar * kNear / (kNear - kFar);
        m.m[15] = 0.0f;
        oReference.oDepth = Image::FromBytes(kSide, kSide, PackedCorner());
        oReference.oNormals = Image::FromBytes(kSide, kSide, CornerNormals());
        uint8 random[GFXDevice::kRandomNormalTextureSize * GFXDevice::kRandomNormalTextureSize * 4];
        GFXDevice::BuildRandomNormals(random);
        oReference.oRandom = Image::FromBytes(GFXDevice::kRandomNormalTextureSize, GFXDevice::kRandomNormalTextureSize,
                                              std::vector<uint8>(std::begin(random), std::end(random)));
        oReference.pKernel = oDevice.GetAOSampleKernel();
    }
    void TearDown() override
    {
        // Textures go before the device is closed. The null check covers a set-up that did not get
        // as far as creating them.
        for (GFXTexture* texture : {pDepth, pNormals})
            if (texture)
                texture->Release();
        CloseDevice();
    }

    GFXTexture* Make(const std::vector<uint8>& bytes)
    {
        // The caller owns the returned texture and has to release it. A failed creation is
        // reported but does not stop the test, so the result can be null.
        GFXTexture* texture = static_cast<GFXTexture*>(oServices->Factory().CreateTemporaryResource(GFXTexture::kResourceType));
        EXPECT_TRUE(texture &&
                    texture->Create({.iFormat = 3, .iWidth = kSide, .iHeight = kSide, .pPixels = bytes.data(), .iPixelBytes = bytes.size()}));
        return texture;
    }

    bool Draw(const GFXAmbientOcclusionSettings& settings)
    {
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        EXPECT_TRUE(oDevice.BeginPostProcessPass());
        // The result is held back so that the pass is ended whether or not the draw was refused.
        const bool drawn = oDevice.DrawAmbientOcclusion(settings);
        oDevice.EndPostProcessPass();
        return drawn;
    }

    GFXTexture* pDepth = nullptr;
    GFXTexture* pNormals = nullptr;
    Reference oReference = {};
};

TEST_P(GFXDeviceAmbientOcclusionLiveTest, EverySampleCountMatchesTheFormulaOverTheInputs)
{
    // The object needs a name to last until the end of the test; an unnamed one would be destroyed
    // in the same statement.
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    for (const uint32 count : {8u, 16u, 24u, 32u})
    {
        SCOPED_TRACE(count);
        // On GLES1 the refusal is the whole expectation, so the test returns after the first
        // count.
        oReference.oSettings.iSampleCount = count;
        // Without programs there is no occlusion pass.
        ASSERT_EQ(Draw(oReference.oSettings), !IsGLES1());
        if (IsGLES1())
            return;
        // The units keep the pass's sampling: nearest, the random normals mirrored.
        const GFXDeviceContext& context = *oDevice.GetCurrentRenderTarget()->GetContext();
        // Read after the pass has ended, so this checks state that stays on the units and not just
        // state set during the draw.
        EXPECT_EQ(context.GetStage(1).iMinFilter, GFXStageCodes::kMinNearest);
        EXPECT_EQ(context.GetStage(2).iWrapS, GFXStageCodes::kWrapMirrored);
        // Row 0 is the bottom row, which matches Ndc(0) being near -1; top-down rows would flip
        // the reference vertically.
        const std::vector<uint8> pixels = ReadBottomUp();
        const uint32 color = oReference.oSettings.iColor;
        // Red is in the top byte, then green and blue. The lowest byte is not used in the
        // comparison.
        const float tint[3] = {float(color >> 24) / 255.0f, float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f};
        std::vector<uint8> reference = pixels;
        int compared = 0;
        float darkest = 1.0f, lightest = 0.0f;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const float o = oReference.SettledOcclusion(x, y);
                if (std::isnan(o))
                    continue;
                ++compared;
                darkest = std::min(darkest, 1.0f - o);
                lightest = std::max(lightest, 1.0f - o);
                // Blends from white to the tint by the occlusion, with no share of the clear
                // colour. For red, 32 in the tint, an occlusion of 0.25 gives 255 - 223 * 0.25 =
                // 199.25, so 199.
                for (size_t c = 0; c < 3; ++c)
                    reference[(size_t(y) * kSide + size_t(x)) * 4 + c] = uint8(std::lround((1.0f + (tint[c] - 1.0f) * o) * 255.0f));
            }
        // Pixels without a settled reference keep what was drawn.
        Testing::ExpectSamePixels(pixels, reference, kSide, 3);
        // The comparison covers most of the target, and the corner is shaded while the far sides are not.
        EXPECT_GT(compared, kSide * kSide / 2);
        // These two guard against a flat picture passing: some texel must be occluded by more than
        // a quarter, and some by exactly nothing. Exact equality works because a texel with no
        // counted sample keeps a sum of zero.
        EXPECT_LT(darkest, 0.75f);
        EXPECT_EQ(lightest, 1.0f);
    }
}

TEST_P(GFXDeviceAmbientOcclusionLiveTest, MissingInputsAndOtherSampleCountsDrawNothing)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    GFXAmbientOcclusionSettings settings = oReference.oSettings;
    // Values below, between and above the accepted counts of 8, 16, 24 and 32.
    for (const uint32 count : {0u, 7u, 12u, 33u})
    {
        settings.iSampleCount = count;
        EXPECT_FALSE(Draw(settings)) << count;
    }
    // Back to an accepted count, so that the missing texture is what causes the refusal. Each
    // texture is taken away alone, with the other one in place.
    settings.iSampleCount = 8;
    settings.pNormals = nullptr;
    EXPECT_FALSE(Draw(settings));
    settings.pNormals = pNormals;
    settings.pPackedDepth = nullptr;
    EXPECT_FALSE(Draw(settings));
    // A false result alone would not show that nothing was issued. The clears made by Draw are not
    // expected to count as draw calls.
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, 0u);
}

// Runs every test above once for each of the two back ends; the tests tell them apart through
// IsGLES1.
INSTANTIATE_TEST_SUITE_P(BackEnds, GFXDeviceAmbientOcclusionLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
