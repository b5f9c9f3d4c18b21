/*
 * Draws small scenes through the graphics device on a live OpenGL ES surface and checks the pixels
 * that come back, once per back end. The fixture opens a host, a device, a frame and a scene
 * before a test body runs, and closes them in reverse dependency order afterwards. The test bodies
 * then clear, draw buffers directly or through the shape drawer, and compare chosen pixels with
 * worked-out colours. Tests that draw vertex buffers themselves first bring their own program on
 * the ES 2.0 back end, while those that use the shape drawer do not.
 */
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferObjectHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LiveHost.h"
#include "Tests/Support/DeviceTextureServices.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LivePixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <tuple>

// Its own namespace: the suite is compiled as one unit with the context's live tests.
namespace Quorin::EngineCore::DrawLive
{
namespace
{
using Context = GFXDeviceContext;
using Testing::LeakCheckPause;
using Colour = Testing::LiveColour;

// The edge of the square target in pixels. Halves and quarters of 32 fall on whole pixels, so
// edges in clip space meet pixel borders; several tests also read fixed coordinates up to 31,
// which tie them to this size.
constexpr uint16 kSize = 32;

// The program back end draws the vertex colours.
constexpr const char* kFragmentSource = R"(
precision mediump float;
varying vec4 vColor;
void main() { gl_FragColor = vColor; }
)";

// The device on Mesa's surfaceless platform, for OpenGL ES 1.1 (true) and 2.0 (false), drawing
// into a black scene.
class GFXDeviceDrawLiveTest : public ::testing::TestWithParam<bool>
{
protected:
    // The order matters: the device needs the host before Init, and the frame must be open before
    // the scene. A failed assertion leaves at once; GoogleTest then skips the test body but still
    // calls TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(oHost.Create(kSize, kSize, GetParam()));
        oDevice.SetHost(oHost.Get());
        ASSERT_TRUE(oDevice.Init({.iWidth = kSize, .iHeight = kSize}));
        ASSERT_TRUE(oDevice.BeginFrame());
        ASSERT_TRUE(oDevice.BeginScene(true, true, 0));
    }

    void TearDown() override
    {
        if (oProgram)
        {
            // The context was given the program's name and location tables, which belong to
            // oProgram, so they are taken off the context before the object is destroyed.
            Context::GetCurrent()->SetProgram(0, nullptr, nullptr, nullptr);
            oProgram.reset();
        }
        // The device runs on the host's surface, so it shuts down while the host still exists.
        oDevice.Shutdown();
        oHost.Destroy();
    }

    // On the program back end the draws need a program; the test brings its own.
    void UseProgram()
    {
        if (GetParam())
            return;
        // emplace destroys the program of an earlier call and builds a new one in its place, so a
        // test may call this repeatedly, as the interlace test does for rows and then columns.
        // SetProgram must follow, since the context needs the new program's name and tables.
        Testing::LiveGLProgram& program = oProgram.emplace();
        ASSERT_TRUE(program.Link(kFragmentSource));
        Context::GetCurrent()->SetProgram(program.iProgram, program.aVertexLocations, program.aFragmentLocations, program.aSamplerLocations);
    }

    // Coordinates count from the top left, the opposite of the viewport's rows: y = 28 lies near
    // the bottom of the 32 rows.
    Colour Read(uint16 x, uint16 y) const { return Testing::ReadLivePixel(oDevice, x, y); }
    static void ExpectPixel(const Colour& actual, const Colour& expected) { Testing::ExpectLivePixel(actual, expected); }

    // Members are built in this order and destroyed in reverse. The services take a reference to
    // the device, so they must be declared after it.
    Testing::LiveHost oHost;
    GFXDevice oDevice;
    // The 2D draws sample the device's default texture, which is made through these.
    Testing::DeviceTextureServices oServices{oDevice};
    // Empty until UseProgram fills it, so it stays empty on ES 1.1 and in tests that draw only
    // through the shape drawer.
    std::optional<Testing::LiveGLProgram> oProgram;
};

