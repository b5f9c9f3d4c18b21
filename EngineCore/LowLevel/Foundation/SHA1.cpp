/*
 * Hashes bytes in 64-byte blocks: SHA1Context gathers the input, runs Transform on full blocks,
 * and pads and closes the last one in Result. A plain digest uses one context; an HMAC uses one
 * for the inner pad and message, then another for the outer pad and the first digest. The hex and
 * String forms wrap these two and turn a failure into empty text. A context takes its Input calls
 * first and Result last.
 */
#include "EngineCore/LowLevel/Foundation/SHA1.h"

#include "EngineCore/LowLevel/Foundation/DigestHelpers.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <bit>
#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kSHA1BlockSize = SHA1::kBlockSize;
constexpr uint32 kSHA1InitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// Built from single bytes, so neither the host's byte order nor the alignment of the block
// matters.
inline uint32 LoadBigEndian(const uint8* p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]); }

inline void StoreBigEndian(uint8* p, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8(value >> (24 - 8 * i));
}

// Step t of the 80: the five chaining roles rotate one slot per step, so the unrolled steps work in
// place on the same five registers; the schedule is kept as a ring of 16 words.
template <uint32 t>
inline void Step(uint32 (&v)[5], uint32 (&w)[16])
{
    // At t = 1, a is v[4], which step 0 has just written as e, and b is v[0]. Only b and e change
    // in a step, hence the references.
    const uint32 a = v[(5 - t % 5) % 5];
    uint32& b = v[(6 - t % 5) % 5];
    const uint32 c = v[(7 - t % 5) % 5];
    const uint32 d = v[(8 - t % 5) % 5];
    uint32& e = v[(9 - t % 5) % 5];
    // These slots hold the words 3, 8, 14 and 16 steps back; at t = 16 they are 13, 8, 2 and 0.
    // The oldest can be overwritten because no later step reads it.
    if constexpr (t >= 16)
        w[t % 16] = std::rotl(w[(t + 13) % 16] ^ w[(t + 8) % 16] ^ w[(t + 2) % 16] ^ w[t % 16], 1);
    uint32 f;
    uint32 k;
    if constexpr (t < 20)
    {
        // Takes the bits of c where b is 1 and those of d where b is 0.
        f = d ^ (b & (c ^ d));
        k = 0x5A827999;
    }
    else if constexpr (t < 40)
    {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
    }
    else if constexpr (t < 60)
    {
        // The majority of b, c and d, bit by bit.
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDC;
    }
    else
    {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    e += std::rotl(a, 5) + f + w[t % 16] + k;
    b = std::rotl(b, 30);
}

void Transform(uint32 (&state)[5], const uint8* block)
{
    uint32 w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBigEndian(block + 4 * i);
    uint32 v[5] = {state[0], state[1], state[2], state[3], state[4]};
    // The comma fold runs steps 0 to 79 in order. As 80 is a multiple of 5, the roles end in the
    // slots they began in, so the sums below pair up.
    [&]<uint32... T>(std::integer_sequence<uint32, T...>) { (Step<T>(v, w), ...); }(std::make_integer_sequence<uint32, 80>());
    for (int i = 0; i < 5; ++i)
        state[i] += v[i];
}

// Lives on the stack of one computation. Input after the result, or past 2^64 bits, corrupts it.
struct SHA1Context
{
    uint32 aState[5];
    uint32 iLengthLow = 0;
    uint32 iLengthHigh = 0;
    uint8 aBlock[kSHA1BlockSize];
    uint32 iBlockCount = 0;
    bool bComputed = false;
    bool bCorrupted = false;

    SHA1Context() { std::memcpy(aState, kSHA1InitialState, sizeof aState); }

    void Input(const void* data, uint32 count)
    {
        // Tested first, so an empty range may have a null address and does not corrupt a finished
        // context.
        if (count == 0)
            return;
        if (bComputed || bCorrupted)
        {
            bCorrupted = true;
            return;
        }
        const uint64 bits = uint64(count) << 3;
        // The bit count is carried by hand across two 32-bit halves: 2^29 bytes are 2^32 bits,
        // which add 0 to the low half and 1 to the high.
        const uint64 low = uint64(iLengthLow) + uint32(bits);
        const uint64 high = uint64(iLengthHigh) + uint32(bits >> 32) + (low >> 32);
        if (high >> 32)
        {
            bCorrupted = true;
            return;
        }
        iLengthLow = uint32(low);
        iLengthHigh = uint32(high);

        FeedBlocks(aBlock, iBlockCount, static_cast<const uint8*>(data), count, [this](const uint8* block) { Transform(aState, block); });
    }

    bool Result(uint8 (&digest)[SHA1::kDigestSize])
    {
        if (bCorrupted)
            return false;
        if (!bComputed)
        {
            // Needs iBlockCount below 64, so that the marker byte has room.
            aBlock[iBlockCount] = 0x80;
            // The length takes bytes 56 to 63. With 3 bytes held, the marker goes to 3 and one
            // block is enough; with 56 held, the marker takes the length's place and a second
            // block carries the length.
            if (iBlockCount >= 56)
            {
                std::memset(aBlock + iBlockCount + 1, 0, kSHA1BlockSize - iBlockCount - 1);
                Transform(aState, aBlock);
                std::memset(aBlock, 0, 56);
            }
            else
                std::memset(aBlock + iBlockCount + 1, 0, 56 - iBlockCount - 1);
            StoreBigEndian(aBlock + 56, iLengthHigh);
            StoreBigEndian(aBlock + 60, iLengthLow);
            Transform(aState, aBlock);
            // The padding is now hashed into aState, so another call must skip it and write the
            // same digest again.
            bComputed = true;
        }
        for (int i = 0; i < 5; ++i)
            StoreBigEndian(digest + 4 * i, aState[i]);
        return true;
    }
};

bool IsNullRange(const char* what, uint32 count, const void* bytes)
{
    if (bytes || !count)
        return false;
    Log::WarningF(LogCategory::kNone, "%s of %u bytes at a null address", what, count);
    return true;
}

// Failed digests leave an empty text.
bool WriteHex(bool computed, const uint8 (&digest)[SHA1::kDigestSize], char (&text)[SHA1::kHexSize])
{
    // After a failure the digest may never have been written, so it is not read.
    if (computed)
        WriteHexDigits(digest, SHA1::kDigestSize, text);
    else
        text[0] = 0;
    return computed;
}
}

