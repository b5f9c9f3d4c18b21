#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// A stopwatch over the wall clock. `Update` measures from the last `Reset`, so per-frame deltas
// are `Update` followed by `Reset`.
class Timer
{
public:
    // Microseconds from any fixed origin.
    using ClockFunction = uint64 (*)();

    Timer();

    void Reset();
    void Update();
    [[nodiscard]] float GetElapsed() const { return fElapsed; }

    // Every stopwatch reads this clock; null puts the wall clock back. Tests drive time with it.
    static void SetClock(ClockFunction clock);
    // The clock every stopwatch reads, for stamps shared between threads.
    [[nodiscard]] static uint64 GetClockMicroseconds();

private:
    float fElapsed = 0.0f;
    uint64 iStartMicroseconds = 0;
};
}
