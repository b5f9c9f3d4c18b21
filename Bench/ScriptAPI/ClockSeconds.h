#pragma once

#include <time.h>

namespace Quorin::Bench
{
// Seconds on `clock`: CLOCK_PROCESS_CPUTIME_ID for the processor time of every thread of the
// process (what a game costs, whichever thread spends it), CLOCK_MONOTONIC for the wall.
inline double ClockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
}
