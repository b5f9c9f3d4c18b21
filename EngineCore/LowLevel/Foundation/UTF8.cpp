#include "EngineCore/LowLevel/Foundation/UTF8.h"

namespace Quorin::EngineCore
{
uint32 UTF8::Encode(uint32 codePoint, char* out)
{
    const uint32 c = codePoint;
    if (c <= 0x7F)
    {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = char(0xC0 | c >> 6);
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = char(0xE0 | c >> 12);
        out[1] = char(0x80 | (c >> 6 & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > kLargestCodePoint)
        return 0;
    out[0] = char(0xF0 | c >> 18);
    out[1] = char(0x80 | (c >> 12 & 0x3F));
    out[2] = char(0x80 | (c >> 6 & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

uint32 UTF8::Decode(const unsigned char* bytes, uint32* codePoint)
{
    const uint32 first = bytes[0];
    uint32 length;
    uint32 value;
    if (first < 0x80)
        length = 1, value = first;
    else if ((first & 0xE0) == 0xC0)
        length = 2, value = first & 0x1F;
    else if ((first & 0xF0) == 0xE0)
        length = 3, value = first & 0x0F;
    else if ((first & 0xF8) == 0xF0)
        length = 4, value = first & 0x07;
    else if ((first & 0xFC) == 0xF8)
        length = 5, value = first & 0x03;
    else if ((first & 0xFE) == 0xFC)
        length = 6, value = first & 0x01;
    else
    {
        *codePoint = 0;
        return 0;
    }
    for (uint32 i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xC0) != 0x80)
        {
            *codePoint = 0;
            return 0;
        }
        value = value << 6 | (bytes[i] & 0x3F);
    }
    *codePoint = value;
    return length;
}
}
