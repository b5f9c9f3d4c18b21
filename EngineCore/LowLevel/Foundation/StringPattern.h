#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Searches a text for a pattern in the script language's pattern syntax (classes, sets,
// repetitions, anchors, captures, back-references, balanced runs, frontiers), plus the look-behind
// item '%f(sub)'. Malformed patterns are logged and fail. Patterns come from scripts, so a search
// that nests too deep or runs too long is abandoned with a warning instead of exhausting the stack
// or the frame.
class StringPattern
{
public:
    static constexpr uint32 kMaxCaptures = 32;
    // Nested match calls allowed before a search is abandoned.
    static constexpr uint32 kMaxDepth = 200;
    // Match steps allowed per search: a fixed allowance plus a share per character of the text.
    static constexpr uint64 kBaseSteps = 1u << 20;
    static constexpr uint64 kStepsPerCharacter = 64;

    // Searches `text` (of `length` bytes counting the terminator) from `from` up to `to` (exclusive;
    // kNotFound or a value at or beyond `length` means the end of the text). Frontiers and
    // look-behinds still see the characters before `from`. On success `matchStart` is the first
    // matched position and `matchEnd` the position after the last.
    static bool FindFirst(const char* text, uint32 length, const char* pattern, uint32 from, uint32 to, int& matchStart, int& matchEnd);
};
}