// A triangle over the left half of the target in one colour: position then colour (format 5).
void FillTriangle(GFXVertexBuffer& buffer, const uint8 color[4])
{
    // The slanted edge runs from (0, -1) to (-1, 3), so at mid-height it crosses x = -0.25. The
    // pixel read at column 8, row 16 has its centre near x = -0.47 and is inside; column 24, near
    // x = 0.53, is outside.
    constexpr float kPositions[3][3] = {{-1.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}};
    ASSERT_TRUE(buffer.Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
    uint8* vertex = static_cast<uint8*>(buffer.GetLockedPointer());
    // Stride and component offsets come from the buffer, so the loop follows the layout its format
    // gives and does not assume one.
    for (uint32 i = 0; i < 3; ++i, vertex += buffer.GetStride())
    {
        std::memcpy(vertex + buffer.GetComponentOffset(GFXVertexBuffer::kPosition), kPositions[i], sizeof kPositions[i]);
        std::memcpy(vertex + buffer.GetComponentOffset(GFXVertexBuffer::kColor), color, 4);
    }
    buffer.Unlock();
}

TEST_P(GFXDeviceDrawLiveTest, TrianglesFromBuffersAndFromClientMemoryGiveTheirPixels)
{
    [[maybe_unused]] const LeakCheckPause pause;
    UseProgram();
    struct SourceCase
    {
        const char* pName;
        bool bDeviceBuffers;
        bool bIndexed;
        uint8 aColor[4];
    };
    // The four combinations of buffer source and indexing. The colours all differ, so a pixel left
    // from one case cannot pass for the next.
    const SourceCase cases[] = {{"buffer objects, indexed", true, true, {200, 40, 90, 255}},
                                {"client memory, indexed", false, true, {30, 220, 60, 255}},
                                {"buffer object, no indices", true, false, {90, 60, 250, 255}},
                                {"client memory, no indices", false, false, {250, 250, 20, 255}}};
    // Passing this host makes the buffers device objects; passing null keeps them in client
    // memory. The GetDeviceBuffer check below confirms which one the vertices got.
    const GFXBufferObjectHost host = oDevice.GetBufferObjectHost();
    const uint16 triangle[3] = {0, 1, 2};
    uint32 draws = 0;
    for (const SourceCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        GFXVertexBuffer* vertices = nullptr;
        GFXIndexBuffer* indices = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(5, GFXBufferData::kDynamicStatic, 0, 3, vertices, test.bDeviceBuffers ? &host : nullptr));
        ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 3, indices, test.bDeviceBuffers ? &host : nullptr));
        EXPECT_EQ(vertices->GetDeviceBuffer() != nullptr, test.bDeviceBuffers);
        FillTriangle(*vertices, test.aColor);
        ASSERT_TRUE(indices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
        std::memcpy(indices->GetLockedPointer(), triangle, sizeof triangle);
        indices->Unlock();

        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        // Buffers and primitive kind are set first, because the stream setup and the draw work
        // from what is bound. A null index buffer selects the path without indices, though the
        // indices are still created and filled.
        oDevice.SetVertexBuffer(0, vertices);
        oDevice.SetIndexBuffer(test.bIndexed ? indices : nullptr);
        oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
        oDevice.SetupVertexStreams();
        oDevice.SetupDrawMatrices();
        oDevice.DrawCurrentPrimitives();
        ++draws;
        ExpectPixel(Read(kSize / 4, kSize / 2), {test.aColor[0], test.aColor[1], test.aColor[2], 255});
        // The right half keeps the clear colour.
        ExpectPixel(Read(kSize * 3 / 4, kSize / 2), {0, 0, 0, 255});
        // Unbound before Release, so the device is not left pointing at buffers the test has given
        // up.
        oDevice.SetVertexBuffer(0, nullptr);
        oDevice.SetIndexBuffer(nullptr);
        vertices->Release();
        indices->Release();
    }
    // Four cases give 4 draw calls, 4 triangles and 12 vertices. Indexed and plain draws count
    // alike, and the clears in between add nothing.
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, draws);
    EXPECT_EQ(oDevice.GetFrameStatistics().iTriangles, draws);
    EXPECT_EQ(oDevice.GetFrameStatistics().iVertices, 3 * draws);
}

TEST_P(GFXDeviceDrawLiveTest, AClearKeepsToItsColourWriteFlags)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Clear colours are packed with red in the highest byte and alpha in the lowest: 0x3366CCFF
    // reads back as 0x33, 0x66, 0xCC, 0xFF.
    EXPECT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = 0x3366CCFF}));
    ExpectPixel(Read(3, 5), {0x33, 0x66, 0xCC, 0xFF});
    // Only green may change: red and blue keep the last clear.
    EXPECT_TRUE(oDevice.Clear({.bColor = true, .iColor = 0xFFFFFFFF, .aColorWrite = {false, true, false, false}}));
    ExpectPixel(Read(30, 30), {0x33, 0xFF, 0xCC, 0xFF});
}

