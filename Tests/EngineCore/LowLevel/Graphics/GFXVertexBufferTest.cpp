/*
 * Exercises vertex and index buffers in memory: conversion between floats and 16.16 integers, the
 * scan for colour and translucency, and the handling of device buffers. Contents are written
 * between Lock and Unlock, and the conversion tests read them back as raw words to compare them
 * bit by bit. RecordingDevice takes the place of a graphics device by supplying callbacks through
 * a GFXBufferObjectHost; its counters and last upload tell when a buffer object was made, filled
 * or destroyed. Buffers created with a null host work on memory alone.
 */
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace Quorin::EngineCore::Testing
{
namespace
{
// Copies the whole buffer as 32-bit words. The stride has to be a multiple of four, because the
// division sets the vector's size while the copy takes the full byte count.
std::vector<uint32> Words(const GFXVertexBuffer* buffer)
{
    std::vector<uint32> words(uint32(buffer->GetVertexCount()) * buffer->GetStride() / 4);
    std::memcpy(words.data(), buffer->GetData(), uint32(buffer->GetVertexCount()) * buffer->GetStride());
    return words;
}

// Gives the bit pattern of a float. It is copied, since reading the float through a uint32 pointer
// would break the aliasing rules.
uint32 FloatWord(float value)
{
    uint32 word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Words of one vertex set to 1.5, -2.25, 0.75, ... in turn (k-th word: (k + 1) x 0.75 x (-1)^k).
GFXVertexBuffer* Numbered(uint8 format)
{
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(format, GFXBufferData::kDynamicStatic, 0, 1, buffer, nullptr));
    EXPECT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    // Colour words and packed weights get a float pattern too, so a conversion that touches the
    // wrong word is noticed. Multiples of 0.75 are exact both as floats and in 16.16, which lets
    // the round trip be compared without a tolerance.
    for (uint32 w = 0; w < buffer->GetStride() / 4u; ++w)
    {
        const uint32 word = FloatWord(float(w + 1) * 0.75f * (w % 2 ? -1.0f : 1.0f));
        std::memcpy(static_cast<uint8*>(buffer->GetLockedPointer()) + 4 * w, &word, 4);
    }
    buffer->Unlock();
    return buffer;
}

// Which words each format turns into 16.16 integers (the colour words of 6 and 16 stay).
struct FixedPointCase
{
    uint8 iFormat;
    // Indices of words within the vertex; words not listed must keep their bits. In format 2 those
    // are words 8 and 9, its weights and joints.
    std::vector<uint32> aConverted;
};

const FixedPointCase kFixedPointCases[] = {
    {1, {0, 1, 2, 3, 4, 5, 6, 7}}, {2, {0, 1, 2, 3, 4, 5, 6, 7}}, {17, {0, 1, 2, 3, 4, 5, 6, 7}}, {4, {0, 1}}, {7, {0, 1}}, {5, {0, 1, 2}},
    {6, {0, 1, 2, 4, 5}},          {9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {16, {0, 1, 3, 4, 5}},
    {3, {}},                       {8, {}},                             {20, {}}};

TEST(GFXVertexBufferFixedPoint, ConvertsTheFloatWordsOfEachFormatAndBack)
{
    for (const FixedPointCase& test : kFixedPointCases)
    {
        SCOPED_TRACE(int(test.iFormat));
        GFXVertexBuffer* buffer = Numbered(test.iFormat);
        const std::vector<uint32> floats = Words(buffer);
        ASSERT_TRUE(buffer->ConvertToFixedPoint(true));
        // The flag is expected even for formats 3, 8 and 20, whose words all stay as they were.
        EXPECT_TRUE(buffer->IsFixedPoint());
        std::vector<uint32> expected = floats;
        // 0.75 x 65536 = 49152, 1.5 = 98304, -2.25 = -147456 ...: (k + 1) x 49152 with the sign.
        for (uint32 w : test.aConverted)
            expected[w] = uint32(int32(w + 1) * 49152 * (w % 2 ? -1 : 1));
        EXPECT_EQ(Words(buffer), expected);
        // A second request of the same form changes nothing.
        ASSERT_TRUE(buffer->ConvertToFixedPoint(true));
        // Converting a second time would take the integers for floats and destroy the values.
        EXPECT_EQ(Words(buffer), expected);
        ASSERT_TRUE(buffer->ConvertToFixedPoint(false));
        EXPECT_FALSE(buffer->IsFixedPoint());
        EXPECT_EQ(Words(buffer), floats);
        buffer->Release();
    }
}

TEST(GFXVertexBufferFixedPoint, TruncatesTowardZeroAndSaturatesOutOfRange)
{
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(7, GFXBufferData::kDynamicStatic, 0, 3, buffer, nullptr));
    // Times 65536 the first two are 0.5 and -0.5 and the third is about -2.99997, so rounding down
    // would give -1 and -3 where 0 and -2 are expected. 40000 lies outside signed 16.16, which
    // ends just below 32768, and NaN, which has no integer value, becomes 0.
    const float values[6] = {1.0f / 131072.0f, -1.0f / 131072.0f, -0.99999f / 65536.0f * 3.0f, 40000.0f, -40000.0f,
                             std::numeric_limits<float>::quiet_NaN()};
    ASSERT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    std::memcpy(buffer->GetLockedPointer(), values, sizeof values);
    buffer->Unlock();
    ASSERT_TRUE(buffer->ConvertToFixedPoint(true));
    const std::vector<uint32> words = Words(buffer);
    EXPECT_EQ(int32(words[0]), 0);
    EXPECT_EQ(int32(words[1]), 0);
    EXPECT_EQ(int32(words[2]), -2);
    EXPECT_EQ(int32(words[3]), std::numeric_limits<int32>::max());
    EXPECT_EQ(int32(words[4]), std::numeric_limits<int32>::min());
    EXPECT_EQ(int32(words[5]), 0);
    buffer->Release();
}

struct ColorCase
{
    const char* pName;
    // Three colour bytes, then alpha. A nonzero colour byte in some vertex means colour, an alpha
    // below 255 means translucency, and the two may come from different vertices.
    std::vector<std::array<uint8, 4>> aColors;
    bool bColor;
    bool bAlpha;
};

TEST(GFXVertexBufferColors, ScanFindsColourAndTranslucency)
{
    const ColorCase cases[] = {
        {"black opaque", {{0, 0, 0, 255}, {0, 0, 0, 255}}, false, false},
        {"blue in the last vertex", {{0, 0, 0, 255}, {0, 0, 1, 255}}, true, false},
        {"translucent black", {{0, 0, 0, 254}}, false, true},
        {"both, in different vertices", {{0, 9, 0, 255}, {0, 0, 0, 0}}, true, true},
        {"none", {}, false, false},
    };
    for (const ColorCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        GFXVertexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(5, GFXBufferData::kDynamicStatic, 0, uint32(test.aColors.size()), buffer, nullptr));
        if (!test.aColors.empty())
        {
            ASSERT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
            for (uint32 v = 0; v < test.aColors.size(); ++v)
                std::memcpy(buffer->GetLockedComponent<uint8>(v, GFXVertexBuffer::kColor), test.aColors[v].data(), 4);
            buffer->Unlock();
        }
        // Both start as true, so a scan that leaves them untouched fails wherever false is
        // expected, the row without vertices included.
        bool color = true, alpha = true;
        buffer->ScanVertexColors(color, alpha);
        EXPECT_EQ(color, test.bColor);
        EXPECT_EQ(alpha, test.bAlpha);
        buffer->Release();
    }
    // A layout without colours answers false, whatever its bytes.
    GFXVertexBuffer* plain = MakeVertices({{{1, 1, 1}, {1, 1, 1}, {1, 1}}});
    bool color = true, alpha = true;
    plain->ScanVertexColors(color, alpha);
    EXPECT_FALSE(color);
    EXPECT_FALSE(alpha);
    plain->Release();
}

// A device that records what buffers ask of it.
struct RecordingDevice
{
    uint32 iCreated = 0;
    uint32 iDestroyed = 0;
    bool bLastDynamic = false;
    // Counts the bytes of pfnUpdate only. Data handed over at creation shows in iCreatedWithData
    // and aLastUpload instead.
    uint32 iUploadedBytes = 0;
    std::vector<uint8> aLastUpload;
    // Its address is the handle given to buffers, which makes the handle non-null without a real
    // object behind it.
    int iObject = 0;
    // Buffers made holding their data, which is then the last upload.
    uint32 iCreatedWithData = 0;

    // The lambdas capture nothing, so they convert to plain function pointers and find the
    // recorder through the void pointer. The host keeps this object's address, so the recorder
    // must stay in place for as long as a buffer uses the host.
    GFXBufferObjectHost Host()
    {
        GFXBufferObjectHost host{};
        host.pDevice = this;
        host.pfnCreate = [](void* device, bool, GFXBufferObject*& slot, const GFXBufferObjectSettings& settings)
        {
            RecordingDevice& self = *static_cast<RecordingDevice*>(device);
            ++self.iCreated;
            self.bLastDynamic = settings.bDynamic;
            if (settings.pData)
            {
                ++self.iCreatedWithData;
                const uint8* data = static_cast<const uint8*>(settings.pData);
                self.aLastUpload.assign(data, data + settings.iByteSize);
            }
            slot = reinterpret_cast<GFXBufferObject*>(&self.iObject);
            return true;
        };
        host.pfnUpdate = [](void* device, bool, GFXBufferObject*, const GFXBufferObjectUpdate& update)
        {
            RecordingDevice& self = *static_cast<RecordingDevice*>(device);
            self.iUploadedBytes += update.iByteSize;
            const uint8* data = static_cast<const uint8*>(update.pData);
            self.aLastUpload.assign(data, data + update.iByteSize);
            return true;
        };
        host.pfnDestroy = [](void* device, bool, GFXBufferObject*& slot) {
            ++static_cast<RecordingDevice*>(device)->iDestroyed;
            // The slot is a reference, so this clears the caller's own pointer to the destroyed
            // object.
            slot = nullptr;
        };
        return host;
    }
};

TEST(GFXBufferDynamic, ANewKindRebuildsTheDeviceBufferWithTheData)
{
    RecordingDevice device;
    const GFXBufferObjectHost host = device.Host();
    GFXVertexBuffer* vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(7, GFXBufferData::kDynamicStatic, 0, 2, vertices, &host));
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    std::memset(vertices->GetLockedPointer(), 0x5A, 16);
    vertices->Unlock();
    // Resets the counters in place. The object keeps its address, so the host and the handle
    // already given out stay valid.
    device = RecordingDevice{0, 0, false, 0, {}, 0};

    // The same kind: nothing happens.
    EXPECT_TRUE(vertices->SetDynamic(GFXBufferData::kDynamicStatic));
    EXPECT_EQ(device.iCreated + device.iDestroyed + device.iUploadedBytes, 0u);
    // Dynamic: destroyed, made again as dynamic and filled with every byte.
    EXPECT_TRUE(vertices->SetDynamic(GFXBufferData::kDynamicDevice));
    EXPECT_EQ(vertices->GetDynamicKind(), GFXBufferData::kDynamicDevice);
    EXPECT_EQ(device.iDestroyed, 1u);
    EXPECT_EQ(device.iCreated, 1u);
    EXPECT_TRUE(device.bLastDynamic);
    // Two vertices of format 7 take 8 bytes each, so all 16 bytes written before the change have
    // to arrive in the new object.
    EXPECT_EQ(device.aLastUpload, std::vector<uint8>(16, 0x5A));
    // No device buffer: destroyed and not made again.
    EXPECT_TRUE(vertices->SetDynamic(GFXBufferData::kDynamicNone));
    EXPECT_EQ(device.iDestroyed, 2u);
    EXPECT_EQ(device.iCreated, 1u);
    EXPECT_EQ(vertices->GetDeviceBuffer(), nullptr);
    vertices->Release();
}

