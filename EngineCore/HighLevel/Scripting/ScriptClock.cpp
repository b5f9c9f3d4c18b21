#include "EngineCore/HighLevel/Scripting/ScriptClock.h"

#include <pthread.h>

namespace Quorin::EngineCore
{
namespace
{
// Below this, what is left is not worth another judgement: the bound has been met.
constexpr uint64_t kLeastStep = 1'000'000;
// Reading the thread's time is a system call (about 2 us on a virtual machine): a bound started within
// this of the thread's last reading starts from that reading and the time since, which is at least
// what the thread ran since. Thousands of handler calls outside frames read it once.
constexpr uint64_t kReadingAge = 10'000'000;
thread_local uint64_t tReadingTime = 0;
thread_local uint64_t tReadingWall = 0;
thread_local bool tReadingTaken = false;

// A forked child's thread starts its running time again from zero: the parent's reading is not its own.
const bool kForkHandled = pthread_atfork(nullptr, nullptr, [] { tReadingTaken = false; }) == 0;
}

uint64_t ScriptClock::ThreadTime() { return Read(CLOCK_THREAD_CPUTIME_ID); }

uint64_t ScriptClock::ReadNow()
{
    tLastReading = Read(CLOCK_MONOTONIC_COARSE);
    return tLastReading;
}

void ScriptClock::Start(uint64_t limit)
{
    (void)kForkHandled;
    // A fresh reading: the time the thread spent outside the bound since its last look is not the bound's.
    const uint64_t now = ReadNow();
    if (!tReadingTaken || now - tReadingWall >= kReadingAge)
    {
        tReadingTime = ThreadTime();
        tReadingWall = now;
        tReadingTaken = true;
    }
    iLimit = limit;
    iStartTime = tReadingTime + (now - tReadingWall);
    iDeadline = now + limit;
}

bool ScriptClock::Judge()
{
    const uint64_t time = ThreadTime();
    const uint64_t ran = time > iStartTime ? time - iStartTime : 0;
    if (ran + kLeastStep >= iLimit)
        return true;
    iDeadline = ReadNow() + (iLimit - ran);
    return false;
}
}