// The target's viewport counts its rows from the bottom: a viewport at 0 up lies on the bottom rows.
TEST_P(GFXDeviceDrawLiveTest, AViewportLiesAsHighUpTheTargetAsItsFractionsSay)
{
    [[maybe_unused]] const LeakCheckPause pause;
    struct Case
    {
        const char* pName;
        float aViewport[4];
        // A pixel inside and one outside, x and y from the top left.
        uint16 aInside[2], aOutside[2];
    };
    // The fractions are left, bottom, width and height. For the strip, a bottom of 0.25 and a
    // height of 0.25 cover rows 8 to 15 from the bottom, which are rows 16 to 23 from the top: row
    // 20 is inside and row 12 outside.
    const Case cases[] = {
        {"the lower half", {0.0f, 0.0f, 1.0f, 0.5f}, {16, 28}, {16, 3}},
        {"the upper half", {0.0f, 0.5f, 1.0f, 0.5f}, {16, 3}, {16, 28}},
        {"a strip a quarter up", {0.25f, 0.25f, 0.5f, 0.25f}, {16, 20}, {16, 12}},
    };
    const Colour black = {0, 0, 0, 0xFF}, drawn = {0x33, 0x66, 0xCC, 0xFF};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        oDevice.GetCurrentRenderTarget()->SetViewport(c.aViewport);
        // bRefreshViewport makes the clear take up the viewport just set; the black pixel outside
        // shows that the clear stays within it.
        EXPECT_TRUE(oDevice.Clear({.bColor = true, .bRefreshViewport = true, .iColor = 0x3366CCFF}));
        ExpectPixel(Read(c.aInside[0], c.aInside[1]), drawn);
        ExpectPixel(Read(c.aOutside[0], c.aOutside[1]), black);
        // The whole target goes back to black before the next case. Without this, the first case's
        // colour at row 28 would still be there when the second case expects that pixel to be
        // black.
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        oDevice.GetCurrentRenderTarget()->SetViewport(whole);
        EXPECT_TRUE(oDevice.Clear({.bColor = true, .bRefreshViewport = true, .iColor = 0x000000FF}));
    }
}

TEST_P(GFXDeviceDrawLiveTest, TheFadeQuadBlendsOverTheView)
{
    [[maybe_unused]] const LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0xFFFFFFFF});
    // The surface's alpha starts at 255 and blends with the source alpha of 127: 127 x 127 / 255 +
    // 255 x 128 / 255 is about 191.
    EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawFadeQuad(0x000000FF, 0.5f));
    // Half of black over white; alpha 127 of 255 leaves 128. The surface's alpha blends the same way.
    ExpectPixel(Read(16, 16), {128, 128, 128, 191});
    // At full opacity the quad covers the view with its colour.
    EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawFadeQuad(0xFF8000FF, 1.0f));
    // Full red is expected as 254 and 0x80 green as 128. Opposite corners are read, so the quad
    // has to span the whole view.
    ExpectPixel(Read(0, 0), {254, 128, 0, 255});
    ExpectPixel(Read(31, 31), {254, 128, 0, 255});
}

