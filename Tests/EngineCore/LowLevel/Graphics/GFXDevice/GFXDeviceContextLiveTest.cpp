/*
 * Draws and uploads on a real OpenGL ES driver and compares the pixels read back with values
 * worked out by hand or with the source texels. The drawing tests go through Start, which leaves a
 * frame and a scene open, then set states and streams, apply them, draw and read single pixels.
 * The texture tests use the device's texture functions instead and read the levels back through a
 * framebuffer object. For mip chains, MakeChain makes the texels, WriteInSlices uploads them step
 * by step and ExpectChain compares every level.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LiveHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Testing::LeakCheckPause;
using Colour = Testing::LiveColour;

constexpr uint16 kSize = 32;

// One triangle over the whole target, facing the viewer.
constexpr float kPositions[3][3] = {{-1.0f, -1.0f, 0.0f}, {3.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}};
// All along +z, so the dot product with a light direction is just that direction's z.
constexpr float kNormals[3][3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};

// The device on Mesa's surfaceless platform, drawing into a black scene.
class GFXDeviceContextLiveTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The device goes first, while the context it was started on still exists.
        oDevice.Shutdown();
        oHost.Destroy();
    }

    Context& Start(bool gles1)
    {
        // These are EXPECT and not ASSERT because the fatal macros return without a value, which a
        // function returning a reference does not allow.
        EXPECT_TRUE(oHost.Create(kSize, kSize, gles1));
        oDevice.SetHost(oHost.Get());
        EXPECT_TRUE(oDevice.Init({.iWidth = kSize, .iHeight = kSize}));
        EXPECT_TRUE(oDevice.BeginFrame());
        EXPECT_TRUE(oDevice.BeginScene(true, true, 0));
        return *Context::GetCurrent();
    }

    Colour Read(uint16 x, uint16 y) const { return Testing::ReadLivePixel(oDevice, x, y); }
    static void ExpectPixel(const Colour& actual, const Colour& expected) { Testing::ExpectLivePixel(actual, expected); }

    Testing::LiveHost oHost;
    GFXDevice oDevice;
};

TEST_F(GFXDeviceContextLiveTest, TheFixedFunctionBackEndLightsATriangle)
{
    struct LightCase
    {
        // In degrees, between the light's direction and the triangle's normal.
        float fAngle;
        Colour aExpected;
    };
    // Lambert's law on an orange light: full facing, then at 60 degrees half as bright.
    const LightCase cases[] = {{0.0f, {255, 128, 64, 255}}, {60.0f, {128, 64, 32, 255}}};
    Context& context = Start(true);
    // The object has a name so that it lasts to the end of the test; an unnamed one would be
    // destroyed at the end of this statement.
    [[maybe_unused]] const LeakCheckPause pause;
    context.SetState(Context::kLightingEnabled, 1);
    context.SetState(Context::kMaterialDiffuse, 0xFFFFFFFF);
    // With a null record the stream reads client memory: three floats, 12 bytes, from one vertex
    // to the next. The array must outlive the draw, as these constants do.
    context.SetStream(Context::kStreamPosition, nullptr, kPositions, 12, 0);
    context.SetStream(Context::kStreamNormal, nullptr, kNormals, 12, 0);
    for (const LightCase& test : cases)
    {
        SCOPED_TRACE(test.fAngle);
        const float radians = test.fAngle * 3.14159265f / 180.0f;
        // Lights add up in the list. Without this the second case would be lit by the first light
        // as well and come out too bright.
        context.EditDirLights().RemoveAll();
        // The direction is (0, sin a, cos a), so its dot product with the normal is cos a. At 60
        // degrees that is 0.5, which turns the light's 255, 128, 64 into about 128, 64, 32, while
        // alpha stays 255.
        context.EditDirLights().Add({0xFF8040FF, Vector3(0.0f, std::sin(radians), std::cos(radians))});
        context.ApplyRenderStates();
        EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
        ExpectPixel(Read(kSize / 2, kSize / 2), test.aExpected);
    }
    // Without lighting the triangle takes the current colour.
    context.SetState(Context::kLightingEnabled, 0);
    // Packed with red in the top byte and alpha in the lowest: 0x20406080 is read back as 0x20,
    // 0x40, 0x60, 0x80.
    context.SetState(Context::kColor, 0x20406080);
    context.ApplyRenderStates();
    EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    // A pixel next to a corner serves as well as the centre: the long edge, x + y = 2, only
    // touches the target at its corner (1, 1).
    ExpectPixel(Read(1, 1), {0x20, 0x40, 0x60, 0x80});
}

TEST_F(GFXDeviceContextLiveTest, TrianglesFromBufferObjectsAndFromClientMemoryGiveTheSamePixels)
{
    Context& context = Start(true);
    [[maybe_unused]] const LeakCheckPause pause;
    static const uint16 indices[3] = {0, 1, 2};
    GFXBufferObject* vertices = nullptr;
    GFXBufferObject* indexRecord = nullptr;
    ASSERT_TRUE(oDevice.CreateVertexBufferObject(vertices, 12, sizeof kPositions, false));
    ASSERT_TRUE(oDevice.CreateIndexBufferObject(indexRecord, 2, sizeof indices, false));
    // Fills all 36 bytes. The partial update that follows rewrites the third vertex, at 2 * 12 =
    // 24, with the values it already has, so a loss of the first two vertices would show in the
    // pixels.
    EXPECT_TRUE(oDevice.UpdateVertexBufferObject(vertices, 0, sizeof kPositions, kPositions, true));
    // A partial update without orphaning keeps the rest of the store.
    EXPECT_TRUE(oDevice.UpdateVertexBufferObject(vertices, 24, 12, kPositions[2], false));
    EXPECT_TRUE(oDevice.UpdateIndexBufferObject(indexRecord, 0, sizeof indices, indices, true));

    struct SourceCase
    {
        const char* pName;
        uint32 iColor;
    };
    // The order matters, as the loop picks the sources by index. The colours differ so that pixels
    // left by the previous case cannot pass for the current one.
    const SourceCase cases[] = {{"buffer objects", 0x20C04080}, {"client memory", 0xC0204080}, {"vertex buffer, client indices", 0x4080C0FF}};
    for (uint32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(cases[i].pName);
        context.SetState(Context::kColor, cases[i].iColor);
        // Only case 1 takes its positions from client memory. The other two name the record and
        // pass a null pointer with offset 0, the start of the store.
        context.SetStream(Context::kStreamPosition, i == 1 ? nullptr : vertices, i == 1 ? kPositions : nullptr, 12, 0);
        context.ApplyRenderStates();
        // Only case 0 takes its indices from the buffer object; cases 1 and 2 hand over the array
        // itself.
        EXPECT_TRUE(i == 0 ? context.DrawIndexed(GL_TRIANGLES, 0, 3, GL_UNSIGNED_SHORT, indexRecord)
                           : context.DrawIndexedFromMemory(GL_TRIANGLES, 0, 3, GL_UNSIGNED_SHORT, indices));
        // The shift binds before the mask, so 0x20C04080 gives 32, 192, 64 and 128.
        const uint32 c = cases[i].iColor;
        ExpectPixel(Read(kSize / 2, kSize / 2), {int(c >> 24), int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)});
    }
    // The last case left the position stream on `vertices`, so the streams are cleared before that
    // record is destroyed.
    context.ClearStreams();
    oDevice.DestroyVertexBufferObject(vertices);
    oDevice.DestroyIndexBufferObject(indexRecord);
    // Repeated on purpose: the first call is done with the record, and a second one must do no
    // harm.
    oDevice.DestroyIndexBufferObject(indexRecord);
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
}

TEST_F(GFXDeviceContextLiveTest, AcceptedTextureFormatsUploadTheirPixels)
{
    // Reading the textures back needs framebuffer objects, which are core in OpenGL ES 2.0.
    Start(false);
    const GFXGLFunctions& gl = GL();
    struct UploadCase
    {
        uint8 iFormat;
        // The 16-bit words are stored low byte first: 0x00, 0xF8 is 0xF800, all five red bits set,
        // which must expand to a full 255.
        std::vector<uint8> aData;
        std::array<Colour, 4> aExpected;
    };
    // 2 by 2, rows from the bottom; the 5-6-5 words are red, green, blue and white.
    const UploadCase cases[] = {
        {3,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40},
         {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 40}}}},
        {22, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}}},
    };
    // Taken as a baseline, since the device may hold textures of its own; the loop has to bring
    // the count back to this value.
    const uint32 ownTextures = oDevice.GetTextureObjectCount();
    for (const UploadCase& test : cases)
    {
        SCOPED_TRACE(int(test.iFormat));
        uint32 texture = 0;
        ASSERT_TRUE(oDevice.CreateTextureObject(texture, {.iFormat = test.iFormat,
                                                          .iWidth = 2,
                                                          .iHeight = 2,
                                                          .iLevelCount = 1,
                                                          .pData = test.aData.data(),
                                                          .iDataSize = uint32(test.aData.size()),
                                                          .iSourceFormat = test.iFormat}));
        // OpenGL ES 2.0 has no call that reads a texture's pixels directly, so the texture becomes
        // the colour attachment of a framebuffer and is read from there.
        GLuint framebuffer = 0;
        gl.pfnGenFramebuffers(1, &framebuffer);
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.pfnFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ASSERT_EQ(gl.pfnCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        uint8 pixels[16] = {};
        gl.pfnReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        for (uint32 i = 0; i < 4; ++i)
            ExpectPixel({pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]}, test.aExpected[i]);
        // The framebuffer goes before the texture, because an attachment would keep the storage of
        // a deleted texture alive.
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.pfnDeleteFramebuffers(1, &framebuffer);
        oDevice.DestroyTextureObject(texture);
    }
    EXPECT_EQ(oDevice.GetTextureObjectCount(), ownTextures);
}

// A square chain of R,G,B,A levels whose texels follow `seed`, level 0 first.
std::vector<uint8> MakeChain(uint32 side, uint32 levels, uint32 seed)
{
    std::vector<uint8> chain;
    // The side halves per level, so `levels` may be at most one more than the number of halvings
    // down to 1: 256 allows 9. Beyond that the side is 0 and a level adds no bytes. The texel
    // values wrap at 256: x = 40 on level 0 with seed 0 gives 280, stored as 24.
    for (uint32 level = 0; level < levels; ++level, side /= 2)
        for (uint32 y = 0; y < side; ++y)
            for (uint32 x = 0; x < side; ++x)
                chain.insert(chain.end(), {uint8(x * 7 + level * 40 + seed), uint8(y * 5 + seed * 3), uint8((x ^ y) + level), uint8(255 - level - seed)});
    return chain;
}

// Writes the chain into storage made without pixels, a slice a step; how many steps it took, 0 when
// the device refused one.
uint32 WriteInSlices(const GFXTextureHost& host, uint32 texture, uint32 side, uint32 levels, const std::vector<uint8>& chain)
{
    // The upload is given a pointer into `chain`, which the caller keeps alive until all steps are
    // done.
    GFXTextureUpload upload({GFXTextureObject::kKindTexture, 3, uint8(levels), 1, uint16(side), uint16(side), texture}, chain.data(), chain.size());
    // Starts at 1 because the call that finishes the upload does not reach the increment: answers
    // of false, false, true make 3 steps.
    uint32 steps = 1;
    // The failure check also ends the loop when a step is refused; without it a failed upload that
    // never reports completion would spin forever.
    while (!upload.Step(host) && !upload.HasFailed())
        ++steps;
    return upload.HasFailed() ? 0 : steps;
}

// Every level of the texture, read back through a framebuffer, is the chain's level.
void ExpectChain(uint32 texture, uint32 side, uint32 levels, const std::vector<uint8>& chain)
{
    const GFXGLFunctions& gl = GL();
    GLuint framebuffer = 0;
    gl.pfnGenFramebuffers(1, &framebuffer);
    gl.pfnBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const uint8* source = chain.data();
    // The order in the increment matters: `source` moves on by the size of the level just compared
    // before the side is halved. From 256 it advances 262144 bytes, then 65536 for the side of
    // 128.
    for (uint32 level = 0; level < levels; source += uint64(side) * side * 4, ++level, side /= 2)
    {
        SCOPED_TRACE(testing::Message() << "level " << level);
        gl.pfnFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, GLint(level));
        ASSERT_EQ(gl.pfnCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<uint8> pixels(uint64(side) * side * 4);
        gl.pfnReadPixels(0, 0, GLsizei(side), GLsizei(side), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Counts the bytes that differ by more than 3, so a bad level gives one failure with a
        // number and not one for each byte.
        uint32 off = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            off += std::abs(int(pixels[i]) - int(source[i])) > 3 ? 1 : 0;
        EXPECT_EQ(off, 0u);
    }
    gl.pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.pfnDeleteFramebuffers(1, &framebuffer);
}

// A chain of 256 x 256 R,G,B,A written into storage made without pixels, a slice a step, holds at
// every level the pixels a one-shot upload of the same chain gives: each level read back through a
// framebuffer is the source level itself.
TEST_F(GFXDeviceContextLiveTest, AChainWrittenInSlicesHoldsTheOneShotUploadsPixels)
{
    Start(false);
    // Nine levels are the full chain, 256 down to 1, or 349524 bytes in all.
    constexpr uint32 kSide = 256, kLevels = 9;
    const std::vector<uint8> chain = MakeChain(kSide, kLevels, 0);
    const GFXTextureObjectSettings settings{.iFormat = 3, .iWidth = kSide, .iHeight = kSide, .iLevelCount = kLevels, .iSourceFormat = 3};
    // The two descriptions differ only in the pixels, so any difference in the result comes from
    // the way they were written.
    GFXTextureObjectSettings whole = settings;
    whole.pData = chain.data();
    whole.iDataSize = uint32(chain.size());
    uint32 oneShot = 0, sliced = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(oneShot, whole));
    ASSERT_TRUE(oDevice.CreateTextureObject(sliced, settings));
    // Pins the number of steps as well as success: a refused step would give 0, and an upload done
    // all at once would give 1.
    EXPECT_EQ(WriteInSlices(oDevice.GetTextureHost(), sliced, kSide, kLevels, chain), 3u);
    for (uint32 texture : {oneShot, sliced})
    {
        SCOPED_TRACE(texture == sliced ? "sliced" : "one shot");
        ExpectChain(texture, kSide, kLevels, chain);
    }
    oDevice.DestroyTextureObject(oneShot);
    oDevice.DestroyTextureObject(sliced);
}

// Storage that a streamed texture released and the next one of its shape took shows the new
// texture's texels at every level, nothing of the old ones.
TEST_F(GFXDeviceContextLiveTest, ReusedStorageShowsTheNewTexturesTexels)
{
    Start(false);
    constexpr uint32 kSide = 64, kLevels = 7;
    // The same description is used for both textures, because the second has to ask for the shape
    // the first one gave back.
    const GFXTextureObjectSettings streamed{.iFormat = 3, .iWidth = kSide, .iHeight = kSide, .iLevelCount = kLevels, .iSourceFormat = 3, .bReuseStorage = true};
    const GFXTextureHost host = oDevice.GetTextureHost();
    uint32 first = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(first, streamed));
    // The temporary chain lives to the end of this statement, and WriteInSlices runs all its steps
    // before it returns.
    ASSERT_NE(WriteInSlices(host, first, kSide, kLevels, MakeChain(kSide, kLevels, 0)), 0u);
    GFXTextureObject storage{GFXTextureObject::kKindTexture, 3, uint8(kLevels), 1, uint16(kSide), uint16(kSide), first};
    // The texture is handed back and not destroyed. From here on the test must not use `first` as
    // a texture of its own; the name is kept only for the comparison below.
    host.pfnReleaseTextureStorage(host.pDevice, storage);

    uint32 second = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(second, streamed));
    // Without the same name the check of the texels would say nothing about reused storage.
    EXPECT_EQ(second, first);
    // With seed 90 every alpha value is 90 lower than in the first chain, far more than the
    // tolerance of 3, so a single leftover texel would be counted.
    const std::vector<uint8> chain = MakeChain(kSide, kLevels, 90);
    ASSERT_NE(WriteInSlices(host, second, kSide, kLevels, chain), 0u);
    ExpectChain(second, kSide, kLevels, chain);
    // One destroy is enough, since both variables hold the same name.
    oDevice.DestroyTextureObject(second);
}

// Vertex colours times a fragment constant.
constexpr const char* kFragmentSource = R"(
precision mediump float;
varying vec4 vColor;
uniform vec4 uFPCustom0;
void main() { gl_FragColor = vColor * uFPCustom0; }
)";

TEST_F(GFXDeviceContextLiveTest, TheProgramBackEndDrawsAColouredTriangle)
{
    Context& context = Start(false);
    [[maybe_unused]] const LeakCheckPause pause;
    Testing::LiveGLProgram program;
    ASSERT_TRUE(program.Link(kFragmentSource));

    // The same colour at all three corners, so interpolation leaves it constant and any covered
    // pixel can be compared.
    static const uint8 colors[3][4] = {{255, 200, 100, 255}, {255, 200, 100, 255}, {255, 200, 100, 255}};
    static const uint16 indices[3] = {0, 1, 2};
    context.SetProgram(program.iProgram, program.aVertexLocations, program.aFragmentLocations, program.aSamplerLocations);
    context.SetStream(Context::kStreamPosition, nullptr, kPositions, 12, 0);
    context.SetStream(Context::kStreamColor, nullptr, colors, 4, 0);
    // Half size: the triangle keeps to the lower left, its hypotenuse through the corner above the centre.
    context.SetProjectionMatrix(Matrix44(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    context.SetFragmentConstant(3, tint, 5);
    context.ApplyRenderStates();
    EXPECT_TRUE(context.DrawIndexedFromMemory(GL_TRIANGLES, 0, 3, GL_UNSIGNED_SHORT, indices));

    // The shader multiplies colour and tint per component: green is 200 * 0.5 = 100, the others
    // are unchanged. The centre lies inside the halved triangle, whose corners are (-0.5, -0.5),
    // (1.5, -0.5) and (-0.5, 1.5).
    ExpectPixel(Read(kSize / 2, kSize / 2), {255, 100, 100, 255});
    // Outside it: the cleared black, top right and bottom left.
    ExpectPixel(Read(kSize - 2, 1), {0, 0, 0, 255});
    // Column 1 has its centre at 1.5 / 32 * 2 - 1, about -0.91, left of the triangle's edge at
    // -0.5. The pixel before it lies beyond the long edge x + y = 1, at about 0.91 on both axes.
    ExpectPixel(Read(1, kSize - 2), {0, 0, 0, 255});

    // Without its program the context refuses to draw.
    context.SetProgram(0, nullptr, nullptr, nullptr);
    EXPECT_FALSE(context.DrawArrays(GL_TRIANGLES, 0, 3));
}
}
}
