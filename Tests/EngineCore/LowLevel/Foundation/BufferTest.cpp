/*
 * Pins down how a growable byte buffer manages its capacity, size and contents, both in memory and
 * through files. Small helpers put text in and read it back as a string, while two subclasses
 * override the virtual allocation hook, one to make growth fail and one to charge another memory
 * tag. Many tests walk a table of cases with a fresh buffer for each row. Refusals are judged by
 * the return value, by what the buffer still holds and, in several tests, by the number of logged
 * warnings.
 */
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// Built from pointer and size, so zero bytes inside the data are kept and compared too.
std::string Contents(const Buffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()); }

// Stores the text without its terminator. A failed ASSERT here returns from this helper only, and
// the calling test goes on.
void Fill(Buffer& buffer, const char* text) { ASSERT_TRUE(buffer.AddData(uint32(std::strlen(text)), text)); }

using Testing::LogRecorder;

// Stands in for exhausted memory: every request for a block is turned down, so any call that has
// to grow the buffer takes its failure path.
class FailingBuffer : public Buffer
{
protected:
    bool Allocate(void*& block, uint32) override
    {
        block = nullptr;
        return false;
    }
};

// Changes only the tag under which blocks are allocated. It overrides nothing for freeing, so the
// base class must give the block back to the right tag by itself.
class AnimationBuffer : public Buffer
{
protected:
    bool Allocate(void*& block, uint32 size) override { return AllocateBlock(block, size, kMemoryTagAnimations, __FILE__, __LINE__); }
};

