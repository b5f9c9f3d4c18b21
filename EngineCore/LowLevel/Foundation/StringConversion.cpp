/*
 * Turns counted text into integers, booleans and floats in single passes that do not depend on the
 * locale. Integers saturate instead of wrapping. The float reader serves both modes with one loop:
 * it gathers digits and signs while noting any breach of the grammar, and only strict mode turns
 * that note into a failure at the end.
 */
#include "EngineCore/LowLevel/Foundation/StringConversion.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digit's value in base 10 or 16, or -1.
int DigitValue(char c, uint32 base)
{
    if (IsDigit(c))
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Beyond this an exponent gives 0 or infinity anyway; the cap keeps the counter from overflowing.
constexpr uint32 kMaxExponent = 100000;
}

bool StringConversion::ToUInt(const char* text, uint32 count, uint32* out)
{
    if (!text || count == 0)
        return false;
    uint32 base = 10, i = 0;
    // Only a lowercase "x" marks hexadecimal, so "0X10" fails at its second character.
    if (count >= 2 && text[0] == '0' && text[1] == 'x')
    {
        if (count == 2)
            return false;
        base = 16;
        i = 2;
    }
    uint64 value = 0;
    for (; i < count; ++i)
    {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return false;
        value = value * base + uint64(digit);
        // Held at 2^32 rather than left early, so later characters are still checked. The next
        // step stays far below 64 bits however many digits follow.
        if (value > 0xFFFFFFFFu)
            value = uint64(0xFFFFFFFFu) + 1;
    }
    if (out)
        *out = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(value);
    return true;
}

bool StringConversion::ToFloat(const char* text, uint32 count, float* out)
{
    if (out)
        return ParseFloat(text, count, true, out);
    if (!text || count == 0)
        return false;
    // Tests characters, not their order, so "1-2" passes here though the strict parse refuses it.
    // The zero byte is tested apart because `strchr` would find it as the end of the set.
    for (uint32 i = 0; i < count; ++i)
        if (!text[i] || !std::strchr("+-.0123456789Ee", text[i]))
            return false;
    return true;
}

bool StringConversion::ToBoolean(const char* text, uint32 count, bool* out)
{
    if (!text)
        return false;
    const bool isTrue = count == 4 && std::memcmp(text, "true", 4) == 0;
    const bool isFalse = count == 5 && std::memcmp(text, "false", 5) == 0;
    if (!isTrue && !isFalse)
        return false;
    if (out)
        *out = isTrue;
    return true;
}

bool StringConversion::ParseFloat(const char* text, uint32 count, bool strict, float* out)
{
    // Set first, so each failure below leaves 0 in the output.
    if (out)
        *out = 0;
    if (!text || count == 0 || !out)
        return false;
    uint32 i = 0;
    if (!strict)
        while (i < count && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
            ++i;

    double value = 0, scale = 0.1;
    uint32 exponent = 0, mantissaDigits = 0, exponentDigits = 0;
    bool negative = false, exponentNegative = false, inFraction = false, inExponent = false;
    bool sign = false, exponentSign = false, wellFormed = true;
    for (; i < count && text[i]; ++i)
    {
        const char c = text[i];
        if (c == '+' || c == '-')
        {
            if (inExponent)
            {
                wellFormed &= !exponentSign && exponentDigits == 0;
                exponentSign = true;
                exponentNegative |= c == '-';
                continue;
            }
            wellFormed &= !sign && !inFraction && mantissaDigits == 0;
            sign = true;
            if (c == '-')
            {
                // Fails in lenient mode too: "12-3" is refused, while "1+2" reads as 12.
                if (value != 0)
                    return false;
                negative = true;
            }
        }
        else if (c == '.')
        {
            wellFormed &= !inFraction && !inExponent;
            inFraction = true;
            scale = 0.1;
        }
        else if (c == 'e' || c == 'E')
        {
            wellFormed &= !inExponent && mantissaDigits > 0;
            inExponent = true;
        }
        else if (IsDigit(c))
        {
            const uint32 digit = uint32(c - '0');
            if (inExponent)
            {
                ++exponentDigits;
                exponent = exponent * 10 + digit;
                if (exponent > kMaxExponent)
                    exponent = kMaxExponent;
            }
            else
            {
                ++mantissaDigits;
                if (inFraction)
                {
                    // For "1.25" the value goes from 1 to 1 + 2 * 0.1, then adds 5 * 0.01.
                    value += digit * scale;
                    scale *= 0.1;
                }
                else
                    value = value * 10 + digit;
            }
        }
        else if (strict)
            return false;
        else
            break;
    }
    // These faults show only once the text has ended: "1e" has no exponent digits and "." no
    // mantissa digits. "5." and ".5" both pass. For "-1.5e2" the mantissa 1.5 is then scaled to
    // 150, and the sign is applied last.
    if (strict && (!wellFormed || mantissaDigits == 0 || (inExponent && exponentDigits == 0)))
        return false;
    // 0 times an infinite power would be NaN.
    if (exponent && value != 0)
        value *= std::pow(10.0, exponentNegative ? -double(exponent) : double(exponent));
    *out = float(negative ? -value : value);
    return true;
}
}
