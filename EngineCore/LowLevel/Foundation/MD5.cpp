/*
 * Computes MD5 digests in one call, as 16 bytes or as hexadecimal text. Compute goes through
 * ComputeHex and that through ComputeDigest, where a Context on the stack takes the input in one
 * Update and finishes in Final. Blocks of 64 bytes reach Transform, which runs the 64 steps on a
 * copy of the state and adds the result back. Final sends padding and length through Update as
 * well, so it comes last and only once.
 */
#include "EngineCore/LowLevel/Foundation/MD5.h"

#include "EngineCore/LowLevel/Foundation/DigestHelpers.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <bit>
#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBlockSize = 64;

constexpr uint32 kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// One row per round of 16 steps; within a round the four shifts repeat in turn.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32 kInitialState[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// Assembled byte by byte, so neither the host's byte order nor the alignment of the input matters.
inline uint32 LoadLittleEndian(const uint8* p) { return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24; }

inline void StoreLittleEndian(uint8* p, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8(value >> (8 * i));
}

// Step i of the 64: the four chaining roles rotate one slot per step, so the unrolled steps work in
// place on the same four registers.
template <uint32 i>
inline void Step(uint32 (&v)[4], const uint32 (&x)[16])
{
    // At step 1, for example, a is v[3], b is v[0], c is v[1] and d is v[2]; only a is written.
    uint32& a = v[(4 - i % 4) % 4];
    const uint32 b = v[(5 - i % 4) % 4];
    const uint32 c = v[(6 - i % 4) % 4];
    const uint32 d = v[(7 - i % 4) % 4];
    constexpr uint32 round = i / 16;
    uint32 f;
    uint32 g;
    if constexpr (round == 0)
    {
        // Takes the bit of c where b is set and that of d elsewhere, without needing a NOT.
        f = d ^ (b & (c ^ d));
        g = i;
    }
    else if constexpr (round == 1)
    {
        f = c ^ (d & (b ^ c));
        g = (5 * i + 1) % 16;
    }
    else if constexpr (round == 2)
    {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
    }
    else
    {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
    }
    a = b + std::rotl(a + f + x[g] + kSines[i], kShifts[round][i % 4]);
}

void Transform(uint32 (&state)[4], const uint8* block)
{
    uint32 x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittleEndian(block + 4 * i);
    uint32 v[4] = {state[0], state[1], state[2], state[3]};
    // The comma fold runs the steps strictly in order, 0 to 63, each using what the one before
    // wrote. As 64 is a multiple of 4, the roles end in the slots they started in and v[i] belongs
    // to state[i].
    [&]<uint32... I>(std::integer_sequence<uint32, I...>) { (Step<I>(v, x), ...); }(std::make_integer_sequence<uint32, 64>());
    for (int i = 0; i < 4; ++i)
        state[i] += v[i];
}

// Lives on the stack of one computation and is wiped when done.
struct Context
{
    uint32 aState[4];
    // Low word first; together a 64-bit count of the bits taken so far.
    uint32 aBitCount[2];
    uint8 aBlock[kBlockSize];

    Context()
    {
        std::memcpy(aState, kInitialState, sizeof aState);
        aBitCount[0] = aBitCount[1] = 0;
    }

    void Update(const uint8* bytes, uint32 count)
    {
        if (count == 0)
            return;
        // Read before the count grows, as it tells how many bytes already wait in aBlock.
        uint32 buffered = (aBitCount[0] >> 3) & (kBlockSize - 1);
        // A sum smaller than what was added has wrapped, so one is carried into the high word.
        if ((aBitCount[0] += count << 3) < (count << 3))
            ++aBitCount[1];
        // The three bits that the shift by 3 pushes out: 0x20000000 bytes add 0 to the low word
        // and 1 here.
        aBitCount[1] += count >> 29;
        FeedBlocks(aBlock, buffered, bytes, count, [this](const uint8* block) { Transform(aState, block); });
    }

    void Final(uint8 (&digest)[MD5::kDigestSize])
    {
        // Saved before padding, because Update counts the padding bytes too and the digest needs
        // the length of the message alone.
        uint8 length[8];
        StoreLittleEndian(length, aBitCount[0]);
        StoreLittleEndian(length + 4, aBitCount[1]);
        const uint32 buffered = (aBitCount[0] >> 3) & (kBlockSize - 1);
        static constexpr uint8 kPadding[kBlockSize] = {0x80};
        // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting it adds 53;
        // with 60 it adds 60 and spills into another block. At least one byte is added, and at
        // most 64, the size of kPadding.
        Update(kPadding, buffered < 56 ? 56 - buffered : 120 - buffered);
        Update(length, 8);
        for (int i = 0; i < 4; ++i)
            StoreLittleEndian(digest + 4 * i, aState[i]);
        // Unlike a plain memset of an object about to die, this call is not optimised away.
        explicit_bzero(this, sizeof *this);
    }
};
}

bool MD5::ComputeDigest(uint32 count, const void* bytes, uint8 (&digest)[kDigestSize])
{
    // A null address with a count of 0 passes and gives the digest of empty input.
    if (!bytes && count)
    {
        Log::WarningF(LogCategory::kNone, "MD5 of %u bytes at a null address", count);
        std::memset(digest, 0, sizeof digest);
        return false;
    }
    Context context;
    context.Update(static_cast<const uint8*>(bytes), count);
    context.Final(digest);
    return true;
}

String MD5::Compute(const String& text)
{
    char hex[kHexSize];
    // The result can be ignored: on failure hex holds an empty string, which is then returned.
    ComputeHex(text.GetCharCount(), text.GetBuffer(), hex);
    return String(hex);
}

bool MD5::ComputeHex(uint32 count, const void* bytes, char (&text)[kHexSize])
{
    uint8 digest[kDigestSize];
    if (!ComputeDigest(count, bytes, digest))
    {
        text[0] = 0;
        return false;
    }
    WriteHexDigits(digest, kDigestSize, text);
    return true;
}
}
