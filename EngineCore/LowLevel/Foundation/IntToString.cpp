/*
 * Turns integers into text: the signed form writes the sign and leaves the digits of the magnitude
 * to the unsigned one.
 */
#include "EngineCore/LowLevel/Foundation/IntToString.h"

namespace Quorin::EngineCore
{
uint32 UIntToString(uint32 value, char* buffer, uint32 base)
{
    uint32 count = 0;
    // Tested at the end, so that zero still gives one digit.
    do
    {
        const uint32 digit = value % base;
        buffer[count++] = digit < 16 ? "0123456789abcdef"[digit] : '0';
        value /= base;
    } while (value);
    buffer[count] = 0;
    for (uint32 i = 0, j = count - 1; i < j; ++i, --j)
    {
        const char c = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = c;
    }
    return count;
}

char* IntToString(int value, char* buffer, uint32 base)
{
    buffer[0] = 0;
    if (base < 2 || base > 16)
        return buffer;
    char* digits = buffer;
    // The magnitude as unsigned, so the most negative value has one too.
    uint32 magnitude = uint32(value);
    if (value < 0)
    {
        *digits++ = '-';
        // Wraps without overflow: -2147483648 becomes 2147483648, which an int cannot hold.
        magnitude = 0u - magnitude;
    }
    UIntToString(magnitude, digits, base);
    return buffer;
}
}
