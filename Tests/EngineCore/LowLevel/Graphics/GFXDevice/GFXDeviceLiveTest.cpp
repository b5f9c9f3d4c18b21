/*
 * Runs the graphics device against a real OpenGL ES context, once per API version, and compares
 * what it reports and draws with what the driver answers when asked directly. Each test starts
 * from a newly created host and a newly initialised device; the host has to exist before the
 * device is given it, and it outlives the device's shutdown. The drawing tests paint known colours
 * through the device or through raw GL calls. They then read the pixels back as a whole frame,
 * through the render target into a pixel buffer, or by way of an encoded screenshot.
 */
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLInfo.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXViewportCapture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/LiveHost.h"
#include "Tests/Support/LeakCheckPause.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// The two sides differ, so code that swaps width and height fails the size checks. The host
// surface and the device are both created with this size.
constexpr uint16 kSurfaceWidth = 64;
constexpr uint16 kSurfaceHeight = 32;

using Pixel = std::array<uint8, 4>;

using Testing::LeakCheckPause;

// The real device on Mesa's surfaceless platform, for OpenGL ES 2.0 (false) and 1.1 (true).
class GFXDeviceLiveTest : public ::testing::TestWithParam<bool>
{
protected:
    // The host goes first because the device is handed its pointer and is then initialised on the
    // context behind it. When one of these asserts fails, GoogleTest skips the test body but still
    // runs TearDown, so Shutdown and Destroy can be reached without a finished Init.
    void SetUp() override
    {
        ASSERT_TRUE(oHost.Create(kSurfaceWidth, kSurfaceHeight, GetParam()));
        oDevice.SetHost(oHost.Get());
        ASSERT_TRUE(oDevice.Init({.iWidth = kSurfaceWidth, .iHeight = kSurfaceHeight}));
    }

    // Undoes SetUp in reverse: the device shuts down while the host it was given still exists.
    void TearDown() override
    {
        oDevice.Shutdown();
        oHost.Destroy();
    }

    // Returns the surface as one array of pixels, with column x of row y at index y * 64 + x. The
    // bytes are written straight through the first element, which works because a Pixel is four
    // bytes and a vector is contiguous. The sizes are checked again after the call, so a read that
    // cut the rectangle down fails. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value.
    std::vector<Pixel> ReadFrame() const
    {
        uint16 width = kSurfaceWidth, height = kSurfaceHeight;
        std::vector<Pixel> pixels(size_t(kSurfaceWidth) * kSurfaceHeight);
        EXPECT_TRUE(oDevice.ReadPixels(0, 0, width, height, pixels[0].data()));
        EXPECT_EQ(width, kSurfaceWidth);
        EXPECT_EQ(height, kSurfaceHeight);
        return pixels;
    }

