#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstring>

namespace Quorin::EngineCore
{
// Whether `string` holds exactly the `count` characters of `text`. Names are short and compared on
// every call that looks one up: eight bytes at a time inline beat a library call.
[[nodiscard]] inline bool HasSameChars(const String& string, const char* text, uint32 count)
{
    if (count != string.GetCharCount())
        return false;
    const char* chars = string.GetBuffer();
    for (; count >= 8; chars += 8, text += 8, count -= 8)
    {
        uint64 a, b;
        std::memcpy(&a, chars, 8);
        std::memcpy(&b, text, 8);
        if (a != b)
            return false;
    }
    // The rest, shorter than eight, in two loads that may overlap: most names end here.
    if (count >= 4)
    {
        uint32 a, b, c, d;
        std::memcpy(&a, chars, 4);
        std::memcpy(&b, text, 4);
        std::memcpy(&c, chars + count - 4, 4);
        std::memcpy(&d, text + count - 4, 4);
        return a == b && c == d;
    }
    for (uint32 i = 0; i < count; ++i)
        if (chars[i] != text[i])
            return false;
    return true;
}
}
