/*
 * Draws each post-processing pass of a live graphics device into a 32 by 32 target and checks the
 * pixels read back against formulas worked out on the CPU from the same input images. The table
 * from Cases() pairs a draw call with its expected colour, and one test walks it: clear to black,
 * begin the pass, draw, end the pass, read back, compare. Other tests cover refused inputs, blend
 * state, viewport handling and colour grading through 3D tables. The fixture opens the device,
 * makes two textures and a mirrored mesh that the tests share, and releases them before closing
 * the device. The suite is instantiated for two back-end values, and on GLES1 many passes are
 * expected to refuse to draw.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tests/Support/ColorGradingTables.h"
#include "Tests/Support/DistortionMeshFixture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/PostPassReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace Quorin::EngineCore::PostProcessLive
{
namespace
{
// Target, images and references share this side, so pixel centres fall on texel centres. The image
// formulas below have 31 and 16 written in for it: with a larger side, x * 255 / 31 would pass 255
// and wrap in a uint8.
constexpr uint16 kSide = 32;
using Colour = Testing::PostImage::Colour;

using Image = Testing::PostImage;

// Takes a plain function pointer, so the lambdas handed in cannot capture anything. Texels are
// stored row by row with four bytes each; row 0 is the one compared with v near 0, the bottom of
// the target.
Image MakeImage(uint8 (*texel)(int x, int y, int channel))
{
    // The size is widened before multiplying: 32 * 32 * 4 = 4096 bytes.
    std::vector<uint8> bytes(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[(size_t(y) * kSide + size_t(x)) * 4 + size_t(c)] = texel(x, y, c);
    return Image::FromBytes(kSide, kSide, bytes);
}

// Ramps in red and green, a jagged blue, opaque: every pass has something to move.
const Image kScene = MakeImage([](int x, int y, int c) -> uint8
                               { return uint8(c == 0 ? x * 255 / 31 : c == 1 ? y * 255 / 31 : c == 2 ? ((x * 7 + y * 13) % 32) * 8 : 255); });
// A second image: the previous bloom, a map or a depth, by test.
const Image kOther = MakeImage([](int x, int y, int c) -> uint8
                               { return uint8(c == 0 ? (x < 16 ? 60 : 200) + y : c == 1 ? 127 + (x - 16) * 3 : c == 2 ? (y * 37) % 256 : 255); });

// Stands in for the clamp to 0..1 that a colour goes through when it is written to an 8-bit
// target.
float Saturate(float value) { return std::clamp(value, 0.0f, 1.0f); }
using Testing::Luminance;
using Testing::FourTaps;
// Expected result of a bright pass. Each channel is first pulled towards the luminance, then kept
// whole or dropped to 0 by the threshold.
Colour Bright(const Colour& c, float threshold, float coloring, float alpha)
{
    const float l = Luminance(c);
    Colour out{};
    for (size_t k = 0; k < 3; ++k)
    {
        // With luminance 0.3, coloring 0.7 and threshold 0.4, a channel of 0.5 gives 0.3 + 0.2 *
        // 0.7 = 0.44 and is kept. A channel of 0.44 gives 0.398, too near the threshold to predict
        // which side the device's rounding lands on, so it becomes NAN and the comparison skips
        // it.
        const float s = l + (c[k] - l) * coloring;
        out[k] = std::fabs(s - threshold) < 0.01f ? NAN : (s >= threshold ? s : 0.0f);
    }
    out[3] = alpha;
    return out;
}
// Eye distance over the given clip range of a window depth.
float EyeDistance(float d, float n, float f) { return 1.0f / (1.0f / n + d * (n - f) / (n * f)); }

// Borrowed pointers handed to each draw call; the fixture holds the references and releases them.
// SetUp fills the struct by position, so the order of the fields matters.
struct Textures
{
    GFXTexture* pScene;
    GFXTexture* pOther;
    // Two triangles over the unit square sampling it right to left, as a mesh and as its bare buffer.
    GFXMesh* pMirror;
};

// One pass: how the device draws it over a black target, what each pixel should then hold (texture
// coordinates of its centre), and whether the fixed-function pipeline draws it too.
struct PassCase
{
    const char* pName;
    // Returns what the device's draw call returned, which the test checks too: a pass that should
    // be refused must say so.
    std::function<bool(GFXDevice&, const Textures&)> fnDraw;
    // Called once per pixel with v growing upwards. A channel may be NAN, meaning it is not
    // compared, and values outside 0..1 are clamped by the caller.
    std::function<Colour(float u, float v)> fnExpected;
    // On GLES1 the draw result must equal this flag, so false demands a refusal there and does not
    // merely skip the case.
    bool bFixedFunction;
    // Channels compared: the packed depth's lower digits amplify rounding beyond any tolerance, and
    // its fixed-function form draws without the packing.
    uint32 iChannels = 3;
    // Read only on GLES1, after the pass has drawn: false still checks that it draws but leaves
    // its pixels alone.
    bool bComparedWithoutPrograms = true;
};

// The colour the target is cleared to before each case, and so what a pass must leave wherever it
// does not draw.
const Colour kBlack = {0.0f, 0.0f, 0.0f, 1.0f};

// Alpha blending over the cleared target: c * alpha + 0 * (1 - alpha). It holds only because the
// target starts black; another clear colour would need the second term.
Colour Over(const Colour& c, float alpha)
{
    return {c[0] * alpha, c[1] * alpha, c[2] * alpha, 1.0f};
}

// The draw lambdas get the device and textures as arguments, since those belong to the running
// test, while the expectation lambdas read the CPU images kScene and kOther. A new pass needs only
// a new entry here; the field after the expectation says whether it has a fixed-function form.
std::vector<PassCase> Cases()
{
    std::vector<PassCase> cases;
    // Pixel 5 has its centre at (5 + 0.5) / 32, which is also the centre of texel 5, so linear
    // filtering has nothing to mix in and the picture comes back unchanged.
    cases.push_back({"FullScreenTexture", [](GFXDevice& d, const Textures& t) { return d.DrawFullScreenTexture(t.pScene, 0, true); },
                     [](float u, float v) { return kScene.Linear(u, v); }, true});
    // The opacity is expected as a byte: 0.5 * 255 = 127.5 rounds to 128, hence 128 / 255 and not
    // 0.5.
    cases.push_back({"TextureWithAlphaHalfOverBlack", [](GFXDevice& d, const Textures& t) { return d.DrawTextureWithAlpha(t.pScene, 1, 0.5f, false); },
                     [](float u, float v) { return Over(kScene.Nearest(u, v), 128.0f / 255.0f); }, true});
    // The colour is packed with red in the highest byte. Doubled, red 0x40 = 64 becomes 128, while
    // green 0xA0 = 160 would be 320 and stops at 255, as does blue.
    cases.push_back({"FullScreenColorDoubled", [](GFXDevice& d, const Textures&) { return d.DrawFullScreenColor(0x40A0FFFF, 0, 2.0f); },
                     [](float, float) { return Colour{128 / 255.0f, 1.0f, 1.0f, 1.0f}; }, true});
    // The upper-right quarter only; the rect's outside parts are cut to the viewport.
    cases.push_back({"TextureRectAddedInAQuarter",
                     [](GFXDevice& d, const Textures& t)
                     {
                         // The rect is left, bottom, right, top in clip coordinates from -1 to 1,
                         // so 0 is the middle: (0 + 1) / 2 = 0.5. The texture is still read at the
                         // target's own coordinates, so the quarter shows the picture's
                         // upper-right part and not the whole of it shrunk.
                         const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
                         return d.DrawTextureRect(t.pScene, true, rect);
                     },
                     [](float u, float v) { return u > 0.5f && v > 0.5f ? kScene.Linear(u, v) : kBlack; }, true});
    cases.push_back({"TextureRectClampedToTheViewport",
                     [](GFXDevice& d, const Textures& t)
                     {
                         // Left -2 and top 3 lie beyond the viewport. The other two edges fall at
                         // (0.5 + 1) / 2 = 0.75 and (-0.5 + 1) / 2 = 0.25, which is columns 0 to
                         // 23 and rows 8 to 31. No pixel centre sits on an edge, so strict
                         // comparisons are enough.
                         const float rect[4] = {-2.0f, -0.5f, 0.5f, 3.0f};
                         return d.DrawTextureRect(t.pScene, false, rect);
                     },
                     [](float u, float v) { return u < 0.75f && v > 0.25f ? kScene.Linear(u, v) : kBlack; }, true});
    // The mirrored mesh is what proves that the mesh's own texture coordinates are used: a plain
    // full-screen quad would show u and not 1 - u.
    cases.push_back({"DistortionIndexedMesh", [](GFXDevice& d, const Textures& t) { return d.DrawDistortionIndexedMesh(t.pScene, t.pMirror); },
                     [](float u, float v) { return kScene.Linear(1.0f - u, v); }, true});
    // Same geometry as the indexed case, handed over as subset 0's vertex buffer alone, so both
    // calls must give the same picture.
    cases.push_back({"DistortionMesh",
                     [](GFXDevice& d, const Textures& t) { return d.DrawDistortionMesh(t.pScene, t.pMirror->GetSubset(0)->GetVertexBuffer()); },
                     [](float u, float v) { return kScene.Linear(1.0f - u, v); }, true});
    cases.push_back({"Monochrome",
                     [](GFXDevice& d, const Textures& t) { return d.DrawMonochrome({.pTexture = t.pScene, .iBlendMode = 0, .fOpacity = 1.0f, .fRed = 1.0f, .fGreen = 0.5f, .fBlue = 0.25f, .bLinear = true}); },
                     [](float u, float v)
                     {
                         const float l = Luminance(kScene.Linear(u, v));
                         return Colour{l, l * 0.5f, l * 0.25f, 1.0f};
                     },
                     false});
    cases.push_back({"MonochromeBlend",
                     [](GFXDevice& d, const Textures& t) { return d.DrawMonochromeBlend(t.pScene, 0.5f, 0.2f, 1.0f, 0.6f, true); },
                     [](float u, float v)
                     {
                         const Colour c = kScene.Linear(u, v);
                         const float l = Luminance(c), tint[3] = {0.2f, 1.0f, 0.6f};
                         Colour out{0.0f, 0.0f, 0.0f, 1.0f};
                         // The first factor of the call is how far each channel moves from its own
                         // value to the tinted luminance. With c = 0.8, luminance 0.5 and tint 0.2
                         // it is 0.8 + (0.1 - 0.8) * 0.5 = 0.45.
                         for (size_t k = 0; k < 3; ++k)
                             out[k] = c[k] + (l * tint[k] - c[k]) * 0.5f;
                         return out;
                     },
                     false});
    cases.push_back({"ColorContrast", [](GFXDevice& d, const Textures& t) { return d.DrawColorContrast(t.pScene, 0, 0.5f, true); },
                     [](float u, float v)
                     {
                         const Colour c = kScene.Linear(u, v);
                         // Contrast pushes values away from the middle: 0.5 stays, 0.8 becomes
                         // 0.95, 0.9 would be 1.1 and clamps to 1, and 0.1 would be -0.1 and
                         // clamps to 0.
                         return Colour{Saturate((c[0] - 0.5f) * 0.5f + c[0]), Saturate((c[1] - 0.5f) * 0.5f + c[1]),
                                       Saturate((c[2] - 0.5f) * 0.5f + c[2]), 1.0f};
                     },
                     false});
    cases.push_back({"GammaCorrection", [](GFXDevice& d, const Textures& t) { return d.DrawGammaCorrection(t.pScene, 2.0f, true); },
                     [](float u, float v)
                     {
                         const Colour c = kScene.Linear(u, v);
                         // A gamma of 2 raises each channel to 1 / 2, which is the square root:
                         // 0.25 becomes 0.5.
                         return Colour{std::sqrt(c[0]), std::sqrt(c[1]), std::sqrt(c[2]), c[3]};
                     },
                     false});
    // The two blur directions use different widths, 1.5 here and 1.0 below, each matching the last
    // argument given to the reference.
    cases.push_back({"SeparableBlurU", [](GFXDevice& d, const Textures& t) { return d.DrawSeparableBlurPassU(t.pScene, 0, 1.0f, 1.5f); },
                     [](float u, float v) { return Testing::BlurTaps(kScene, u, v, true, 1.5f); }, false});
    cases.push_back({"SeparableBlurV", [](GFXDevice& d, const Textures& t) { return d.DrawSeparableBlurPassV(t.pScene, 0, 1.0f, 1.0f); },
                     [](float u, float v) { return Testing::BlurTaps(kScene, u, v, false, 1.0f); }, false});
    // The target is as large as the source here, so this checks where the pass samples and how it
    // combines the taps, not a reduction in size.
    cases.push_back({"Downscale4", [](GFXDevice& d, const Textures& t) { return d.DrawDownscale4(t.pScene, true); },
                     [](float u, float v) { return FourTaps(kScene, u, v); }, false});
    cases.push_back({"BloomBrightPass", [](GFXDevice& d, const Textures& t) { return d.DrawBloomBrightPass(t.pScene, 0, 1.0f, 0.4f, 0.7f); },
                     [](float u, float v) { return Bright(kScene.Linear(u, v), 0.4f, 0.7f, 1.0f); }, false});
    cases.push_back({"BloomBrightPassAccumulate",
                     [](GFXDevice& d, const Textures& t) { return d.DrawBloomBrightPassAccumulate(t.pScene, t.pOther, 0.5f, 0.4f, 0.7f); },
                     [](float u, float v)
                     {
                         Colour b = Bright(kScene.Linear(u, v), 0.4f, 0.7f, 1.0f);
                         const Colour p = kOther.Linear(u, v);
                         // Accumulating keeps the brighter of the new value and the faded previous
                         // one and does not add them: 0.44 against 0.6 * 0.5 = 0.3 stays 0.44. The
                         // explicit NAN test carries the marker through without relying on how
                         // std::max orders a NAN.
                         for (size_t k = 0; k < 3; ++k)
                             b[k] = std::isnan(b[k]) ? b[k] : std::max(b[k], p[k] * 0.5f);
                         return b;
                     },
                     false});
    // With a coloring of 1 the luminance cancels out, l + (c - l) * 1 = c, so each channel is held
    // against 0.3 by itself. The taps are combined first and the threshold applied to the result;
    // the other order would give other pixels.
    cases.push_back({"BloomDownscaleBrightPass",
                     [](GFXDevice& d, const Textures& t) { return d.DrawBloomDownscaleBrightPass(t.pScene, 0, 1.0f, 0.3f, 1.0f, true); },
                     [](float u, float v) { return Bright(FourTaps(kScene, u, v), 0.3f, 1.0f, 1.0f); }, false});
    cases.push_back({"BloomDownscaleBrightPassAccumulate",
                     [](GFXDevice& d, const Textures& t) { return d.DrawBloomDownscaleBrightPassAccumulate(t.pScene, t.pOther, 0.5f, 0.3f, 1.0f, true); },
                     [](float u, float v)
                     {
                         Colour b = Bright(FourTaps(kScene, u, v), 0.3f, 1.0f, 1.0f);
                         const Colour p = kOther.Linear(u, v);
                         for (size_t k = 0; k < 3; ++k)
                             b[k] = std::isnan(b[k]) ? b[k] : std::max(b[k], p[k] * 0.5f);
                         return b;
                     },
                     false});
    cases.push_back({"BloomCombine",
                     [](GFXDevice& d, const Textures& t) { return d.DrawBloomCombine(t.pScene, 0, 1.0f, t.pOther, 0.5f, true); },
                     [](float u, float v)
                     {
                         const Colour s = kScene.Linear(u, v), b = kOther.Linear(u, v);
                         // The bloom is added at half strength and the sum clamped: 0.8 + 0.5 *
                         // 0.6 = 1.1 is written as 1.
                         return Colour{Saturate(s[0] + 0.5f * b[0]), Saturate(s[1] + 0.5f * b[1]), Saturate(s[2] + 0.5f * b[2]), 1.0f};
                     },
                     false});
    cases.push_back({"BloomCombineScreen", [](GFXDevice& d, const Textures& t) { return d.DrawBloomCombine2(t.pScene, t.pOther, 0.8f); },
                     [](float u, float v)
                     {
                         const Colour s = kScene.Linear(u, v), b = kOther.Linear(u, v);
                         Colour out{0.0f, 0.0f, 0.0f, 1.0f};
                         // Screen blending multiplies what each image leaves dark: 0.5 over 0.5 at
                         // strength 0.8 gives 1 - 0.5 * 0.6 = 0.7. Both factors stay within 0..1,
                         // so no clamp is needed.
                         for (size_t k = 0; k < 3; ++k)
                             out[k] = 1.0f - (1.0f - s[k]) * (1.0f - 0.8f * b[k]);
                         return out;
                     },
                     false});
    // Frequency 0 freezes the phase at 0 whatever the frame timer says.
    cases.push_back({"WaveDistortion", [](GFXDevice& d, const Textures& t) { return d.DrawWaveDistortion(t.pScene, 0, 1.0f, 0.05f, 0.0f, 3.0f); },
                     [](float u, float v)
                     {
                         // The last argument of the draw, 3, scales the coordinates fed to the
                         // waves, and 0.05 scales the shift they cause. The sum of a sine and a
                         // cosine is at most 2 in size, so no sample moves by more than 0.1.
                         const float qx = u * 3.0f, qy = v * 3.0f;
                         const float wx = std::cos(qx) + std::sin(qy), wy = std::sin(qx) + std::cos(qy);
                         // A tent that is 0 at both borders and 1 in the middle, 0.5 at u = 0.25,
                         // so the shift fades out towards the borders.
                         const float ex = 1.0f - std::min(std::fabs(2.0f * u - 1.0f), 1.0f), ey = 1.0f - std::min(std::fabs(2.0f * v - 1.0f), 1.0f);
                         return kScene.Linear(u + wx * ex * 0.05f, v + wy * ey * 0.05f);
                     },
                     false});
    cases.push_back({"DistortionMap",
                     [](GFXDevice& d, const Textures& t)
                     {
                         return d.DrawDistortionMap({.pTexture = t.pScene,
                                                     .iBlendMode = 0,
                                                     .fOpacity = 1.0f,
                                                     .fIntensity = 0.1f,
                                                     .pMap = t.pOther,
                                                     .fOffsetU = 0.0f,
                                                     .fOffsetV = 0.0f,
                                                     .fScaleU = 1.0f,
                                                     .fScaleV = 1.0f,
                                                     .iWrapU = 1,
                                                     .iWrapV = 1});
                     },
                     [](float u, float v)
                     {
                         const Colour m = kOther.Nearest(u, v);
                         // Subtracting 254 / 255 makes byte 127 mean no shift: 2 * 127 / 255 - 254
                         // / 255 = 0. A red byte of 60 gives -134 / 255 = -0.525, which at
                         // intensity 0.1 moves the sample about 1.7 texels to the left. Green is
                         // 127 in column 16, so there v stays put.
                         const float du = m[0] * 2.0f - 254.0f / 255.0f, dv = m[1] * 2.0f - 254.0f / 255.0f;
                         return kScene.Linear(u + du * 0.1f, v + dv * 0.1f);
                     },
                     false});
    cases.push_back({"LensDistortion",
                     [](GFXDevice& d, const Textures& t)
                     {
                         const float k[4] = {1.0f, 0.3f, 0.0f, 0.0f};
                         return d.DrawLensDistortion(t.pScene, Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f), Vector2(1.0f, 1.0f), Vector2(1.0f, 1.0f), k);
                     },
                     [](float u, float v)
                     {
                         // One eye's half: half the width over the height, 0.5 here.
                         const float e = 0.5f;
                         // Dividing by e puts both axes on one scale before the radius is taken,
                         // and multiplying by e below undoes it. At u = 0.5, v = 0.9: ty = 0.8, r2
                         // = 0.64, k = 1.192, so the sample is read at v = 0.5 + 0.8 * 0.5 * 1.192
                         // = 0.977.
                         const float tx = (u - 0.5f), ty = (v - 0.5f) / e;
                         const float r2 = tx * tx + ty * ty, k = 1.0f + 0.3f * r2;
                         const float cu = 0.5f + tx * k, cv = 0.5f + ty * e * k;
                         // The eye's window is the middle half of the width and the full height; a
                         // sample landing outside is empty. As k is at least 1, samples only move
                         // outwards, so the outer quarters of the target are black throughout.
                         if (cu < 0.25f || cu > 0.75f || cv < 0.0f || cv > 1.0f)
                             return Colour{0.0f, 0.0f, 0.0f, 0.0f};
                         Colour c = kScene.Linear(cu, cv);
                         c[3] = 0.0f;
                         return c;
                     },
                     false});
    cases.push_back({"ChromaticAberration", [](GFXDevice& d, const Textures& t) { return d.DrawChromaticAberration(t.pScene, 0, 1.0f, 3.0f); },
                     [](float u, float v)
                     {
                         // Red is read a little nearer the centre, blue a little farther out, and
                         // green in place. The scale changes by 3 / 32 = 0.094, so at u = 0.9 red
                         // comes from 0.8625 and blue from 0.9375.
                         const float a = 3.0f / kSide;
                         const auto at = [&](float s) { return kScene.Linear(0.5f + (u - 0.5f) * s, 0.5f + (v - 0.5f) * s); };
                         return Colour{at(1.0f - a)[0], at(1.0f)[1], at(1.0f + a)[2], 1.0f};
                     },
                     false});
    cases.push_back({"AmbientOcclusionPrepassPacksDepth",
                     [](GFXDevice& d, const Textures& t) { return d.DrawAmbientOcclusionPrepass(t.pOther, 1.0f, 100.0f); },
                     [](float u, float v)
                     {
                         const float depth = kOther.Nearest(u, v)[0];
                         // The distance as a share of the far plane. A depth of 0 gives the near
                         // distance 1 and a depth of 1 gives 100; a depth byte of 60 gives about
                         // 1.304, so z = 0.01304.
                         const float z = EyeDistance(depth, 1.0f, 100.0f) / 100.0f;
                         // z is split into digits of base 255. Taking d1 / 255 off d0 leaves a
                         // whole number of 255ths: z = 0.01304 is 3.32 / 255, so the first channel
                         // holds exactly 3 / 255 and the next one carries the 0.32. Only the first
                         // channel is compared.
                         const float d0 = z - std::floor(z), d1 = z * 255.0f - std::floor(z * 255.0f), d2 = z * 65025.0f - std::floor(z * 65025.0f);
                         return Colour{d0 - d1 / 255.0f, d1 - d2 / 255.0f, 0.0f, 0.0f};
                     },
                     true, 1, false});
    cases.push_back({"DepthBlur",
                     [](GFXDevice& d, const Textures& t)
                     {
                         // An opacity just under 1 keeps blend mode 1 blending. At exactly 1 that
                         // mode replaces the target without blending, and the alpha worked out
                         // below would no longer decide how much of the blurred image shows.
                         return d.DrawDepthBlur({.pBlurred = t.pScene,
                                                 .iBlendMode = 1,
                                                 .fOpacity = 0.999f,
                                                 .pDepth = t.pOther,
                                                 .fNearDistance = 1.0f,
                                                 .fFarDistance = 10.0f,
                                                 .fFocus = 0.3f,
                                                 .fRange = 0.6f});
                     },
                     [](float u, float v)
                     {
                         // The distance is divided by the depth of the range, 10 - 1 = 9, and not
                         // by the far distance.
                         const float s = EyeDistance(kOther.Linear(u, v)[0], 1.0f, 10.0f) / 9.0f;
                         // The blur is strongest close up, fades to nothing at the focus 0.3 and
                         // returns past 0.6. A depth byte of 60 gives a distance of 1.27 and s =
                         // 0.141, so a = 1 - 0.47 = 0.53 before the opacity. A byte of 200 gives s
                         // = 0.378, between the two limits, and nothing is laid over.
                         const float a = Saturate(1.0f - Saturate(s / 0.3f) + Saturate(s - 0.6f) / (2.0f * 0.6f * 0.4f)) * 0.999f;
                         return Over(kScene.Linear(u, v), a);
                     },
                     false});
    // The previous view-projection moves x by half the depth: every pixel smears to its right, the
    // farther the more. The current one, inverted, scales by 2 and the previous one back by 0.5.
    cases.push_back({"VelocityBlur",
                     [](GFXDevice& d, const Textures& t)
                     {
                         Matrix44 previous, inverse;
                         previous.m[0] = previous.m[5] = 0.5f;
                         previous.m[8] = 0.5f;
                         inverse.m[0] = inverse.m[5] = 2.0f;
                         return d.DrawVelocityBlur(t.pScene, 0, 1.0f, t.pOther, previous, inverse);
                     },
                     [](float u, float v)
                     {
                         // The weights add up to 1, so an evenly coloured area keeps its
                         // brightness, and the pixel itself counts most.
                         const float weights[8] = {0.285f, 0.213f, 0.160f, 0.120f, 0.089f, 0.067f, 0.044f, 0.022f};
                         // The first 0.5 is the shift in the matrix, the second turns clip units,
                         // which span 2, into texture units, and 7 is the number of gaps between 8
                         // samples. A depth byte of 200 gives a step of 0.028, so the last sample
                         // lies 0.196 or about 6 texels to the right.
                         const float step = 0.5f * kOther.Nearest(u, v)[0] * 0.5f / 7.0f;
                         Colour sum = {0.0f, 0.0f, 0.0f, 1.0f};
                         for (int i = 0; i < 8; ++i)
                         {
                             const Colour c = kScene.Linear(u + float(i) * step, v);
                             for (size_t k = 0; k < 3; ++k)
                                 sum[k] += weights[i] * c[k];
                         }
                         return sum;
                     },
                     false});
    cases.push_back({"DepthOutline",
                     [](GFXDevice& d, const Textures& t)
                     {
                         // The opacity of 0.999 keeps mode 1 blending, as in the depth blur, so
                         // that pixels with an alpha of 0 leave the black target showing.
                         return d.DrawDepthOutline({.iColor = 0xFF8000FF,
                                                    .iBlendMode = 1,
                                                    .fOpacity = 0.999f,
                                                    .fThreshold = 0.01f,
                                                    .fWidth = 1.0f,
                                                    .fFadeStart = 0.0f,
                                                    .fFadeEnd = 1000.0f,
                                                    .pDepth = t.pOther,
                                                    .fNearDistance = 1.0f,
                                                    .fFarDistance = 10.0f});
                     },
                     [](float u, float v)
                     {
                         const float o = 1.0f / kSide;
                         const auto z = [&](float du, float dv) { return EyeDistance(kOther.Nearest(u + du, v + dv)[0], 1.0f, 10.0f); };
                         const float centre = z(0.0f, 0.0f);
                         // Compares the pixel's distance with its four diagonal neighbours; the
                         // result is positive where the pixel is farther away than they are. At
                         // the step between columns 15 and 16, with distances near 1.27 and 3.4,
                         // column 16 gets about 2 * (3.4 - 1.27) = 4.3 and is outlined, while
                         // column 15 gets the same amount negative and is not.
                         const float edge = 4.0f * centre - z(o, o) - z(-o, -o) - z(o, -o) - z(-o, o);
                         // The threshold grows with the distance, here 1 % of it, and the line
                         // fades as the distance goes from 0 to 1000: at 3.4 it keeps 0.9966 of
                         // its opacity.
                         const float a = edge >= centre * 0.01f ? 0.999f * (1.0f - Saturate(centre / 1000.0f)) : 0.0f;
                         return Over({1.0f, 128.0f / 255.0f, 0.0f, 1.0f}, a);
                     },
                     false});
    return cases;
}

// Opens a device for each test and gives it the two images as textures and the mirrored mesh. The
// helpers return references that the fixture must release.
class GFXDevicePostProcessLiveTest : public Testing::LiveDeviceTest<kSide>
{
protected:
    void SetUp() override
    {
        OpenDevice();
        // Has to come before MakeMirror and before any test asks the factory for a mesh, as that
        // is where it gets its create function.
        oServices->Factory().SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
        aTextures = {Make(kScene), Make(kOther), MakeMirror()};
    }
    // gtest runs this even when SetUp failed, so entries may still be null. The resources go
    // first, while the device is still open.
    void TearDown() override
    {
        // The element type is spelled out because texture and mesh pointers have no common type to
        // deduce.
        for (Resource* resource : std::initializer_list<Resource*>{aTextures.pScene, aTextures.pOther, aTextures.pMirror})
            if (resource)
                resource->Release();
        CloseDevice();
    }

    GFXMesh* MakeMirror()
    {
        GFXMesh* mesh = static_cast<GFXMesh*>(oServices->Factory().CreateTemporaryResource(GFXMesh::kResourceType));
        // An EXPECT and not an ASSERT, since an ASSERT can only be used in a function returning
        // void. After a failure the test therefore carries on with what was created.
        EXPECT_TRUE(mesh && Testing::FillMirrorMesh(*mesh, 1.0f));
        return mesh;
    }

    GFXTexture* Make(const Image& image)
    {
        // Kept in a named variable so that the bytes outlive the Create call below, which is given
        // only a pointer and a size.
        const std::vector<uint8> bytes = image.Bytes();
        GFXTexture* texture = static_cast<GFXTexture*>(oServices->Factory().CreateTemporaryResource(GFXTexture::kResourceType));
        EXPECT_TRUE(texture &&
                    texture->Create({.iFormat = 3, .iWidth = kSide, .iHeight = kSide, .pPixels = bytes.data(), .iPixelBytes = bytes.size()}));
        return texture;
    }

    // Starts out all null, so TearDown has nothing to release if SetUp stops early.
    Textures aTextures = {};
};

// Runs all cases on one device, one after another, so each starts with a clear and closes its pass
// before anything can end the test.
TEST_P(GFXDevicePostProcessLiveTest, EveryPassMatchesItsFormulaOverTheInput)
{
    // Named so that it lasts until the test returns; an unnamed temporary would be gone at the end
    // of this line.
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    for (const PassCase& pass : Cases())
    {
        SCOPED_TRACE(pass.pName);
        // Opaque black, red in the highest byte. The blended, additive and partial passes are
        // worked out on the assumption that the target holds exactly this.
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        ASSERT_TRUE(oDevice.BeginPostProcessPass());
        const bool drawn = pass.fnDraw(oDevice, aTextures);
        // Ended before the draw result is asserted, so a wrong result does not leave the pass open
        // for TearDown.
        EXPECT_TRUE(oDevice.EndPostProcessPass());
        // Without programs only the passes with a fixed-function form draw.
        ASSERT_EQ(drawn, !IsGLES1() || pass.bFixedFunction);
        if (!drawn || (IsGLES1() && !pass.bComparedWithoutPrograms))
            continue;
        const std::vector<uint8> pixels = ReadBottomUp();
        // Starts as a copy of what was drawn, so whatever is not overwritten below compares equal:
        // alpha, channels beyond the case's count and those marked NAN.
        std::vector<uint8> reference = pixels;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                // The half moves from a pixel's corner to its centre: x = 0 gives u = 0.5 / 32 =
                // 0.0156. Using the corner would shift every reference by half a texel.
                const Colour expected = pass.fnExpected((float(x) + 0.5f) / kSide, (float(y) + 0.5f) / kSide);
                // Where a channel sits on a threshold either side is right: it keeps what was drawn.
                for (uint32 c = 0; c < pass.iChannels; ++c)
                    if (!std::isnan(expected[c]))
                        reference[(size_t(y) * kSide + size_t(x)) * 4 + c] = uint8(std::lround(Saturate(expected[c]) * 255.0f));
            }
        Testing::ExpectSamePixels(pixels, reference, kSide, pass.iChannels);
    }
}

// Each required input is left null in turn, inside an open pass, so that the missing input is what
// makes the call return false.
TEST_P(GFXDevicePostProcessLiveTest, NullInputsDrawNothingAndTheFrameNeedsAContext)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.BeginPostProcessPass());
    EXPECT_FALSE(oDevice.DrawFullScreenTexture(nullptr, 0, true));
    EXPECT_FALSE(oDevice.DrawBloomCombine(aTextures.pScene, 0, 1.0f, nullptr, 1.0f, true));
    EXPECT_FALSE(oDevice.DrawDistortionMap({.pTexture = aTextures.pScene, .fIntensity = 1.0f, .pMap = nullptr, .iWrapU = 1, .iWrapV = 1}));
    // A mesh without subsets, or without a buffer, has nothing to draw through.
    GFXMesh* empty = static_cast<GFXMesh*>(oServices->Factory().CreateTemporaryResource(GFXMesh::kResourceType));
    EXPECT_FALSE(oDevice.DrawDistortionIndexedMesh(aTextures.pScene, empty));
    EXPECT_FALSE(oDevice.DrawDistortionIndexedMesh(aTextures.pScene, nullptr));
    EXPECT_FALSE(oDevice.DrawDistortionMesh(aTextures.pScene, nullptr));
    EXPECT_FALSE(oDevice.DrawDistortionIndexedMesh(nullptr, aTextures.pMirror));
    empty->Release();
    EXPECT_TRUE(oDevice.EndPostProcessPass());
    // A false result alone would not show that nothing reached the target, so the draw counter
    // must still be 0 as well.
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, 0u);
}

// The pass frame leaves no material behind: a mesh draw that follows names its own.
TEST_P(GFXDevicePostProcessLiveTest, EndingAPassClearsTheCurrentMaterial)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    const GFXDrawMaterial material;
    // The device now points at a local variable. Ending the pass must drop that pointer, or it
    // would outlast the material it refers to.
    oDevice.EditInputDatas().pMaterial = &material;
    ASSERT_TRUE(oDevice.BeginPostProcessPass());
    EXPECT_TRUE(oDevice.DrawFullScreenTexture(aTextures.pScene, 0, true));
    EXPECT_TRUE(oDevice.EndPostProcessPass());
    EXPECT_EQ(oDevice.EditInputDatas().pMaterial, nullptr);
}

// Draws nothing: the blend state is read straight after each call. The steps depend on their
// order, because several check that a value left by the step before is still there.
TEST_P(GFXDevicePostProcessLiveTest, BlendModesWriteTheirFactors)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    using Context = GFXDeviceContext;
    ASSERT_TRUE(oDevice.BeginPostProcessPass());
    const GFXDeviceContext& context = *oDevice.GetCurrentRenderTarget()->GetContext();
    oDevice.SetPostProcessBlendMode(4, 1.0f);
    EXPECT_EQ(context.GetState(Context::kBlendSrcFactor), uint32(Context::kSrcAlpha));
    EXPECT_EQ(context.GetState(Context::kBlendDstFactor), uint32(Context::kOne));
    // Full opacity replaces without blending and keeps the factors; just below blends.
    oDevice.SetPostProcessBlendMode(1, 1.0f);
    EXPECT_EQ(context.GetState(Context::kBlendEnabled), 0u);
    // Still the factor written by mode 4 above, which shows that mode 1 at full opacity switched
    // blending off and left the factors untouched.
    EXPECT_EQ(context.GetState(Context::kBlendDstFactor), uint32(Context::kOne));
    oDevice.SetPostProcessBlendMode(1, 0.999f);
    EXPECT_EQ(context.GetState(Context::kBlendEnabled), 1u);
    EXPECT_EQ(context.GetState(Context::kBlendDstFactor), uint32(Context::kOneMinusSrcAlpha));
    // Past the table nothing changes.
    oDevice.SetPostProcessBlendMode(7, 0.5f);
    EXPECT_EQ(context.GetState(Context::kBlendDstFactor), uint32(Context::kOneMinusSrcAlpha));
    // An opacity of 0 does not stop a mode from writing its factors.
    oDevice.SetPostProcessBlendMode(3, 0.0f);
    EXPECT_EQ(context.GetState(Context::kBlendSrcFactor), uint32(Context::kDstColor));
    EXPECT_EQ(context.GetState(Context::kBlendDstFactor), uint32(Context::kSrcColor));
    EXPECT_TRUE(oDevice.EndPostProcessPass());
}

// Draws into the upper-right quarter, then a plain colour over everything. Were the rect's limits
// still in force for the second draw, the lower-left pixel would stay black.
TEST_P(GFXDevicePostProcessLiveTest, ATextureRectAddsOverTheTargetAndLeavesTheNextPassTheWholeViewport)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    using Context = GFXDeviceContext;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.BeginPostProcessPass());
    const GFXDeviceContext& context = *oDevice.GetCurrentRenderTarget()->GetContext();
    const float quarter[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_TRUE(oDevice.DrawTextureRect(aTextures.pScene, false, quarter));
    // Not additive: the texture plus the target scaled by the texture's alpha.
    EXPECT_EQ(context.GetState(Context::kBlendSrcFactor), uint32(Context::kOne));
    EXPECT_EQ(context.GetState(Context::kBlendDstFactor), uint32(Context::kSrcAlpha));
    // Mode 6 adds to the target, so the black corner ends up holding the colour itself, 0x20,
    // 0x40, 0x60, while the quarter holds picture plus colour.
    EXPECT_TRUE(oDevice.DrawFullScreenColor(0x204060FF, 6, 1.0f));
    oDevice.EndPostProcessPass();
    const std::vector<uint8> pixels = ReadBottomUp();
    EXPECT_NEAR(pixels[0], 0x20, 3);
    EXPECT_NEAR(pixels[2], 0x60, 3);
    // The upper-right pixel, byte (31 * 32 + 31) * 4 = 4092. Its green is 255 in the scene, so
    // adding 0x40 must stop at 255; the sum is capped below to match.
    const size_t inside = (size_t(kSide - 1) * kSide + size_t(kSide - 1)) * 4;
    EXPECT_NEAR(pixels[inside + 1], std::min(255, int(std::lround(kScene.aTexels[inside + 1] * 255.0f)) + 0x40), 3);
}

TEST_P(GFXDevicePostProcessLiveTest, AHalfViewportStillSamplesTheTargetsOwnPlace)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    // Left, bottom, width and height as shares of the target, unlike the corner pairs that
    // DrawTextureRect takes.
    const float right[4] = {0.5f, 0.0f, 0.5f, 1.0f};
    oDevice.GetCurrentRenderTarget()->SetViewport(right);
    ASSERT_TRUE(oDevice.BeginPostProcessPass());
    EXPECT_TRUE(oDevice.DrawFullScreenTexture(aTextures.pScene, 0, false));
    oDevice.EndPostProcessPass();
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    oDevice.GetCurrentRenderTarget()->SetViewport(whole);
    const std::vector<uint8> pixels = ReadBottomUp();
    for (int x : {0, 15, 16, 31})
    {
        // The left half stays black. Pixel 16 must show texel 16, red 16 * 255 / 31 = 131; a
        // picture squeezed into the half viewport would put its left edge there, with red close to
        // 0.
        const int expected = x < 16 ? 0 : int(std::lround(kScene.aTexels[size_t(x) * 4] * 255.0f));
        EXPECT_NEAR(pixels[size_t(x) * 4], expected, 3) << x;
    }
}

// Colour grading: the scene drawn, then mapped through the tables and laid over it by the intensity.
// Each pixel's reference is the table's entries around its colour, worked out here.
TEST_P(GFXDevicePostProcessLiveTest, ColorGradingLooksTheFrameUpInItsTablesAndLaysItOverByIntensityAndFade)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    using Testing::TableFunction;
    // Makes a 3D texture from a table function and hands its reference to the caller. On GLES1 the
    // creation has to fail, yet the texture object is still returned and still has to be released.
    const auto makeTable = [&](TableFunction entry)
    {
        const std::vector<uint8> volume = Testing::TableVolume(entry);
        GFXTexture* table = static_cast<GFXTexture*>(oServices->Factory().CreateTemporaryResource(GFXTexture::kResourceType));
        const bool made = table->Create({.iFormat = 1,
                                         .iWidth = Testing::kTableSide,
                                         .iHeight = Testing::kTableSide,
                                         .iDepth = Testing::kTableSide,
                                         .pPixels = volume.data(),
                                         .iPixelBytes = volume.size()});
        EXPECT_EQ(made, !IsGLES1());
        return table;
    };
    GFXTexture* invert = makeTable(Testing::InvertingEntry);
    GFXTexture* swap = makeTable(Testing::SwappingEntry);
    EXPECT_EQ(oDevice.GetCaps().bTexture3D, !IsGLES1());
    // One frame: clear, the scene itself, then the grading over it. Returns only whether the
    // grading drew, so the cases that expect a refusal can use it as well.
    const auto draw = [&](const GFXColorGradingSettings& settings)
    {
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        EXPECT_TRUE(oDevice.BeginPostProcessPass());
        EXPECT_TRUE(oDevice.DrawFullScreenTexture(aTextures.pScene, 0, false));
        const bool drawn = oDevice.DrawColorGrading(settings);
        oDevice.EndPostProcessPass();
        return drawn;
    };
    if (IsGLES1())
    {
        // Without 3D textures the tables stay empty and the pass refuses them.
        EXPECT_EQ(invert->GetDepth(), 0u);
        EXPECT_FALSE(draw({.pTexture = aTextures.pScene, .pGradingA = invert}));
        invert->Release();
        swap->Release();
        return;
    }
    using Entry = std::function<float(const std::array<uint8, 3>&, uint32)>;
    struct Case
    {
        const char* pName;
        GFXColorGradingSettings oSettings;
        // The graded colour of a scene colour, and how much of it covers the scene.
        Entry fnGraded;
        // With one table, the clamped intensity times the clamped fade for the current table, or
        // times 1 - fade for the previous one: a fade of 0.25 covers 0.75 there. With both tables
        // the fade mixes them instead, and the intensity alone is the cover.
        float fCover;
    };
    // Wraps a table function as a linear lookup. The inner lambda copies the function, as it is
    // called long after this one has returned.
    const auto linear = [](TableFunction entry) -> Entry
    { return [entry](const std::array<uint8, 3>& c, uint32 k) { return Testing::LinearLookup(entry, c, k); }; };
    const Case cases[] = {
        {"one table at full intensity", {.fIntensity = 1.0f, .pGradingA = invert, .fFade = 1.0f}, linear(Testing::InvertingEntry), 1.0f},
        {"intensity above 1 is 1", {.fIntensity = 7.0f, .pGradingA = invert, .fFade = 3.0f}, linear(Testing::InvertingEntry), 1.0f},
        {"half intensity", {.fIntensity = 0.5f, .pGradingA = invert, .fFade = 1.0f}, linear(Testing::InvertingEntry), 0.5f},
        {"the current table fades in", {.fIntensity = 1.0f, .pGradingA = invert, .fFade = 0.25f}, linear(Testing::InvertingEntry), 0.25f},
        {"the previous table fades out", {.fIntensity = 1.0f, .pGradingB = swap, .fFade = 0.25f}, linear(Testing::SwappingEntry), 0.75f},
        {"the previous table alone at the end of its fade", {.fIntensity = 1.0f, .pGradingB = swap, .fFade = 1.0f}, linear(Testing::SwappingEntry), 0.0f},
        {"two tables mixed by the fade",
         {.fIntensity = 1.0f, .pGradingA = invert, .pGradingB = swap, .fFade = 0.25f},
         [](const std::array<uint8, 3>& c, uint32 k)
         { return 0.25f * Testing::LinearLookup(Testing::InvertingEntry, c, k) + 0.75f * Testing::LinearLookup(Testing::SwappingEntry, c, k); },
         1.0f},
        {"nearest tables", {.fIntensity = 1.0f, .pGradingA = invert, .fFade = 1.0f, .iFilterMode = 0},
         [](const std::array<uint8, 3>& c, uint32 k) { return float(Testing::NearestLookup(Testing::InvertingEntry, c, k)); }, 1.0f},
        {"filter mode 3 is nearest too", {.fIntensity = 1.0f, .pGradingA = swap, .fFade = 1.0f, .iFilterMode = 3},
         [](const std::array<uint8, 3>& c, uint32 k) { return float(Testing::NearestLookup(Testing::SwappingEntry, c, k)); }, 1.0f},
        {"trilinear is linear", {.fIntensity = 1.0f, .pGradingA = swap, .fFade = 1.0f, .iFilterMode = 2}, linear(Testing::SwappingEntry), 1.0f},
    };
    const std::vector<uint8> scene = kScene.Bytes();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // A copy, because the cases are constant and leave out the image, which is filled in here.
        GFXColorGradingSettings settings = c.oSettings;
        settings.pTexture = aTextures.pScene;
        // Must draw even where the cover is 0: that case checks for an unchanged scene, not for a
        // refusal.
        ASSERT_TRUE(draw(settings));
        std::vector<uint8> expected = scene;
        for (size_t i = 0; i < expected.size(); i += 4)
        {
            const std::array<uint8, 3> colour = {scene[i], scene[i + 1], scene[i + 2]};
            // Graded and scene colours are both on the 0..255 scale, so they mix directly: a cover
            // of 0.75 with graded 200 over 100 gives 175. Alpha keeps the scene's value.
            for (uint32 k = 0; k < 3; ++k)
                expected[i + k] = uint8(std::lround(c.fCover * c.fnGraded(colour, k) + (1.0f - c.fCover) * float(colour[k])));
        }
        // Within one level of what the tables give.
        EXPECT_LE(Testing::WorstChannelDifference(ReadBottomUp(), Image::FromBytes(kSide, kSide, expected)), 1);
    }

    // The image is read texel for texel and its unit goes back to linear; the tables keep their
    // sampling but leave their units.
    using Context = GFXDeviceContext;
    // Nearest filtering with both tables, so that every unit involved is moved away from linear
    // and what is put back can be told from what is kept.
    ASSERT_TRUE(draw({.pTexture = aTextures.pScene, .pGradingA = invert, .pGradingB = swap, .iFilterMode = 0}));
    const Context& context = *oDevice.GetCurrentRenderTarget()->GetContext();
    EXPECT_EQ(context.GetStage(0).iMinFilter, uint32(GFXStageCodes::kMinLinear));
    // The units the two tables were bound to: no texture may remain there, while the nearest
    // filter does.
    for (const uint32 unit : {1u, 2u})
    {
        EXPECT_EQ(context.GetStage(unit).iTexture, 0u) << unit;
        EXPECT_EQ(context.GetStage(unit).iMinFilter, uint32(GFXStageCodes::kMinNearest)) << unit;
    }

    // No table, a flat table or no image: nothing drawn.
    EXPECT_FALSE(draw({.pTexture = aTextures.pScene}));
    // pOther is an ordinary 2D texture, created without a depth. The next check shows that a flat
    // second table is refused even when the first one is usable.
    EXPECT_FALSE(draw({.pTexture = aTextures.pScene, .pGradingA = aTextures.pOther}));
    EXPECT_FALSE(draw({.pTexture = aTextures.pScene, .pGradingA = invert, .pGradingB = aTextures.pOther}));
    EXPECT_FALSE(draw({.pTexture = nullptr, .pGradingA = invert}));
    invert->Release();
    swap->Release();
}

// Each test runs once for true and once for false, and the tests branch on IsGLES1() where the
// back ends are expected to differ.
INSTANTIATE_TEST_SUITE_P(BackEnds, GFXDevicePostProcessLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