// Owns a file in the temporary folder for the length of a test. mkstemp both picks a unique name
// and creates the file; only the name is needed, so the descriptor is closed at once and the tests
// reopen the file by path.
struct TempFile
{
    std::string sPath;
    TempFile()
    {
        char path[] = "/tmp/quorin-buffer-XXXXXX";
        const int descriptor = mkstemp(path);
        EXPECT_GE(descriptor, 0);
        close(descriptor);
        sPath = path;
    }
    ~TempFile() { std::remove(sPath.c_str()); }
    void Write(const std::string& bytes) const
    {
        std::FILE* file = std::fopen(sPath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

// The first addition to an empty buffer takes exactly its room; past the capacity an addition doubles
// it, or takes exactly what it needs when that is more.
TEST(BufferTest, AdditionsPastTheCapacityDoubleIt)
{
    Buffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    Fill(buffer, "abc");
    EXPECT_EQ(buffer.GetCapacity(), 3u);
    EXPECT_EQ(buffer.GetDataSize(), 3u);
    // Three bytes are held and two more need 5; doubling the capacity gives 6, which is enough.
    Fill(buffer, "de");
    EXPECT_EQ(buffer.GetCapacity(), 6u);
    EXPECT_EQ(Contents(buffer), "abcde");

    // A null source still extends the size. This byte is the sixth and fits, so nothing grows; the
    // next 20 need 26, more than the doubled 12, so the capacity becomes exactly 26.
    EXPECT_TRUE(buffer.AddData(1, nullptr));
    EXPECT_EQ(buffer.GetCapacity(), 6u);
    EXPECT_TRUE(buffer.AddData(20, nullptr));
    EXPECT_EQ(buffer.GetDataSize(), 26u);
    EXPECT_EQ(buffer.GetCapacity(), 26u);
    EXPECT_TRUE(buffer.AddData(0, nullptr));
    EXPECT_EQ(buffer.GetCapacity(), 26u);
    // The spare room is given back by setting the capacity to the size.
    EXPECT_TRUE(buffer.Reallocate(buffer.GetDataSize()));
    EXPECT_EQ(buffer.GetCapacity(), 26u);
}

// A block built one byte at a time keeps every byte in order and is moved only a logarithmic number of
// times, each time to at least twice its room.
TEST(BufferTest, ManySmallAdditionsAreAmortised)
{
    constexpr uint32 kCount = 1u << 20;
    Buffer buffer;
    uint32 moves = 0;
    uint32 capacity = 0;
    for (uint32 i = 0; i < kCount; ++i)
    {
        // The product wraps at 32 bits and its top byte is taken: 0x9E for i = 1, 0x3C for i = 2.
        // Neighbours differ, so lost or shifted bytes show up in the final comparison.
        const uint8 byte = uint8(i * 2654435761u >> 24);
        ASSERT_TRUE(buffer.AddData(1, &byte));
        // A changed capacity is what counts as a move here; on the first byte it goes from 0 to 1.
        if (buffer.GetCapacity() != capacity)
        {
            EXPECT_GE(buffer.GetCapacity(), capacity * 2) << "at byte " << i;
            capacity = buffer.GetCapacity();
            ++moves;
        }
    }
    // The capacities run 1, 2, 4 and so on up to 2^20, which is 21 values.
    EXPECT_EQ(moves, 21u);
    EXPECT_EQ(buffer.GetCapacity(), kCount);
    // Has to stop the test on a mismatch, since the loop below reads kCount bytes.
    ASSERT_EQ(buffer.GetDataSize(), kCount);
    for (uint32 i = 0; i < kCount; ++i)
        ASSERT_EQ(buffer.GetData()[i], uint8(i * 2654435761u >> 24)) << "at byte " << i;
}

TEST(BufferTest, ReserveOnlyEverRaisesTheCapacity)
{
    Buffer buffer;
    EXPECT_TRUE(buffer.Reserve(0));
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_TRUE(buffer.Reserve(10));
    EXPECT_EQ(buffer.GetCapacity(), 10u);
    EXPECT_EQ(buffer.GetDataSize(), 0u);
    // Asking for less than is already there succeeds and changes nothing; shrinking is left to
    // Reallocate.
    EXPECT_TRUE(buffer.Reserve(4));
    EXPECT_EQ(buffer.GetCapacity(), 10u);
}

TEST(BufferTest, ReallocateKeepsThePrefixAndCutsTheSize)
{
    Buffer buffer;
    Fill(buffer, "abcde");
    // Unlike Reserve this sets the capacity exactly, so the size is cut from 5 to 2 with it.
    // Growing again to 8 does not bring the lost bytes back, and a capacity of 0 releases the
    // block.
    EXPECT_TRUE(buffer.Reallocate(2));
    EXPECT_EQ(buffer.GetCapacity(), 2u);
    EXPECT_EQ(Contents(buffer), "ab");
    EXPECT_TRUE(buffer.Reallocate(8));
    EXPECT_EQ(Contents(buffer), "ab");
    EXPECT_TRUE(buffer.Reallocate(0));
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.GetDataSize(), 0u);
}

TEST(BufferTest, BlocksCarryTheirCapacityAndStayAligned)
{
    // Other live buffers may be charged to the same tag, so the checks compare against these
    // starting values instead of zero.
    const uint32 bytesBefore = Memory::GetTagMemoryUsed(kMemoryTagBuffers);
    const uint32 countBefore = Memory::GetTagAllocationCount(kMemoryTagBuffers);
    {
        // The inner scope makes the destructor run before the counters are read again.
        Buffer buffer;
        Fill(buffer, "0123456");
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.GetData()) % 16, 0u);
        // The capacity sits as a 32-bit value in the four bytes just before the data, here 7 for
        // seven characters. It is the data pointer that is aligned to 16, and the header is
        // charged to the tag along with the data.
        uint32 prefix;
        std::memcpy(&prefix, buffer.GetData() - 4, 4);
        EXPECT_EQ(prefix, 7u);
        EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagBuffers), bytesBefore + 7 + Buffer::kBlockHeaderSize);
        EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagBuffers), countBefore + 1);
    }
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagBuffers), bytesBefore);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagBuffers), countBefore);
}

TEST(BufferTest, SubclassesAllocateAndFreeWithTheirOwnTag)
{
    const uint32 buffersBefore = Memory::GetTagMemoryUsed(kMemoryTagBuffers);
    const uint32 animationsBefore = Memory::GetTagMemoryUsed(kMemoryTagAnimations);
    {
        AnimationBuffer buffer;
        Fill(buffer, "keys");
        EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagAnimations), animationsBefore + 4 + Buffer::kBlockHeaderSize);
        EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagBuffers), buffersBefore);
    }
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagAnimations), animationsBefore);

    // The heap object itself goes through the engine allocator too.
    Buffer* heap = new (QUORIN_HERE) Buffer;
    Fill(*heap, "x");
    delete heap;
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagBuffers), buffersBefore);
}

