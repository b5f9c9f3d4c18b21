#include "EngineCore/LowLevel/Core/Crc32.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <bit>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPolynomial = 0xEDB88320u;
// Bulk input runs as four independent streams of this many bytes, so that the table lookups of one
// stream overlap the latency of the others; the streams are then joined.
constexpr uint32 kStreamLength = 64;
constexpr uint32 kStreamCount = 4;

// table[0] is the byte table; table[k][b] is the crc of b followed by k zero bytes, which lets eight
// bytes be folded at once.
struct SliceTables
{
    uint32 aTable[8][256];
};

constexpr SliceTables MakeSliceTables()
{
    SliceTables tables{};
    for (uint32 i = 0; i < 256; ++i)
    {
        uint32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        tables.aTable[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32 i = 0; i < 256; ++i)
        {
            const uint32 previous = tables.aTable[k - 1][i];
            tables.aTable[k][i] = (previous >> 8) ^ tables.aTable[0][previous & 0xFF];
        }
    return tables;
}

alignas(64) constexpr SliceTables kSlices = MakeSliceTables();

// Advancing a crc register over kStreamLength zero bytes is linear: one lookup per register byte.
struct ShiftTables
{
    uint32 aTable[4][256];
};

constexpr ShiftTables MakeShiftTables()
{
    ShiftTables tables{};
    for (uint32 j = 0; j < 4; ++j)
        for (uint32 b = 0; b < 256; ++b)
        {
            uint32 c = b << (8 * j);
            for (uint32 k = 0; k < kStreamLength; ++k)
                c = kSlices.aTable[0][c & 0xFF] ^ (c >> 8);
            tables.aTable[j][b] = c;
        }
    return tables;
}

alignas(64) constexpr ShiftTables kShift = MakeShiftTables();

static_assert(kSlices.aTable[0][1] == 0x77073096u && kSlices.aTable[0][255] == 0x2D02EF8Du);

inline uint32 Step1(uint32 c, uint8 byte) { return kSlices.aTable[0][(c ^ byte) & 0xFF] ^ (c >> 8); }

inline uint32 Step8(uint32 c, const uint8* p)
{
    uint32 low;
    uint32 high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low ^= c;
    const auto& t = kSlices.aTable;
    return t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][high & 0xFF] ^
           t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
}

inline uint32 Shift(uint32 c)
{
    const auto& t = kShift.aTable;
    return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
}

// The register, not inverted.
uint32 Update(uint32 c, const uint8* p, size_t n)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        while (n >= kStreamCount * kStreamLength)
        {
            // The first stream continues the crc; the others start from zero and are joined by
            // shifting the running register past each following stream.
            uint32 a = c, b = 0, d = 0, e = 0;
            for (uint32 i = 0; i < kStreamLength; i += 8)
            {
                a = Step8(a, p + i);
                b = Step8(b, p + kStreamLength + i);
                d = Step8(d, p + 2 * kStreamLength + i);
                e = Step8(e, p + 3 * kStreamLength + i);
            }
            c = Shift(Shift(Shift(a) ^ b) ^ d) ^ e;
            p += kStreamCount * kStreamLength;
            n -= kStreamCount * kStreamLength;
        }
        for (; n >= 8; n -= 8, p += 8)
            c = Step8(c, p);
    }
    for (; n; --n)
        c = Step1(c, *p++);
    return c;
}
}

void Crc32::BuildTable() {}

const uint32* Crc32::GetTable() { return kSlices.aTable[0]; }

uint32 Crc32::Compute(uint32 count, const void* bytes, uint32 previous)
{
    if (!bytes)
    {
        if (count)
            Log::WarningF(0, "CRC-32 of %u bytes at a null address", count);
        return previous;
    }
    return ~Update(~previous, static_cast<const uint8*>(bytes), count);
}

uint32 Crc32::ComputeString(const char* text, uint32 previous)
{
    if (!text)
        return previous;
    // strlen finds the end faster than a byte loop can test for it.
    return ~Update(~previous, reinterpret_cast<const uint8*>(text), std::strlen(text));
}
}