TEST_P(GFXDeviceDrawLiveTest, TheInterlaceMaskLetsEveryOtherRowOrColumnThrough)
{
    // The mask lives in the stencil; an OpenGL ES 1 drawable has 16-bit depth and no stencil.
    if (oDevice.GetCaps().iSurfaceStencilBits == 0)
        GTEST_SKIP() << "the surface has no stencil";
    [[maybe_unused]] const LeakCheckPause pause;
    // White over the whole view, drawn where the stencil holds 1.
    const uint8 white[4] = {255, 255, 255, 255};
    GFXVertexBuffer* cover = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(5, GFXBufferData::kDynamicNone, 0, 3, cover, nullptr));
    // One oversized triangle covers the view: its slanted edge, x + y = 2, just touches the corner
    // (1, 1).
    constexpr float kCover[3][3] = {{-1.0f, -1.0f, 0.0f}, {3.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}};
    ASSERT_TRUE(cover->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
    for (uint32 i = 0; i < 3; ++i)
    {
        uint8* vertex = static_cast<uint8*>(cover->GetLockedPointer()) + i * cover->GetStride();
        // The position is written at the start of the vertex without asking for its offset, which
        // relies on this format putting the position first.
        std::memcpy(vertex, kCover[i], sizeof kCover[i]);
        std::memcpy(vertex + cover->GetComponentOffset(GFXVertexBuffer::kColor), white, 4);
    }
    cover->Unlock();

    for (const bool rows : {true, false})
    {
        SCOPED_TRACE(rows ? "rows" : "columns");
        EXPECT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = 0x000000FF}));
        // The clear resets the stencil, so the column pass does not inherit the row pattern. The
        // mask has to be in place before the cover is tested against it.
        ASSERT_TRUE(oDevice.DrawStereoscopicInterlaceMask(rows));
        Context& context = *Context::GetCurrent();
        // These states are set after the mask draw, so they govern the cover. Equal lets it
        // through only where the stencil matches, and Keep leaves the mask unchanged where the
        // test fails.
        context.SetState(Context::kColorWriteMask, 15);
        context.SetState(Context::kStencilFunc, Context::kEqual);
        context.SetState(Context::kStencilFailOp, Context::kKeep);
        // The mask drew with its own program; the cover draws its vertex colours.
        UseProgram();
        // The cover's corners are already in clip space, so the projection must not move them. It
        // is set before SetupDrawMatrices, which hands the matrices to the draw.
        oDevice.EditInputDatas().mProjection.SetIdentity();
        oDevice.SetVertexBuffer(0, cover);
        oDevice.SetupVertexStreams();
        oDevice.SetupDrawMatrices();
        oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
        oDevice.DrawCurrentPrimitives();
        oDevice.SetVertexBuffer(0, nullptr);

        uint32 lit = 0;
        bool previous = false;
        for (uint16 at = 0; at < kSize; ++at)
        {
            // For rows this walks down column 16, and for columns along row 16. Drawn pixels are
            // white and the rest black, so 128 splits them.
            const bool white = Read(rows ? kSize / 2 : at, rows ? at : kSize / 2)[0] > 128;
            lit += white ? 1 : 0;
            if (at > 0)
            {
                EXPECT_NE(white, previous) << "at " << at;
            }
            previous = white;
        }
        // Strict alternation over 32 positions gives 16 lit ones whether the first is lit or dark,
        // so the test does not fix which comes first.
        EXPECT_EQ(lit, kSize / 2u);
    }
    cover->Release();
}

TEST_P(GFXDeviceDrawLiveTest, ScreenSpaceQuadsDrawTheirHalfScaleColourWhereTheyLie)
{
    [[maybe_unused]] const LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    // The left half, opaque: each channel comes out twice its value.
    ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad(
        {.oMin = Vector2(-1.0f, -1.0f), .oMax = Vector2(0.0f, 1.0f), .iColor = 0x402010FF, .bClampU = true, .bClampV = true, .iFilter = 4}));
    // 0x40, 0x20 and 0x10 are 64, 32 and 16, doubled to 128, 64 and 32. The quad ends at x = 0, so
    // column 15 is its last and column 16 is still black.
    ExpectPixel(Read(3, 3), {128, 64, 32, 255});
    ExpectPixel(Read(15, 28), {128, 64, 32, 255});
    ExpectPixel(Read(16, 3), {0, 0, 0, 255});
    // Added at half opacity over the right half: 0.5 x 0.5 of full.
    ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad({.oMin = Vector2(0.0f, -1.0f),
                                                  .oMax = Vector2(1.0f, 1.0f),
                                                  .iColor = 0x8080807F,
                                                  .iBlendMode = 2,
                                                  .bClampU = true,
                                                  .bClampV = true,
                                                  .iFilter = 4}));
    // 0x80 doubled reaches full, and alpha 0x7F, 127 of 255, scales it to 127. Added to black this
    // stays 127. The next read shows the left half was not added to.
    ExpectPixel(Read(24, 16), {127, 127, 127, 255});
    ExpectPixel(Read(3, 3), {128, 64, 32, 255});
    // Cropping the left half off a whole-view quad leaves the right half.
    oDevice.Clear({.bColor = true, .iColor = 0x000000FF});
    // The crop is a fraction of the quad's width: half of 32 columns removes columns 0 to 15, and
    // drawing starts at 16.
    ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad({.oMin = Vector2(-1.0f, -1.0f),
                                                  .oMax = Vector2(1.0f, 1.0f),
                                                  .iColor = 0x808080FF,
                                                  .fCropLeft = 0.5f,
                                                  .bClampU = true,
                                                  .bClampV = true,
                                                  .iFilter = 4}));
    ExpectPixel(Read(15, 16), {0, 0, 0, 255});
    ExpectPixel(Read(16, 16), {255, 255, 255, 255});
    oDevice.Get2DLayer().End2D();
}