TEST(BufferTest, FailedAllocationWarnsAndLeavesTheBufferAsItWas)
{
    LogRecorder capture;
    FailingBuffer buffer;
    // The 12 bytes are the eleven characters and their terminator. As the first addition to an
    // empty buffer it asks for exactly that, which is the number in the warning.
    EXPECT_FALSE(buffer.AddData(12, "hello world"));
    EXPECT_EQ(buffer.GetDataSize(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_FALSE(buffer.Reserve(3));
    // Two bytes at offset 5 end at 7, so 7 bytes are requested although only two are supplied.
    EXPECT_FALSE(buffer.SetDataAt(2, "ab", 5));
    EXPECT_FALSE(buffer.InsertEmpty(2, 0));
    // Stops the test if a warning is absent, because the lines below index the list.
    ASSERT_EQ(LogRecorder::Warnings().size(), 4u);
    EXPECT_EQ(LogRecorder::Warnings()[0], "Not enough memory to allocate buffer (12 bytes requested)");
    EXPECT_EQ(LogRecorder::Warnings()[1], "Not enough memory to allocate buffer (3 bytes requested)");
    EXPECT_EQ(LogRecorder::Warnings()[2], "Not enough memory to allocate buffer (7 bytes requested)");
}

TEST(BufferTest, SizesPastFourGigabytesAreRefusedNotWrapped)
{
    LogRecorder capture;
    Buffer buffer;
    Fill(buffer, "abc");
    // 3 + 0xFFFFFFFE would wrap to 1 in 32 bits, and in the next call 0xFFFFFFFF + 1 would wrap to
    // 0. Either would look like a request that already fits, and the write would land outside the
    // block.
    EXPECT_FALSE(buffer.AddData(0xFFFFFFFEu, nullptr));
    EXPECT_FALSE(buffer.SetDataAt(1, "z", 0xFFFFFFFFu));
    // This capacity does fit in 32 bits, 7 below the largest value, and must be refused all the
    // same.
    EXPECT_FALSE(buffer.Reallocate(0xFFFFFFF8u));
    EXPECT_EQ(Contents(buffer), "abc");
    EXPECT_EQ(LogRecorder::Warnings().size(), 3u);
}

TEST(BufferTest, SetDataSizeStaysWithinTheCapacity)
{
    LogRecorder capture;
    Buffer buffer;
    ASSERT_TRUE(buffer.Reserve(8));
    // The size may reach the capacity but not pass it: 8 of 8 is accepted, 9 is refused with a
    // warning and the size stays at 2. This call never grows the block.
    EXPECT_TRUE(buffer.SetDataSize(8));
    EXPECT_EQ(buffer.GetDataSize(), 8u);
    EXPECT_TRUE(buffer.SetDataSize(2));
    EXPECT_FALSE(buffer.SetDataSize(9));
    EXPECT_EQ(buffer.GetDataSize(), 2u);
    EXPECT_EQ(LogRecorder::Warnings().size(), 1u);
}

TEST(BufferTest, InsertDataAndInsertEmpty)
{
    struct Case
    {
        const char* pStart;
        const char* pBytes;
        uint32 iOffset;
        bool bResult;
        const char* pEnd;
    };
    // An offset equal to the size appends, while one past it is refused. A null source is refused
    // as well, although AddData accepts one.
    const Case cases[] = {
        {"abef", "cd", 2, true, "abcdef"},
        {"abef", "cd", 0, true, "cdabef"},
        {"abef", "cd", 4, true, "abefcd"},
        {"", "cd", 0, true, "cd"},
        {"abef", "cd", 5, false, "abef"},
        {"abef", nullptr, 1, false, "abef"},
    };
    LogRecorder capture;
    for (const Case& c : cases)
    {
        Buffer buffer;
        Fill(buffer, c.pStart);
        EXPECT_EQ(buffer.InsertData(2, c.pBytes, c.iOffset), c.bResult) << c.pStart << " at " << c.iOffset;
        EXPECT_EQ(Contents(buffer), c.pEnd);
        // A successful insert into four bytes needs 6 and gets the doubled 8. Into an empty buffer
        // it gets exactly 2, and a refused one leaves the capacity at 4.
        EXPECT_EQ(buffer.GetCapacity(), c.bResult && *c.pStart ? 2 * uint32(std::strlen(c.pStart)) : std::max<uint32>(buffer.GetDataSize(), uint32(std::strlen(c.pStart))));
    }

    Buffer buffer;
    EXPECT_TRUE(buffer.InsertData(0, nullptr, 0));
    Fill(buffer, "abcd");
    // Opens a gap of two bytes behind the 'a' and moves "bcd" up to index 3. What the gap holds is
    // not checked.
    EXPECT_TRUE(buffer.InsertEmpty(2, 1));
    EXPECT_EQ(buffer.GetDataSize(), 6u);
    EXPECT_EQ(buffer.GetData()[0], 'a');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()) + 3, 3), "bcd");
    // A count of zero succeeds whatever the offset; with one byte the same offset is refused.
    EXPECT_TRUE(buffer.InsertEmpty(0, 99));
    EXPECT_FALSE(buffer.InsertEmpty(1, 99));
    EXPECT_EQ(buffer.GetDataSize(), 6u);
}

