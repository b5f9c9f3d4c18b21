#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// One code point at a time, for fonts, HUD texts and escape translation.
class UTF8
{
public:
    static constexpr uint32 kLargestCodePoint = 0x1FFFFF;

    // Writes 1 to 4 bytes, no terminator, and returns the count. Code points above
    // kLargestCodePoint have no 4-byte form: nothing is written and the result is 0.
    static uint32 Encode(uint32 codePoint, char* out);
    // Reads one sequence of 1 to 6 bytes and returns its length, or 0 with a code point of 0 when
    // it is invalid. Stops at the first byte that breaks the sequence, so a terminator is never passed.
    // Overlong forms and surrogates are accepted.
    static uint32 Decode(const unsigned char* bytes, uint32* codePoint);
    // The length of the sequence that `lead` starts (1 to 6), 0 for a continuation byte, 0xFE or 0xFF.
    [[nodiscard]] static uint32 GetSequenceLength(uint8 lead);
};
}
