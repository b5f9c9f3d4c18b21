/*
 * Checks how the device creates, updates, reuses and destroys GL buffers, textures and
 * renderbuffers by recording the GL calls it makes, without a real driver. The recorder is static
 * state shared by the tests: the strings and limits it answers with must be set before the device
 * starts, because Init derives its capabilities from them. Start then drops the calls made by
 * Init, so a test sees only those of the operation under test. The device's own object counts are
 * checked beside the calls, with textures measured against those the device makes for itself.
 * Tests that loop over several contexts shut the device down and reset the recorder after each
 * case.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextureFormat.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::RecordingGL;
using Testing::RecordingGLHost;

// A null of type const void*, where a bare nullptr would have a type of its own; it stands for the
// data argument in expected calls that upload nothing.
const void* const kNull = nullptr;

class GFXDeviceObjectsTest : public ::testing::Test
{
  protected:
    // The recorder is static, so answers and calls left by the previous test would otherwise carry
    // over into this one.
    void SetUp() override { RecordingGL::Reset(); }

    // Starts the device on a context of `api` from the driver's vendor `vendor`.
    void Start(uint32 api, const char* vendor)
    {
        // Has to be in place before Init, which reads the vendor. Other answers a test needs, such
        // as extensions, must likewise be set before calling Start. The assert below leaves only
        // this function when it fails; the calling test carries on.
        RecordingGL::Strings()[GL_VENDOR] = vendor;
        oHost.iContextAPI = api;
        oDevice.SetHost(&oHost);
        ASSERT_TRUE(oDevice.Init({.iWidth = 16, .iHeight = 16}));
        // The device's own default texture.
        iOwnTextures = oDevice.GetTextureObjectCount();
        // Leaves out the calls of Init, so expected call lists begin with the test's own
        // operation.
        RecordingGL::Calls().clear();
    }

    // Declared before the device and so destroyed after it, which keeps the pointer given to
    // SetHost valid for the device's whole life.
    RecordingGLHost oHost;
    GFXDevice oDevice;
    // The baseline for texture counts: tests expect this number plus the textures they made
    // themselves.
    uint32 iOwnTextures = 0;
};

TEST_F(GFXDeviceObjectsTest, CreationAllocatesTheStoreWithTheUsageOfItsKind)
{
    struct UsageCase
    {
        uint32 iAPI;
        const char* pVendor;
        bool bDynamic;
        bool bCreated;
        // Zero where creation is refused; it is not compared in that case.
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
        // The third argument is the size of the store in bytes: 96 comes back as iSize and as the
        // size passed to glBufferData.
        EXPECT_EQ(oDevice.CreateVertexBufferObject(vertices, 12, 96, test.bDynamic), test.bCreated);
        EXPECT_EQ(oDevice.CreateIndexBufferObject(indices, 2, 6, test.bDynamic), test.bCreated);
        EXPECT_EQ(vertices != nullptr, test.bCreated);
        if (test.bCreated)
        {
            EXPECT_EQ(vertices->iSize, 96u);
            EXPECT_EQ(vertices->iUsage, test.iUsage);
            // Creation only allocates: the data pointer is null, and the contents come later
            // through an update. The list is compared whole, so there is exactly one allocation
            // per buffer.
            EXPECT_EQ(RecordingGL::CallsOf("glBufferData"),
                      (std::vector<std::string>{RecordingGL::Call("glBufferData", GL_ARRAY_BUFFER, 96, kNull, test.iUsage),
                                                RecordingGL::Call("glBufferData", GL_ELEMENT_ARRAY_BUFFER, 6, kNull, test.iUsage)}));
            EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 1u);
            EXPECT_EQ(oDevice.GetIndexBufferObjectCount(), 1u);
        }
        // Also runs after a refused creation, where the record is null; destroying null must leave
        // the counts at zero.
        oDevice.DestroyVertexBufferObject(vertices);
        oDevice.DestroyIndexBufferObject(indices);
        EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
        EXPECT_EQ(oDevice.GetIndexBufferObjectCount(), 0u);
        // The cases share one device. Without the shutdown and the reset, the next Start would
        // begin with this case's objects, calls and vendor still in place.
        oDevice.Shutdown();
        RecordingGL::Reset();
    }
}

TEST_F(GFXDeviceObjectsTest, AFailedGenerationOrAStoppedDeviceLeavesTheSlotNull)
{
    // A made-up address that is never read through. Because it is not null, the checks below prove
    // that a failed creation overwrites the caller's pointer. The first attempt is made before the
    // device has been started at all.
    GFXBufferObject* record = reinterpret_cast<GFXBufferObject*>(uintptr_t(16));
    EXPECT_FALSE(oDevice.CreateVertexBufferObject(record, 12, 96, false));
    EXPECT_EQ(record, nullptr);
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    // Makes the recorder hand out name 0, which GL reserves for no object, so the creation has to
    // count as failed.
    RecordingGL::NextName() = 0;
    EXPECT_FALSE(oDevice.CreateIndexBufferObject(record, 2, 6, false));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(oDevice.GetIndexBufferObjectCount(), 0u);
}

// Respecifying the store with null data lets a driver supply new memory instead of waiting for
// draws that still use the old. The old contents are lost with it, so whatever lies outside the
// updated range is undefined afterwards.
TEST_F(GFXDeviceObjectsTest, AnOrphaningUpdateRespecifiesTheWholeStoreFirst)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    GFXBufferObject* record = nullptr;
    ASSERT_TRUE(oDevice.CreateVertexBufferObject(record, 12, 96, false));
    const uint8 data[24] = {};
    RecordingGL::Calls().clear();
    // Bytes 72 to 95 end exactly at the store's 96. With the last argument true, the full 96 bytes
    // are respecified before the partial upload; the second update passes false and goes straight
    // to the upload.
    EXPECT_TRUE(oDevice.UpdateVertexBufferObject(record, 72, 24, data, true));
    EXPECT_TRUE(oDevice.UpdateVertexBufferObject(record, 0, 24, data, false));
    const GLuint name = record->iName;
    // Comparing the whole list fixes the order as well: bind, optional respecification, upload,
    // then binding 0 so that no buffer stays bound after an update.
    EXPECT_EQ(RecordingGL::Calls(), (std::vector<std::string>{RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, name),
                                                              RecordingGL::Call("glBufferData", GL_ARRAY_BUFFER, 96, kNull, GL_STATIC_DRAW),
                                                              RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 72, 24, data),
                                                              RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, 0),
                                                              RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, name),
                                                              RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 0, 24, data),
                                                              RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, 0)}));
    oDevice.DestroyVertexBufferObject(record);
}

TEST_F(GFXDeviceObjectsTest, UpdatesWithoutARecordDataOrRoomAreRefused)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    GFXBufferObject* record = nullptr;
    ASSERT_TRUE(oDevice.CreateIndexBufferObject(record, 2, 8, false));
    const uint8 data[8] = {};
    RecordingGL::Calls().clear();
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(nullptr, 0, 8, data, false));
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 0, 8, nullptr, false));
    // Past the end of the store, also where offset and size wrap around 32 bits.
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 2, 8, data, true));
    // 0xFFFFFFF8 plus 8 is 0 in 32 bits, so a check on the plain sum would take this range for one
    // that fits in 8 bytes.
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 0xFFFFFFF8u, 8, data, false));
    // Exactly one byte past the store, from either side.
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 1, 8, data, false));
    EXPECT_FALSE(oDevice.UpdateIndexBufferObject(record, 5, 4, data, true));
    // The refusals come before any GL call. This matters most for the orphaning attempts, which
    // would otherwise throw the store's contents away and then upload nothing.
    EXPECT_TRUE(RecordingGL::Calls().empty());
    // Both ranges end exactly at byte 8, the last end that is allowed.
    EXPECT_TRUE(oDevice.UpdateIndexBufferObject(record, 0, 8, data, false));
    EXPECT_TRUE(oDevice.UpdateIndexBufferObject(record, 4, 4, data, false));
    oDevice.DestroyIndexBufferObject(record);
}

TEST_F(GFXDeviceObjectsTest, DestroyingTwiceDeletesOnce)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    GFXBufferObject* first = nullptr;
    GFXBufferObject* second = nullptr;
    ASSERT_TRUE(oDevice.CreateVertexBufferObject(first, 12, 12, false));
    ASSERT_TRUE(oDevice.CreateVertexBufferObject(second, 12, 12, false));
    // Copied now because destroying the buffer sets the record pointer to null.
    const GLuint name = first->iName;
    RecordingGL::Calls().clear();
    oDevice.DestroyVertexBufferObject(first);
    // The first call nulled the caller's pointer, so this one finds nothing to delete. A second
    // glDeleteBuffers could hit a name GL has since given to another buffer.
    oDevice.DestroyVertexBufferObject(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteBuffers"),
              (std::vector<std::string>{RecordingGL::Call("glDeleteBuffers", 1, static_cast<const void*>(&name))}));
    EXPECT_NE(name, second->iName);
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 1u);
    oDevice.DestroyVertexBufferObject(second);
}

TEST_F(GFXDeviceObjectsTest, LevelSizesFollowTheirFormat)
{
    struct SizeCase
    {
        uint8 iFormat;
        uint32 iWidth;
        uint32 iHeight;
        uint64 iBytes;
    };
    // Block-compressed sizes round up to whole blocks: format 11 takes 8 bytes for 4 by 4, and 5
    // by 1 needs two blocks, 16 bytes. Format 18 also has a minimum: 16 by 16 takes 64 bytes, but
    // 8 by 8 still takes 32, not 16. Uncompressed levels have no row padding, as in format 1 at 3
    // by 5, which is 3 * 5 * 3 = 45 bytes.
    const SizeCase cases[] = {{1, 3, 5, 45},     {4, 2, 2, 16},  {6, 1, 1, 4},   {11, 4, 4, 8},  {11, 5, 1, 16},   {12, 8, 8, 64},
                              {13, 1, 1, 16},    {15, 4, 2, 16}, {17, 2, 2, 8},  {18, 8, 8, 32}, {18, 16, 16, 64}, {19, 8, 8, 32},
                              {19, 16, 16, 128}, {21, 2, 2, 32}, {22, 3, 3, 18}, {23, 8, 4, 16}, {27, 1, 2, 4},    {29, 4, 4, 8},
                              {30, 4, 4, 16},    {31, 2, 1, 4},  {32, 7, 1, 7},  {33, 1, 9, 9}};
    for (const SizeCase& test : cases)
    {
        SCOPED_TRACE(int(test.iFormat));
        // The first argument is the format of the texture, the second that of the pixels it is
        // made from. Here both are the same.
        const GFXTextureFormat* entry = GFXTextureFormat::Find(test.iFormat, test.iFormat);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetLevelSize(test.iWidth, test.iHeight), test.iBytes);
    }
    // Depth formats take any source; the others only their own.
    EXPECT_NE(GFXTextureFormat::Find(16, 0), nullptr);
    EXPECT_EQ(GFXTextureFormat::Find(11, 3), nullptr);
    // Format 3 also accepts pixels of format 4, and a later test makes format 4 from pixels of
    // format 3. Formats 2 and 28 have no entry even from their own kind.
    EXPECT_NE(GFXTextureFormat::Find(3, 4), nullptr);
    EXPECT_EQ(GFXTextureFormat::Find(2, 2), nullptr);
    EXPECT_EQ(GFXTextureFormat::Find(28, 28), nullptr);
    // Sources for updates are looked up separately: 4 can be the source of a new texture but not
    // of an update.
    EXPECT_EQ(GFXTextureFormat::FindUpdateSource(4), nullptr);
    EXPECT_NE(GFXTextureFormat::FindUpdateSource(33), nullptr);
}

TEST_F(GFXDeviceObjectsTest, ATextureUploadsEveryLevelFromItsShareOfTheData)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    // Level 0 takes 2 * 2 * 4 = 16 bytes and level 1 takes 4. One spare byte follows the 20 that
    // are declared.
    const uint8 data[16 + 4 + 1] = {};
    uint32 name = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(
        name, {.iFormat = 3, .iWidth = 2, .iHeight = 2, .iLevelCount = 2, .pData = data, .iDataSize = 20, .iSourceFormat = 3}));
    EXPECT_NE(name, 0u);
    EXPECT_EQ(RecordingGL::CallsOf("glTexImage2D"),
              (std::vector<std::string>{RecordingGL::Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, data),
                                        RecordingGL::Call("glTexImage2D", GL_TEXTURE_2D, 1, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data)}));
    // A texture with more than one level gets a minification filter that uses mipmaps, and it is
    // the first parameter set.
    EXPECT_EQ(RecordingGL::CallsOf("glTexParameteri").front(),
              RecordingGL::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST));
    EXPECT_EQ(oDevice.GetTextureObjectCount(), iOwnTextures + 1u);

    // A sub-image of the second level; -1 names the first.
    RecordingGL::Calls().clear();
    // Level -1 reaches GL as level 0. The rectangle is the last pixel of the 2 by 2 level, and the
    // 4 bytes given are exactly what it needs.
    EXPECT_TRUE(oDevice.UpdateTextureObject(
        name, {.iLevel = -1, .iX = 1, .iY = 1, .iWidth = 1, .iHeight = 1, .pData = data, .iDataSize = 4, .iSourceFormat = 3}));
    EXPECT_EQ(RecordingGL::CallsOf("glTexSubImage2D"),
              (std::vector<std::string>{RecordingGL::Call("glTexSubImage2D", GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, data)}));
    // Three refusals follow: texture name 0, source format 11, and two pixels that need 8 bytes
    // when only 4 are given. None of them may reach glTexSubImage2D, so its count stays at the one
    // good update.
    EXPECT_FALSE(oDevice.UpdateTextureObject(
        0, {.iLevel = 0, .iX = 0, .iY = 0, .iWidth = 1, .iHeight = 1, .pData = data, .iDataSize = 4, .iSourceFormat = 3}));
    EXPECT_FALSE(oDevice.UpdateTextureObject(
        name, {.iLevel = 0, .iX = 0, .iY = 0, .iWidth = 1, .iHeight = 1, .pData = data, .iDataSize = 4, .iSourceFormat = 11}));
    EXPECT_FALSE(oDevice.UpdateTextureObject(
        name, {.iLevel = 0, .iX = 0, .iY = 0, .iWidth = 2, .iHeight = 1, .pData = data, .iDataSize = 4, .iSourceFormat = 3}));
    EXPECT_EQ(RecordingGL::CallsOf("glTexSubImage2D").size(), 1u);

    // Destroying twice deletes once.
    RecordingGL::Calls().clear();
    oDevice.DestroyTextureObject(name);
    oDevice.DestroyTextureObject(name);
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteTextures").size(), 1u);
    EXPECT_EQ(oDevice.GetTextureObjectCount(), iOwnTextures);
}

// Streamed storage: R,G,B,A, 64 by 32 with its chain, made without pixels.
constexpr GFXTextureObjectSettings kStreamedStorage = {.iFormat = 3, .iWidth = 64, .iHeight = 32, .iLevelCount = 7, .iSourceFormat = 3, .bReuseStorage = true};

// Describes a texture made with kStreamedStorage, in the form the device takes back for reuse. The
// format, size and level count must agree with those settings, since storage is matched by them.
// The chain from 64 by 32 down to 1 by 1 has 7 levels: 64, 32, 16, 8, 4, 2, 1.
GFXTextureObject StreamedStorage(uint32 name) { return {GFXTextureObject::kKindTexture, 3, 7, 1, 64, 32, name}; }

// Storage a streamed texture releases serves the next storage asked for without pixels in the same
// format, size and level count, and no other; storage taken is no longer kept, so none in use is
// handed out again.
TEST_F(GFXDeviceObjectsTest, ReleasedStorageServesOnlyTheNextStreamedTextureOfItsShape)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    uint32 released = 0, inUse = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(released, kStreamedStorage));
    ASSERT_TRUE(oDevice.CreateTextureObject(inUse, kStreamedStorage));
    GFXTextureObject storage = StreamedStorage(released);
    // Releasing hands the texture over to the device: the caller's name is set to 0, while the GL
    // object stays alive and still counts among the texture objects. That is why the total remains
    // two above the baseline.
    oDevice.ReleaseTextureStorage(storage);
    EXPECT_EQ(storage.iName, 0u);
    EXPECT_EQ(oDevice.GetKeptTextureStorageCount(), 1u);
    EXPECT_EQ(oDevice.GetTextureObjectCount(), iOwnTextures + 2u);

    // Twice the first level, 16384 bytes, is more than the whole chain of seven levels needs: 2731
    // pixels of 4 bytes, or 10924. It is static so that the lambdas below can name it without
    // capturing it.
    static const uint8 pixels[64 * 32 * 4 * 2] = {};
    struct OtherCase
    {
        const char* pName;
        GFXTextureObjectSettings oSettings;
    };
    // Starts from the matching settings and applies one change, so each case shows that this
    // difference alone keeps the released storage from being used.
    const auto with = [](auto change)
    {
        GFXTextureObjectSettings settings = kStreamedStorage;
        change(settings);
        return settings;
    };
    const OtherCase others[] = {
        {"format", with([](GFXTextureObjectSettings& s) { s.iFormat = s.iSourceFormat = 1; })},
        {"width", with([](GFXTextureObjectSettings& s) { s.iWidth = 32; })},
        {"height", with([](GFXTextureObjectSettings& s) { s.iHeight = 64; })},
        {"levels", with([](GFXTextureObjectSettings& s) { s.iLevelCount = 6; })},
        {"pixels given", with([](GFXTextureObjectSettings& s) { s.pData = pixels, s.iDataSize = sizeof pixels; })},
        {"not for reuse", with([](GFXTextureObjectSettings& s) { s.bReuseStorage = false; })},
    };
    for (const OtherCase& other : others)
    {
        SCOPED_TRACE(other.pName);
        RecordingGL::Calls().clear();
        uint32 name = 0;
        ASSERT_TRUE(oDevice.CreateTextureObject(name, other.oSettings));
        EXPECT_NE(name, released);
        // A full upload, one call per level, proves the texture is new, and the unchanged pool
        // count below proves the kept entry was passed over without being dropped.
        EXPECT_EQ(RecordingGL::CallsOf("glTexImage2D").size(), other.oSettings.iLevelCount);
        EXPECT_EQ(oDevice.GetKeptTextureStorageCount(), 1u);
        // Destroyed, not released: releasing would add a second entry to the pool and upset the
        // counts of the following cases.
        oDevice.DestroyTextureObject(name);
    }

    RecordingGL::Calls().clear();
    uint32 reused = 0, fresh = 0;
    // The matching request gets the old name back with no GL object generated and no level
    // allocated. The entry leaves the pool at the same moment, so the next identical request has
    // to build a new texture with all 7 levels.
    ASSERT_TRUE(oDevice.CreateTextureObject(reused, kStreamedStorage));
    EXPECT_EQ(reused, released);
    EXPECT_TRUE(RecordingGL::CallsOf("glGenTextures").empty());
    EXPECT_TRUE(RecordingGL::CallsOf("glTexImage2D").empty());
    EXPECT_EQ(oDevice.GetKeptTextureStorageCount(), 0u);
    ASSERT_TRUE(oDevice.CreateTextureObject(fresh, kStreamedStorage));
    EXPECT_NE(fresh, reused);
    EXPECT_NE(fresh, inUse);
    EXPECT_EQ(RecordingGL::CallsOf("glTexImage2D").size(), 7u);
    for (uint32* name : {&reused, &inUse, &fresh})
        oDevice.DestroyTextureObject(*name);
    EXPECT_EQ(oDevice.GetTextureObjectCount(), iOwnTextures);
}

// The pool holds a few entries: one past them deletes the oldest; shutting down deletes the rest.
TEST_F(GFXDeviceObjectsTest, AFullStoragePoolDeletesItsOldestAndShutdownDeletesWhatItKeeps)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    // One more than the pool can keep. All of them are created before the first release, so none
    // is served from the pool.
    std::vector<uint32> names(GFXTextureStoragePool::kCapacity + 1);
    for (uint32& name : names)
        ASSERT_TRUE(oDevice.CreateTextureObject(name, kStreamedStorage));
    RecordingGL::Calls().clear();
    for (uint32 i = 0; i < names.size(); ++i)
    {
        GFXTextureObject storage = StreamedStorage(names[i]);
        oDevice.ReleaseTextureStorage(storage);
        // The calls are not cleared inside the loop, so this is a running total: zero while the
        // pool fills, then one when the last release pushes out the first.
        EXPECT_EQ(RecordingGL::CallsOf("glDeleteTextures").size(), i < GFXTextureStoragePool::kCapacity ? 0u : 1u) << i;
    }
    EXPECT_EQ(oDevice.GetKeptTextureStorageCount(), GFXTextureStoragePool::kCapacity);
    // names[0] is gone and the others are alive in the pool, so the device counts exactly the
    // pool's capacity above its own textures.
    EXPECT_EQ(oDevice.GetTextureObjectCount(), iOwnTextures + GFXTextureStoragePool::kCapacity);
    // The oldest still kept serves first.
    uint32 taken = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(taken, kStreamedStorage));
    // names[0] was deleted on overflow, which leaves names[1] as the oldest entry.
    EXPECT_EQ(taken, names[1]);
    oDevice.DestroyTextureObject(taken);

    // The texture taken out was destroyed, so the pool now holds one fewer than its capacity. That
    // is the number shutdown must take off this count.
    const uint32 live = oDevice.GetTextureObjectCount();
    RecordingGL::Calls().clear();
    ASSERT_TRUE(oDevice.Shutdown());
    EXPECT_EQ(oDevice.GetKeptTextureStorageCount(), 0u);
    EXPECT_EQ(oDevice.GetTextureObjectCount(), live - (GFXTextureStoragePool::kCapacity - 1));
    // Storage released after shutdown is nobody's to keep.
    GFXTextureObject late = StreamedStorage(names[2]);
    // This texture was still in the pool at shutdown and was deleted with it. Keeping its name now
    // would later hand out a texture that no longer exists.
    oDevice.ReleaseTextureStorage(late);
    EXPECT_EQ(oDevice.GetKeptTextureStorageCount(), 0u);
}

TEST_F(GFXDeviceObjectsTest, RefusedTexturesLeaveNoNameBehind)
{
    struct RefusedCase
    {
        const char* pName;
        uint32 iAPI;
        uint8 iFormat;
        uint32 iWidth;
        uint32 iHeight;
        uint32 iLevels;
        uint32 iDataSize;
        uint8 iSource;
        // Refusals come at two stages. Bad sizes and level counts are caught before a GL name is
        // generated; an unsupported format or short data is found afterwards, and then the
        // generated name must be deleted again.
        bool bGenerated;
        // Null where the case checks no log line.
        const char* pWarning;
    };
    // In the last case format 1 takes 3 bytes per pixel: level 0 uses 2 * 2 * 3 = 12 bytes and
    // level 1 needs 3 more, 15 in all. With 14 given, the failure appears only at the second
    // level, after the first has passed.
    const RefusedCase cases[] = {
        {"no levels", GFXDeviceHost::kContextAPIGLES2, 3, 2, 2, 0, 64, 3, false, nullptr},
        {"no width", GFXDeviceHost::kContextAPIGLES2, 3, 0, 2, 1, 64, 3, false, nullptr},
        {"past the maximum size", GFXDeviceHost::kContextAPIGLES2, 3, 4096, 1, 1, 64, 3, false, nullptr},
        {"not a power of two without the capability", GFXDeviceHost::kContextAPIGLES1, 3, 100, 64, 1, 64, 3, false, nullptr},
        {"another source", GFXDeviceHost::kContextAPIGLES2, 11, 4, 4, 1, 64, 3, true, "Texture format 11 from pixel format 3 is not supported"},
        {"a format the context lacks", GFXDeviceHost::kContextAPIGLES2, 23, 4, 4, 1, 64, 23, true,
         "Texture format 23 from pixel format 23 is not supported"},
        {"an unknown format", GFXDeviceHost::kContextAPIGLES2, 2, 4, 4, 1, 64, 2, true, "Texture format 2 from pixel format 2 is not supported"},
        {"data too short for the second level", GFXDeviceHost::kContextAPIGLES2, 1, 2, 2, 2, 14, 1, true,
         "Texture data too short: level 1 needs 3 bytes from 12, 14 given"},
    };
    const uint8 data[64] = {};
    for (const RefusedCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        Start(test.iAPI, "Recorder");
        LogRecorder log;
        // Starts at a value other than 0, so the check below proves that a refusal resets the
        // caller's name.
        uint32 name = 7;
        EXPECT_FALSE(oDevice.CreateTextureObject(name, {.iFormat = test.iFormat,
                                                        .iWidth = test.iWidth,
                                                        .iHeight = test.iHeight,
                                                        .iLevelCount = test.iLevels,
                                                        .pData = data,
                                                        .iDataSize = test.iDataSize,
                                                        .iSourceFormat = test.iSource}));
        EXPECT_EQ(name, 0u);
        // Generation and deletion must balance, or each refused texture would leave a GL object
        // that nobody owns.
        EXPECT_EQ(RecordingGL::CallsOf("glGenTextures").size(), test.bGenerated ? 1u : 0u);
        EXPECT_EQ(RecordingGL::CallsOf("glDeleteTextures").size(), test.bGenerated ? 1u : 0u);
        if (test.pWarning)
        {
            EXPECT_EQ(LogRecorder::Lines().back(), (LogLine{'W', 2, test.pWarning}));
        }
        EXPECT_EQ(oDevice.GetTextureObjectCount(), iOwnTextures);
        oDevice.Shutdown();
        RecordingGL::Reset();
    }
}

TEST_F(GFXDeviceObjectsTest, ANonPowerOfTwoTextureKeepsOnlyItsFirstLevelAndDepthUploadsNoData)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    // 100 * 64 * 4 = 25600 bytes cover the first level only, with nothing for the other two that
    // are requested.
    std::vector<uint8> data(100 * 64 * 4);
    uint32 name = 0;
    ASSERT_TRUE(oDevice.CreateTextureObject(
        name,
        {.iFormat = 4, .iWidth = 100, .iHeight = 64, .iLevelCount = 3, .pData = data.data(), .iDataSize = uint32(data.size()), .iSourceFormat = 3}));
    // The width of 100 is not a power of two, so the request succeeds with one level in place of
    // three.
    EXPECT_EQ(RecordingGL::CallsOf("glTexImage2D").size(), 1u);
    oDevice.DestroyTextureObject(name);
    // Set before the restart because the device reads the extensions in Init. The recorder is not
    // reset in between, so the string is still there when Start runs.
    RecordingGL::Strings()[GL_EXTENSIONS] = "GL_OES_depth_texture";
    oDevice.Shutdown();
    Start(GFXDeviceHost::kContextAPIGLES2, "Recorder");
    // The one byte given is far less than a 4 by 4 depth level takes, and the source format is 0,
    // yet the creation succeeds. Depth storage ignores the pixels, and GL is passed a null
    // pointer.
    ASSERT_TRUE(oDevice.CreateTextureObject(
        name, {.iFormat = 15, .iWidth = 4, .iHeight = 4, .iLevelCount = 1, .pData = data.data(), .iDataSize = 1, .iSourceFormat = 0}));
    EXPECT_EQ(RecordingGL::CallsOf("glTexImage2D"),
              (std::vector<std::string>{
                  RecordingGL::Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 4, 4, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kNull)}));
    oDevice.DestroyTextureObject(name);
}

// Volume textures are 3D textures of one level, made only where the context lists the extension
// (and has the entry point and a 3D size limit): elsewhere, and on OpenGL ES 1.1, they are refused
// without a GL name.
TEST_F(GFXDeviceObjectsTest, VolumeTexturesAreMadeOnlyWhereTheContextHasThreeDimensionalTextures)
{
    // 4 by 4 by 3 texels of 3 bytes each, 144 bytes in all.
    const std::vector<uint8> data(size_t(4) * 4 * 3 * 3);
    const GFXTextureObjectSettings volume = {
        .iFormat = 1, .iWidth = 4, .iHeight = 4, .iLevelCount = 1, .iDepth = 3, .pData = data.data(), .iDataSize = uint32(data.size()), .iSourceFormat = 1};
    struct ContextCase
    {
        const char* pName;
        uint32 iAPI;
        const char* pExtensions;
        GLint iMaxSide;
        bool bMade;
    };
    const ContextCase contexts[] = {
        {"with the extension", GFXDeviceHost::kContextAPIGLES2, "GL_OES_texture_npot GL_OES_texture_3D", 256, true},
        {"without the extension", GFXDeviceHost::kContextAPIGLES2, "GL_OES_texture_npot", 256, false},
        {"with the extension but no size", GFXDeviceHost::kContextAPIGLES2, "GL_OES_texture_3D", 0, false},
        {"OpenGL ES 1.1", GFXDeviceHost::kContextAPIGLES1, "GL_OES_texture_3D", 256, false},
    };
    for (const ContextCase& test : contexts)
    {
        SCOPED_TRACE(test.pName);
        // Each case ends with a reset of the recorder, so extensions and size limit are set anew,
        // and before Start, because Init decides from them whether 3D textures are available.
        RecordingGL::Strings()[GL_EXTENSIONS] = test.pExtensions;
        RecordingGL::Integers()[GL_MAX_3D_TEXTURE_SIZE_OES] = {test.iMaxSide};
        Start(test.iAPI, "Recorder");
        EXPECT_EQ(oDevice.GetCaps().bTexture3D, test.bMade);
        uint32 name = 0;
        EXPECT_EQ(oDevice.CreateTextureObject(name, volume), test.bMade);
        EXPECT_EQ(name != 0, test.bMade);
        EXPECT_EQ(RecordingGL::CallsOf("glGenTextures").size(), test.bMade ? 1u : 0u);
        // Holds for both outcomes: a volume is never uploaded as a flat texture, not even where 3D
        // textures are missing.
        EXPECT_TRUE(RecordingGL::CallsOf("glTexImage2D").empty());
        if (test.bMade)
        {
            EXPECT_EQ(oDevice.GetCaps().iMax3DTextureSize, 256u);
            EXPECT_EQ(RecordingGL::CallsOf("glTexImage3DOES"),
                      (std::vector<std::string>{
                          RecordingGL::Call("glTexImage3DOES", GL_TEXTURE_3D_OES, 0, GL_RGB, 4, 4, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, data.data())}));
            // The third axis needs its own wrap mode, and it is the last parameter set.
            EXPECT_EQ(RecordingGL::CallsOf("glTexParameteri").back(),
                      RecordingGL::Call("glTexParameteri", GL_TEXTURE_3D_OES, GL_TEXTURE_WRAP_R_OES, GL_CLAMP_TO_EDGE));
            EXPECT_EQ(oDevice.GetTextureObjectCount(), iOwnTextures + 1u);
            // Deleted as any texture.
            oDevice.DestroyTextureObject(name);
            EXPECT_EQ(name, 0u);
            EXPECT_EQ(RecordingGL::CallsOf("glDeleteTextures").size(), 1u);

            // Past the 3D limit, with levels, compressed or with too little data: refused.
            LogRecorder log;
            // Each copy breaks a single rule: a depth of 257 over the limit of 256, a second
            // level, the compressed format 11, and 143 bytes where 144 are needed.
            GFXTextureObjectSettings refused[4] = {volume, volume, volume, volume};
            refused[0].iDepth = 257;
            refused[1].iLevelCount = 2;
            refused[2].iFormat = refused[2].iSourceFormat = 11;
            refused[3].iDataSize = uint32(data.size() - 1);
            RecordingGL::Calls().clear();
            for (const GFXTextureObjectSettings& settings : refused)
            {
                EXPECT_FALSE(oDevice.CreateTextureObject(name, settings));
                EXPECT_EQ(name, 0u);
            }
            // Unlike flat textures, volumes have their format and data size checked before a name
            // is generated, so there is nothing to delete after a refusal.
            EXPECT_TRUE(RecordingGL::CallsOf("glGenTextures").empty());
            EXPECT_EQ(LogRecorder::CountBeginningWith("Volume texture format 11 from pixel format 11 is not supported"), 1u);
            EXPECT_EQ(LogRecorder::CountBeginningWith("Texture data too short: 4x4x3 needs 144 bytes, 143 given"), 1u);
        }
        else
        {
            EXPECT_TRUE(RecordingGL::CallsOf("glTexImage3DOES").empty());
            // Nor are the grading programs, which read such textures, compiled.
            RecordingGL::ProgramsBuild() = true;
            // The recorder has just been told to let programs build, so a refusal here can only
            // come from the device. It must come before any shader is created.
            EXPECT_FALSE(oDevice.CheckCreateSpecialFragmentProgram(77));
            EXPECT_FALSE(oDevice.CheckCreateSpecialFragmentProgram(78));
            EXPECT_TRUE(RecordingGL::CallsOf("glCreateShader").empty());
        }
        oDevice.Shutdown();
        RecordingGL::Reset();
    }
}

TEST_F(GFXDeviceObjectsTest, RenderBuffersTakeTheDepthOfTheirFormatThroughTheBackEndsEntryPoints)
{
    struct RenderBufferCase
    {
        uint32 iAPI;
        const char* pExtensions;
        uint8 iFormat;
        // The storage function expected to be called; null means the context has no renderbuffers
        // and creation is refused.
        const char* pStorage;
        GLenum iDepth;
    };
    // OpenGL ES 2.0 has renderbuffers in its core, while 1.1 needs the extension and uses the
    // functions with the OES suffix. Format 15 asks for 24 bits of depth here, although as a
    // texture it is uploaded as 16-bit values.
    const RenderBufferCase cases[] = {
        {GFXDeviceHost::kContextAPIGLES2, "", 15, "glRenderbufferStorage", GL_DEPTH_COMPONENT24_OES},
        {GFXDeviceHost::kContextAPIGLES2, "", 14, "glRenderbufferStorage", GL_DEPTH_COMPONENT16},
        {GFXDeviceHost::kContextAPIGLES1, "GL_OES_framebuffer_object", 15, "glRenderbufferStorageOES", GL_DEPTH_COMPONENT24_OES},
        {GFXDeviceHost::kContextAPIGLES1, "", 15, nullptr, 0}};
    for (const RenderBufferCase& test : cases)
    {
        SCOPED_TRACE(test.pStorage ? test.pStorage : "without framebuffers");
        RecordingGL::Strings()[GL_EXTENSIONS] = test.pExtensions;
        Start(test.iAPI, "Recorder");
        // Not 0 beforehand, so the refused case shows that the name is cleared and not just left
        // untouched.
        uint32 name = 9;
        EXPECT_EQ(oDevice.CreateRenderBuffer(name, test.iFormat, 64, 32, 1), test.pStorage != nullptr);
        if (test.pStorage)
        {
            EXPECT_NE(name, 0u);
            EXPECT_EQ(RecordingGL::CallsOf(test.pStorage),
                      (std::vector<std::string>{RecordingGL::Call(test.pStorage, GL_RENDERBUFFER, test.iDepth, 64, 32)}));
            EXPECT_EQ(oDevice.GetRenderBufferCount(), 1u);
        }
        EXPECT_EQ(name == 0, test.pStorage == nullptr);
        oDevice.DestroyRenderBuffer(name);
        // The first call set the name to 0, so the second must not delete again. In the refused
        // case the name was 0 from the start and both calls do nothing.
        oDevice.DestroyRenderBuffer(name);
        EXPECT_EQ(name, 0u);
        // The two back ends delete through different entry points, so the calls to both are added
        // up: one in total where a buffer was made, none otherwise.
        EXPECT_EQ(RecordingGL::CallsOf("glDeleteRenderbuffers").size() + RecordingGL::CallsOf("glDeleteRenderbuffersOES").size(),
                  test.pStorage ? 1u : 0u);
        EXPECT_EQ(oDevice.GetRenderBufferCount(), 0u);
        // Shutdown comes before the reset, so the calls it makes are wiped along with this case's
        // extensions and the next context starts from an empty record.
        oDevice.Shutdown();
        RecordingGL::Reset();
    }
}
}
}
