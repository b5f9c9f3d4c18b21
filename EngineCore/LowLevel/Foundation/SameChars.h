#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
// Whether `string` holds exactly the `count` characters of `text`. Names are short and compared on
// every call that looks one up: a loop beats a library call.
inline bool HasSameChars(const String& string, const char* text, uint32 count)
{
    if (count != string.GetCharCount())
        return false;
    const char* chars = string.GetBuffer();
    for (uint32 i = 0; i < count; ++i)
        if (chars[i] != text[i])
            return false;
    return true;
}
}
