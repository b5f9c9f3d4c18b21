/*
 * Draws small sets of particles through the device's particle drawer and checks the resulting
 * picture against one built from plain triangles. Each test describes the particles, works out by
 * hand the corners, colours and texture coordinates they should produce, and collects those as a
 * run of reference vertices. The device picture and the reference picture then go to one
 * comparison. The fixture publishes a resource factory before the device opens and withdraws it
 * after the device closes, so the order of those steps matters.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXParticle.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveReferencePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other live tests.
namespace Quorin::EngineCore::ParticlesLive
{
namespace
{
using Testing::LeakCheckPause;
using Testing::ReferenceVertex;

constexpr uint16 kSide = 64;

// The expected quads treat size as the distance from the centre to an edge, so 0.2 gives a quad
// 0.4 wide. The life of 16 is what the ages in the atlas test are measured against.
GFXParticle MakeParticle(float x, float y, float size, uint32 color)
{
    GFXParticle p{};
    p.vPosition = Vector3(x, y, 0.0f);
    p.fSize = size;
    p.iColor = color;
    p.iLife = 16;
    return p;
}

// The two triangles of a quad from its corners BL, BR, TR, TL, with one colour and the texture
// corners given in the same order.
void AddQuad(std::vector<ReferenceVertex>& run, const Vector3 (&corners)[4], uint32 color, const float (&uv)[4][2])
{
    // Red sits in the top byte and alpha in the lowest: 0xFF2040FF unpacks to 255, 32, 64, 255.
    const uint8 rgba[4] = {uint8(color >> 24), uint8(color >> 16), uint8(color >> 8), uint8(color)};
    // The triangles are BL, BR, TR and TL, BL, TR. They share the BL to TR diagonal and wind the
    // same way, so corners passed in another order would fold the quad.
    for (const uint32 corner : {0u, 1u, 2u, 3u, 0u, 2u})
    {
        ReferenceVertex v{};
        v.aPosition[0] = corners[corner].x;
        v.aPosition[1] = corners[corner].y;
        std::copy(rgba, rgba + 4, v.aColor);
        v.aTexCoord[0] = uv[corner][0];
        v.aTexCoord[1] = uv[corner][1];
        run.push_back(v);
    }
}

// Same corner order as AddQuad expects: BL, BR, TR, TL. The untextured quads pass it too, as
// AddQuad takes coordinates in every case.
constexpr float kWholeTexture[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

class GFXDeviceParticlesLiveTest : public Testing::LiveDeviceTest<kSide>
{
protected:
    void SetUp() override
    {
        // The factory must know how to make textures before it is published, and it is published
        // before the device opens, so a texture can be created through it from then on.
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
        OpenDevice();
        PlaceOnTheTarget();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the device closes while the factory is still published, and the global
        // pointer is cleared before the fixture destroys the factory it points to.
        CloseDevice();
        CoreServices::SetResourceFactory(nullptr);
    }
    // Draws `particles` alone with the device over black and returns the picture.
    std::vector<uint8> DrawWithDevice(const std::vector<GFXParticle>& particles, const GFXTexture* texture, bool additive, float opacity, bool rotation,
                                      bool velocityAligned, uint8 columns, uint8 rows, float aspect)
    {
        // Every call clears first, so pictures drawn one after another in the same test do not add
        // up.
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        GFXParticleDrawer drawer(oDevice);
        // These checks are EXPECT and not ASSERT because a fatal gtest assertion can only be used
        // in a function returning void.
        EXPECT_TRUE(drawer.BeginParticleSystems(nullptr, 1.0f, 100.0f, false));
        // Passed by address below, so it has to stay alive through the draw.
        const Vector3 axis(0.0f, 1.0f, 0.0f);
        EXPECT_TRUE(drawer.DrawParticleSystem(particles.data(), uint32(particles.size()),
                                              {.pTexture = texture,
                                               .bDepthTest = false,
                                               .bAdditive = additive,
                                               .fOpacity = opacity,
                                               .pAxis = &axis,
                                               .bRotation = rotation,
                                               .bVelocityAligned = velocityAligned,
                                               .bStretch = true,
                                               .fMaxStretch = 8.0f,
                                               .fFadeDistance = 0.5f,
                                               .iAtlasColumns = columns,
                                               .iAtlasRows = rows,
                                               .fAnimationRate = 1.0f,
                                               .fAspect = aspect}));
        EXPECT_TRUE(drawer.EndParticleSystems());
        // Read only after the particle systems have ended, so the picture includes whatever the
        // drawer does at that point.
        return Testing::ReadReferencePicture(kSide);
    }

    // A member and not a local of SetUp, because CoreServices keeps a pointer to it for the whole
    // test.
    ResourceFactory oFactory;
};

TEST_P(GFXDeviceParticlesLiveTest, CameraFacingQuadsMatchThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // The last two quads overlap at both aspects, so with ordinary blending the result there
    // depends on draw order. The reference run is filled in the same order as this list.
    const std::vector<GFXParticle> particles = {MakeParticle(-0.5f, -0.5f, 0.2f, 0xFF2040FF), MakeParticle(0.3f, -0.4f, 0.15f, 0x20FF40C0),
                                                MakeParticle(0.0f, 0.5f, 0.25f, 0x4060FF80), MakeParticle(0.1f, 0.4f, 0.2f, 0xFFFF0080)};
    for (const bool additive : {false, true})
        for (const float opacity : {1.0f, 0.5f})
            for (const float aspect : {1.0f, 2.0f})
            {
                SCOPED_TRACE(testing::Message() << "additive " << additive << " opacity " << opacity << " aspect " << aspect);
                const std::vector<uint8> drawn = DrawWithDevice(particles, nullptr, additive, opacity, false, false, 1, 1, aspect);
                // Each corner p -/+ s (w X + h Y) with the camera's X and Y, w and h from the aspect; the
                // alpha byte scaled by the opacity, truncated.
                const float w = std::min(aspect, 1.0f), h = aspect > 1.0f ? 1.0f / aspect : 1.0f;
                std::vector<ReferenceVertex> run;
                for (const GFXParticle& p : particles)
                {
                    const float x = p.vPosition.x, y = p.vPosition.y, s = p.fSize;
                    // For the first particle at aspect 2, w is 1 and h is 0.5, so the quad runs
                    // from -0.7 to -0.3 in x and from -0.6 to -0.4 in y.
                    const Vector3 corners[4] = {Vector3(x - s * w, y - s * h, 0.0f), Vector3(x + s * w, y - s * h, 0.0f), Vector3(x + s * w, y + s * h, 0.0f),
                                                Vector3(x - s * w, y + s * h, 0.0f)};
                    // At opacity 0.5 an alpha of 255 becomes 127.5 and is cut to 127, while 0xC0
                    // becomes 96.
                    const uint32 alpha = uint32(float(p.iColor & 0xFF) * opacity);
                    AddQuad(run, corners, (p.iColor & 0xFFFFFF00u) | alpha, kWholeTexture);
                }
                Testing::ExpectSameReferencePicture(kSide, drawn, Testing::DrawReference(kSide, GL_TRIANGLES, {run}, additive), 200);
            }
}

TEST_P(GFXDeviceParticlesLiveTest, TurnedAndStretchedQuadsMatchThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // An eighth of a turn: the corners on the diagonals, s sqrt 2 away.
    std::vector<GFXParticle> turning = {MakeParticle(-0.4f, 0.0f, 0.2f, 0xFFFFFFFF), MakeParticle(0.4f, 0.2f, 0.15f, 0x00FF00FF)};
    // A full turn is 65536 steps, so 8192 is 45 degrees and 24576 is 135.
    turning[0].iRotation = 8192;
    turning[1].iRotation = 24576;
    std::vector<ReferenceVertex> run;
    for (const GFXParticle& p : turning)
    {
        const float theta = float(p.iRotation) * 6.28318530717959f / 65536.0f, c = std::cos(theta), s = std::sin(theta);
        // X' = (c, s), Y' = (-s, c).
        const Vector3 a(c * p.fSize, s * p.fSize, 0.0f), b(-s * p.fSize, c * p.fSize, 0.0f);
        // The order is BL, BR, TR, TL in the quad's own turned frame. For the first particle a is
        // about (0.141, 0.141) and b (-0.141, 0.141), which puts its first corner straight below
        // the centre, 0.283 away.
        const Vector3 corners[4] = {p.vPosition - a - b, p.vPosition + a - b, p.vPosition + a + b, p.vPosition - a + b};
        AddQuad(run, corners, p.iColor, kWholeTexture);
    }
    Testing::ExpectSameReferencePicture(kSide, DrawWithDevice(turning, nullptr, false, 1.0f, true, false, 1, 1, 1.0f),
                                        Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false), 200);

    // Along the velocity, stretched by the speed: v = (0.5, 0) gives a quad 0.5 s long and s wide.
    std::vector<GFXParticle> streaks = {MakeParticle(-0.3f, -0.3f, 0.3f, 0xFF8000FF), MakeParticle(0.4f, 0.5f, 0.2f, 0x80FFFFFF)};
    // Both speeds, 0.5 and 0.6, lie well below the maximum stretch of 8 that DrawWithDevice
    // passes, so the expected lengths use the speed unclamped.
    streaks[0].vVelocity = Vector3(0.5f, 0.0f, 0.0f);
    streaks[1].vVelocity = Vector3(0.0f, -0.6f, 0.0f);
    // The run still holds the turned quads, which would otherwise show up in the second reference
    // picture.
    run.clear();
    for (const GFXParticle& p : streaks)
    {
        const float speed = p.vVelocity.GetLength();
        // Dividing by the speed needs a velocity that is not zero, so any particle added to this
        // list must be given one.
        const Vector3 e = p.vVelocity * (1.0f / speed);
        // c = n x e with n = (0, 0, 1).
        const Vector3 across(-e.y, e.x, 0.0f);
        // Both are half extents. The second streak has speed 0.6 and size 0.2 and points down, so
        // it reaches 0.12 up and down and 0.2 to each side.
        const Vector3 a = e * (speed * p.fSize), b = across * p.fSize;
        const Vector3 corners[4] = {p.vPosition - a - b, p.vPosition + a - b, p.vPosition + a + b, p.vPosition - a + b};
        AddQuad(run, corners, p.iColor, kWholeTexture);
    }
    Testing::ExpectSameReferencePicture(kSide, DrawWithDevice(streaks, nullptr, false, 1.0f, false, true, 1, 1, 1.0f),
                                        Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false), 150);
}

TEST_P(GFXDeviceParticlesLiveTest, AtlasFramesFollowTheAgeOverTheLife)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // A 2 x 2 atlas of 8-texel cells, bottom row first: red, green / blue, white.
    Testing::ReferenceTexture atlas;
    atlas.iWidth = atlas.iHeight = 16;
    atlas.aTexels.resize(16 * 16 * 4);
    const uint8 cells[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    // Integer division picks the cell: texel x 9, y 3 falls in cell 1, green, and starts at byte
    // (3 * 16 + 9) * 4 = 228.
    for (uint32 y = 0; y < 16; ++y)
        for (uint32 x = 0; x < 16; ++x)
            std::copy(cells[(y / 8) * 2 + x / 8], cells[(y / 8) * 2 + x / 8] + 4, atlas.aTexels.begin() + (y * 16 + x) * 4);
    GFXTexture* texture = static_cast<GFXTexture*>(oFactory.CreateTemporaryResource(GFXTexture::kResourceType));
    ASSERT_NE(texture, nullptr);
    // The device texture is filled from the same texels that the reference draw uses, so both
    // pictures sample identical data.
    ASSERT_TRUE(texture->Create(
        {.iFormat = 3, .iWidth = 16, .iHeight = 16, .pPixels = atlas.aTexels.data(), .iPixelBytes = atlas.aTexels.size(), .iMipCount = 0}));

    // Frames 0 to 3 at ages 0, 4.5, 8.5 and 12.5 of 16: the top row first, then the bottom one.
    std::vector<GFXParticle> particles;
    // The expected frame is age / 16 * 4 rounded down: 4.5 gives 1.125, so frame 1. The extra half
    // keeps the later ages clear of the frame changes at 4, 8 and 12.
    const float ages[4] = {0.0f, 4.5f, 8.5f, 12.5f};
    std::vector<ReferenceVertex> run;
    for (uint32 frame = 0; frame < 4; ++frame)
    {
        // Frames 0 and 1 go to the upper left and right, 2 and 3 to the lower left and right. With
        // centres 1.0 apart and a half size of 0.3 the quads never touch.
        GFXParticle p = MakeParticle(-0.5f + float(frame % 2), 0.5f - float(frame / 2), 0.3f, 0xFFFFFFFF);
        p.fAge = ages[frame];
        particles.push_back(p);
        // Texture rows start at the bottom, so the top row of cells begins at v 0.5. The frames
        // therefore show blue, white, red and green in turn.
        const float uL = float(frame % 2) * 0.5f, vB = frame < 2 ? 0.5f : 0.0f;
        const float uv[4][2] = {{uL, vB}, {uL + 0.5f, vB}, {uL + 0.5f, vB + 0.5f}, {uL, vB + 0.5f}};
        const Vector3 corners[4] = {p.vPosition + Vector3(-0.3f, -0.3f, 0.0f), p.vPosition + Vector3(0.3f, -0.3f, 0.0f),
                                    p.vPosition + Vector3(0.3f, 0.3f, 0.0f), p.vPosition + Vector3(-0.3f, 0.3f, 0.0f)};
        AddQuad(run, corners, p.iColor, uv);
    }
    const std::vector<uint8> drawn = DrawWithDevice(particles, texture, false, 1.0f, false, false, 2, 2, 1.0f);
    Testing::ExpectSameReferencePicture(kSide, drawn, Testing::DrawReference(kSide, GL_TRIANGLES, {run}, false, atlas), 1500);
    // Released only after both pictures exist, since the device draw takes the texture by plain
    // pointer.
    texture->Release();
}

// TEST_P bodies run only through an instantiation. This one supplies the single value false, so it
// runs each test once.
INSTANTIATE_TEST_SUITE_P(BackEnds, GFXDeviceParticlesLiveTest, ::testing::Values(false), Testing::BackEndName);
}
}
