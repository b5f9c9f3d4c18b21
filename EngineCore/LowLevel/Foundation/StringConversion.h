#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Numbers and booleans read from the first `count` characters of a text (reading stops early at a
// zero byte). Outputs are optional.
class StringConversion
{
public:
    // Decimal digits, or "0x" and hexadecimal digits; values beyond 32 bits read as 0xFFFFFFFF.
    static bool ToUInt(const char* text, uint32 count, uint32* out);
    // With `out`, a strict ParseFloat; without, only whether every character may belong to a number.
    static bool ToFloat(const char* text, uint32 count, float* out);
    // Exactly "true" or "false".
    static bool ToBoolean(const char* text, uint32 count, bool* out);
    // Strict: the whole text is one decimal number, [sign] digits [. digits] [e [sign] digits] with
    // at least one mantissa digit. Lenient: leading blanks are skipped, '+' is ignored anywhere and
    // the number ends at the first character that cannot continue it.
    static bool ParseFloat(const char* text, uint32 count, bool strict, float* out);
};
}