// A buffer of the kDynamicDevice kind reports the widest range, 0 to 0xFFFFFFFF, rather than that
// of its contents. Going back to kDynamicStatic must bring back 2 and 9, although no index was
// written in between.
TEST(GFXBufferDynamic, TheIndexRangeFollowsTheKind)
{
    RecordingDevice device;
    const GFXBufferObjectHost host = device.Host();
    GFXIndexBuffer* indices = MakeIndices({4, 2, 9});
    EXPECT_EQ(indices->GetMinIndex(), 2u);
    EXPECT_EQ(indices->GetMaxIndex(), 9u);
    EXPECT_TRUE(indices->SetDynamic(GFXBufferData::kDynamicDevice));
    EXPECT_EQ(indices->GetMinIndex(), 0u);
    EXPECT_EQ(indices->GetMaxIndex(), 0xFFFFFFFFu);
    EXPECT_TRUE(indices->SetDynamic(GFXBufferData::kDynamicStatic));
    EXPECT_EQ(indices->GetMinIndex(), 2u);
    EXPECT_EQ(indices->GetMaxIndex(), 9u);
    indices->Release();

    // With a device: the indices reach the new buffer object.
    GFXIndexBuffer* held = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 2, held, &host));
    ASSERT_TRUE(held->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    held->WriteIndex(0, 7);
    held->WriteIndex(1, 3);
    held->Unlock();
    EXPECT_TRUE(held->SetDynamic(GFXBufferData::kDynamicDevice));
    // The indices are 16 bits wide with the low byte first, so 7 and 3 arrive as 7, 0, 3, 0.
    EXPECT_EQ(device.aLastUpload, (std::vector<uint8>{7, 0, 3, 0}));
    EXPECT_TRUE(device.bLastDynamic);
    held->Release();
}