TEST(BufferTest, SetDataAtOverwritesAndExtends)
{
    struct Case
    {
        const char* pBytes;
        uint32 iOffset;
        std::string sEnd;
    };
    // The rows write inside the data, across its end, right at its end and beyond it. In the last
    // one bytes 4 and 5 lie between the old end and the new data and must read as zero, which is
    // why that string is given an explicit length.
    const Case cases[] = {
        {"XY", 1, "aXYd"},
        {"XY", 3, "abcXY"},
        {"XY", 4, "abcdXY"},
        {"XY", 6, std::string("abcd\0\0XY", 8)},
    };
    for (const Case& c : cases)
    {
        Buffer buffer;
        Fill(buffer, "abcd");
        EXPECT_TRUE(buffer.SetDataAt(2, c.pBytes, c.iOffset));
        EXPECT_EQ(Contents(buffer), c.sEnd);
        EXPECT_EQ(buffer.GetCapacity(), c.sEnd.size() > 4 ? 8u : 4u);
    }
    Buffer buffer;
    // Writing nothing past the end succeeds without extending the size. With a count above zero a
    // null source is refused.
    EXPECT_TRUE(buffer.SetDataAt(0, nullptr, 3));
    EXPECT_FALSE(buffer.SetDataAt(2, nullptr, 0));
    EXPECT_EQ(buffer.GetDataSize(), 0u);
}

TEST(BufferTest, FindData)
{
    struct Case
    {
        const char* pNeedle;
        uint32 iCount;
        uint32 iStart;
        uint32 iExpected;
    };
    // The search begins at the start offset and returns a position counted from the front of the
    // buffer: in "abcdcd", "cd" from 3 is found at 4. An empty needle matches at the start offset
    // itself, and a start equal to the size finds no "cd".
    const Case cases[] = {
        {"cd", 2, 3, 4},
        {"cd", 2, 0, 2},
        {"dc", 2, 0, 3},
        {"ce", 2, 0, kNotFound},
        {"d", 1, 5, 5},
        {"cd", 2, 6, kNotFound},
        {"abcdcdx", 7, 0, kNotFound},
        {nullptr, 1, 0, kNotFound},
        {"", 0, 2, 2},
    };
    Buffer buffer;
    Fill(buffer, "abcdcd");
    for (const Case& c : cases)
        EXPECT_EQ(buffer.FindData(c.iCount, c.pNeedle, c.iStart), c.iExpected) << (c.pNeedle ? c.pNeedle : "null") << " from " << c.iStart;
    EXPECT_EQ(Buffer().FindData(1, "a", 0), kNotFound);
}

TEST(BufferTest, RemoveLeftAndRemoveRange)
{
    struct Case
    {
        uint32 iFrom;
        uint32 iTo;
        const char* pEnd;
    };
    // The end is exclusive, so 1 to 3 removes "bc". An end past the data is clipped, while an
    // empty or reversed range, or one starting past the end, removes nothing.
    const Case cases[] = {
        {1, 3, "adef"}, {0, 6, ""}, {4, 99, "abcd"}, {3, 3, "abcdef"}, {5, 2, "abcdef"}, {7, 9, "abcdef"},
    };
    for (const Case& c : cases)
    {
        Buffer buffer;
        Fill(buffer, "abcdef");
        buffer.RemoveRange(c.iFrom, c.iTo);
        EXPECT_EQ(Contents(buffer), c.pEnd) << c.iFrom << ".." << c.iTo;
        // Removing bytes keeps the block, so the room can be filled again without an allocation.
        EXPECT_EQ(buffer.GetCapacity(), 6u);
    }
    Buffer buffer;
    Fill(buffer, "abcd");
    buffer.RemoveLeft(1);
    EXPECT_EQ(Contents(buffer), "bcd");
    buffer.RemoveLeft(10);
    EXPECT_EQ(buffer.GetDataSize(), 0u);
    Buffer empty;
    empty.RemoveLeft(3);
    EXPECT_EQ(empty.GetDataSize(), 0u);
}

