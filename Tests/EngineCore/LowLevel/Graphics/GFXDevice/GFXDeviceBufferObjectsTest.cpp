/*
 * Runs the device's buffer object functions on a recording OpenGL driver and compares the calls
 * that reach it with expected ones. A test starts the device through Start, which drops the calls
 * of the start-up, then creates, updates or destroys records and looks at three things: the
 * recorded calls, the caller's record pointer and the device's object counts. The create and
 * destroy functions change the caller's pointer themselves, so a null pointer afterwards is part
 * of the result. The recorder is shared static state, which is why it is reset between tests and
 * between the cases of a loop.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::RecordingGL;
using Testing::RecordingGLHost;

// A null of pointer type for the data argument of glBufferData: the store is allocated without
// contents.
const void* const kNull = nullptr;

class GFXDeviceBufferObjectsTest : public ::testing::Test
{
  protected:
    // The recorder is reached through static functions and not through the fixture, so a new
    // fixture object alone would not clear it.
    void SetUp() override { RecordingGL::Reset(); }

    // Starts the device on a context of `api` from the driver's vendor `vendor`.
    void Start(uint32 api, const char* vendor)
    {
        // Vendor and API are set before Init, so that the device comes up on the driver and
        // context the test asks for.
        RecordingGL::Strings()[GL_VENDOR] = vendor;
        oHost.iContextAPI = api;
        oDevice.SetHost(&oHost);
        ASSERT_TRUE(oDevice.Init(0, 0, 16, 16));
        // Drops what Init sent, so that a test sees the calls of its own steps.
        RecordingGL::Calls().clear();
    }

    RecordingGLHost oHost;
    GFXDevice oDevice;
};

TEST_F(GFXDeviceBufferObjectsTest, CreationAllocatesTheStoreWithTheUsageOfItsKind)
{
    struct UsageCase
    {
        uint32 iAPI;
        const char* pVendor;
        bool bDynamic;
        // Expected answer of both create calls. The usage below is compared only when this is
        // true, so the refused case leaves it 0.
        bool bCreated;
        GLenum iUsage;
    };
    // Dynamic buffer objects only where the vendor gains from them; the program back end streams them.
    const UsageCase cases[] = {{GFXDeviceHost::kContextAPIGLES2, "Recorder", false, true, GL_STATIC_DRAW},
                               {GFXDeviceHost::kContextAPIGLES2, "Recorder", true, false, 0},
                               {GFXDeviceHost::kContextAPIGLES2, "NVIDIA Corporation", true, true, GL_STREAM_DRAW},
                               {GFXDeviceHost::kContextAPIGLES1, "NVIDIA Corporation", true, true, GL_DYNAMIC_DRAW},
                               {GFXDeviceHost::kContextAPIGLES1, "NVIDIA Corporation", false, true, GL_STATIC_DRAW}};
    for (const UsageCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.pVendor) + (test.bDynamic ? " dynamic" : " static"));
        Start(test.iAPI, test.pVendor);
        GFXBufferObject* vertices = nullptr;
        GFXBufferObject* indices = nullptr;
        // The third argument is the size of the whole store in bytes, not a vertex count: the 96
        // comes back unchanged in iSize and in glBufferData, as the 6 does for the indices.
        EXPECT_EQ(oDevice.CreateVertexBufferObject(vertices, 12, 96, test.bDynamic), test.bCreated);
        EXPECT_EQ(oDevice.CreateIndexBufferObject(indices, 2, 6, test.bDynamic), test.bCreated);
        EXPECT_EQ(vertices != nullptr, test.bCreated);
        // A refused creation leaves null pointers, so the records may be read only in here.
        if (test.bCreated)
        {
            EXPECT_EQ(vertices->iSize, 96u);
            EXPECT_EQ(vertices->iUsage, test.iUsage);
            EXPECT_EQ(RecordingGL::CallsOf("glBufferData"),
                      (std::vector<std::string>{RecordingGL::Call("glBufferData", GL_ARRAY_BUFFER, 96, kNull, test.iUsage),
                                                RecordingGL::Call("glBufferData", GL_ELEMENT_ARRAY_BUFFER, 6, kNull, test.iUsage)}));
            EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 1u);
            EXPECT_EQ(oDevice.GetIndexBufferObjectCount(), 1u);
        }
        // Runs for the refused case too, where both pointers are null; the counts must be 0 either
        // way.
        oDevice.DestroyVertexBufferObject(vertices);
        oDevice.DestroyIndexBufferObject(indices);
        EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
        EXPECT_EQ(oDevice.GetIndexBufferObjectCount(), 0u);
        oDevice.Shutdown();
        // SetUp runs once for the whole loop, so each case has to clear the recorder for the next
        // one itself.
        RecordingGL::Reset();
    }
}

TEST_F(GFXDeviceBufferObjectsTest, AFailedGenerationOrAStoppedDeviceLeavesTheSlotNull)
{
    // An arbitrary non-null value that is never dereferenced. It shows that the refused call
    // writes null to the slot; starting from null, an untouched slot would pass as well.
    GFXBufferObject* record = reinterpret_cast<GFXBufferObject*>(uintptr_t(16));
    EXPECT_FALSE(oDevice.CreateVertexBufferObject(record, 12, 96, false));
    EXPECT_EQ(record, nullptr);
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    // The next generated name is 0, which OpenGL reserves to mean no buffer, so the device has to
    // take it as a failed generation.
    RecordingGL::NextName() = 0;
    EXPECT_FALSE(oDevice.CreateIndexBufferObject(record, 2, 6, false));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(oDevice.GetIndexBufferObjectCount(), 0u);
}

TEST_F(GFXDeviceBufferObjectsTest, AnOrphaningUpdateRespecifiesTheWholeStoreFirst)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    GFXBufferObject* record = nullptr;
    ASSERT_TRUE(oDevice.CreateVertexBufferObject(record, 12, 96, false));
    const uint8 data[24] = {};
    RecordingGL::Calls().clear();
    // 72 + 24 = 96 ends exactly at the end of the store, the last range that fits. Respecifying
    // with null data first lets the driver hand out fresh memory while draws already queued keep
    // the old contents.
    EXPECT_TRUE(oDevice.UpdateVertexBufferObject(record, 72, 24, data, true));
    // Without orphaning no glBufferData may appear, since it would discard the bytes outside the
    // range.
    EXPECT_TRUE(oDevice.UpdateVertexBufferObject(record, 0, 24, data, false));
    const GLuint name = record->iName;
    EXPECT_EQ(RecordingGL::Calls(), (std::vector<std::string>{RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, name),
                                                              RecordingGL::Call("glBufferData", GL_ARRAY_BUFFER, 96, kNull, GL_STATIC_DRAW),
                                                              RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 72, 24, data),
                                                              RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, 0),
                                                              RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, name),
                                                              RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 0, 24, data),
                                                              RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, 0)}));
    oDevice.DestroyVertexBufferObject(record);
}

TEST_F(GFXDeviceBufferObjectsTest, UpdatesWithoutARecordDataOrRoomAreRefused)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    GFXBufferObject* record = nullptr;
    ASSERT_TRUE(oDevice.CreateIndexBufferObject(record, 2, 8, false));
    const uint8 data[8] = {};
    // The creation's own calls must not count in the check for an empty list below.
    RecordingGL::Calls().clear();
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(nullptr, 0, 8, data, false));
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 0, 8, nullptr, false));
    // Past the end of the store, also where offset and size wrap around 32 bits.
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 2, 8, data, true));
    // 0xFFFFFFF8 + 8 is 0 in 32 bits, which a plain comparison of that sum with the size of 8
    // would let through.
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 0xFFFFFFF8u, 8, data, false));
    // The refusals come before any driver call, even before the respecification that the orphaning
    // update asked for.
    EXPECT_TRUE(RecordingGL::Calls().empty());
    EXPECT_TRUE(oDevice.UpdateIndexBufferObject(record, 0, 8, data, false));
    oDevice.DestroyIndexBufferObject(record);
}

TEST_F(GFXDeviceBufferObjectsTest, DestroyingTwiceDeletesOnce)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    GFXBufferObject* first = nullptr;
    GFXBufferObject* second = nullptr;
    ASSERT_TRUE(oDevice.CreateVertexBufferObject(first, 12, 12, false));
    ASSERT_TRUE(oDevice.CreateVertexBufferObject(second, 12, 12, false));
    // Copied now because the destroy call sets `first` to null.
    const GLuint name = first->iName;
    RecordingGL::Calls().clear();
    oDevice.DestroyVertexBufferObject(first);
    // Gets the null that the first call left, so no second glDeleteBuffers may follow.
    oDevice.DestroyVertexBufferObject(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteBuffers"),
              (std::vector<std::string>{RecordingGL::Call("glDeleteBuffers", 1, static_cast<const void*>(&name))}));
    // The other record of the same kind must still be there, with a name of its own.
    EXPECT_NE(name, second->iName);
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 1u);
    oDevice.DestroyVertexBufferObject(second);
}
}
}