TEST_P(GFXDeviceDrawLiveTest, ARotatedQuadKeepsItsPixelShape)
{
    [[maybe_unused]] const LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    // 16 by 8 pixels about the centre, a quarter turn: 8 by 16.
    ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad({.oMin = Vector2(-0.5f, -0.25f),
                                                  .oMax = Vector2(0.5f, 0.25f),
                                                  .fRotation = 1.5707964f,
                                                  .iColor = 0x808080FF,
                                                  .bClampU = true,
                                                  .bClampV = true,
                                                  .iFilter = 4}));
    oDevice.Get2DLayer().End2D();
    // Unturned, the quad would cover columns 8 to 23 and rows 12 to 19; turned, it covers columns
    // 12 to 19 and rows 8 to 23. So (16, 9) is lit only if it turned, and (10, 16) is dark only if
    // it turned.
    for (const auto& [x, y, inside] : {std::tuple{16, 9, true}, std::tuple{16, 22, true}, std::tuple{13, 16, true}, std::tuple{18, 16, true},
                                       std::tuple{16, 6, false}, std::tuple{16, 25, false}, std::tuple{10, 16, false}, std::tuple{21, 16, false}})
    {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const int value = inside ? 255 : 0;
        ExpectPixel(Read(uint16(x), uint16(y)), {value, value, value, 255});
    }
}

TEST_P(GFXDeviceDrawLiveTest, ATexturedQuadSamplesItsTextureRectangle)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Texels, bottom row first: red, green / blue, white.
    const uint8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Filled in by CreateTextureObject, then carried by the texture description to the draws and
    // used at the end to destroy the texture.
    uint32 name = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(
        name, {.iFormat = 3, .iWidth = 2, .iHeight = 2, .iLevelCount = 1, .pData = texels, .iDataSize = sizeof texels, .iSourceFormat = 3}));
    const GFXTextureObject texture = {GFXTextureObject::kKindTexture, 3, 1, 0, 2, 2, name};
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad({.oMin = Vector2(-1.0f, -1.0f),
                                                  .oMax = Vector2(1.0f, 1.0f),
                                                  .iColor = 0x808080FF,
                                                  .pTexture = &texture,
                                                  .bClampU = true,
                                                  .bClampV = true,
                                                  .iFilter = 3}));
    // Read from the top: the top row holds blue and white.
    ExpectPixel(Read(4, 4), {0, 0, 255, 255});
    // The quad colour 0x80 doubles to one, so the texels come through unchanged, one per quarter
    // of the view.
    ExpectPixel(Read(28, 4), {255, 255, 255, 255});
    ExpectPixel(Read(4, 28), {255, 0, 0, 255});
    ExpectPixel(Read(28, 28), {0, 255, 0, 255});
    // Only the right column, at half the colour.
    ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad({.oMin = Vector2(-1.0f, -1.0f),
                                                  .oMax = Vector2(1.0f, 1.0f),
                                                  .iColor = 0x404040FF,
                                                  .pTexture = &texture,
                                                  .fOffsetU = 0.5f,
                                                  .fScaleU = 0.5f,
                                                  .bClampU = true,
                                                  .bClampV = true,
                                                  .iFilter = 3}));
    // U runs from 0.5 to 1, so even column 4 samples at about 0.57, in the right column of texels.
    // 0x40 doubles to 128, which halves white and green. The blue and red drawn there before are
    // replaced.
    ExpectPixel(Read(4, 4), {128, 128, 128, 255});
    ExpectPixel(Read(4, 28), {0, 128, 0, 255});
    oDevice.Get2DLayer().End2D();
    // Destroyed here while the device is still running, since TearDown shuts it down.
    oDevice.DestroyTextureObject(name);
}

// The parameter is true for ES 1.1, and the lambda turns it into a readable suffix for the test
// names.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, GFXDeviceDrawLiveTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES1" : "GLES2"; });
}
}