TEST(BufferTest, XorDataRepeatsTheKeyFromItsPhase)
{
    const unsigned char key[2] = {0x0F, 0xF0};
    Buffer buffer;
    const unsigned char start[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_TRUE(buffer.AddData(4, start));
    // Arguments are key length, key, start, count and phase. Phase 1 makes byte 1 use key[1], byte
    // 2 key[0] and byte 3 key[1]; byte 0 lies before the start, and the count of 10 is clipped to
    // the three bytes left. Repeating the same call restores the data.
    buffer.XorData(2, key, 1, 10, 1);
    const unsigned char expected[4] = {0x11, 0x22 ^ 0xF0, 0x33 ^ 0x0F, 0x44 ^ 0xF0};
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, 4), 0);
    buffer.XorData(2, key, 1, 10, 1);
    EXPECT_EQ(std::memcmp(buffer.GetData(), start, 4), 0);

    // A phase past the key length wraps; bad ranges and keys change nothing.
    buffer.XorData(2, key, 0, 1, 0xFFFFFFFFu);
    EXPECT_EQ(buffer.GetData()[0], 0x11 ^ 0xF0);
    buffer.XorData(2, key, 0, 1, 0xFFFFFFFFu);
    buffer.XorData(2, key, 4, 10, 0);
    buffer.XorData(0, key, 0, 4, 0);
    buffer.XorData(2, nullptr, 0, 4, 0);
    buffer.XorData(2, key, 0, 0, 0);
    EXPECT_EQ(std::memcmp(buffer.GetData(), start, 4), 0);
}

TEST(BufferTest, XorDataMatchesTheByteRuleForLongRuns)
{
    const unsigned char key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::vector<uint8> original(300);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = uint8(i * 7 + 3);
    // Key lengths 3 and 5 do not divide a power of two, the counts lie on both sides of 16, and
    // some ranges run past the 300 bytes, so a routine working in wider steps is tested at its
    // edges.
    for (const uint32 keyLength : {1u, 2u, 3u, 4u, 5u, 8u})
        for (const uint32 start : {0u, 1u, 13u})
            for (const uint32 count : {15u, 16u, 17u, 100u, 290u, 1000u})
                for (const uint32 phase : {0u, 1u, 2u, 3u, 7u, 4097u})
                {
                    Buffer buffer;
                    ASSERT_TRUE(buffer.AddData(uint32(original.size()), original.data()));
                    buffer.XorData(keyLength, key, start, count, phase);
                    std::vector<uint8> expected = original;
                    // The plain rule, one byte at a time: with key length 3, start 13 and phase
                    // 4097, byte 13 takes key[2], as 4097 modulo 3 is 2, and byte 14 takes key[0].
                    for (size_t i = start; i < expected.size() && i - start < count; ++i)
                        expected[i] ^= key[(phase + (i - start)) % keyLength];
                    ASSERT_EQ(std::vector<uint8>(buffer.GetData(), buffer.GetData() + buffer.GetDataSize()), expected)
                        << "key " << keyLength << ", start " << start << ", count " << count << ", phase " << phase;
                }
}

TEST(BufferTest, AssignmentCopiesExactlyTheSourceBytes)
{
    Buffer source;
    Fill(source, "wxyz");
    Buffer same;
    Fill(same, "abcd");
    const uint8* sameBlock = same.GetData();
    same = source;
    EXPECT_EQ(Contents(same), "wxyz");
    // The capacity already equals the source's size, so the block is reused and pointers to it
    // stay valid. A capacity of 10 is brought down to 4, and assigning an empty buffer leaves no
    // block at all.
    EXPECT_EQ(same.GetData(), sameBlock);

    Buffer larger;
    Fill(larger, "0123456789");
    larger = source;
    EXPECT_EQ(Contents(larger), "wxyz");
    EXPECT_EQ(larger.GetCapacity(), 4u);

    Buffer empty;
    larger = empty;
    EXPECT_EQ(larger.GetData(), nullptr);
    EXPECT_EQ(larger.GetCapacity(), 0u);

    Buffer& alias = source;
    // Assigning a buffer to itself must keep its bytes; releasing the block before copying would
    // lose them.
    source = alias;
    EXPECT_EQ(Contents(source), "wxyz");
}

TEST(BufferTest, CommandBufferStartsReadingAtZero)
{
    CommandBuffer queue;
    EXPECT_EQ(queue.GetReadPosition(), 0u);
    EXPECT_EQ(queue.GetDataSize(), 0u);
    ASSERT_TRUE(queue.Reserve(128));
    Fill(queue, "record");
    // Moving the read position leaves the stored bytes and the reserved room alone.
    queue.SetReadPosition(3);
    EXPECT_EQ(queue.GetReadPosition(), 3u);
    EXPECT_EQ(queue.GetCapacity(), 128u);
}