    // Asks the driver directly, not the device's stored capabilities. A null answer becomes an
    // empty string, since building a std::string from null is undefined.
    static std::string LiveString(GLenum name)
    {
        const GLubyte* text = GL().pfnGetString(name);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

    // The value starts at 0 because GL writes nothing for a name the context rejects; such a query
    // then yields 0 instead of an indeterminate value.
    static uint32 LiveInteger(GLenum name)
    {
        GLint value = 0;
        GL().pfnGetIntegerv(name, &value);
        return uint32(value);
    }

    Testing::LiveHost oHost;
    GFXDevice oDevice;
};

TEST_P(GFXDeviceLiveTest, TheBackEndIsThatOfTheContext)
{
    const bool gles1 = GetParam();
    EXPECT_EQ(oDevice.GetCurrentContextAPI(), gles1 ? GFXDeviceHost::kContextAPIGLES1 : GFXDeviceHost::kContextAPIGLES2);
    EXPECT_EQ(oDevice.GetBackendType(), gles1 ? GFXDevice::kBackendGLES : GFXDevice::kBackendGLES2);
    // The version is the major number times ten plus the minor one: 11 for OpenGL ES 1.1 and 20
    // for 2.0.
    EXPECT_EQ(oDevice.GetCaps().iAPIVersion, gles1 ? 11u : 20u);
    EXPECT_EQ(oDevice.GetCaps().bFixedFunctionPipeline, gles1);
    EXPECT_EQ(oDevice.GetMainScreenWidth(), kSurfaceWidth);
    EXPECT_EQ(oDevice.GetMainScreenHeight(), kSurfaceHeight);
}

TEST_P(GFXDeviceLiveTest, TheCapabilitiesAreWhatTheContextReports)
{
    const GFXDeviceCaps& caps = oDevice.GetCaps();
    const std::string vendor = LiveString(GL_VENDOR);
    EXPECT_EQ(caps.iGPUVendor, GFXGLInfo::GetVendorCode(vendor.c_str()));
    // The device keeps at most 63 characters of the driver's strings, so the live ones are cut to
    // the same length before comparing.
    EXPECT_EQ(std::string(caps.sGPUDevice), LiveString(GL_RENDERER).substr(0, 63));
    EXPECT_EQ(std::string(caps.sGPUDriver), LiveString(GL_VERSION).substr(0, 63));

    const std::pair<GLenum, uint8> surface[] = {{GL_RED_BITS, caps.iSurfaceRedBits},     {GL_GREEN_BITS, caps.iSurfaceGreenBits},
                                                {GL_BLUE_BITS, caps.iSurfaceBlueBits},   {GL_ALPHA_BITS, caps.iSurfaceAlphaBits},
                                                {GL_DEPTH_BITS, caps.iSurfaceDepthBits}, {GL_STENCIL_BITS, caps.iSurfaceStencilBits}};
    for (const auto& [name, bits] : surface)
        EXPECT_EQ(bits, LiveInteger(name)) << name;
    EXPECT_EQ(caps.bStencilBuffer, LiveInteger(GL_STENCIL_BITS) != 0);
    EXPECT_EQ(caps.iMaxTextureSize, LiveInteger(GL_MAX_TEXTURE_SIZE));
    GLfloat lineWidths[2] = {};
    GL().pfnGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lineWidths);
    // The range query writes two floats, the smallest and the largest width; the capability is the
    // second.
    EXPECT_EQ(caps.fMaxLineWidth, lineWidths[1]);

    // The extension string is split at spaces into whole names. A plain substring search would
    // also find a name that is only the beginning of a longer one.
    std::set<std::string> extensions;
    std::istringstream words(LiveString(GL_EXTENSIONS));
    for (std::string word; words >> word;)
        extensions.insert(word);
    const auto has = [&](const char* name) { return extensions.count(name) != 0; };
    EXPECT_EQ(caps.bAnisotropicFiltering, has("GL_EXT_texture_filter_anisotropic"));
    // The limit is queried only where the extension is listed. Elsewhere the name is invalid, and
    // asking for it would raise a GL error.
    EXPECT_EQ(caps.iMaxTextureAnisotropy, has("GL_EXT_texture_filter_anisotropic") ? LiveInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 0u);
    EXPECT_EQ(caps.bTextureETC1, has("GL_OES_compressed_ETC1_RGB8_texture"));
    EXPECT_EQ(caps.bTexturePVRTC, has("GL_IMG_texture_compression_pvrtc"));
    EXPECT_EQ(caps.bTexturePaletted, has("GL_OES_compressed_paletted_texture"));
    EXPECT_EQ(caps.bTextureBGRA8888, has("GL_EXT_texture_format_BGRA8888") || has("GL_IMG_texture_format_BGRA8888"));
    EXPECT_EQ(caps.bPackedDepthStencil, has("GL_OES_packed_depth_stencil"));
    // The second extension name counts on OpenGL ES 2.0 only; on 1.1 it must not switch the
    // capability on.
    EXPECT_EQ(caps.bDepthTextures, has("GL_OES_depth_texture") || (!GetParam() && has("GL_GOOGLE_depth_texture")));
    EXPECT_EQ(caps.bDiscardFramebuffer, !GetParam() && has("GL_EXT_discard_framebuffer"));
    EXPECT_FALSE(caps.bProgramBinaries);

