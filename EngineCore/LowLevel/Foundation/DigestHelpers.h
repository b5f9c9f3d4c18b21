#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstring>

namespace Quorin::EngineCore
{
// Two lowercase digits per byte, high nibble first, then a terminator: `text` holds 2 * count + 1.
inline void WriteHexDigits(const uint8* bytes, uint32 count, char* text)
{
    constexpr char kDigits[] = "0123456789abcdef";
    for (uint32 i = 0; i < count; ++i)
    {
        *text++ = kDigits[bytes[i] >> 4];
        *text++ = kDigits[bytes[i] & 0x0F];
    }
    *text = 0;
}

// Hands whole 64-byte blocks to `transform`, straight from the input where it can, and keeps the rest
// in `block`; `buffered` counts the bytes waiting there.
template <typename Transform>
inline void FeedBlocks(uint8 (&block)[64], uint32& buffered, const uint8* bytes, uint32 count, Transform transform)
{
    if (count == 0)
        return;
    if (buffered)
    {
        const uint32 room = 64 - buffered;
        if (count < room)
        {
            std::memcpy(block + buffered, bytes, count);
            buffered += count;
            return;
        }
        std::memcpy(block + buffered, bytes, room);
        transform(block);
        bytes += room;
        count -= room;
    }
    for (; count >= 64; count -= 64, bytes += 64)
        transform(bytes);
    if (count)
        std::memcpy(block, bytes, count);
    buffered = count;
}
}
