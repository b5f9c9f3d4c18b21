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
    // Nanoseconds on the coarse monotonic clock, as a ticker thread read it last (each millisecond,
    // once a bound has started): one load where every engine call looks, nothing beside a bound of
    // seconds. Before the ticker runs (and in a forked child until a bound starts it again), the clock.
    // A ticker kept waiting only makes the deadline seen later; the thread's time still judges it.
    [[nodiscard, gnu::always_inline]] static uint64_t Now()
    {
        const uint64_t ticked = aTicked.load(std::memory_order_relaxed);
        return ticked ? ticked : ReadCoarse();
    }
    [[nodiscard]] static uint64_t ReadCoarse();
    // Nanoseconds the calling thread has run.
    [[nodiscard]] static uint64_t ThreadTime();

    // A fresh bound of `limit` nanoseconds of the calling thread's running, from now.
    void Start(uint64_t limit);
    // True once the thread that started the bound has run its limit; the cheap clock alone until the
    // deadline. Call on that thread.
    [[nodiscard, gnu::always_inline]] bool IsPast()
    {
        return Now() >= iDeadline && Judge();
    }
    // When the bound may end, on `Now`'s clock.
    [[nodiscard]] uint64_t GetDeadline() const { return iDeadline; }

private:
    bool Judge();
    static void StartTicker();

    static inline std::atomic<uint64_t> aTicked{0};
    static inline std::atomic<bool> bTicking{false};

    uint64_t iDeadline = 0;
    uint64_t iStartTime = 0;
    uint64_t iLimit = 0;
};
}