    // The two APIs have different limits: lights and fixed texture units in 1.1, attributes and
    // shader vectors in 2.0. The early return keeps the 2.0 queries below away from a 1.1 context,
    // which does not know those names.
    if (GetParam())
    {
        EXPECT_EQ(caps.iMaxHardwareLights, LiveInteger(GL_MAX_LIGHTS));
        EXPECT_EQ(caps.iMaxTextureUnits, LiveInteger(GL_MAX_TEXTURE_UNITS));
        EXPECT_EQ(caps.bTextureDXT, has("GL_EXT_texture_compression_s3tc"));
        EXPECT_EQ(caps.bLodBias, has("GL_EXT_texture_lod_bias"));
        EXPECT_EQ(caps.bFramebufferObjects, has("GL_OES_framebuffer_object"));
        return;
    }
    // The device uses no more than 8 units: a driver reporting 16 gives 8 here.
    EXPECT_EQ(caps.iMaxTextureUnits, std::min(LiveInteger(GL_MAX_TEXTURE_IMAGE_UNITS), 8u));
    EXPECT_EQ(caps.iMaxVertexAttributes, LiveInteger(GL_MAX_VERTEX_ATTRIBS));
    EXPECT_EQ(caps.iMaxVertexUniforms, LiveInteger(GL_MAX_VERTEX_UNIFORM_VECTORS));
    EXPECT_EQ(caps.iMaxFragmentUniforms, LiveInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS));
    EXPECT_EQ(caps.iMaxVaryingVectors, LiveInteger(GL_MAX_VARYING_VECTORS));
    EXPECT_EQ(caps.bMapBuffer, has("GL_OES_mapbuffer"));
    EXPECT_EQ(caps.bFramebufferFetch, has("GL_EXT_shader_framebuffer_fetch"));
}

TEST_P(GFXDeviceLiveTest, AClearedFrameReadsBackTheExactColour)
{
    // The colour is packed as R, G, B, A from the highest byte down, so 0x336699CC gives red 0x33
    // and alpha 0xCC. Four different bytes make a swapped channel show.
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = 0x336699CC}));
    const Pixel expected = {0x33, 0x66, 0x99, 0xCC};
    const std::vector<Pixel> frame = ReadFrame();
    // ASSERT stops at the first wrong pixel; otherwise a wrong clear would report all 2048 of
    // them.
    for (size_t i = 0; i < frame.size(); ++i)
        ASSERT_EQ(frame[i], expected) << "pixel " << i;
    EXPECT_EQ(GL().pfnGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(GFXDeviceLiveTest, AScreenshotOfAClearedFrameReadsBackTheColour)
{
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = 0x3366CCFF}));
    Buffer storage;
    GFXPixelBlock block;
    // The frame passes through three stages: the target copies it into a pixel block, Capture
    // encodes that block as a file in memory, and the file is decoded again and compared with the
    // clear colour.
    ASSERT_TRUE(oDevice.GetMainRenderTarget()->CopyToPixelBuffer(storage, block));
    ASSERT_EQ(block.iWidth, kSurfaceWidth);
    ASSERT_EQ(block.iHeight, kSurfaceHeight);
    const uint8 colour[3] = {0x33, 0x66, 0xCC};
    // Largest error per channel of each file format: JPEG is lossy.
    const std::pair<const char*, int> formats[] = {{"bmp", 0}, {"tga", 0}, {"jpg", 3}};
    for (const auto& [format, tolerance] : formats)
    {
        Buffer file;
        ASSERT_TRUE(GFXViewportCapture::Capture(block, GFXViewportCapture::kPixelFormatRGBA, 0, 0, 0, format, file)) << format;
        // Sized for four bytes per pixel. The JPEG decoder fills three per pixel, which leaves the
        // last quarter unused.
        std::vector<uint8> pixels(size_t(kSurfaceWidth) * kSurfaceHeight * 4);
        uint32 bytesPerPixel = 4;
        if (std::string(format) == "bmp")
            // B,G,R,A rows of 4-byte pixels need no padding.
            for (size_t i = 0; i < pixels.size(); i += 4)
            {
                // A BMP file's pixels start at byte 54, after a 14-byte file header and a 40-byte
                // info header. Red and blue are swapped back here. Row order does not matter
                // because the whole frame has one colour.
                const uint8* in = file.GetData() + 54 + i;
                pixels[i] = in[2], pixels[i + 1] = in[1], pixels[i + 2] = in[0], pixels[i + 3] = in[3];
            }
        else if (std::string(format) == "tga")
            ASSERT_TRUE(ImageUtils::DecodeTGA(file.GetData(), file.GetDataSize(), kSurfaceWidth, kSurfaceHeight, pixels.data()));
        else
        {
            bytesPerPixel = 3;
            ASSERT_TRUE(ImageUtils::DecodeJPG(file.GetData(), file.GetDataSize(), kSurfaceWidth, kSurfaceHeight, pixels.data()));
        }
        // Alpha is left out, as the decoded JPEG has none. With three bytes per pixel, the green
        // of pixel 2 is at 2 * 3 + 1 = 7.
        for (size_t i = 0; i < size_t(kSurfaceWidth) * kSurfaceHeight; ++i)
            for (uint32 c = 0; c < 3; ++c)
                ASSERT_NEAR(pixels[i * bytesPerPixel + c], colour[c], tolerance) << format << " pixel " << i;
    }
}

