#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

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
}
