/*
 * Tests index buffers through their public calls: loading and saving the stored form, filling with
 * sequential indices, and optimizing. The file tests write blocks by hand into a MemoryFile, load
 * them into a buffer from GFXIndexBuffer::Allocate and compare what ReadIndices gives back with a
 * plain vector. The other tests start from MakeIndices. Buffers are given back with Release once
 * their checks are done.
 */
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Quorin::EngineCore::Testing
{
namespace
{
TEST(GFXIndexBufferFile, LoadsOldAndCurrentBlocks)
{
    struct Case
    {
        std::function<void(File&)> fnWrite;
        uint8 iSize;
        std::vector<uint32> aIndices;
    };
    // Long enough runs for the copy's wide steps, their extremes away from the ends.
    std::vector<uint32> shorts(1001), longs(999);
    // Values run from 100 to 599, so the 65535 and the 7 planted below are the extremes; 65535 is
    // also the largest index two bytes can hold.
    for (uint32 i = 0; i < shorts.size(); ++i)
        shorts[i] = 100 + (i * 37) % 500;
    shorts[613] = 65535;
    shorts[387] = 7;
    // Apart from the planted 3, values lie from 70000 to 70899 and need four bytes. The largest
    // comes at i = 883, where 883 * 53 leaves 899 modulo 900.
    for (uint32 i = 0; i < longs.size(); ++i)
        longs[i] = 70000 + (i * 53) % 900;
    longs[500] = 3;
    const auto many = [](uint8 size, const std::vector<uint32>& indices)
    {
        // Captured by copy, because the returned writer outlives the parameters of the call that
        // made it.
        return [size, indices](File& f)
        {
            // 0xFFFFFFFF stands where the old layout has its count and so marks the newer one:
            // marker, a byte of 1, count, index size, indices. The first case below is the old
            // layout, starting with count 3 and size 2.
            f << uint32(0xFFFFFFFF) << uint8(1) << uint32(indices.size()) << size;
            for (uint32 index : indices)
                size == 2 ? f << uint16(index) : f << index;
        };
    };
    const std::vector<Case> cases = {
        {[](File& f) { f << uint32(3) << uint8(2) << uint16(0) << uint16(2) << uint16(1); }, 2, {0, 2, 1}},
        {many(2, shorts), 2, shorts},
        {many(4, longs), 4, longs},
        {[](File& f) { f << uint32(0xFFFFFFFF) << uint8(1) << uint32(2) << uint8(4) << uint32(70000) << uint32(5); }, 4, {70000, 5}},
        {[](File& f) { f << uint32(0xFFFFFFFF) << uint8(1) << uint32(0) << uint8(2); }, 0, {}},
    };
    for (const Case& c : cases)
    {
        MemoryFile memory;
        c.fnWrite(memory.Writer());
        GFXIndexBuffer* buffer = GFXIndexBuffer::Allocate();
        ASSERT_TRUE(buffer->Load(memory.Reader(), nullptr));
        EXPECT_EQ(ReadIndices(buffer), c.aIndices);
        EXPECT_EQ(buffer->GetDrawCount(), c.aIndices.size());
        // An empty vector has no extremes: max_element would return its end, which must not be
        // dereferenced.
        if (!c.aIndices.empty())
        {
            EXPECT_EQ(buffer->GetIndexSize(), c.iSize);
            EXPECT_EQ(buffer->GetMaxIndex(), *std::max_element(c.aIndices.begin(), c.aIndices.end()));
            EXPECT_EQ(buffer->GetMinIndex(), *std::min_element(c.aIndices.begin(), c.aIndices.end()));
        }
        // Saved at the current version, it reads back the same.
        MemoryFile again;
        ASSERT_TRUE(buffer->Save(again.Writer()));
        // A second buffer, so that nothing left from the first load can pass for reloaded data.
        GFXIndexBuffer* reloaded = GFXIndexBuffer::Allocate();
        ASSERT_TRUE(reloaded->Load(again.Reader(), nullptr));
        EXPECT_EQ(ReadIndices(reloaded), c.aIndices);
        reloaded->Release();
        buffer->Release();
    }
}

TEST(GFXIndexBufferFile, RefusesBadSizesAndShortData)
{
    // In turn: an index size of 3; a 2 in the byte after the marker; 0x80000000 indices of four
    // bytes, whose byte count 2^33 wraps to 0 in 32 bits; an old block that promises three indices
    // and holds one.
    const std::vector<std::function<void(File&)>> writers = {
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(1) << uint32(1) << uint8(3) << uint32(0); },
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(2) << uint32(1) << uint8(2) << uint16(0); },
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(1) << uint32(0x80000000) << uint8(4) << uint32(0); },
        [](File& f) { f << uint32(3) << uint8(2) << uint16(1); },
    };
    LogRecorder log;
    for (size_t i = 0; i < writers.size(); ++i)
    {
        MemoryFile memory;
        writers[i](memory.Writer());
        GFXIndexBuffer* buffer = GFXIndexBuffer::Allocate();
        EXPECT_FALSE(buffer->Load(memory.Reader(), nullptr)) << i;
        // A refused load leaves the buffer empty rather than half filled.
        EXPECT_EQ(buffer->GetIndexCount(), 0u);
        buffer->Release();
    }
}

