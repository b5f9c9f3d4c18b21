/*
 * Runs the device against a live GL context and judges its framebuffers by the pixels that come
 * back from glReadPixels. The fixture brings up host, texture services and device in a fixed order
 * and takes them down so that GL objects go while the context still exists. The tests share the
 * device's current framebuffer binding: they create attachments, enable a framebuffer, draw or
 * clear, and then read whatever is bound. Both kinds of framebuffer are covered, offscreen and
 * render texture, along with a refusal by the driver. The whole suite runs once for each context
 * kind.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Tests/Support/DeviceTextureServices.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/LiveHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Testing::LeakCheckPause;
using Testing::LogRecorder;

// The real device on Mesa's surfaceless platform, for OpenGL ES 2.0 (false) and 1.1 (true).
class GFXDeviceFramebuffersLiveTest : public ::testing::TestWithParam<bool>
{
protected:
    using Pixel = std::array<int, 4>;
    static constexpr uint16 kWindowWidth = 64;
    static constexpr uint16 kWindowHeight = 32;
    // Half the window's width, so a viewport taken from the window by mistake shows up: the right
    // half would start at column 32, past the target's last column.
    static constexpr uint16 kTargetSize = 32;

    void SetUp() override
    {
        ASSERT_TRUE(oHost.Create(kWindowWidth, kWindowHeight, GetParam()));
        // The services must exist before Init, because Init makes the default texture through
        // their factory.
        oServices.emplace(oDevice);
        oDevice.SetHost(oHost.Get());
        ASSERT_TRUE(oDevice.Init({.iWidth = kWindowWidth, .iHeight = kWindowHeight}));
        ASSERT_TRUE(oDevice.GetCaps().bFramebufferObjects);
    }

    // Undoes SetUp in reverse. The attachments need a running device, the device's own textures
    // are factory resources and so go before the services, and the context goes last because the
    // deletions are GL calls.
    void TearDown() override
    {
        oDevice.DestroyTextureObject(oColor.iName);
        oDevice.DestroyRenderBuffer(oDepth.iName);
        oDevice.Shutdown();
        oServices.reset();
        oHost.Destroy();
    }

    // A target-sized colour texture of `format` (no pixels) and a depth renderbuffer.
    void MakeAttachments(uint8 format)
    {
        // The create calls fill in only iName. The assignments further down rebuild each object
        // around that name, which is read before it is overwritten.
        ASSERT_TRUE(oDevice.CreateTextureObject(oColor.iName, {.iFormat = format,
                                                               .iWidth = kTargetSize,
                                                               .iHeight = kTargetSize,
                                                               .iLevelCount = 1,
                                                               .pData = nullptr,
                                                               .iDataSize = 0,
                                                               .iSourceFormat = format}));
        ASSERT_TRUE(oDevice.CreateRenderBuffer(oDepth.iName, 15, kTargetSize, kTargetSize, 1));
        oColor = {GFXTextureObject::kKindTexture, format, 1, 1, kTargetSize, kTargetSize, oColor.iName};
        oDepth = {GFXTextureObject::kKindRenderBuffer, 15, 1, 1, kTargetSize, kTargetSize, oDepth.iName};
    }

    // The bound framebuffer's pixels, rows from the bottom as GL keeps them.
    static std::vector<uint8> ReadBound(uint16 width, uint16 height)
    {
        // Widened before multiplying, so the product is computed as size_t and not as int.
        std::vector<uint8> pixels(size_t(width) * height * 4);
        // Rows are packed without padding, so that row r starts at byte r * width * 4, which is
        // how the tests index the result.
        GL().pfnPixelStorei(GL_PACK_ALIGNMENT, 1);
        GL().pfnReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static void ExpectPixel(const uint8* actual, const Pixel& expected) { Testing::ExpectLivePixel({actual[0], actual[1], actual[2], actual[3]}, expected); }

    Testing::LiveHost oHost;
    GFXDevice oDevice;
    // Optional, so that its lifetime can start after the host is created and end between the
    // device's shutdown and the host's destruction.
    std::optional<Testing::DeviceTextureServices> oServices;
    GFXTextureObject oColor;
    GFXTextureObject oDepth;
};

// One triangle over the whole target at the depth `z`.
void DrawCover(Context& context, float z, uint32 rgba)
{
    // The long edge runs from (3, -1) to (-1, 3) and passes through the corner (1, 1), so the one
    // triangle covers the whole clip square. The stride of 12 below is three floats.
    const float positions[3][3] = {{-1.0f, -1.0f, z}, {3.0f, -1.0f, z}, {-1.0f, 3.0f, z}};
    context.SetState(Context::kColor, rgba);
    context.SetStream(Context::kStreamPosition, 0, positions, 12, 0);
    context.ApplyRenderStates();
    EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    // The array lives only as long as this call, so the stream must not stay set to it.
    context.ClearStreams();
}

TEST_P(GFXDeviceFramebuffersLiveTest, AnOffscreenFramebufferRendersIntoItsTextureAndReadsBack)
{
    // llvmpipe's first partial clear keeps memory only its generated code points to.
    [[maybe_unused]] const LeakCheckPause pause;
    // Paints the window blue before any framebuffer exists. The end of the test looks for this
    // blue to prove that the offscreen drawing never reached the window. Colours are written red
    // first and alpha last, so 0x0000FFFF reads back as {0, 0, 255, 255}.
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = 0x0000FFFF}));
    MakeAttachments(3);
    uint32 framebuffer = 0;
    ASSERT_TRUE(oDevice.CreateOffscreenFramebuffer(&oColor, &oDepth, nullptr, framebuffer));
    // Creation puts the previous binding back, so the framebuffer has to be enabled before
    // anything is drawn into it.
    ASSERT_TRUE(oDevice.EnableOffscreenFramebuffer(framebuffer));

    // Red, then green in the view's bottom right quarter: the viewport follows the framebuffer's size.
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0xFF0000FF}));
    // Left, bottom, width and height as fractions of the target. On 32 by 32 pixels this gives
    // columns 16 to 31 and rows 0 to 15 from the bottom, the region the loop expects to be green.
    const float quarter[4] = {0.5f, 0.0f, 0.5f, 0.5f};
    oDevice.GetMainRenderTarget()->SetViewport(quarter);
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bRefreshViewport = true, .iColor = 0x00FF00FF}));
    std::vector<uint8> pixels = ReadBound(kTargetSize, kTargetSize);
    for (uint32 row = 0; row < kTargetSize; ++row)
        for (uint32 column = 0; column < kTargetSize; ++column)
        {
            SCOPED_TRACE(testing::Message() << row << ", " << column);
            const bool green = row < kTargetSize / 2 && column >= kTargetSize / 2;
            ExpectPixel(&pixels[(row * kTargetSize + column) * 4], green ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255});
        }

    // ES 1.1 can draw with fixed functions alone. ES 2.0 would need a shader program, which this
    // test does not set up.
    if (GetParam())
    {
        // The depth renderbuffer keeps a nearer triangle in front of a farther one drawn after it.
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        oDevice.GetMainRenderTarget()->SetViewport(whole);
        // No buffer is named here: the call is made for bRefreshViewport, so that the full
        // viewport is in force for the draws.
        ASSERT_TRUE(oDevice.Clear({.bRefreshViewport = true, .iColor = 0}));
        Context& context = *Context::GetCurrent();
        context.SetState(Context::kDepthTestEnabled, 1);
        context.SetState(Context::kDepthWriteEnabled, 1);
        context.SetState(Context::kDepthFunc, Context::kLess);
        DrawCover(context, 0.0f, 0xFFFFFFFF);
        // Depth z = 0 lands at 0.5 and z = 0.5 at 0.75 in GL's default depth range, so kLess
        // rejects this black triangle and the white one stays.
        DrawCover(context, 0.5f, 0x000000FF);
        pixels = ReadBound(kTargetSize, kTargetSize);
        ExpectPixel(&pixels[0], {255, 255, 255, 255});
        ExpectPixel(&pixels[pixels.size() - 4], {255, 255, 255, 255});
    }

    // Back on the window, untouched, whatever the driver does with the discard.
    ASSERT_TRUE(oDevice.DisableOffscreenFramebuffer(GFXDevice::kDiscardDepth | GFXDevice::kDiscardStencil));
    EXPECT_EQ(GL().pfnGetError(), GLenum(GL_NO_ERROR));
    pixels = ReadBound(kWindowWidth, kWindowHeight);
    ExpectPixel(&pixels[0], {0, 0, 255, 255});
    ExpectPixel(&pixels[pixels.size() - 4], {0, 0, 255, 255});
    oDevice.DestroyOffscreenFramebuffer(framebuffer);
    // The first call zeroed the handle, so the second finds nothing to destroy and must raise no
    // GL error.
    oDevice.DestroyOffscreenFramebuffer(framebuffer);
    EXPECT_EQ(oDevice.GetOffscreenFramebufferCount(), 0u);
    EXPECT_EQ(GL().pfnGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(GFXDeviceFramebuffersLiveTest, AFramebufferTheDriverCannotDrawIntoIsRefused)
{
    // Luminance textures are not colour-renderable.
    MakeAttachments(32);
    LogRecorder log;
    uint32 framebuffer = 0;
    EXPECT_FALSE(oDevice.CreateOffscreenFramebuffer(&oColor, &oDepth, nullptr, framebuffer));
    EXPECT_EQ(framebuffer, 0u);
    EXPECT_EQ(oDevice.GetOffscreenFramebufferCount(), 0u);
    // Fatal on purpose, because back() on an empty vector is undefined.
    ASSERT_FALSE(LogRecorder::Lines().empty());
    EXPECT_EQ(LogRecorder::Lines().back().cLevel, 'W');
    // rfind with position 0 tests for a prefix. Only the prefix is checked, since the exact status
    // is up to the driver.
    EXPECT_EQ(LogRecorder::Lines().back().sText.rfind("GL_FRAMEBUFFER_", 0), 0u) << LogRecorder::Lines().back().sText;
    // Starts at a value no binding has, so a query that wrote nothing cannot pass as 0.
    GLint binding = -1;
    GL().pfnGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
}

TEST_P(GFXDeviceFramebuffersLiveTest, TheDevicesOwnTexturesHoldTheirPixels)
{
    ASSERT_TRUE(oDevice.CheckCreateRandomNormalTexture());
    oDevice.CheckCreateProjectorResources();
    // The expected bytes come from the same builder the device uses, so this checks the upload and
    // the read back, not the pattern itself.
    uint8 normals[GFXDevice::kRandomNormalTextureSize * GFXDevice::kRandomNormalTextureSize * 4];
    GFXDevice::BuildRandomNormals(normals);
    const Pixel clear = {0, 0, 0, 0};
    // Default, random normals, then the two projector textures: texture resources of the factory.
    const GFXTexture* textures[] = {oDevice.GetDefaultTexture(), oDevice.GetRandomNormalTexture(), oDevice.GetProjectorTexture(0),
                                    oDevice.GetProjectorTexture(1)};
    EXPECT_EQ(oServices->Factory().GetTemporaryResourceCount(), 5u) << "four textures and the default material";
    for (uint32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(textures[i], nullptr);
        const GFXTextureObject& texture = textures[i]->GetDeviceObject();
        ASSERT_NE(texture.iName, 0u);
        uint32 depth = 0;
        // A render-texture framebuffer with colour but no depth is refused, so each texture gets a
        // temporary depth buffer of its own size.
        ASSERT_TRUE(oDevice.CreateRenderBuffer(depth, 14, texture.iWidth, texture.iHeight, 1));
        const GFXTextureObject depthObject = {GFXTextureObject::kKindRenderBuffer, 14, 1, 1, texture.iWidth, texture.iHeight, depth};
        uint32 framebuffer = 0;
        // OpenGL ES has no call that reads a texture directly, so the texture is attached as
        // colour and read through the framebuffer.
        ASSERT_TRUE(oDevice.CreateRenderTextureFramebuffer(&texture, &depthObject, nullptr, framebuffer));
        ASSERT_TRUE(oDevice.EnableRenderTextureFramebuffer(framebuffer));
        const std::vector<uint8> pixels = ReadBound(texture.iWidth, texture.iHeight);
        if (i == 1)
        {
            EXPECT_EQ(std::memcmp(pixels.data(), normals, sizeof normals), 0);
        }
        for (uint32 row = 0; row < texture.iHeight; ++row)
        {
            const uint8* first = &pixels[row * texture.iWidth * 4];
            if (i == 0)
                ExpectPixel(first, {255, 255, 255, 255});
            else if (i > 1)
            {
                // The two projector textures have transparent black first and last rows: of 32
                // rows, 1 to 30 are white in the first texture and 127 grey in the second. One
                // pixel per row is looked at.
                const bool edge = row == 0 || row + 1 == texture.iHeight;
                ExpectPixel(first, edge ? clear : i == 2 ? Pixel{255, 255, 255, 255} : Pixel{127, 127, 127, 255});
            }
        }
        ASSERT_TRUE(oDevice.DisableRenderTextureFramebuffer(0));
        oDevice.DestroyRenderTextureFramebuffer(framebuffer);
        oDevice.DestroyRenderBuffer(depth);
    }
    EXPECT_EQ(GL().pfnGetError(), GLenum(GL_NO_ERROR));
    // Shut down here and not only in TearDown, while the factory is still alive to be asked for
    // its count.
    oDevice.Shutdown();
    EXPECT_EQ(oServices->Factory().GetTemporaryResourceCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Contexts, GFXDeviceFramebuffersLiveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES1" : "GLES2"; });
}
}