TEST(BufferFileTest, SaveAndLoadRoundTrip)
{
    TempFile file;
    std::string bytes(1300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 2654435761u >> 24);
    Buffer source;
    ASSERT_TRUE(source.AddData(uint32(bytes.size()), bytes.data()));
    ASSERT_TRUE(source.SaveToFile(file.sPath.c_str()));

    Buffer loaded;
    Fill(loaded, "old contents");
    ASSERT_TRUE(loaded.LoadFromFile(file.sPath.c_str()));
    EXPECT_EQ(Contents(loaded), bytes);

    ASSERT_TRUE(loaded.LoadFromFile(file.sPath.c_str(), 600000));
    EXPECT_EQ(Contents(loaded), bytes.substr(600000));
    // These 20 bytes run across offset 524288, which is 512 KiB, with 8 before it and 12 after.
    ASSERT_TRUE(loaded.LoadFromFile(file.sPath.c_str(), 524280, 20));
    EXPECT_EQ(Contents(loaded), bytes.substr(524280, 20));

    Buffer empty;
    // Saving an empty buffer succeeds and replaces the earlier 1300000 bytes with an empty file,
    // which then fails to load because there is nothing to read.
    ASSERT_TRUE(empty.SaveToFile(file.sPath.c_str()));
    EXPECT_FALSE(loaded.LoadFromFile(file.sPath.c_str()));
}

TEST(BufferFileTest, LoadEdgeCases)
{
    TempFile file;
    file.Write("0123456789");
    const char* path = file.sPath.c_str();
    struct Case
    {
        uint32 iOffset;
        uint32 iCount;
        bool bResult;
        const char* pContents;
    };
    // A count of 0 asks for everything from the offset on, and finding nothing there is a failure.
    // Any other count is an upper limit, so a short or even empty read still succeeds.
    const Case cases[] = {
        {10, 0, false, ""},     // nothing left to read
        {11, 0, false, ""},     // offset past the end
        {7, 0, true, "789"},
        {7, 10, true, "789"},   // a short read keeps what arrived
        {12, 4, true, ""},      // nothing arrived at all
        {0, 10, true, "0123456789"},
    };
    for (const Case& c : cases)
    {
        Buffer buffer;
        // Old bytes must be gone after every load, including one that returns false.
        Fill(buffer, "stale");
        EXPECT_EQ(buffer.LoadFromFile(path, c.iOffset, c.iCount), c.bResult) << c.iOffset << "+" << c.iCount;
        EXPECT_EQ(Contents(buffer), c.pContents) << c.iOffset << "+" << c.iCount;
    }

    Buffer buffer;
    EXPECT_FALSE(buffer.LoadFromFile(nullptr));
    EXPECT_FALSE(buffer.LoadFromFile("/nonexistent/quorin/file"));
    EXPECT_FALSE(buffer.LoadFromFileHandle(nullptr));
    EXPECT_FALSE(buffer.SaveToFile(nullptr));
    EXPECT_FALSE(buffer.SaveToFile("/nonexistent/quorin/file"));
}

// Only a regular file is read: a FIFO (with no writer, which a blocking open would wait for) and a
// folder are refused at once with a line; a missing file with none.
TEST(BufferFileTest, OnlyRegularFilesAreRead)
{
    const Quorin::Testing::TempFolder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        std::string sPath;
        bool bLogged;
    };
    const Case cases[] = {{fifo, true}, {folder.Path(), true}, {folder / "missing", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sPath);
        LogRecorder capture;
        Buffer buffer;
        EXPECT_FALSE(buffer.LoadFromFile(c.sPath.c_str()));
        // The whole list is compared, so a second line for the same file would fail the test too.
        EXPECT_EQ(capture.Warnings(), c.bLogged ? std::vector<std::string>{"'" + c.sPath + "' is not a regular file : not read"} : std::vector<std::string>{});
    }
}

TEST(BufferFileTest, LoadIntoABufferThatCannotGrowFails)
{
    LogRecorder capture;
    TempFile file;
    file.Write("0123456789");
    FailingBuffer buffer;
    EXPECT_FALSE(buffer.LoadFromFile(file.sPath.c_str()));
    // After the refused growth the size must be 0, not the file's 10 bytes, as there is no block
    // behind it.
    EXPECT_EQ(buffer.GetDataSize(), 0u);
}
}
}
