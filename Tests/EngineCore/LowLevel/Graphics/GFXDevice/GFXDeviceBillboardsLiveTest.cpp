#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBillboardSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXEntityAnchor.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveReferencePicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other live tests.
namespace Quorin::EngineCore::BillboardsLive
{
namespace
{
using Testing::LeakCheckPause;
using Testing::ReferenceVertex;

constexpr uint16 kSide = 64;

// An anchor whose quad is `width` wide and `height` high, turned by `angle` about the view axis, with
// its bottom middle at (x, y, z) of the target.
GFXEntityAnchor MakeAnchor(float x, float y, float z, float width, float height, float angle, uint32 color)
{
    GFXEntityAnchor anchor;
    const float c = std::cos(angle), s = std::sin(angle);
    const float rows[4][4] = {{c * width, s * width, 0.0f, 0.0f}, {-s * height, c * height, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {x, y, z, 1.0f}};
    for (uint32 e = 0; e < 16; ++e)
        anchor.oMatrix.m[e] = rows[e / 4][e % 4];
    anchor.iColor = color;
    return anchor;
}

// The corners BL, BR, TR, TL of an anchor's quad, as the record places them.
void Corners(const GFXEntityAnchor& anchor, Vector3 (&corners)[4])
{
    const float local[4][2] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}};
    const float* m = anchor.oMatrix.m;
    for (uint32 c = 0; c < 4; ++c)
        corners[c] = Vector3(local[c][0] * m[0] + local[c][1] * m[4] + m[12], local[c][0] * m[1] + local[c][1] * m[5] + m[13],
                             local[c][0] * m[2] + local[c][1] * m[6] + m[14]);
}

// The two triangles BL, BR, TR and TL, BL, TR with the whole texture, in the record's colour.
void AddQuad(std::vector<ReferenceVertex>& run, const Vector3 (&corners)[4], uint32 color)
{
    constexpr float kUV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (const uint32 corner : {0u, 1u, 2u, 3u, 0u, 2u})
    {
        ReferenceVertex v{};
        v.aPosition[0] = corners[corner].x;
        v.aPosition[1] = corners[corner].y;
        v.aPosition[2] = corners[corner].z;
        v.aColor[0] = uint8(color >> 24);
        v.aColor[1] = uint8(color >> 16);
        v.aColor[2] = uint8(color >> 8);
        v.aColor[3] = uint8(color);
        v.aTexCoord[0] = kUV[corner][0];
        v.aTexCoord[1] = kUV[corner][1];
        run.push_back(v);
    }
}

// The quads of the records as they stand, in order.
std::vector<ReferenceVertex> Quads(const std::vector<GFXEntityAnchor>& anchors)
{
    std::vector<ReferenceVertex> run;
    for (const GFXEntityAnchor& anchor : anchors)
    {
        Vector3 corners[4];
        Corners(anchor, corners);
        AddQuad(run, corners, anchor.iColor);
    }
    return run;
}

// The sway program's sine and cosine: the angle wrapped into one period, then the two series.
void SeriesSineCosine(float angle, float& sine, float& cosine)
{
    const float x = (angle * 0.159154f + 0.5f - std::floor(angle * 0.159154f + 0.5f)) * 6.283184f - 3.141592f, x2 = x * x;
    sine = x - 0.16161616f * x * x2 + 0.0083333f * x * x2 * x2 - 0.00019841f * x * x2 * x2 * x2;
    cosine = 1.0f - 0.5f * x2 + 0.041666664f * x2 * x2 - 0.0013888889f * x2 * x2 * x2 + 0.000024801588f * x2 * x2 * x2 * x2;
}

class GFXDeviceBillboardsLiveTest : public Testing::LiveDeviceTest<kSide>
{
protected:
    void SetUp() override
    {
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
        OpenDevice();
        PlaceOnTheTarget();
    }
    void TearDown() override
    {
        if (pWhite)
            pWhite->Release();
        CloseDevice();
        CoreServices::SetResourceFactory(nullptr);
    }
    std::vector<uint8> Draw(const std::vector<GFXEntityAnchor>& anchors, const GFXTexture* texture, float alphaRef, float amplitude,
                            uint32 clearColor = 0x000000FF)
    {
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = clearColor});
        GFXParticleDrawer drawer(oDevice);
        EXPECT_TRUE(drawer.BeginParticles());
        EXPECT_TRUE(drawer.DrawParticles({.pAnchors = anchors.data(),
                                          .iCount = uint32(anchors.size()),
                                          .pTexture = texture,
                                          .fAlphaRef = alphaRef,
                                          .fSwayAmplitude = amplitude,
                                          .fSwayFrequency = 1.0f,
                                          .iFilteringMode = 4}));
        EXPECT_TRUE(drawer.EndParticles());
        return Testing::ReadReferencePicture(kSide);
    }
    // A texture of one colour, 8 texels square.
    GFXTexture* Plain(const uint8 (&rgba)[4])
    {
        std::vector<uint8> texels;
        for (uint32 i = 0; i < 64; ++i)
            texels.insert(texels.end(), rgba, rgba + 4);
        GFXTexture* texture = static_cast<GFXTexture*>(oFactory.CreateTemporaryResource(GFXTexture::kResourceType));
        EXPECT_NE(texture, nullptr);
        if (texture)
        {
            EXPECT_TRUE(texture->Create(
                {.iFormat = 3, .iWidth = 8, .iHeight = 8, .pPixels = texels.data(), .iPixelBytes = uint32(texels.size()), .iMipCount = 0}));
        }
        return texture;
    }

    // Opaque white, as the plain reference's texture: the quads show their colours alone.
    GFXTexture* White()
    {
        if (!pWhite)
        {
            const uint8 white[4] = {255, 255, 255, 255};
            pWhite = Plain(white);
        }
        return pWhite;
    }

    ResourceFactory oFactory;
    GFXTexture* pWhite = nullptr;
};