// A loaded block's device buffer is made holding the block's data, in one call with nothing written
// over it after; a created buffer's is made empty, its data going up with each write.
TEST(GFXBufferDynamic, LoadedBuffersAreMadeHoldingTheirData)
{
    RecordingDevice device;
    const GFXBufferObjectHost host = device.Host();
    GFXVertexBuffer* source = MakeVertices({{{1, 2, 3}, {0, 0, 1}, {0.5f, 0.25f}}, {{4, 5, 6}, {0, 1, 0}, {0.123456f, 0.9f}}});
    GFXIndexBuffer* sourceIndices = MakeIndices({1, 0, 1});
    MemoryFile memory;
    ASSERT_TRUE(source->Save(memory.Writer()));
    ASSERT_TRUE(sourceIndices->Save(memory.Writer()));
    const std::vector<uint8> vertexBytes(source->GetData(), source->GetData() + 2 * 32);

    // One reader serves both loads, because the index block begins where the vertex block ends.
    // The loads must keep the order of the saves.
    File& reader = memory.Reader();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Allocate();
    ASSERT_TRUE(vertices->Load(reader, &host));
    EXPECT_EQ(device.iCreated, 1u);
    EXPECT_EQ(device.iCreatedWithData, 1u);
    EXPECT_EQ(device.iUploadedBytes, 0u);
    // Compared byte for byte with the source, so saving and loading may not alter even the last
    // bit of a coordinate or normal.
    EXPECT_EQ(device.aLastUpload, vertexBytes);
    EXPECT_NE(vertices->GetDeviceBuffer(), nullptr);
    GFXIndexBuffer* indices = GFXIndexBuffer::Allocate();
    ASSERT_TRUE(indices->Load(reader, &host));
    EXPECT_EQ(device.iCreatedWithData, 2u);
    EXPECT_EQ(device.iUploadedBytes, 0u);
    EXPECT_EQ(device.aLastUpload, (std::vector<uint8>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(indices->GetMaxIndex(), 1u);

    // Later writes go to the buffer made.
    ASSERT_TRUE(indices->Lock(GFXBufferData::kLockWrite, 0, 1, 0));
    indices->WriteIndex(0, 1);
    indices->Unlock();
    EXPECT_EQ(device.iCreated, 2u);
    EXPECT_EQ(device.iUploadedBytes, 2u);

    GFXVertexBuffer* created = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 2, created, &host));
    EXPECT_EQ(device.iCreated, 3u);
    EXPECT_EQ(device.iCreatedWithData, 2u);
    // The two sources were made without a host, so five releases destroy only three device
    // buffers.
    for (RefCounter* buffer : std::initializer_list<RefCounter*>{source, sourceIndices, vertices, indices, created})
        buffer->Release();
    EXPECT_EQ(device.iDestroyed, 3u);
}
}
}
