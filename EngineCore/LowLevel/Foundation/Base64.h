#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Base64 of RFC 4648 (section 4 alphabet, "=" padding, no line breaks). Safe on any thread.
class Base64
{
public:
    // Characters of the text, without the terminator.
    [[nodiscard]] static constexpr uint64 GetEncodedLength(uint32 count) { return (uint64(count) + 2) / 3 * 4; }

    // Writes the text and a terminator into `text`, which holds `capacity` characters; false (and a
    // log line) when it is too small or the bytes are null.
    static bool EncodeTo(uint32 count, const void* bytes, char* text, uint64 capacity);

    // The empty string for no bytes, null bytes or a text too long for a string.
    static String Encode(uint32 count, const void* bytes);
};
}
