/*
 * Checks the engine's CRC-32 against three independent sources: a table rebuilt bit by bit, the
 * standard check value and zlib. The later tests cover chained pieces, text input and null input.
 * Compute takes the CRC of the bytes before as its last argument, with 0 to start, and most tests
 * rest on that. The folding switch is a shared setting, which the zlib comparison puts back after
 * each pass.
 */
#include "Tests/Support/DigestReference.h"
#include "Tests/Support/LogRecorder.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Takes the previous CRC last, as Crc32::Compute does, whereas zlib wants it first.
uint32 Zlib(const void* bytes, size_t count, uint32 previous) { return uint32(crc32(previous, static_cast<const Bytef*>(bytes), uInt(count))); }

// Mirrors the lowest bits of the value: bit 0 goes to the top and so on. Reflect(1, 8) is 128.
uint32 Reflect(uint32 value, int bits)
{
    uint32 result = 0;
    for (int i = 0; i < bits; ++i)
        result |= ((value >> i) & 1) << (bits - 1 - i);
    return result;
}

TEST(Crc32Test, TableIsTheReflectedPolynomialTable)
{
    Crc32::BuildTable();
    const uint32* table = Crc32::GetTable();
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    // The construction over the forward polynomial: reverse the index, shift it through, reverse back.
    for (uint32 i = 0; i < 256; ++i)
    {
        // The mirrored index goes into the top byte. For index 1 that is 128 << 24 = 0x80000000,
        // so the first shift already brings in the polynomial.
        uint32 word = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            word = (word & 0x80000000u) ? (word << 1) ^ 0x04C11DB7u : word << 1;
        EXPECT_EQ(table[i], Reflect(word, 32)) << i;
    }
}

TEST(Crc32Test, CheckValueAndEmptyInput)
{
    EXPECT_EQ(Crc32::Compute(9, "123456789", 0), 0xCBF43926u);
    EXPECT_EQ(Crc32::ComputeString("123456789", 0), 0xCBF43926u);
    // No bytes leave the previous CRC as it was, whatever its value.
    EXPECT_EQ(Crc32::Compute(0, "abc", 0), 0u);
    EXPECT_EQ(Crc32::Compute(0, "abc", 0x12345678u), 0x12345678u);
    EXPECT_EQ(Crc32::ComputeString("", 77), 77u);
}

TEST(Crc32Test, MatchesZlibOverLengthsAndAlignments)
{
    // The longest case reads 65549 bytes from offset 7, which stays within the 70000.
    const std::vector<uint8_t> bytes = Testing::RandomBytes(70000, 1);
    std::vector<size_t> lengths;
    // Every length up to 1100 is tried, so any remainder left over by a block-wise step comes up,
    // at each of eight alignments.
    for (size_t length = 0; length <= 1100; ++length)
        lengths.push_back(length);
    lengths.insert(lengths.end(), {4095, 4096, 4097, 65536, 65536 + 13});
    // The table path and the folding path (where the processor has one) over the same cases.
    for (bool folding : {false, true})
    {
        const bool before = Crc32::SetHardwareFolding(folding);
        for (size_t alignment = 0; alignment < 8; ++alignment)
            for (size_t length : lengths)
            {
                const uint8_t* start = bytes.data() + alignment;
                // Varies the starting CRC with the length. The product is cut to 32 bits on
                // purpose.
                const uint32 previous = uint32(length * 2654435761u);
                ASSERT_EQ(Crc32::Compute(uint32(length), start, 0), Zlib(start, length, 0)) << length << " at +" << alignment << " folding " << folding;
                ASSERT_EQ(Crc32::Compute(uint32(length), start, previous), Zlib(start, length, previous))
                    << length << " at +" << alignment << " folding " << folding;
            }
        Crc32::SetHardwareFolding(before);
    }
}

TEST(Crc32Test, PiecesChainIntoTheWhole)
{
    EXPECT_EQ(Crc32::Compute(3, "def", Crc32::Compute(3, "abc", 0)), Crc32::Compute(6, "abcdef", 0));
    const std::vector<uint8_t> bytes = Testing::RandomBytes(3000, 2);
    const uint32 whole = Crc32::Compute(3000, bytes.data(), 0);
    // The splits leave both pieces non-empty, and the CRC of the first is passed on as the start
    // of the second.
    for (uint32 split : {1u, 7u, 255u, 256u, 257u, 1024u, 2999u})
        EXPECT_EQ(Crc32::Compute(3000 - split, bytes.data() + split, Crc32::Compute(split, bytes.data(), 0)), whole) << split;
}

TEST(Crc32Test, StringsHashExactlyAsSpelled)
{
    const char* names[] = {"", "a", "Bip01 L Hand", "Scenes/Level01", "a name long enough to reach the eight-byte steps and beyond them"};
    for (const char* name : names)
        EXPECT_EQ(Crc32::ComputeString(name, 0), Crc32::Compute(uint32(std::strlen(name)), name, 0)) << name;
    EXPECT_NE(Crc32::ComputeString("Camera", 0), Crc32::ComputeString("camera", 0));
    // Text ends at the first null character, so the "cd" behind it is not hashed.
    EXPECT_EQ(Crc32::ComputeString("ab\0cd", 0), Crc32::ComputeString("ab", 0));
    EXPECT_EQ(Crc32::ComputeString(nullptr, 5), 5u);

    // A string is hashed over its length minus the terminator.
    const String name("Bip01 Spine");
    EXPECT_EQ(Crc32::Compute(name.GetLength() - 1, name.GetBuffer(), 0), Crc32::ComputeString("Bip01 Spine", 0));
    const String empty;
    EXPECT_EQ(Crc32::Compute(empty.GetCharCount(), empty.GetBuffer(), 0), 0u);
}

TEST(Crc32Test, NullBytesReturnThePreviousCrc)
{
    Testing::LogRecorder capture;
    // Both calls return the 9 they were given, and together they log a single warning.
    EXPECT_EQ(Crc32::Compute(4, nullptr, 9), 9u);
    EXPECT_EQ(Crc32::Compute(0, nullptr, 9), 9u);
    EXPECT_EQ(Testing::LogRecorder::Warnings().size(), 1u);
}
}
}
