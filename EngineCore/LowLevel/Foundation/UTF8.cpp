/*
 * Converts between code points and UTF-8 bytes, with a length of 0 as the sign of failure. Decode
 * takes the length from the lead byte through GetSequenceLength, which also knows the five and six
 * byte forms that Encode does not write.
 */
#include "EngineCore/LowLevel/Foundation/UTF8.h"

namespace Quorin::EngineCore
{
// Writes up to four bytes and no terminator. 0x20AC becomes E2 82 AC.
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

uint32 UTF8::GetSequenceLength(uint8 lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    if ((lead & 0xFC) == 0xF8)
        return 5;
    // Continuation bytes (0x80 to 0xBF), 0xFE and 0xFF cannot start a sequence.
    return (lead & 0xFE) == 0xFC ? 6 : 0;
}

uint32 UTF8::Decode(const unsigned char* bytes, uint32* codePoint)
{
    const uint32 length = GetSequenceLength(bytes[0]);
    if (!length)
    {
        *codePoint = 0;
        return 0;
    }
    // The lead byte keeps the bits its length marker leaves.
    uint32 value = length == 1 ? bytes[0] : bytes[0] & (0x7Fu >> length);
    for (uint32 i = 1; i < length; ++i)
    {
        // A zero terminator fails this test, so a cut-off sequence is not read past it.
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
