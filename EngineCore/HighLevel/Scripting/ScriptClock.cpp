#include "EngineCore/HighLevel/Scripting/ScriptClock.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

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

long Futex(std::atomic<uint32_t>& word, int operation, uint32_t value)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}
}

uint64_t ScriptClock::ReadCoarse() { return Read(CLOCK_MONOTONIC_COARSE); }

uint64_t ScriptClock::ThreadTime() { return Read(CLOCK_THREAD_CPUTIME_ID); }

uint64_t ScriptClock::GetTickerStep()
{
    // Reading the clock more often than it moves would only wake the ticker for the same value.
    timespec resolution{};
    const uint64_t step = clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0
                              ? uint64_t(resolution.tv_sec) * 1'000'000'000u + uint64_t(resolution.tv_nsec)
                              : 0;
    return step > kTickerStep ? step : kTickerStep;
}

void ScriptClock::WakeTicker()
{
    uint32_t state = aTicker.load(std::memory_order_relaxed);
    if (state == kTickerAsleep)
    {
        if (aTicker.compare_exchange_strong(state, kTickerRunning))
            Futex(aTicker, FUTEX_WAKE_PRIVATE, 1);
        return;
    }
    if (state != kTickerNone || !aTicker.compare_exchange_strong(state, kTickerRunning))
        return;
    static const bool kForkHandled = pthread_atfork(nullptr, nullptr, [] {
        // The child has no ticker: it reads the clock until a call starts one.
        aTicked.store(0, std::memory_order_relaxed);
        aTicker.store(kTickerNone, std::memory_order_relaxed);
        // Its thread's running time starts again from zero: the parent's reading is not its own.
        tReadingTaken = false;
    }) == 0;
    (void)kForkHandled;
    std::thread(&RunTicker).detach();
}

void ScriptClock::RunTicker()
{
    pthread_setname_np(pthread_self(), kTickerName);
    const uint64_t step = GetTickerStep();
    const timespec sleep{time_t(step / 1'000'000'000u), long(step % 1'000'000'000u)};
    uint32_t idle = 0;
    for (;;)
    {
        aTicked.store(ReadCoarse(), std::memory_order_relaxed);
        clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep, nullptr);
        if (aCallOpen.load(std::memory_order_relaxed))
        {
            idle = 0;
            continue;
        }
        if (++idle < kIdleSteps)
            continue;
        idle = 0;
        // Looks read the clock themselves while it sleeps. A call that opens as it falls asleep and
        // does not wake it costs that call a reading at each look, nothing more.
        aTicked.store(0, std::memory_order_relaxed);
        uint32_t running = kTickerRunning;
        if (!aTicker.compare_exchange_strong(running, kTickerAsleep))
            continue;
        while (!aCallOpen.load() && aTicker.load() == kTickerAsleep)
            Futex(aTicker, FUTEX_WAIT_PRIVATE, kTickerAsleep);
        aTicker.store(kTickerRunning);
    }
}

void ScriptClock::Start(uint64_t limit)
{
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
    // From the clock itself: a ticker that stopped would set the next deadline in the past.
    iDeadline = ReadCoarse() + (iLimit - ran);
    return false;
}
}
