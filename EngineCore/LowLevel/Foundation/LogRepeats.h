#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstddef>
#include <mutex>

namespace Quorin::EngineCore
{
// Folds bursts of one line for an output that must not grow with them (the log file, the player's
// standard output): a line that repeats the one before (same level, category and text) is counted
// instead of written, and the count is written as one line, "Last line repeated n more times", at
// the line's level and in its category, before the next line or when the burst is ended. Safe to
// use from any thread.
class LogRepeats
{
public:
    struct Burst
    {
        uint32 iLevel = 0;
        uint32 iCategory = 0;
        uint32 iRepeats = 0;
    };
    // Room for the count's text.
    static constexpr size_t kCountTextSize = 64;

    // True when the line repeats the one before and is only counted. Otherwise `ended` is the burst
    // that the line ends, whose count (when it is not 0) is to be written before the line.
    bool Count(uint32 level, uint32 category, const char* text, Burst& ended);
    // The burst so far, then none: the next line is written whatever it is.
    Burst End();
    // The line that says a burst's count.
    static void FormatCount(const Burst& burst, char (&text)[kCountTextSize]);

private:
    // Longer texts are never taken for repeats.
    static constexpr size_t kLastTextSize = 8192;

    std::mutex oMutex;
    Burst oBurst;
    char aLastText[kLastTextSize] = {};
};
}
