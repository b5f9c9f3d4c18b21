#include "EngineCore/LowLevel/Core/Timer.h"

#include <sys/time.h>

namespace Quorin::EngineCore
{
Timer::Timer() { Reset(); }

void Timer::Reset()
{
    timeval now;
    gettimeofday(&now, nullptr);
    iStartSeconds = uint32(now.tv_sec);
    iStartMicroseconds = uint32(now.tv_usec);
    fElapsed = 0.0f;
}

void Timer::Update()
{
    timeval now;
    gettimeofday(&now, nullptr);
    // Signed: a wall clock set back reads as a negative span (then the minimum), not as 136 years.
    const int32 seconds = int32(uint32(now.tv_sec) - iStartSeconds);
    const double elapsed = double(seconds) + (double(now.tv_usec) - double(iStartMicroseconds)) * 1e-6;
    fElapsed = float(elapsed < 1e-10 ? 1e-10 : elapsed);
}
}