bool SHA1::ComputeDigest(uint32 count, const void* bytes, uint8 (&digest)[kDigestSize])
{
    if (IsNullRange("SHA-1", count, bytes))
        return false;
    SHA1Context context;
    context.Input(bytes, count);
    return context.Result(digest);
}

bool SHA1::ComputeHex(uint32 count, const void* bytes, char (&text)[kHexSize])
{
    uint8 digest[kDigestSize];
    // The digest goes in by reference, so WriteHex sees it filled whichever argument is evaluated
    // first.
    return WriteHex(ComputeDigest(count, bytes, digest), digest, text);
}

String SHA1::Compute(uint32 count, const void* bytes)
{
    char hex[kHexSize];
    // The result can be ignored, since a failure leaves hex an empty text.
    ComputeHex(count, bytes, hex);
    return String(hex);
}

String SHA1::ComputeHexDigest(const String& text) { return Compute(text.GetCharCount(), text.GetBuffer()); }

String SHA1::ComputeHMACHexDigest(const String& message, const String& key)
{
    char hex[kHexSize];
    ComputeHMACHex(message.GetCharCount(), message.GetBuffer(), key.GetCharCount(), key.GetBuffer(), hex);
    return String(hex);
}

bool SHA1::ComputeHMACDigest(uint32 messageCount, const void* message, uint32 keyCount, const void* key, uint8 (&digest)[kDigestSize])
{
    if (IsNullRange("HMAC-SHA1 message", messageCount, message) || IsNullRange("HMAC-SHA1 key", keyCount, key))
        return false;

    // The zeros pad short keys: a 100-byte key becomes its 20-byte digest and 44 zeros, while a
    // 64-byte key is used as it is.
    uint8 keyBlock[kSHA1BlockSize] = {};
    if (keyCount > kSHA1BlockSize)
    {
        uint8 keyDigest[kDigestSize];
        if (!ComputeDigest(keyCount, key, keyDigest))
            return false;
        std::memcpy(keyBlock, keyDigest, kDigestSize);
    }
    else if (keyCount)
        std::memcpy(keyBlock, key, keyCount);

    uint8 innerPad[kSHA1BlockSize];
    uint8 outerPad[kSHA1BlockSize];
    for (uint32 i = 0; i < kSHA1BlockSize; ++i)
    {
        innerPad[i] = uint8(0x36 ^ keyBlock[i]);
        outerPad[i] = uint8(0x5C ^ keyBlock[i]);
    }

    // The inner hash runs incrementally, so messages of any length get the standard HMAC.
    uint8 innerDigest[kDigestSize];
    SHA1Context inner;
    inner.Input(innerPad, kSHA1BlockSize);
    inner.Input(message, messageCount);
    if (!inner.Result(innerDigest))
        return false;

    // The outer hash covers 64 + 20 = 84 bytes, however long the message was.
    SHA1Context outer;
    outer.Input(outerPad, kSHA1BlockSize);
    outer.Input(innerDigest, kDigestSize);
    return outer.Result(digest);
}

bool SHA1::ComputeHMACHex(uint32 messageCount, const void* message, uint32 keyCount, const void* key, char (&text)[kHexSize])
{
    uint8 digest[kDigestSize];
    return WriteHex(ComputeHMACDigest(messageCount, message, keyCount, key, digest), digest, text);
}
}
