#include "EngineCore/HighLevel/Scripting/ScriptClock.h"

#include <pthread.h>
#include <thread>
#include <time.h>

namespace Quorin::EngineCore
{
namespace
{
// Nanoseconds on `clock`.
uint64_t Read(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

// Below this, what is left is not worth another judgement: the bound has been met.
constexpr uint64_t kLeastStep = 1'000'000;
// Reading the thread's time is a system call (about 2 us on a virtual machine): a bound started within
// this of the thread's last reading starts from that reading and the time since, which is at least
// what the thread ran since. Thousands of handler calls outside frames read it once.
constexpr uint64_t kReadingAge = 10'000'000;
thread_local uint64_t tReadingTime = 0;
thread_local uint64_t tReadingWall = 0;
thread_local bool tReadingTaken = false;
}

uint64_t ScriptClock::ReadCoarse() { return Read(CLOCK_MONOTONIC_COARSE); }

void ScriptClock::StartTicker()
{
    bool ticking = false;
    if (!bTicking.compare_exchange_strong(ticking, true, std::memory_order_relaxed))
        return;
    static const bool kForkHandled = pthread_atfork(nullptr, nullptr, [] {
        // The child has no ticker: it reads the clock until a bound starts one.
        aTicked.store(0, std::memory_order_relaxed);
        bTicking.store(false, std::memory_order_relaxed);
        // Its thread's running time starts again from zero: the parent's reading is not its own.
        tReadingTaken = false;
    }) == 0;
    (void)kForkHandled;
    std::thread([] {
        constexpr timespec kTick{0, 1'000'000};
        for (;;)
        {
            aTicked.store(ReadCoarse(), std::memory_order_relaxed);
            clock_nanosleep(CLOCK_MONOTONIC, 0, &kTick, nullptr);
        }
    }).detach();
}

uint64_t ScriptClock::ThreadTime() { return Read(CLOCK_THREAD_CPUTIME_ID); }

void ScriptClock::Start(uint64_t limit)
{
    if (!bTicking.load(std::memory_order_relaxed))
        StartTicker();
    const uint64_t now = Now();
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
    iDeadline = Now() + (iLimit - ran);
    return false;
}
}