TEST_P(GFXDeviceBillboardsLiveTest, StandingQuadsMatchThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Upright, turned, squat and faded, drawn in order: the later ones over the earlier ones.
    const std::vector<GFXEntityAnchor> anchors = {MakeAnchor(-0.5f, -0.8f, 0.0f, 0.6f, 1.2f, 0.0f, 0xFF2010FF),
                                                  MakeAnchor(0.4f, -0.6f, 0.0f, 0.5f, 0.9f, 0.5f, 0x20E040FF),
                                                  MakeAnchor(-0.2f, 0.3f, 0.0f, 1.2f, 0.4f, -0.3f, 0x3060FF80),
                                                  MakeAnchor(0.3f, 0.1f, 0.0f, 0.5f, 0.5f, 0.0f, 0xFFFFFF40)};
    const std::vector<ReferenceVertex> run = Quads(anchors);
    const std::vector<uint8> drawn = Draw(anchors, White(), 0.0f, 0.0f);
    Testing::ExpectSameReferencePicture(kSide, drawn, Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false, Testing::ReferenceTexture(), IsGLES1()),
                                        800);
}

TEST_P(GFXDeviceBillboardsLiveTest, TheAlphaTestDropsTexelsAtOrBelowTheReference)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // The texture's alpha is 0.4 everywhere: a reference above it drops the whole quad, one below
    // draws it blended by that alpha.
    const uint8 texel[4] = {255, 255, 255, 102};
    GFXTexture* texture = Plain(texel);
    ASSERT_NE(texture, nullptr);
    const std::vector<GFXEntityAnchor> anchors = {MakeAnchor(0.0f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFF8020FF)};
    Testing::ReferenceTexture reference;
    reference.aTexels = {255, 255, 255, 102};
    struct Case
    {
        float fReference;
        bool bDrawn;
    };
    for (const Case c : {Case{0.0f, true}, Case{0.3f, true}, Case{0.5f, false}})
    {
        SCOPED_TRACE(c.fReference);
        std::vector<ReferenceVertex> run;
        Vector3 corners[4];
        Corners(anchors[0], corners);
        AddQuad(run, corners, anchors[0].iColor);
        const std::vector<uint8> drawn = Draw(anchors, texture, c.fReference, 0.0f);
        if (c.bDrawn)
            Testing::ExpectSameReferencePicture(kSide, drawn, Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false, reference, IsGLES1()), 500);
        else
            Testing::ExpectSameReferencePicture(kSide, drawn, std::vector<uint8>(drawn.size(), 0), 0);
    }
    texture->Release();
}

