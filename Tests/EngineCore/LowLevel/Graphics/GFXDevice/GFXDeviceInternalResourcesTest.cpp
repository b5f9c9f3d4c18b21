/*
 * Checks the resources the device makes for itself: a sample kernel, a random normal texture,
 * default and projector textures, a default material and the dynamic vertex buffers. Textures and
 * material come from a resource factory, so they appear only when texture services are bound to
 * this very device, and they go with its shutdown. The buffers are made on first need, grow by a
 * rule of their own, and are filled through lock and unlock, which send the vertices to a GL
 * buffer object where there is one. GL calls are taken from a recorder and compared by name, size
 * and offset. Releasing, creating and shutting down are repeated throughout, because each must
 * tolerate a second call.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "Tests/Support/DeviceTextureServices.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::DeviceTextureServices;
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::RecordingGL;
using Testing::RecordingGLHost;

using Pixels = uint8[GFXDevice::kRandomNormalTextureSize * GFXDevice::kRandomNormalTextureSize * 4];

class GFXDeviceInternalResourcesTest : public ::testing::Test
{
protected:
    // The recorder is shared between tests, so its strings and calls are cleared first.
    void SetUp() override { RecordingGL::Reset(); }

    // NVIDIA drivers get dynamic buffer objects.
    void Start(const char* vendor = "NVIDIA Corporation")
    {
        // Set before Init, since the device chooses whether to use dynamic buffer objects from the
        // vendor while starting. This function binds no texture services, so the device has no
        // default texture unless the test has bound them itself.
        RecordingGL::Strings()[GL_VENDOR] = vendor;
        oDevice.SetHost(&oHost);
        ASSERT_TRUE(oDevice.Init({.iWidth = 16, .iHeight = 16}));
        RecordingGL::Calls().clear();
    }

    static void ExpectTexCoord(const uint8* vertex, const GFXVertexFormat& format, float u, float v)
    {
        float uv[2];
        // Copied out and not cast, because the vertex is a plain byte array. iTexCoord0 is the
        // byte offset of the coordinates within a vertex.
        std::memcpy(uv, vertex + format.iTexCoord0, sizeof uv);
        EXPECT_EQ(uv[0], u);
        EXPECT_EQ(uv[1], v);
    }

    RecordingGLHost oHost;
    GFXDevice oDevice;
};

TEST_F(GFXDeviceInternalResourcesTest, TheSampleKernelIsTheSameOnEveryRunAndLeavesTheGeneratorsAlone)
{
    // Known seeds in both generators, so that a draw from either one while a device is constructed
    // would show.
    Math::SetRandomSeed(12345);
    Math::SetFastRandomSeed(6789);
    // Never initialised: the kernel is already there after construction, which is why the seeds
    // are checked straight away.
    const GFXDevice other;
    EXPECT_EQ(Math::GetRandomSeed(), 12345u);
    EXPECT_EQ(Math::GetFastRandomSeed(), 6789u);

    // A reference and not a pointer, so that sizeof and the loop below cover the whole kernel.
    const auto& kernel = oDevice.GetAOSampleKernel();
    EXPECT_EQ(std::memcmp(kernel, other.GetAOSampleKernel(), sizeof kernel), 0);
    // The first and the last sample are pinned as numbers. Comparing two devices in one run could
    // not notice a change to the sequence itself.
    const float pinned[2][4] = {{-0.0890711322f, -0.240359142f, 0.189797133f, 0.0f}, {-0.358568013f, 0.0620182045f, 0.629776895f, 0.0f}};
    for (uint32 c = 0; c < 4; ++c)
    {
        EXPECT_FLOAT_EQ(kernel[0][c], pinned[0][c]);
        EXPECT_FLOAT_EQ(kernel[GFXDevice::kAOSampleKernelSize - 1][c], pinned[1][c]);
    }
    // Samples lie in the upper half of the unit sphere.
    for (const auto& sample : kernel)
    {
        EXPECT_GT(sample[2], 0.0f);
        // Strictly less than 1: the samples lie inside the sphere and not on its surface.
        EXPECT_LT(std::sqrt(sample[0] * sample[0] + sample[1] * sample[1] + sample[2] * sample[2]), 1.0f);
        EXPECT_EQ(sample[3], 0.0f);
    }
}

TEST_F(GFXDeviceInternalResourcesTest, RandomNormalsAreUnitVectorsTheSameOnEveryRun)
{
    // The builder must leave the engine's generator as it found it, and its output must not depend
    // on this seed.
    Math::SetRandomSeed(424242);
    Pixels first, second;
    GFXDevice::BuildRandomNormals(first);
    EXPECT_EQ(Math::GetRandomSeed(), 424242u);
    GFXDevice::BuildRandomNormals(second);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    // Each pixel is x, y, z and a fourth byte, with 127 standing for zero. The first pixel gives x
    // = (24 - 127) / 127 = -0.811 and y = (51 - 127) / 127 = -0.598, whose squares add up to about
    // 1.016.
    const uint8 pinnedHead[16] = {24, 51, 127, 0, 252, 106, 127, 0, 141, 0, 127, 0, 8, 173, 127, 0};
    const uint8 pinnedTail[4] = {45, 224, 127, 0};
    EXPECT_EQ(std::memcmp(first, pinnedHead, sizeof pinnedHead), 0);
    EXPECT_EQ(std::memcmp(first + sizeof first - 4, pinnedTail, sizeof pinnedTail), 0);
    for (uint32 i = 0; i < sizeof first; i += 4)
    {
        const float x = (float(first[i]) - 127.0f) / 127.0f, y = (float(first[i + 1]) - 127.0f) / 127.0f;
        // A step of one in a byte is 1/127, which can shift the squared length by a little over
        // 0.02, so the tolerance is set just above that.
        EXPECT_NEAR(x * x + y * y, 1.0f, 0.03f) << "pixel " << i / 4;
        // The vectors lie in the plane: z is the byte for zero.
        EXPECT_EQ(first[i + 2], 127);
        EXPECT_EQ(first[i + 3], 0);
    }
}

TEST_F(GFXDeviceInternalResourcesTest, TheDevicesTexturesAreFactoryTexturesThatGoWithShutdown)
{
    RecordingGL::Strings()[GL_VENDOR] = "Recorder";
    // Bound before Init, so that Init can make the default texture and material.
    DeviceTextureServices services(oDevice);
    oDevice.SetHost(&oHost);
    ASSERT_TRUE(oDevice.Init({.iWidth = 16, .iHeight = 16}));
    const GFXTexture* texture = oDevice.GetDefaultTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 8u);
    EXPECT_EQ(texture->GetHeight(), 8u);
    EXPECT_EQ(texture->GetPixelFormat(), 3u);
    EXPECT_EQ(texture->GetMipCount(), 1u);
    EXPECT_EQ(texture->GetKind(), GFXTexture::kKindTexture);
    EXPECT_NE(texture->GetDeviceHandle(), 0u);
    // Exactly one upload of one level. The last argument only has to be some pointer that is not
    // null, as the address of the pixels is not known here.
    EXPECT_EQ(RecordingGL::CallsOf("glTexImage2D"),
              (std::vector<std::string>{RecordingGL::Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texture)}));
    EXPECT_EQ(oDevice.GetTextureObjectCount(), 1u);
    // The texture and the default material.
    EXPECT_EQ(services.Factory().GetTemporaryResourceCount(), 2u);

    RecordingGL::Calls().clear();
    // Every creation is asked for twice, but the list below holds three uploads: one of 16 by 16
    // for the normals and two of 32 by 32 for the projector. The second requests find the textures
    // already made.
    ASSERT_TRUE(oDevice.CheckCreateRandomNormalTexture());
    ASSERT_TRUE(oDevice.CheckCreateRandomNormalTexture());
    oDevice.CheckCreateProjectorResources();
    oDevice.CheckCreateProjectorResources();
    EXPECT_EQ(RecordingGL::CallsOf("glTexImage2D"),
              (std::vector<std::string>{RecordingGL::Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texture),
                                        RecordingGL::Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texture),
                                        RecordingGL::Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texture)}));
    EXPECT_EQ(oDevice.GetTextureObjectCount(), 4u);
    // The four textures and the default material.
    EXPECT_EQ(services.Factory().GetTemporaryResourceCount(), 5u);
    for (const GFXTexture* made : {oDevice.GetRandomNormalTexture(), oDevice.GetProjectorTexture(0), oDevice.GetProjectorTexture(1)})
    {
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetPixelFormat(), 3u);
        EXPECT_EQ(made->GetMipCount(), 1u);
    }

    RecordingGL::Calls().clear();
    oDevice.Shutdown();
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteTextures").size(), 4u);
    EXPECT_EQ(oDevice.GetTextureObjectCount(), 0u);
    EXPECT_EQ(services.Factory().GetTemporaryResourceCount(), 0u);
    EXPECT_EQ(oDevice.GetDefaultTexture(), nullptr);
    EXPECT_EQ(oDevice.GetRandomNormalTexture(), nullptr);
    EXPECT_EQ(oDevice.GetProjectorTexture(1), nullptr);
    // Recording starts only now, to show that a second shutdown and release are silent as well as
    // without effect.
    LogRecorder log;
    oDevice.Shutdown();
    oDevice.ReleaseInternalResources();
    EXPECT_TRUE(LogRecorder::Lines().empty());
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteTextures").size(), 4u);
}

// The device's textures are made on the device itself: without a factory, or while the textures'
// host is another device, none is made and nothing reaches either device.
TEST_F(GFXDeviceInternalResourcesTest, NoTexturesWithoutTheFactoryOrOnAnotherDevice)
{
    // No factory is bound at this point, so the device starts without its default texture and
    // cannot make the normals either.
    Start();
    EXPECT_EQ(oDevice.GetDefaultTexture(), nullptr);
    EXPECT_FALSE(oDevice.CheckCreateRandomNormalTexture());
    GFXDevice other;
    other.SetHost(&oHost);
    ASSERT_TRUE(other.Init({.iWidth = 16, .iHeight = 16}));
    // Bound only after the other device's Init, so that device has made no texture of its own and
    // all the counts below are expected to be 0.
    DeviceTextureServices services(other);
    RecordingGL::Calls().clear();
    EXPECT_FALSE(oDevice.CreateDefaultTexture());
    EXPECT_FALSE(oDevice.CheckCreateRandomNormalTexture());
    oDevice.CheckCreateProjectorResources();
    EXPECT_EQ(oDevice.GetProjectorTexture(0), nullptr);
    EXPECT_EQ(oDevice.GetProjectorTexture(1), nullptr);
    EXPECT_EQ(oDevice.GetTextureObjectCount(), 0u);
    EXPECT_EQ(other.GetTextureObjectCount(), 0u);
    EXPECT_EQ(services.Factory().GetTemporaryResourceCount(), 0u);
    EXPECT_TRUE(RecordingGL::CallsOf("glTexImage2D").empty());
    // Shut down explicitly while the services bound to it are still alive. They were declared
    // later, so they are destroyed first.
    other.Shutdown();
}

TEST_F(GFXDeviceInternalResourcesTest, TheDefaultMaterialComesWithTheDefaultTexture)
{
    // The services come before Start, because the material is made during Init together with the
    // texture.
    DeviceTextureServices services(oDevice);
    Start();
    GFXMaterial* material = oDevice.GetDefaultMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(services.Factory().GetTemporaryResourceCount(), 2u);
    // Middle grey with full alpha, red in the highest byte.
    EXPECT_EQ(material->GetDiffuse(), 0x7F7F7FFFu);
    EXPECT_EQ(material->GetFlags(), 0x20u);
    // Asking again succeeds and keeps what is there: the material is still the same object.
    EXPECT_TRUE(oDevice.CreateDefaultTexture());
    EXPECT_EQ(oDevice.GetDefaultMaterial(), material);
    oDevice.Shutdown();
    EXPECT_EQ(oDevice.GetDefaultMaterial(), nullptr);
    EXPECT_EQ(services.Factory().GetTemporaryResourceCount(), 0u);
}

TEST_F(GFXDeviceInternalResourcesTest, DynamicBuffersTakeTheirFormatAndGrowByTheirRule)
{
    struct GrowthCase
    {
        GFXDevice::DynamicBuffer eBuffer;
        uint8 iFormat;
        // Pairs of vertices asked for and vertices the buffer then holds, applied in order to one
        // buffer, so each result depends on the one before.
        std::vector<std::pair<uint32, uint32>> aNeedsAndCounts;
    };
    // The first request is met exactly. After that the 2D buffer grows in steps of 1024 until the
    // need fits: 11 gives 10 + 1024 = 1034, and 4107 goes from 2058 through 3082 and 4106 to 5130.
    // The curve buffer adds 512, so 300 gives 513. The others grow to just what is needed, and a
    // smaller need, such as 7 after 10, never shrinks them.
    const GrowthCase cases[] = {
        {GFXDevice::kDynamicBuffer2D, 20, {{10, 10}, {10, 10}, {11, 1034}, {1500, 2058}, {4107, 5130}}},
        {GFXDevice::kDynamicBufferCurve, 5, {{1, 1}, {300, 513}}},
        {GFXDevice::kDynamicBufferSkinning, 8, {{10, 10}, {7, 10}, {13, 13}}},
        {GFXDevice::kDynamicBufferParticles1, 6, {{12, 12}, {30, 30}}},
        {GFXDevice::kDynamicBufferParticles2, 6, {{5, 5}}},
        {GFXDevice::kDynamicBufferTrail, 6, {{5, 5}}},
        {GFXDevice::kDynamicBufferBillboard, 6, {{6, 6}}},
    };
    Start();
    for (const GrowthCase& test : cases)
    {
        SCOPED_TRACE(int(test.eBuffer));
        // Nothing is made until the first need.
        EXPECT_EQ(oDevice.GetDynamicBuffer(test.eBuffer), nullptr);
        for (const auto& [need, count] : test.aNeedsAndCounts)
        {
            GFXDynamicVertexBuffer* buffer = oDevice.CheckCreateDynamicBuffer(test.eBuffer, need);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer, oDevice.GetDynamicBuffer(test.eBuffer));
            EXPECT_EQ(buffer->GetFormat().iFormat, test.iFormat);
            EXPECT_EQ(buffer->GetVertexCount(), count) << "need " << need;
            ASSERT_NE(buffer->GetBufferObject(), nullptr);
            // The GL buffer follows the vertex count at each growth, so its size in bytes is
            // always count times stride.
            EXPECT_EQ(buffer->GetBufferObject()->iSize, count * buffer->GetFormat().iStride);
            EXPECT_EQ(buffer->GetBufferObject()->iUsage, uint32(GL_STREAM_DRAW));
        }
    }
    // The count itself is no buffer, so it is refused as an index.
    EXPECT_EQ(oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferCount, 4), nullptr);

    // Without dynamic buffer objects the vertices stay in engine memory.
    oDevice.Shutdown();
    // The vendor is read at Init, so the device is shut down and the recorder emptied before
    // starting under another name.
    RecordingGL::Reset();
    Start("Mesa");
    GFXDynamicVertexBuffer* buffer = oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBuffer2D, 4);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferObject(), nullptr);
    EXPECT_NE(buffer->GetData(), nullptr);
    EXPECT_TRUE(RecordingGL::CallsOf("glGenBuffers").empty());
}

TEST_F(GFXDeviceInternalResourcesTest, NewVerticesStartAsTheirDrawingExpects)
{
    Start();
    // Whole quads of six vertices get their corners; the vertex past the last whole quad stays zero.
    GFXDynamicVertexBuffer* particles = oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferParticles1, 13);
    ASSERT_NE(particles, nullptr);
    const GFXVertexFormat& format = particles->GetFormat();
    // Two triangles per quad. The fifth and sixth vertices repeat the first and third corners,
    // which share the diagonal.
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
    // Of 13 vertices, 12 form two whole quads. Vertex 12 would begin a third quad that has no
    // room.
    for (uint32 vertex = 0; vertex < 12; ++vertex)
        ExpectTexCoord(particles->GetData() + vertex * format.iStride, format, corners[vertex % 6][0], corners[vertex % 6][1]);
    ExpectTexCoord(particles->GetData() + 12 * format.iStride, format, 0, 0);
    // Growing sets up the whole quads among the new vertices only.
    particles = oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferParticles1, 24);
    ASSERT_NE(particles, nullptr);
    // Vertices 13 to 23 are new, but quads start at multiples of six. The one from 12 to 17
    // includes an old vertex, so it is not set up, and only 18 to 23 get corners.
    for (uint32 vertex = 12; vertex < 18; ++vertex)
        ExpectTexCoord(particles->GetData() + vertex * format.iStride, format, 0, 0);
    for (uint32 vertex = 18; vertex < 24; ++vertex)
        ExpectTexCoord(particles->GetData() + vertex * format.iStride, format, corners[vertex % 6][0], corners[vertex % 6][1]);
    // Only the added part is sent: at 24 bytes a vertex, 11 vertices starting at byte 312.
    EXPECT_EQ(RecordingGL::CallsOf("glBufferSubData").back(),
              RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 13 * 24, 11 * 24, particles->GetData()));

    // The skinning's further component is all ones, the rest zero.
    GFXDynamicVertexBuffer* skinning = oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferSkinning, 3);
    ASSERT_NE(skinning, nullptr);
    const GFXVertexFormat& skin = skinning->GetFormat();
    ASSERT_EQ(skin.iStride, 44u);
    // Goes byte by byte over all three vertices. The remainder by the stride of 44 gives the place
    // within a vertex, and only the four bytes at iColor are 0xFF.
    for (uint32 i = 0; i < 3u * skin.iStride; ++i)
    {
        const uint32 at = i % skin.iStride;
        EXPECT_EQ(skinning->GetData()[i], at >= uint32(skin.iColor) && at < uint32(skin.iColor) + 4 ? 0xFF : 0) << i;
    }
}

TEST_F(GFXDeviceInternalResourcesTest, TheRingOrphansTheBufferWhenItStartsAgain)
{
    Start();
    GFXDynamicVertexBuffer* buffer = oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBuffer2D, 1000);
    ASSERT_NE(buffer, nullptr);
    RecordingGL::Calls().clear();
    struct RangeCase
    {
        uint32 iCount;
        uint32 iFirst;
    };
    // Ranges follow each other while they end before the last vertex; one that would reach it starts again at 0.
    const RangeCase cases[] = {{600, 0}, {399, 600}, {1, 0}, {998, 1}, {1000, 0}};
    for (const RangeCase& test : cases)
    {
        ASSERT_NE(buffer->LockNextRange(test.iCount), nullptr);
        // The refused lock must also leave the open one alone: the range checked after the unlock
        // is still the first one.
        EXPECT_EQ(buffer->LockNextRange(1), nullptr) << "one lock at a time";
        buffer->Unlock(oDevice);
        EXPECT_EQ(buffer->GetFirstVertex(), test.iFirst);
        EXPECT_EQ(buffer->GetEndVertex(), test.iFirst + test.iCount);
    }
    const void* data = buffer->GetData();
    const void* const null = nullptr;
    // The same size with null data gives the buffer fresh storage, so draws still using the old
    // contents are not disturbed. It is expected twice, once for each return to 0; the very first
    // range needs none.
    const std::string orphan = RecordingGL::Call("glBufferData", GL_ARRAY_BUFFER, 1000 * 20, null, GL_STREAM_DRAW);
    EXPECT_EQ(RecordingGL::CallsOf("glBufferData"), (std::vector<std::string>{orphan, orphan}));
    // Offsets and sizes are in bytes at 20 a vertex, so the second range begins at 600 * 20 =
    // 12000. Each unlock sends only the range that was locked.
    EXPECT_EQ(RecordingGL::CallsOf("glBufferSubData"),
              (std::vector<std::string>{RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 0, 600 * 20, data),
                                        RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 600 * 20, 399 * 20, data),
                                        RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 0, 1 * 20, data),
                                        RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 1 * 20, 998 * 20, data),
                                        RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 0, 1000 * 20, data)}));
    EXPECT_EQ(buffer->LockNextRange(1001), nullptr) << "more than the buffer holds";
    EXPECT_EQ(buffer->LockNextRange(0), nullptr);
}

TEST_F(GFXDeviceInternalResourcesTest, LocksStayInsideTheBuffer)
{
    Start();
    // Stands on its own, outside the device's set of buffers, so the test has to size and release
    // it itself.
    GFXDynamicVertexBuffer buffer(*GFXVertexFormat::Find(20));
    {
        LogRecorder log;
        EXPECT_EQ(buffer.Lock(GFXDynamicVertexBuffer::kLockWrite, 0, 0, GFXDynamicVertexBuffer::kUploadRange), nullptr);
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 2, "Locking an empty vertex buffer"}}));
    }
    ASSERT_TRUE(buffer.Resize(oDevice, 8));
    struct LockCase
    {
        uint32 iFirst;
        uint32 iCount;
        bool bLocked;
    };
    // The first vertex must lie inside the buffer even for a count of 0, so {7, 0} passes and {8,
    // 0} does not. The last two cases would wrap in 32 bits: 0xFFFFFFFF + 2 is 1 and 4 +
    // 0xFFFFFFFE is 2, both of which look small enough if first and count are simply added.
    const LockCase cases[] = {{0, 0, true}, {7, 1, true}, {7, 0, true}, {8, 0, false}, {7, 2, false}, {0xFFFFFFFFu, 2, false}, {4, 0xFFFFFFFEu, false}};
    for (const LockCase& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.iFirst) + " " + std::to_string(test.iCount));
        const uint8* bytes = buffer.Lock(GFXDynamicVertexBuffer::kLockReadWrite, test.iFirst, test.iCount, GFXDynamicVertexBuffer::kUploadRange);
        EXPECT_EQ(bytes != nullptr, test.bLocked);
        if (bytes)
        {
            EXPECT_EQ(bytes, buffer.GetData() + test.iFirst * 20);
            buffer.Unlock(oDevice);
        }
    }
    // A read lock sends nothing back.
    RecordingGL::Calls().clear();
    // Asks for an orphaning upload as well, to show that a read lock overrides it: the unlock
    // makes no GL call.
    ASSERT_NE(buffer.Lock(GFXDynamicVertexBuffer::kLockRead, 0, 0, GFXDynamicVertexBuffer::kUploadOrphan), nullptr);
    buffer.Unlock(oDevice);
    EXPECT_TRUE(RecordingGL::Calls().empty());
    // Shrinking keeps the first vertices.
    ASSERT_TRUE(buffer.Resize(oDevice, 2));
    EXPECT_EQ(buffer.GetVertexCount(), 2u);
    // Releasing takes the device as an argument, and the second call must not lower the device's
    // count again.
    buffer.ReleaseBufferObject(oDevice);
    buffer.ReleaseBufferObject(oDevice);
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
}

TEST_F(GFXDeviceInternalResourcesTest, ReleasingTwiceDeletesEachBufferOnce)
{
    Start();
    // One of every kind, so that a kind left out of the release would show in the delete count.
    for (uint32 which = 0; which < GFXDevice::kDynamicBufferCount; ++which)
        ASSERT_NE(oDevice.CheckCreateDynamicBuffer(GFXDevice::DynamicBuffer(which), 6), nullptr);
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), uint32(GFXDevice::kDynamicBufferCount));
    RecordingGL::Calls().clear();
    oDevice.ReleaseInternalResources();
    oDevice.ReleaseInternalResources();
    // Two releases but one deletion per buffer, since the first release forgets the buffers.
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteBuffers").size(), size_t(GFXDevice::kDynamicBufferCount));
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
    EXPECT_EQ(oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferCurve), nullptr);
    // Made again on the next need.
    EXPECT_NE(oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferCurve, 1), nullptr);
}

TEST_F(GFXDeviceInternalResourcesTest, ReleasingTheBufferBeingDrawnFromLeavesNothingToDrawFrom)
{
    Start();
    ASSERT_NE(oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBuffer2D, 6), nullptr);
    // Makes the buffer the current vertex source, so the device holds a second pointer to it
    // beside the one in its set.
    oDevice.SetDynamicVertexBuffer(0, GFXDevice::kDynamicBuffer2D);
    oDevice.ReleaseInternalResources();
    // The release must clear this pointer too, or the next draw would use a buffer that is gone.
    EXPECT_EQ(oDevice.GetInputDatas().pDynamicVertexBuffer, nullptr);
    RecordingGL::Calls().clear();
    // The usual drawing sequence is still allowed with no source set. It just ends without a draw
    // call.
    oDevice.SetupVertexStreams();
    oDevice.DrawCurrentPrimitives();
    EXPECT_TRUE(RecordingGL::CallsOf("glDrawArrays").empty());
}

TEST(GFXDeviceInternalResourcesWithoutContextTest, ABufferMadeBeforeInitGoesWithTheDevice)
{
    // Has neither host nor Init, so no GL is available and the vertices stay in engine memory.
    // There is no shutdown either: the buffer is freed when the device goes out of scope.
    GFXDevice device;
    GFXDynamicVertexBuffer* buffer = device.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferTrail, 16);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferObject(), nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), 16u);
}
}
}
