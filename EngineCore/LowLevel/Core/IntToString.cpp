/*
 * Writes an integer as text in base 2 to 16, lowest digit first, then reverses the digits behind
 * any minus sign. Base 2 can need 34 characters, terminator included.
 */
#include "EngineCore/LowLevel/Core/IntToString.h"

namespace Quorin::EngineCore
{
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
        magnitude = 0u - magnitude;
    }
    uint32 count = 0;
    // Runs at least once, so 0 gives "0" and count - 1 cannot wrap.
    do
    {
        digits[count++] = "0123456789abcdef"[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    digits[count] = 0;
    for (uint32 i = 0, j = count - 1; i < j; ++i, --j)
    {
        const char c = digits[i];
        digits[i] = digits[j];
        digits[j] = c;
    }
    return buffer;
}
}
