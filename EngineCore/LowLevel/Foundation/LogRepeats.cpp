/*
 * Compares each line with the one remembered and either counts it or hands back the burst it ends,
 * under one mutex.
 */
#include "EngineCore/LowLevel/Foundation/LogRepeats.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
bool LogRepeats::Count(uint32 level, uint32 category, const char* text, Burst& ended)
{
    const std::lock_guard<std::mutex> lock(oMutex);
    const size_t length = std::strlen(text);
    // At the largest count a repeat starts a new burst, so the count never wraps to 0.
    if (level == oBurst.iLevel && category == oBurst.iCategory && length < kLastTextSize && std::strcmp(text, aLastText) == 0 &&
        oBurst.iRepeats < UINT32_MAX)
    {
        ++oBurst.iRepeats;
        return true;
    }
    // Copied out before oBurst is overwritten, or the old count would be lost.
    ended = oBurst;
    oBurst = {level, category, 0};
    if (length < kLastTextSize)
        std::memcpy(aLastText, text, length + 1);
    else
        aLastText[0] = 0;
    return false;
}

LogRepeats::Burst LogRepeats::End()
{
    const std::lock_guard<std::mutex> lock(oMutex);
    const Burst ended = oBurst;
    oBurst.iRepeats = 0;
    aLastText[0] = 0;
    return ended;
}

void LogRepeats::FormatCount(const Burst& burst, char (&text)[kCountTextSize])
{
    std::snprintf(text, sizeof text, "Last line repeated %u more times", burst.iRepeats);
}
}
