#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <atomic>
#include <sys/time.h>

namespace Quorin::EngineCore
{
namespace
{
uint64 ReadWallClock()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return uint64(now.tv_sec) * 1000000u + uint64(now.tv_usec);
}

std::atomic<Timer::ClockFunction> gClock{ReadWallClock};
}

Timer::Timer() { Reset(); }

void Timer::SetClock(ClockFunction clock) { gClock.store(clock ? clock : ReadWallClock); }

uint64 Timer::GetClockMicroseconds() { return gClock.load()(); }

void Timer::Reset()
{
    iStartMicroseconds = gClock.load()();
    fElapsed = 0.0f;
}

void Timer::Update()
{
    // Signed: a wall clock set back reads as a negative span (then the minimum), not as a huge one.
    const double elapsed = double(int64(gClock.load()() - iStartMicroseconds)) * 1e-6;
    fElapsed = float(elapsed < 1e-10 ? 1e-10 : elapsed);
}
}