TEST_P(GFXDeviceBillboardsLiveTest, TopCornersSwayWithTheWindAndBottomCornersStay)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Depth 0.5 gives both top corners a sway: TR moves by a·cos(x)·sin(z), TL by a·sin(x)·cos(z)
    // (the phase is 0 before the first frame), on the processor with the fixed pipeline and in the
    // sway program, with its series, on OpenGL ES 2.0.
    constexpr float kAmplitude = 0.2f;
    const std::vector<GFXEntityAnchor> anchors = {MakeAnchor(-0.4f, -0.8f, 0.5f, 0.5f, 1.0f, 0.0f, 0xFFC040FF),
                                                  MakeAnchor(0.5f, -0.3f, 0.5f, 0.4f, 0.8f, 0.0f, 0x40A0FFFF)};
    std::vector<ReferenceVertex> run;
    for (const GFXEntityAnchor& anchor : anchors)
    {
        Vector3 corners[4];
        Corners(anchor, corners);
        float sx, cx, sz, cz;
        if (IsGLES1())
        {
            sx = std::sin(corners[2].x), cx = std::cos(corners[2].x), sz = std::sin(corners[2].z), cz = std::cos(corners[2].z);
            const float right = kAmplitude * cx * sz;
            sx = std::sin(corners[3].x), cx = std::cos(corners[3].x), sz = std::sin(corners[3].z), cz = std::cos(corners[3].z);
            const float left = kAmplitude * sx * cz;
            corners[2] += Vector3(right, right, right);
            corners[3] += Vector3(left, left, left);
        }
        else
        {
            SeriesSineCosine(corners[2].x, sx, cx);
            SeriesSineCosine(corners[2].z, sz, cz);
            const float right = kAmplitude * cx * sz;
            SeriesSineCosine(corners[3].x, sx, cx);
            SeriesSineCosine(corners[3].z, sz, cz);
            const float left = kAmplitude * sx * cz;
            corners[2] += Vector3(right, right, right);
            corners[3] += Vector3(left, left, left);
        }
        AddQuad(run, corners, anchor.iColor);
    }
    const std::vector<uint8> drawn = Draw(anchors, White(), 0.0f, kAmplitude);
    Testing::ExpectSameReferencePicture(kSide, drawn, Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false, Testing::ReferenceTexture(), IsGLES1()),
                                        400);
}

TEST_P(GFXDeviceBillboardsLiveTest, LongRunsAreDrawnInBatchesThroughTheRing)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // 171 quads, one more than a batch holds: a grid of small squares over the target.
    std::vector<GFXEntityAnchor> anchors;
    std::vector<ReferenceVertex> run;
    for (uint32 i = 0; i < 171; ++i)
    {
        const float x = -0.95f + 0.1f * float(i % 19), y = -0.9f + 0.2f * float(i / 19);
        anchors.push_back(MakeAnchor(x, y, 0.0f, 0.06f, 0.12f, 0.0f, 0x000000FFu | (uint32(40 + i) << 24) | (uint32(255 - i) << 8)));
        Vector3 corners[4];
        Corners(anchors.back(), corners);
        AddQuad(run, corners, anchors.back().iColor);
    }
    const std::vector<uint8> drawn = Draw(anchors, White(), 0.0f, 0.0f);
    Testing::ExpectSameReferencePicture(kSide, drawn, Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false, Testing::ReferenceTexture(), IsGLES1()),
                                        300);
    // The second batch of one quad did not fit after the first: it starts the ring again.
    const GFXDynamicVertexBuffer* ring = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferBillboard);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetVertexCount(), 1024u);
    EXPECT_EQ(ring->GetFirstVertex(), 0u);
    EXPECT_EQ(ring->GetEndVertex(), 6u);
}