TEST(GFXIndexBufferWrite, SequentialIndicesReplaceAnOpenLockAndEndIt)
{
    LogRecorder log;
    // Three equal indices, so the expected 0, 1, 2 can only come from the fill.
    GFXIndexBuffer* buffer = MakeIndices({7, 7, 7});
    // One lock state: the fill's write lock replaces the open read lock and its unlock ends it.
    ASSERT_TRUE(buffer->Lock(GFXBufferData::kLockRead, 0, 0, 0));
    EXPECT_TRUE(buffer->WriteSequential());
    EXPECT_EQ(buffer->GetLockedPointer(), nullptr);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{});
    EXPECT_EQ(ReadIndices(buffer), (std::vector<uint32>{0, 1, 2}));

    // This time the test opens no lock beforehand; the outcome is the same, with the largest index
    // at count - 1.
    EXPECT_TRUE(buffer->WriteSequential());
    EXPECT_EQ(ReadIndices(buffer), (std::vector<uint32>{0, 1, 2}));
    EXPECT_EQ(buffer->GetMaxIndex(), 2u);
    EXPECT_EQ(buffer->GetLockedPointer(), nullptr);
    buffer->Release();
}

TEST(GFXIndexBufferOptimize, TakesTwoByteIndicesWhenEveryIndexFits)
{
    // 65535 is the last index that fits two bytes, 65536 the first that does not. With false no
    // reordering is asked for, so the result tells whether the indices were narrowed.
    GFXIndexBuffer* fits = MakeIndices({0, 1, 65535}, 4);
    EXPECT_TRUE(fits->Optimize(false));
    EXPECT_EQ(fits->GetIndexSize(), 2);
    EXPECT_EQ(ReadIndices(fits), (std::vector<uint32>{0, 1, 65535}));
    fits->Release();
    GFXIndexBuffer* large = MakeIndices({0, 1, 65536}, 4);
    EXPECT_FALSE(large->Optimize(false));
    EXPECT_EQ(large->GetIndexSize(), 4);
    EXPECT_EQ(ReadIndices(large), (std::vector<uint32>{0, 1, 65536}));
    large->Release();
}

// Worked by hand: fanning from vertex 0 emits (0 1 2); vertex 1, stamped earlier than 2, fans next and
// emits (2 1 3); vertex 3 then emits (3 4 5).
TEST(GFXIndexBufferOptimize, OrdersTrianglesForTheVertexCache)
{
    // The input holds (0 1 2), (3 4 5) and (2 1 3); the last moves forward because it shares
    // vertices 1 and 2 with the first.
    GFXIndexBuffer* buffer = MakeIndices({0, 1, 2, 3, 4, 5, 2, 1, 3});
    EXPECT_TRUE(buffer->Optimize(true));
    EXPECT_EQ(ReadIndices(buffer), (std::vector<uint32>{0, 1, 2, 2, 1, 3, 3, 4, 5}));
    buffer->Release();
}

TEST(GFXIndexBufferOptimize, KeepsTheOrderWhenAVertexIsUsedTooOften)
{
    std::vector<uint32> indices;
    // A fan around vertex 0: (0 2 1), (0 4 3) and so on up to (0 256 255).
    for (uint32 t = 0; t < 128; ++t)
        indices.insert(indices.end(), {0, t * 2 + 2, t * 2 + 1});
    GFXIndexBuffer* keeps = MakeIndices(indices, 4);
    // 128 triangles use vertex 0 in 128 places: reordered.
    EXPECT_TRUE(keeps->Optimize(true));
    keeps->Release();
    std::vector<uint32> many(indices);
    // Another 128 triangles, from (257 0 258) on, bring vertex 0 to 256 uses.
    for (uint32 t = 128; t < 256; ++t)
        many.insert(many.end(), {t * 2 + 1, 0, t * 2 + 2});
    GFXIndexBuffer* gives = MakeIndices(many, 4);
    // False here means only that the order stayed: the indices, at most 512, are still narrowed to
    // two bytes.
    EXPECT_FALSE(gives->Optimize(true));
    EXPECT_EQ(gives->GetIndexSize(), 2);
    EXPECT_EQ(ReadIndices(gives), many);
    gives->Release();
}

TEST(GFXIndexBufferOptimize, EveryTriangleSurvivesTheReorder)
{
    // A 20 x 20 grid of quads.
    std::vector<uint32> indices;
    for (uint32 y = 0; y < 20; ++y)
        for (uint32 x = 0; x < 20; ++x)
        {
            // A row has 21 vertices, so v + 21 lies one row further. For x = 0, y = 1, v is 21 and
            // the quad gives (21 22 42) and (22 43 42).
            const uint32 v = y * 21 + x;
            indices.insert(indices.end(), {v, v + 1, v + 21, v + 1, v + 22, v + 21});
        }
    GFXIndexBuffer* buffer = MakeIndices(indices);
    EXPECT_TRUE(buffer->Optimize(true));
    // Sorts whole triangles but leaves the corners within each alone, so a reorder that drops,
    // repeats or rotates one fails: (0 1 21) must not return as (1 21 0).
    auto triangles = [](const std::vector<uint32>& list) {
        std::vector<std::array<uint32, 3>> result;
        for (size_t i = 0; i < list.size(); i += 3)
            result.push_back({list[i], list[i + 1], list[i + 2]});
        std::sort(result.begin(), result.end());
        return result;
    };
    EXPECT_EQ(triangles(ReadIndices(buffer)), triangles(indices));
    buffer->Release();
}
}
}
