/*
 * Turns bytes into Base64 text: four characters for each three bytes, padded with = and ended by a
 * zero.
 */
#include "EngineCore/LowLevel/Core/Base64.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

bool Base64::EncodeTo(uint32 count, const void* bytes, char* text, uint64 capacity)
{
    // The closing zero needs a place too, so the room must exceed the encoded length: 3 bytes make
    // 4 characters and need room for 5.
    if (!text || capacity <= GetEncodedLength(count))
    {
        Log::WarningF(0, "Base64 text of %u bytes does not fit in %llu characters", count, static_cast<unsigned long long>(capacity));
        return false;
    }
    if (!bytes && count)
    {
        Log::WarningF(0, "Base64 of %u bytes at a null address", count);
        text[0] = 0;
        return false;
    }
    const uint8* in = static_cast<const uint8*>(bytes);
    for (; count >= 3; count -= 3, in += 3)
    {
        *text++ = kAlphabet[in[0] >> 2];
        *text++ = kAlphabet[((in[0] << 4) & 0x3F) | (in[1] >> 4)];
        *text++ = kAlphabet[((in[1] << 2) & 0x3F) | (in[2] >> 6)];
        *text++ = kAlphabet[in[2] & 0x3F];
    }
    if (count)
    {
        // One byte left over, 0x4D, gives TQ==, and two, 0x4D 0x61, give TWE=; the missing byte
        // counts as zero bits.
        const uint8 second = count == 2 ? in[1] : 0;
        *text++ = kAlphabet[in[0] >> 2];
        *text++ = kAlphabet[((in[0] << 4) & 0x30) | (second >> 4)];
        *text++ = count == 2 ? kAlphabet[(second << 2) & 0x3C] : '=';
        *text++ = '=';
    }
    *text = 0;
    return true;
}
}