// A red block in the bottom-left corner of a blue frame, read back a rectangle at a time.
TEST_P(GFXDeviceLiveTest, ReadPixelsFillsAPixelBufferWithTheRectangleAskedFor)
{
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = 0x3366CCFF}));
    const GFXGLFunctions& gl = GL();
    // Raw GL paints the corner, since glClear is confined to the scissor rectangle: x 0 to 15 and
    // y 0 to 7 turn red. The scissor test is switched off again because it would also confine
    // later clears.
    gl.pfnEnable(GL_SCISSOR_TEST);
    gl.pfnScissor(0, 0, 16, 8);
    gl.pfnClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl.pfnClear(GL_COLOR_BUFFER_BIT);
    gl.pfnDisable(GL_SCISSOR_TEST);
    const Pixel blue = {0x33, 0x66, 0xCC, 0xFF}, red = {0xFF, 0x00, 0x00, 0xFF};
    GFXRenderTarget* target = oDevice.GetMainRenderTarget();

    struct Case
    {
        uint32 iFormat;
        std::array<uint32, 4> aOrder; // where R, G, B, A land in a pixel; 4 for a channel not kept
        bool bMustRead;               // OpenGL ES reads RGBA everywhere, RGB and BGRA only where offered
    };
    const Case cases[] = {{GFXPixelBuffer::kFormatRGBA, {0, 1, 2, 3}, true},
                          {GFXPixelBuffer::kFormatRGB, {0, 1, 2, 4}, false},
                          {GFXPixelBuffer::kFormatBGRA, {2, 1, 0, 3}, false}};
    for (const Case& test : cases)
    {
        GFXPixelBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXPixelBuffer::Create(uint32(kSurfaceWidth) * kSurfaceHeight, test.iFormat, buffer));
        const uint32 size = buffer->GetPixelCount() * buffer->GetBytesPerPixel();
        // Rows from the bottom: from x 8 and y 4, 16 by 8 pixels, the lower-left 8 by 4 of them red.
        const bool read = target->ReadPixels(buffer, 8, 4, 16, 8);
        // A format the context does not offer may be refused. The comparison loop is then skipped
        // through its own condition, while the lock, unlock and release still run.
        EXPECT_TRUE(read || !test.bMustRead) << "format " << test.iFormat;
        ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 0));
        for (uint32 i = 0; read && i < 16u * 8u; ++i)
        {
            // Turns the index into surface coordinates. Pixel 7 is at x 15, y 4 and red; pixel 8
            // is at x 16 and blue; pixel 64 starts row y 8, which is blue throughout.
            const Pixel& expected = (8 + i % 16 < 16 && 4 + i / 16 < 8) ? red : blue;
            for (uint32 channel = 0; channel < 4; ++channel)
            {
                if (test.aOrder[channel] >= 4)
                    continue;
                ASSERT_EQ(buffer->GetLockedData()[i * buffer->GetBytesPerPixel() + test.aOrder[channel]], expected[channel])
                    << "format " << test.iFormat << ", pixel " << i << ", channel " << channel;
            }
        }
        buffer->Unlock();
        if (test.bMustRead)
        {
            // Past the right edge only the 8 columns up to it are read: what lies after is left alone.
            ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0));
            // 0xEE occurs in neither test colour, so a byte that still holds it was not written by
            // the read that follows.
            std::memset(buffer->GetLockedData(), 0xEE, size);
            buffer->Unlock();
            // From x 56 only 8 of the 16 columns exist. The rows are packed at the clipped width,
            // so 8 by 8 pixels fill bytes 0 to 255 and byte 256 keeps the marker.
            ASSERT_TRUE(target->ReadPixels(buffer, 56, 0, 16, 8));
            ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 0));
            for (uint32 i = 0; i < 8u * 8u; ++i)
                ASSERT_EQ(0, std::memcmp(buffer->GetLockedData() + i * 4, blue.data(), 4)) << "pixel " << i;
            EXPECT_EQ(buffer->GetLockedData()[8 * 8 * 4], 0xEE);
            buffer->Unlock();
            // Nothing to read, or more than the buffer holds.
            EXPECT_FALSE(target->ReadPixels(buffer, kSurfaceWidth, 0, 4, 4));
            EXPECT_FALSE(target->ReadPixels(buffer, 0, kSurfaceHeight, 4, 4));
        }
        buffer->Release();
    }

    GFXPixelBuffer* small = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(10, GFXPixelBuffer::kFormatRGBA, small));
    // 4 by 4 needs 16 pixels and the buffer has 10, so the read is refused; 10 by 1 fills it
    // exactly and is accepted.
    EXPECT_FALSE(target->ReadPixels(small, 0, 0, 4, 4));
    EXPECT_TRUE(target->ReadPixels(small, 0, 0, 10, 1));
    small->Release();
    // No GL format reads B, G, R: the buffer is refused, not filled in another order.
    GFXPixelBuffer* bgr = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(16, GFXPixelBuffer::kFormatBGR, bgr));
    EXPECT_FALSE(target->ReadPixels(bgr, 0, 0, 4, 4));
    bgr->Release();
    EXPECT_FALSE(target->ReadPixels(nullptr, 0, 0, 4, 4));
}

