#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstring>
#include <string>

namespace Quorin::Testing
{
// File bytes written by hand, little-endian, to pin a layout independently of the engine's writers.
struct Bytes
{
    std::string s;

    Bytes& U8(uint8 value)
    {
        s += char(value);
        return *this;
    }
    Bytes& U32(uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            s += char((value >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& F32(float value)
    {
        uint32 bits = 0;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    // A counted string.
    Bytes& Str(const std::string& text)
    {
        U32(uint32(text.size()));
        s += text;
        return *this;
    }
    // A u32 byte count, then the content.
    Bytes& Section(const Bytes& content)
    {
        U32(uint32(content.s.size()));
        s += content.s;
        return *this;
    }
};
}
