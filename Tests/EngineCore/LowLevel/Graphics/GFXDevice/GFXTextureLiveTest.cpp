/*
 * Writes small texture files in many formats, loads them through the engine on a live OpenGL ES
 * 2.0 device, draws them into a 32 by 32 render target and compares single pixels. The fixture
 * builds host, device, texture host and factory in that order and takes them down again after
 * releasing the textures the tests collected. A file test runs LoadTile, MakeTarget and
 * DrawTexture before it reads any pixel, since reads come from the framebuffer bound at the time.
 * Further tests cover PVRTC files decoded in software, ATC files that are passed over, and copying
 * and resizing the window's render target.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "Tests/Support/LiveHost.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PendingResources.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/TextureFixtures.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;
using Testing::LogRecorder;
using Tools::TextureFileWriter;
using Tools::TextureImage;
using Writer = TextureFileWriter;
using Colour = std::array<int, 4>;

// Gives quadrants of 16 by 16 pixels, so 8 and 24 lie in the middle of them, clear of the borders
// where filtering could mix colours.
constexpr uint16 kTargetSize = 32;

TextureImage Quadrants(uint32 size, uint8 alpha) { return Quorin::Testing::TextureQuadrants(size, size, alpha); }

// One texture file of a kind and the colours its quadrants must show, worked out from the file's
// colours and how the kind stores them. `full` is what a full channel reads back as.
struct LiveCase
{
    const char* pName;
    const char* pExtension;
    // Fills the vector with the whole file and returns false when writing fails.
    std::function<bool(std::vector<uint8>&)> fnWrite;
    // Expected in red and blue. Green has its own value because 5-6-5 storage gives it six bits
    // instead of five.
    int iFull;
    int iFullGreen;
    int iAlpha;
};

// GoogleTest finds this by its name and signature and prints the case's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.pName; }

// Expanded without the low bits when the engine decodes 5-6-5 colours itself.
constexpr int kSoftware565Red = 248;
// The largest five-bit value is 31, and 31 << 3 = 248; the largest six-bit value is 63, and 63 <<
// 2 = 252.
constexpr int kSoftware565Green = 252;

// The real device on Mesa's surfaceless platform, OpenGL ES 2.0: textures made by the engine from
// its files, drawn with plain GL into a render target made of engine textures and read back.
class GFXTextureLiveTest : public ::testing::TestWithParam<LiveCase>
{
protected:
    // The texture host comes from the initialised device, and textures can be made only once it
    // and the factory are in place. A failed assertion here skips the test body, but TearDown
    // still runs.
    void SetUp() override
    {
        ASSERT_TRUE(oHost.Create(64, 64, false));
        oDevice.SetHost(oHost.Get());
        ASSERT_TRUE(oDevice.Init({.iWidth = 64, .iHeight = 64}));
        oTextureHost = oDevice.GetTextureHost();
        // A static pointer to a member of this fixture, so TearDown has to clear it before the
        // fixture goes away.
        GFXTexture::SetDeviceHost(&oTextureHost);
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
    }

    void TearDown() override
    {
        // Textures go first, while the device, the texture host and the GL context they were made
        // with are still there.
        for (GFXTexture* texture : aTextures)
            texture->Release();
        // Runs for tests that made no framebuffer as well, with the value 0.
        oDevice.DestroyRenderTextureFramebuffer(iFramebuffer);
        if (iProgram)
            GL().pfnDeleteProgram(iProgram);
        CoreServices::SetResourceFactory(nullptr);
        GFXTexture::SetDeviceHost(nullptr);
        // The device is shut down before the host that it was given.
        oDevice.Shutdown();
        oHost.Destroy();
    }

    GFXTexture* NewTexture()
    {
        // The list holds the reference that TearDown gives back, so tests do not release these
        // textures themselves.
        aTextures.push_back(static_cast<GFXTexture*>(oFactory.CreateTemporaryResource(GFXTexture::kResourceType)));
        return aTextures.back();
    }

    // A 32 by 32 render target of engine textures: colour texture and depth render buffer.
    void MakeTarget()
    {
        GFXTexture* colour = NewTexture();
        GFXTexture* depth = NewTexture();
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_TRUE(colour->CreateRGBA({.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = kTargetSize, .iHeight = kTargetSize}));
        ASSERT_TRUE(depth->CreateDepth({.iKind = GFXTexture::kKindRenderBuffer, .iWidth = kTargetSize, .iHeight = kTargetSize}));
        ASSERT_TRUE(oDevice.CreateRenderTextureFramebuffer(&colour->GetDeviceObject(), &depth->GetDeviceObject(), nullptr, iFramebuffer));
        // The framebuffer stays bound, so the draws and pixel reads that follow go to it and not
        // to the window.
        ASSERT_TRUE(oDevice.EnableRenderTextureFramebuffer(iFramebuffer));
    }

    // The texture over the whole target with plain GL calls.
    void DrawTexture(const GFXTexture& texture)
    {
        const GFXGLFunctions& gl = GL();
        // Positions from -1 to 1 become texture coordinates from 0 to 1: (-1, -1) gives (0, 0), so
        // the first row of texels is drawn at the bottom.
        static constexpr const char* kVertex = "attribute vec2 aPosition; varying vec2 vUV;\n"
                                               "void main() { vUV = aPosition * 0.5 + 0.5; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
        static constexpr const char* kFragment = "precision mediump float; uniform sampler2D uTexture; varying vec2 vUV;\n"
                                                 "void main() { gl_FragColor = texture2D(uTexture, vUV); }\n";
        // Overwrites the member, so a test that draws more than once deletes the earlier program
        // first.
        iProgram = gl.pfnCreateProgram();
        for (const auto& [kind, source] : {std::pair{GLenum(GL_VERTEX_SHADER), kVertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), kFragment}})
        {
            const GLuint shader = gl.pfnCreateShader(kind);
            gl.pfnShaderSource(shader, 1, &source, nullptr);
            gl.pfnCompileShader(shader);
            gl.pfnAttachShader(iProgram, shader);
            // The shader is still attached, so GL only marks it here and frees it together with
            // the program.
            gl.pfnDeleteShader(shader);
        }
        // Attribute locations take effect at the next link, so this has to come before
        // glLinkProgram.
        gl.pfnBindAttribLocation(iProgram, 0, "aPosition");
        gl.pfnLinkProgram(iProgram);
        GLint linked = 0;
        gl.pfnGetProgramiv(iProgram, GL_LINK_STATUS, &linked);
        ASSERT_EQ(linked, GL_TRUE);
        gl.pfnUseProgram(iProgram);
        gl.pfnUniform1i(gl.pfnGetUniformLocation(iProgram, "uTexture"), 0);
        gl.pfnViewport(0, 0, kTargetSize, kTargetSize);
        // Without blending the texture's alpha arrives in the target as it is, which the alpha
        // checks depend on.
        gl.pfnDisable(GL_BLEND);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnActiveTexture(GL_TEXTURE0);
        gl.pfnBindTexture(GL_TEXTURE_2D, texture.GetDeviceHandle());
        // With no buffer bound, the last argument of glVertexAttribPointer is an address in client
        // memory. With one bound it would be taken as an offset.
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        static constexpr float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.pfnDisableVertexAttribArray(0);
        gl.pfnUseProgram(0);
        // GL keeps an error until it is asked for, so this one check covers the whole sequence
        // above.
        EXPECT_EQ(gl.pfnGetError(), GLenum(GL_NO_ERROR));
    }

    // Counts from the bottom left, as GL does: (8, 8) is in the bottom left quadrant. Reads
    // whichever framebuffer is bound.
    static Colour ReadPixel(uint32 x, uint32 y)
    {
        uint8 rgba[4] = {};
        GL().pfnPixelStorei(GL_PACK_ALIGNMENT, 1);
        GL().pfnReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    static void ExpectPixel(const Colour& actual, const Colour& expected, const char* where) { Testing::ExpectLivePixel(actual, expected, where); }

    // A texture named "Tile" from its file under the data root, through the factory.
    GFXTexture* LoadTile(const std::vector<uint8>& bytes, const char* extension)
    {
        sRoot = (oFolder / "").c_str();
        CoreServices::SetRootPath(&sRoot);
        // The extension is part of the file name only. The lookup below asks for plain "Tile", so
        // finding the file by its kind is tested too.
        oFolder.Write(std::string("Resources/Textures/Tile.") + extension, std::string(bytes.begin(), bytes.end()));
        Resource* resource = oFactory.GetResource(GFXTexture::kResourceType, "Tile", String(), false);
        // The root path is needed for the lookup alone and is cleared before the pending step
        // runs.
        CoreServices::SetRootPath(nullptr);
        // A null result stays out of the list, because TearDown releases its entries without
        // checking them.
        if (resource)
            aTextures.push_back(static_cast<GFXTexture*>(resource));
        // A JPEG finishes on its thread: the factory's pending step completes it here.
        EXPECT_TRUE(Testing::FinishPendingResources(oFactory));
        return static_cast<GFXTexture*>(resource);
    }

    Testing::LiveHost oHost;
    GFXDevice oDevice;
    // GFXTexture holds a pointer to this while a test runs.
    GFXTextureHost oTextureHost = {};
    ResourceFactory oFactory;
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    std::vector<GFXTexture*> aTextures;
    // Zero until a target is made, which the PVRTC test uses to make it once only.
    uint32 iFramebuffer = 0;
    GLuint iProgram = 0;
};

TEST_P(GFXTextureLiveTest, AFileOfEachKindDrawsItsColours)
{
    // llvmpipe's first draw keeps memory only its generated code points to.
    [[maybe_unused]] const LeakCheckPause pause;
    LogRecorder log;
    const LiveCase& c = GetParam();
    std::vector<uint8> bytes;
    ASSERT_TRUE(c.fnWrite(bytes));
    GFXTexture* texture = LoadTile(bytes, c.pExtension);
    ASSERT_NE(texture, nullptr);
    // A resource can exist without a device texture behind it, so the handle is checked
    // separately.
    ASSERT_NE(texture->GetDeviceHandle(), 0u) << "no texture from the " << c.pExtension << " file";
    MakeTarget();
    DrawTexture(*texture);
    // Compressed colours the device decodes itself widen their 5-6-5 bits in full.
    const bool hardware = texture->GetPixelFormat() >= 11 && texture->GetPixelFormat() <= 13;
    // A DXT1 file is expected to read 255 when the device decodes it, and 248 in red or 252 in
    // green when the engine does. Uncompressed kinds already have 255 in the table.
    const int full = hardware ? 255 : c.iFull, fullGreen = hardware ? 255 : c.iFullGreen;
    // One pixel from the middle of each quadrant. Four different colours in fixed places also show
    // up a picture that is flipped or has channels swapped.
    ExpectPixel(ReadPixel(8, 8), {full, 0, 0, c.iAlpha}, "bottom left");
    ExpectPixel(ReadPixel(24, 8), {0, fullGreen, 0, c.iAlpha}, "bottom right");
    ExpectPixel(ReadPixel(8, 24), {0, 0, full, c.iAlpha}, "top left");
    ExpectPixel(ReadPixel(24, 24), {full, fullGreen, full, c.iAlpha}, "top right");
    EXPECT_TRUE(oDevice.DisableRenderTextureFramebuffer(0));
}

// An alpha below 255 is chosen to survive its format. In the 4444 case 0xAA is stored as 0xA, and
// widening that gives 0xA * 17 = 170, which is 0xAA again.
const LiveCase kLiveCases[] = {
    {"TGA24", "tga", [](std::vector<uint8>& b) { return Writer::WriteTGA(Quadrants(8, 255), 24, false, false, 1, b); }, 255, 255, 255},
    {"TGA32RunLengthTopFirst", "tga", [](std::vector<uint8>& b) { return Writer::WriteTGA(Quadrants(8, 128), 32, true, true, 1, b); }, 255, 255, 128},
    {"DDSDXT1", "dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(16, 255), Writer::kDDSDXT1, 5, false, b); }, kSoftware565Red,
     kSoftware565Green, 255},
    {"DDSDXT3", "dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(16, 255), Writer::kDDSDXT3, 1, false, b); }, kSoftware565Red,
     kSoftware565Green, 255},
    {"DDSDXT5", "dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(16, 68), Writer::kDDSDXT5, 5, false, b); }, kSoftware565Red,
     kSoftware565Green, 68},
    {"DDSBGR", "dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(8, 255), Writer::kDDSBGR, 4, false, b); }, 255, 255, 255},
    {"DDSBGRA", "dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(8, 200), Writer::kDDSBGRA, 1, false, b); }, 255, 255, 200},
    {"DDSRGB565", "dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(8, 255), Writer::kDDSRGB565, 4, false, b); }, 255, 255, 255},
    {"DDSARGB4444", "dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(8, 0xAA), Writer::kDDSARGB4444, 1, false, b); }, 255, 255,
     0xAA},
    {"DDZDXT1", "ddz", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(8, 255), Writer::kDDSDXT1, 4, true, b); }, kSoftware565Red,
     kSoftware565Green, 255},
    {"DDZBGRA", "ddz", [](std::vector<uint8>& b) { return Writer::WriteDDS(Quadrants(8, 255), Writer::kDDSBGRA, 4, true, b); }, 255, 255, 255},
    // Minimum coded units of 16 by 16 lie inside the quadrants, so the colours survive the codec.
    {"JPG", "jpg", [](std::vector<uint8>& b) { return Writer::WriteJPG(Quadrants(32, 255), 100, b); }, 255, 255, 255},
    {"ETC1", "etc", [](std::vector<uint8>& b) { return Writer::WritePVR(Quadrants(16, 255), Writer::kPVRVersion3, true, false, 5, b); }, 255, 255, 255},
};

// Names the tests after the cases. GoogleTest wants such names unique and made of letters and
// digits, which holds for new entries in the table as well.
INSTANTIATE_TEST_SUITE_P(Kinds, GFXTextureLiveTest, ::testing::ValuesIn(kLiveCases),
                         [](const ::testing::TestParamInfo<LiveCase>& info) { return info.param.pName; });

// PVRTC is not on Mesa: its files are decoded by the engine. A solid colour shows through exactly.
TEST_F(GFXTextureLiveTest, PVRTCFilesAreDecodedWhereTheDeviceLacksThem)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // If the device took PVRTC itself, the test would no longer exercise the engine's decoder, so
    // it stops here.
    ASSERT_FALSE(oDevice.GetCaps().bTexturePVRTC);
    // Three header kinds with two bit depths make six files, all written to the same path one
    // after the other.
    for (const Writer::PVRHeader header : {Writer::kPVRLegacy, Writer::kPVRVersion3, Writer::kPVRVersion3Swapped})
        for (const bool twoBit : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "header " << int(header) << ", two bits " << twoBit);
            TextureImage image(16, 16);
            // Opaque cyan in each pixel, four bytes at a time. With one colour throughout, the
            // lossy blocks have nothing to blend.
            for (size_t i = 0; i < image.aPixels.size(); i += 4)
                image.aPixels[i] = 0, image.aPixels[i + 1] = 255, image.aPixels[i + 2] = 255, image.aPixels[i + 3] = 255;
            std::vector<uint8> bytes;
            ASSERT_TRUE(Writer::WritePVR(image, header, false, twoBit, 5, bytes));
            GFXTexture* texture = NewTexture();
            const String path = oFolder.Write("Solid.pvr", std::string(bytes.begin(), bytes.end())).c_str();
            ASSERT_TRUE(texture->LoadPVR(path));
            // The first round makes the target and leaves it bound; later rounds draw over it.
            if (!iFramebuffer)
                MakeTarget();
            DrawTexture(*texture);
            // DrawTexture builds a new program each time, so the old one goes here. The zero keeps
            // TearDown from deleting it again.
            GL().pfnDeleteProgram(iProgram);
            iProgram = 0;
            ExpectPixel(ReadPixel(3, 29), {0, 255, 255, 255}, "corner");
            ExpectPixel(ReadPixel(16, 16), {0, 255, 255, 255}, "middle");
        }
}

// ATC is not on Mesa either, and has no software decoder: its files are passed over unopened, no texture.
TEST_F(GFXTextureLiveTest, ATCFilesArePassedOverUnopened)
{
    LogRecorder log;
    ASSERT_FALSE(oDevice.GetCaps().bTextureATC);
    std::vector<uint8> bytes;
    // One 4 by 4 level of eight zero bytes. Its contents do not matter, as no texture is expected
    // from it.
    Writer::WriteKTX(0x8C92, 4, 4, {std::vector<uint8>(8, 0)}, bytes);
    const String path = oFolder.Write("Tile.atc", std::string(bytes.begin(), bytes.end())).c_str();
    GFXTexture* texture = NewTexture();
    EXPECT_FALSE(texture->LoadATC(path));
    EXPECT_EQ(texture->GetDeviceHandle(), 0u);
    // Passing over a format the device lacks is ordinary behaviour and must not log a warning.
    EXPECT_TRUE(LogRecorder::Warnings().empty());
}

// The window's pixels copied into an engine texture, read back through a framebuffer over it.
TEST_F(GFXTextureLiveTest, TheWindowCopiesIntoATextureAndTakesANewSize)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXRenderTarget* window = oDevice.GetMainRenderTarget();
    // The colour is packed red first and alpha last, so 0x204060FF is expected back as 0x20, 0x40,
    // 0x60 and 0xFF.
    ASSERT_TRUE(oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x204060FF}));
    GFXTexture* copy = NewTexture();
    ASSERT_TRUE(copy->CreateRGBA({.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = kTargetSize, .iHeight = kTargetSize}));
    ASSERT_TRUE(window->CopyToTexture(*copy));
    GFXTexture* depth = NewTexture();
    ASSERT_TRUE(depth->CreateDepth({.iKind = GFXTexture::kKindRenderBuffer, .iWidth = kTargetSize, .iHeight = kTargetSize}));
    // A depth render buffer is refused as a destination, and so is a texture object on which
    // nothing has been created yet.
    EXPECT_FALSE(window->CopyToTexture(*depth));
    EXPECT_FALSE(window->CopyToTexture(*NewTexture()));
    // Attaching the copy to a framebuffer makes it readable with glReadPixels, so no drawing is
    // needed.
    ASSERT_TRUE(oDevice.CreateRenderTextureFramebuffer(&copy->GetDeviceObject(), &depth->GetDeviceObject(), nullptr, iFramebuffer));
    ASSERT_TRUE(oDevice.EnableRenderTextureFramebuffer(iFramebuffer));
    // Opposite corners show that the copy reached the whole 32 by 32 texture, although the window
    // is 64 by 64.
    ExpectPixel(ReadPixel(0, 0), {0x20, 0x40, 0x60, 0xFF}, "first");
    ExpectPixel(ReadPixel(31, 31), {0x20, 0x40, 0x60, 0xFF}, "last");
    EXPECT_TRUE(oDevice.DisableRenderTextureFramebuffer(0));

    window->SetOffscreenRenderingEnabled(true);
    // The window already has this size, so false means that nothing changed.
    EXPECT_FALSE(window->SetSize(64, 64));
    EXPECT_TRUE(window->IsOffscreenRenderingEnabled());
    // A new size returns true and shows in the surface's width and height.
    EXPECT_TRUE(window->SetSize(32, 16));
    EXPECT_EQ(window->GetSurfaceWidth(), 32);
    EXPECT_EQ(window->GetSurfaceHeight(), 16);
    // Its offscreen buffers were released and made again: offscreen rendering stays on.
    EXPECT_TRUE(window->IsOffscreenRenderingEnabled());
}
}
}
