#pragma once

#include <cstdint>
#include <time.h>

namespace Quorin::EngineCore
{
// A script's time bound: the cheap coarse clock says when the deadline may have passed, and the
// thread's processor time judges it, so that time the process spends stopped (a terminal's Ctrl-Z, a
// debugger) or waiting for a core on a loaded machine is not the script's. Each judgement that finds
// time left moves the deadline on by what the thread did not run: one system call each time the
// deadline is reached, none at the looks before it, and one at a bound's start at most every 10 ms of
// a thread's starts. The looks read the clock on the script's own thread: no other thread takes part,
// so none is woken for it and none that is stopped or starved holds a deadline back.
class ScriptClock
{
public:
    // Nanoseconds on the coarse monotonic clock (a read of a few nanoseconds in the process's own memory,
    // no system call, in steps of its resolution: a few milliseconds), as the calling thread last read
    // it: the clock itself at every `kLooksPerReading`-th look on the thread, at the look after a long
    // span (`ReadAtNextLook`), and wherever a bound starts or is judged. A script's frame looks thousands
    // of times (every engine function it calls, every 1,000 instructions, every pass of an engine loop),
    // so a deadline is seen a few short looks late at most, and each look costs a count where a read
    // costs a frame of movers 4 %.
    [[nodiscard, gnu::always_inline]] static uint64_t Now() { return (++tLooks % kLooksPerReading) ? tLastReading : ReadNow(); }
    static constexpr uint32_t kLooksPerReading = 16;
    // The next look reads the clock: what runs before it may be long (an engine call over a large
    // table), and a deadline is then seen one such call late at most.
    [[gnu::always_inline]] static void ReadAtNextLook() { tLooks = kLooksPerReading - 1; }
    // The clock itself, kept as the thread's last reading.
    [[nodiscard]] static uint64_t ReadNow();
    // Nanoseconds the calling thread has run.
    [[nodiscard]] static uint64_t ThreadTime();

    // A fresh bound of `limit` nanoseconds of the calling thread's running, from now.
    void Start(uint64_t limit);
    // True once the thread that started the bound has run its limit; the cheap clock alone until the
    // deadline. Call on that thread.
    [[nodiscard, gnu::always_inline]] bool IsPast() { return Now() >= iDeadline && Judge(); }
    // When the bound may end, on `Now`'s clock.
    [[nodiscard]] uint64_t GetDeadline() const { return iDeadline; }

private:
    [[nodiscard, gnu::always_inline]] static uint64_t Read(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
    }
    bool Judge();

    static inline constinit thread_local uint32_t tLooks = 0;
    static inline constinit thread_local uint64_t tLastReading = 0;

    uint64_t iDeadline = 0;
    uint64_t iStartTime = 0;
    uint64_t iLimit = 0;
};
}
