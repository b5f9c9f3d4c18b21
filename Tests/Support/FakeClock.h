#pragma once

#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <atomic>

namespace Quorin::Testing
{
// Stands in for the wall clock of every stopwatch while it lives: time moves only when the test says.
// One at a time.
class FakeClock
{
public:
    FakeClock()
    {
        Now() = kOrigin;
        EngineCore::Timer::SetClock([] { return Now().load(); });
    }
    ~FakeClock() { EngineCore::Timer::SetClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Negative sets the clock back.
    void Advance(int64_t microseconds) { Now() += uint64_t(microseconds); }

private:
    static constexpr uint64_t kOrigin = 1000000000000u;

    static std::atomic<uint64_t>& Now()
    {
        static std::atomic<uint64_t> now{kOrigin};
        return now;
    }
};
}
