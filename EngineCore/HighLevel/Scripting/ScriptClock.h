#pragma once

#include <atomic>
#include <cstdint>

namespace Quorin::EngineCore
{
// A script's time bound: the cheap coarse clock says when the deadline may have passed, and the
// thread's processor time judges it, so that time the process spends stopped (a terminal's Ctrl-Z, a
// debugger) or waiting for a core on a loaded machine is not the script's. Each judgement that finds
// time left moves the deadline on by what the thread did not run: one system call each time the
// deadline is reached, none at the looks before it, and one at a bound's start at most every 10 ms of
// a thread's starts.
class ScriptClock
{
public:
    // Nanoseconds on the coarse monotonic clock. While a script's call is open, a ticker thread reads
    // it at each of its steps and every look is one load; a few steps after the
    // last call closes the ticker sleeps until the next opens, and a look reads the clock itself
    // meanwhile: an idle player has no thread woken for it. A ticker kept waiting only makes the
    // deadline seen later; the thread's time still judges it.
    [[nodiscard, gnu::always_inline]] static uint64_t Now()
    {
        const uint64_t ticked = aTicked.load(std::memory_order_relaxed);
        return ticked ? ticked : ReadCoarse();
    }
    // `Now` at a pass of a loop, but the clock itself at every `kOwnReadingPasses`-th pass on the
    // thread: a ticker that stops (a debugger holding that thread alone) leaves no loop's deadline unseen.
    [[nodiscard, gnu::always_inline]] static uint64_t NowAtPass()
    {
        return (++tPasses % kOwnReadingPasses) ? Now() : ReadCoarse();
    }
    static constexpr uint32_t kOwnReadingPasses = 64;
    [[nodiscard]] static uint64_t ReadCoarse();
    // Nanoseconds the calling thread has run.
    [[nodiscard]] static uint64_t ThreadTime();

    // Whether a script's call is open on the scripts' thread now (calls nest: the caller says whether
    // one still is once the innermost closes). Inline: every outermost call passes here.
    [[gnu::always_inline]] static void SetCallOpen(bool open)
    {
        aCallOpen.store(open, std::memory_order_relaxed);
        if (open && aTicker.load(std::memory_order_relaxed) != kTickerRunning)
            WakeTicker();
    }

    // A fresh bound of `limit` nanoseconds of the calling thread's running, from now.
    void Start(uint64_t limit);
    // True once the thread that started the bound has run its limit; the cheap clock alone until the
    // deadline. Call on that thread.
    [[nodiscard, gnu::always_inline]] bool IsPast() { return Now() >= iDeadline && Judge(); }
    // `IsPast` on the clock read here, whatever the ticker did: for the looks that cost more than a
    // reading (the count hook's), so that a script sees its deadline by itself.
    [[nodiscard]] bool IsPastOnOwnReading() { return ReadCoarse() >= iDeadline && Judge(); }
    // When the bound may end, on `Now`'s clock.
    [[nodiscard]] uint64_t GetDeadline() const { return iDeadline; }

    // The ticker's step: 20 ms, or the coarse clock's resolution where that is coarser. Each wake of a
    // thread costs tens of microseconds of a core on a virtual machine, so a step of a millisecond took
    // 3 % of a core; a deadline seen 20 ms late is a thousandth of the default bound, and the looks
    // that read the clock themselves see it sooner.
    [[nodiscard]] static uint64_t GetTickerStep();
    static constexpr uint64_t kTickerStep = 20'000'000;
    // Steps without an open call before the ticker sleeps.
    static constexpr uint32_t kIdleSteps = 2;
    // The ticker thread's name, as the system lists the process's threads.
    static constexpr const char* kTickerName = "QuorinClock";

private:
    enum TickerState : uint32_t
    {
        kTickerNone = 0,
        kTickerRunning = 1,
        kTickerAsleep = 2
    };
    bool Judge();
    // Starts the ticker, or wakes it (a call opens while it sleeps).
    static void WakeTicker();
    static void RunTicker();

    static inline std::atomic<uint64_t> aTicked{0};
    static inline std::atomic<bool> aCallOpen{false};
    // A futex word: the ticker sleeps on it.
    static inline std::atomic<uint32_t> aTicker{kTickerNone};
    static inline thread_local uint32_t tPasses = 0;

    uint64_t iDeadline = 0;
    uint64_t iStartTime = 0;
    uint64_t iLimit = 0;
};
}