TEST_P(GFXDeviceLiveTest, TheSceneClearsOnlyTheTargetsView)
{
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bRefreshViewport = true, .iColor = 0xFF0000FF}));
    // The bottom half of the target: its rows count from the bottom.
    const float view[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    oDevice.GetMainRenderTarget()->SetViewport(view);
    // BeginScene is what clears with this colour, so it is set before the frame begins. Nothing is
    // drawn inside the scene; any change to the red frame comes from that clear.
    oDevice.SetDefaultClearColor(0x00FF00FF);
    // llvmpipe builds its first partial clear with memory that only its generated code points to, which
    // the leak checker cannot see.
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(oDevice.BeginFrame());
    ASSERT_TRUE(oDevice.BeginScene(true, true, 1));
    ASSERT_TRUE(oDevice.EndScene());
    ASSERT_TRUE(oDevice.EndFrame());
    const std::vector<Pixel> frame = ReadFrame();
    const Pixel green = {0, 255, 0, 255};
    const Pixel red = {255, 0, 0, 255};
    // In the frame as read back, rows 16 to 31 have turned green and rows 0 to 15 keep the red of
    // the first clear.
    for (uint32 row = 0; row < kSurfaceHeight; ++row)
        for (uint32 column = 0; column < kSurfaceWidth; ++column)
            ASSERT_EQ(frame[row * kSurfaceWidth + column], row >= kSurfaceHeight / 2 ? green : red) << row << ", " << column;
}

TEST_P(GFXDeviceLiveTest, PresentCountsTheFrames)
{
    for (uint32 frame = 1; frame <= 3; ++frame)
    {
        ASSERT_TRUE(oDevice.BeginFrame());
        ASSERT_TRUE(oDevice.BeginScene(true, true, 0));
        ASSERT_TRUE(oDevice.EndScene());
        ASSERT_TRUE(oDevice.EndFrame());
        ASSERT_TRUE(oDevice.Present());
        // The count starts at zero with each test's own device and goes up by one per Present, so
        // it equals the loop counter.
        EXPECT_EQ(oDevice.GetPresentedFrameCount(), frame);
    }
    EXPECT_EQ(GL().pfnGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(GFXDeviceLiveTest, EveryEntryPointLoadsFromTheLibraries)
{
    // A separate table is filled here, leaving the one the device uses alone. The loader captures
    // nothing and receives the host through its void pointer. The entries are checked one by one
    // before the total, so a failure names the function that did not load.
    GFXGLFunctions table;
    const uint32 missing = table.Load([](const char* name, void* host) { return static_cast<Platform::HeadlessGLHost*>(host)->GetProcAddress(name); },
                                      oHost.Get());
    for (uint32 i = 0; i < GFXGLFunctions::GetEntryCount(); ++i)
        EXPECT_TRUE(table.IsEntryLoaded(i)) << GFXGLFunctions::GetEntryName(i);
    EXPECT_EQ(missing, 0u);
}

// The suffix names the API in the test output, for example
// Contexts/GFXDeviceLiveTest.PresentCountsTheFrames/GLES1.
INSTANTIATE_TEST_SUITE_P(Contexts, GFXDeviceLiveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES1" : "GLES2"; });
}
}
