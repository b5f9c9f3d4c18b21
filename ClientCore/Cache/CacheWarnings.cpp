/*
 * Keeps one burst per cause under a single lock. Warn writes the first line of a burst and only
 * counts the rest; the counts go out through WriteCount, called from Warn itself, from Settle and
 * from the destructor. `iCounting` tells Settle without the lock whether any burst has a count to
 * write.
 */
#include "ClientCore/Cache/CacheWarnings.h"

#include "ClientCore/Cache/CacheClock.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// What a count line says of each cause.
constexpr const char* kCounted[] = {
    "stores refused : the count file stayed locked by another program",
    "stores refused : the cache was full",
    "stores refused : not a cache file name",
    "downloads refused : the count file stayed locked by another program",
    "downloads refused : the cache was full",
    "counts counted again from the folder : the count file held none, or one past the bound",
};
// Catches a missing line, not a misplaced one: the texts must stand in the order of the causes.
static_assert(sizeof kCounted / sizeof *kCounted == size_t(CacheWarnings::Cause::kCount));

bool SecondGone(uint64 since, uint64 now) { return CacheClock::HasPassed(since, now, CacheWarnings::kCountMicroseconds); }
}

CacheWarnings::~CacheWarnings()
{
    const uint64 now = Timer::GetClockMicroseconds();
    MutexLock lock(oLock);
    for (size_t i = 0; i < size_t(Cause::kCount); ++i)
        if (aBursts[i].iMore)
            WriteCount(Cause(i), aBursts[i], now);
}

void CacheWarnings::Warn(Cause cause, const char* format, ...)
{
    const uint64 now = Timer::GetClockMicroseconds();
    MutexLock lock(oLock);
    Burst& burst = aBursts[size_t(cause)];
    // Measured from the last warning, not the last line: warnings at 0, 0.7 and 1.4 seconds are
    // one burst, and the third writes "2 more".
    if (burst.bStarted && !SecondGone(burst.iLastTime, now))
    {
        burst.iLastTime = now;
        // `iCounting` rises only when a burst goes from 0 to 1, and the count stops at its maximum
        // rather than wrapping to 0.
        if (burst.iMore < UINT32_MAX && burst.iMore++ == 0)
            ++iCounting;
        if (SecondGone(burst.iLineTime, now))
            WriteCount(cause, burst, now);
        return;
    }
    // A new burst: the last one's count first.
    if (burst.iMore)
        WriteCount(cause, burst, now);
    char text[Log::kFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Log::Warning(LogCategory::kEnvironment, text);
    burst = {now, now, 0, true};
}

void CacheWarnings::Settle()
{
    if (iCounting.load(std::memory_order_acquire) == 0)
        return;
    const uint64 now = Timer::GetClockMicroseconds();
    MutexLock lock(oLock);
    for (size_t i = 0; i < size_t(Cause::kCount); ++i)
        if (aBursts[i].iMore && SecondGone(aBursts[i].iLineTime, now))
            WriteCount(Cause(i), aBursts[i], now);
}

// The caller holds the lock and passes a burst with a count above 0; otherwise `iCounting` would
// fall below the bursts it stands for.
void CacheWarnings::WriteCount(Cause cause, Burst& burst, uint64 now)
{
    Log::WarningF(LogCategory::kEnvironment, "Cache : %u more %s", burst.iMore, kCounted[size_t(cause)]);
    burst.iMore = 0;
    burst.iLineTime = now;
    --iCounting;
}
}
