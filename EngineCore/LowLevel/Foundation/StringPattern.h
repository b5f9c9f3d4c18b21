#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstddef>

namespace Quorin::EngineCore
{
// Searches a text for a pattern in the script language's pattern syntax (classes, sets,
// repetitions, anchors, captures, back-references, balanced runs, frontiers), plus the look-behind
// item '%f(sub)'. Malformed patterns fail. Patterns come from scripts, so a search that nests too
// deep or runs too long is abandoned instead of exhausting the stack or the frame.
class StringPattern
{
public:
    static constexpr uint32 kMaxCaptures = 32;
    // Nested match calls allowed before a search is abandoned.
    static constexpr uint32 kMaxDepth = 200;
    // Match steps allowed per search: a fixed allowance plus a share per character of the text.
    static constexpr uint64 kBaseSteps = 1u << 20;
    static constexpr uint64 kStepsPerCharacter = 64;
    // A capture's length while it is open, and for a position capture.
    static constexpr ptrdiff_t kCaptureOpen = -1;
    static constexpr ptrdiff_t kCapturePosition = -2;

    struct Capture
    {
        const char* pStart;
        ptrdiff_t iLength;
    };

    struct Budget
    {
        uint32 iDepth = 0;
        uint64 iSteps = 0;
        uint64 iMaxSteps = 0;
        // Why the search stopped short: a malformed pattern or a limit; null while it runs.
        const char* pError = nullptr;
    };

    struct State
    {
        const char* pSourceStart;
        const char* pSourceEnd;
        const char* pPatternEnd;
        // Where a look-behind's sub-match must end; null for the main pattern.
        const char* pRequiredEnd;
        Budget* pBudget;
        uint32 iLevel;
        Capture aCaptures[kMaxCaptures];
    };

    // The steps a search of a text of `count` characters may take unless told fewer.
    [[nodiscard]] static uint64 GetStepAllowance(uint64 count) { return kBaseSteps + kStepsPerCharacter * count; }

    // One pattern over one text (`count` characters, which may hold zero bytes; the pattern ends at
    // its first zero byte). The pattern is checked once; every match tried shares the step allowance.
    // Plain data, so that script code may unwind past it.
    class Search
    {
    public:
        Search(const char* text, uint64 count, const char* pattern, uint64 maxSteps);
        // Why the search failed or stopped, null while it may go on.
        [[nodiscard]] const char* GetError() const { return oBudget.pError; }
        [[nodiscard]] uint64 GetSteps() const { return oBudget.iSteps; }
        // The end of a match starting exactly at `at` (from the text's start to its end), null when
        // there is none or the search has stopped. The captures are those of the last match.
        const char* MatchAt(const char* at);
        // The first match from `start` on (only at `start` when `anchored`): its end, and its start
        // in `matchStart`; null when there is none or the search has stopped.
        [[nodiscard]] const char* Find(const char* start, bool anchored, const char*& matchStart);
        [[nodiscard]] uint32 GetCaptureCount() const { return oState.iLevel; }
        [[nodiscard]] const Capture& GetCapture(uint32 index) const { return oState.aCaptures[index]; }
        [[nodiscard]] const char* GetTextStart() const { return oState.pSourceStart; }
        [[nodiscard]] const char* GetTextEnd() const { return oState.pSourceEnd; }

    private:
        Budget oBudget;
        State oState;
        const char* pPattern;
    };

    // Searches `text` (of `length` bytes counting the terminator) from `from` up to `to` (exclusive;
    // kNotFound or a value at or beyond `length` means the end of the text). Frontiers and
    // look-behinds still see the characters before `from`. On success `matchStart` is the first
    // matched position and `matchEnd` the position after the last. A failed pattern or a stopped
    // search is logged. The search takes at most `maxSteps` and the text's allowance; `steps`, when
    // given, receives the steps taken.
    [[nodiscard]] static bool FindFirst(const char* text, uint32 length, const char* pattern, uint32 from, uint32 to, int& matchStart, int& matchEnd,
                          uint64 maxSteps = ~uint64(0), uint64* steps = nullptr);
};
}