// A run without a texture samples none: on OpenGL ES 1.1 texturing is off and the quads show their
// colours, on OpenGL ES 2.0 the unbound unit samples opaque black. Over a grey target either way.
TEST_P(GFXDeviceBillboardsLiveTest, WithoutATextureTheQuadsSampleNone)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const std::vector<GFXEntityAnchor> anchors = {MakeAnchor(-0.4f, -0.7f, 0.0f, 0.7f, 1.1f, 0.0f, 0xFF2010FF),
                                                  MakeAnchor(0.4f, -0.2f, 0.0f, 0.6f, 0.8f, 0.4f, 0x20E040FF)};
    const std::vector<ReferenceVertex> run = Quads(anchors);
    const std::vector<uint8> drawn = Draw(anchors, nullptr, 0.0f, 0.0f, 0x808080FF);
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetStage(0).iTexture, 0u);
    // The white-textured reference shows where the quads lie and their colours.
    const std::vector<uint8> covered = Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false, Testing::ReferenceTexture(), IsGLES1());
    std::vector<uint8> expected(covered.size());
    uint32 inside = 0;
    for (size_t i = 0; i < covered.size(); i += 4)
    {
        const bool quad = covered[i] || covered[i + 1] || covered[i + 2];
        inside += quad ? 1 : 0;
        for (size_t c = 0; c < 3; ++c)
            expected[i + c] = quad ? (IsGLES1() ? covered[i + c] : 0) : 0x80;
        expected[i + 3] = 255;
    }
    EXPECT_GT(inside, 500u);
    Testing::ExpectSamePixels(drawn, expected, kSide, 3);
}

// A batch whose ring range cannot be locked is skipped without failing the run.
TEST_P(GFXDeviceBillboardsLiveTest, ARunWhoseBatchesCannotBeWrittenDrawsNothingAndStillAnswersTrue)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXEntityAnchor anchor = MakeAnchor(0.0f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFFFF);
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    GFXParticleDrawer drawer(oDevice);
    ASSERT_TRUE(drawer.BeginParticles());
    GFXDynamicVertexBuffer* ring = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferBillboard);
    ASSERT_NE(ring, nullptr);
    // Held by someone else: the run's lock is refused.
    ASSERT_NE(ring->LockNextRange(6), nullptr);
    const uint32 calls = oDevice.GetFrameStatistics().iDrawCalls;
    EXPECT_TRUE(drawer.DrawParticles({.pAnchors = &anchor, .iCount = 1, .pTexture = White(), .iFilteringMode = 4}));
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, calls);
    ring->Unlock(oDevice);
    EXPECT_TRUE(drawer.EndParticles());
    const std::vector<uint8> drawn = Testing::ReadReferencePicture(kSide);
    Testing::ExpectSameReferencePicture(kSide, drawn, std::vector<uint8>(drawn.size(), 0), 0);
}

TEST_P(GFXDeviceBillboardsLiveTest, AnEmptyRunDrawsNothing)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXEntityAnchor anchor = MakeAnchor(0.0f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFFFF);
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    GFXParticleDrawer drawer(oDevice);
    ASSERT_TRUE(drawer.BeginParticles());
    EXPECT_TRUE(drawer.DrawParticles({.pAnchors = &anchor, .iCount = 0, .iFilteringMode = 1}));
    EXPECT_TRUE(drawer.DrawParticles({.pAnchors = nullptr, .iCount = 3, .iFilteringMode = 1}));
    EXPECT_TRUE(drawer.EndParticles());
    const std::vector<uint8> drawn = Testing::ReadReferencePicture(kSide);
    Testing::ExpectSameReferencePicture(kSide, drawn, std::vector<uint8>(drawn.size(), 0), 0);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, GFXDeviceBillboardsLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
