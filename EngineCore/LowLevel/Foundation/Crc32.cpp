#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
uint32 UpdateSliced(uint32 c, const uint8* p, size_t n)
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

#if defined(__x86_64__)
// Below this the table path is as fast and names (the common input) never pay for the set-up.
constexpr size_t kFoldMinimum = 256;

// Carry-less multiply folding over the bit-reflected polynomial: 128-bit lanes folded forward across
// the data, joined, then reduced to 32 bits with Barrett's method. A fold over a distance of D bits
// multiplies the lane's halves by x^(D+32) and x^(D-32) mod P (bit-reflected, shifted by one).
#define QUORIN_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))
#define QUORIN_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

QUORIN_FOLD_TARGET inline __m128i Load(const uint8* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

QUORIN_FOLD_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

QUORIN_WIDE_TARGET inline __m512i LoadWide(const uint8* at) { return _mm512_loadu_si512(at); }

QUORIN_WIDE_TARGET inline __m512i FoldWide(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

QUORIN_WIDE_TARGET inline __m512i WideConstants(uint64 low, uint64 high)
{
    return _mm512_set_epi64(int64(high), int64(low), int64(high), int64(low), int64(high), int64(low), int64(high), int64(low));
}

// Sixteen lanes, 256 bytes a step, over `blocks` blocks of 256 bytes (at least one), down to the
// 64-byte state that the four-lane folding goes on from.
QUORIN_WIDE_TARGET void FoldBlocks(uint32 c, const uint8* p, size_t blocks, uint8* state)
{
    __m512i z0 = _mm512_xor_si512(LoadWide(p), _mm512_inserti32x4(_mm512_setzero_si512(), _mm_cvtsi32_si128(int(c)), 0));
    __m512i z1 = LoadWide(p + 64), z2 = LoadWide(p + 128), z3 = LoadWide(p + 192);
    __m512i k = WideConstants(0x011542778a, 0x01322d1430);
    for (p += 256; --blocks; p += 256)
    {
        z0 = FoldWide(z0, k, LoadWide(p));
        z1 = FoldWide(z1, k, LoadWide(p + 64));
        z2 = FoldWide(z2, k, LoadWide(p + 128));
        z3 = FoldWide(z3, k, LoadWide(p + 192));
    }
    k = WideConstants(0x0154442bd4, 0x01c6e41596);
    _mm512_storeu_si512(state, FoldWide(FoldWide(FoldWide(z0, k, z1), k, z2), k, z3));
}

bool CanFold() { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"); }
bool CanFoldWide() { return CanFold() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq"); }

std::atomic<bool> gFolding{CanFold()};
const bool gWide = CanFoldWide();

// `n` is a multiple of 16, at least 64.
QUORIN_FOLD_TARGET uint32 FoldMultiple(uint32 c, const uint8* p, size_t n)
{
    alignas(16) static constexpr uint64 kFold4[2] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static constexpr uint64 kFold1[2] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static constexpr uint64 kFold64[2] = {0x0163cd6124, 0};
    alignas(16) static constexpr uint64 kBarrett[2] = {0x01db710641, 0x01f7011641};

    // Four lanes start from the first 64 bytes with the crc in, or from the wide folding's state.
    alignas(64) uint8 state[64];
    const uint8* first = p;
    __m128i start = _mm_cvtsi32_si128(int(c));
    size_t consumed = 64;
    if (gWide && n >= 512)
    {
        const size_t blocks = n / 256 - 1;
        FoldBlocks(c, p, blocks, state);
        first = state;
        start = _mm_setzero_si128();
        consumed = blocks * 256;
    }
    __m128i x1 = _mm_xor_si128(Load(first), start);
    __m128i x2 = Load(first + 16), x3 = Load(first + 32), x4 = Load(first + 48);
    p += consumed;
    n -= consumed;

    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    for (; n >= 64; p += 64, n -= 64)
    {
        x1 = Fold(x1, k, Load(p));
        x2 = Fold(x2, k, Load(p + 16));
        x3 = Fold(x3, k, Load(p + 32));
        x4 = Fold(x4, k, Load(p + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    x1 = Fold(Fold(Fold(x1, k, x2), k, x3), k, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = Fold(x1, k, Load(p));

    // 128 bits to 64, then to 32 with the final fold, then the reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), k, 0x00);
    return uint32(_mm_extract_epi32(_mm_xor_si128(x1, quotient), 1));
}

#undef QUORIN_FOLD_TARGET
#undef QUORIN_WIDE_TARGET

uint32 Update(uint32 c, const uint8* p, size_t n)
{
    if (n >= kFoldMinimum && gFolding.load(std::memory_order_relaxed))
    {
        const size_t folded = n & ~size_t(15);
        c = FoldMultiple(c, p, folded);
        p += folded;
        n -= folded;
    }
    return UpdateSliced(c, p, n);
}
#else
uint32 Update(uint32 c, const uint8* p, size_t n) { return UpdateSliced(c, p, n); }
#endif
}

bool Crc32::SetHardwareFolding(bool enabled)
{
#if defined(__x86_64__)
    return gFolding.exchange(enabled && CanFold());
#else
    static_cast<void>(enabled);
    return false;
#endif
}

void Crc32::BuildTable() {}

const uint32* Crc32::GetTable() { return kSlices.aTable[0]; }

uint32 Crc32::Compute(uint32 count, const void* bytes, uint32 previous)
{
    if (!bytes)
    {
        if (count)
            Log::WarningF(LogCategory::kNone, "CRC-32 of %u bytes at a null address", count);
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
