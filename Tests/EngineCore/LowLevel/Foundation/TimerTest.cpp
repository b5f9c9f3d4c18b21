/*
 * Checks that a Timer reports the seconds from its last Reset to its last Update, first without
 * and then with a fake clock.
 */
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "Tests/Support/FakeClock.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
TEST(TimerThreads, UpdateRightAfterResetIsNeverZero)
{
    Timer timer;
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
    for (int i = 0; i < 100; ++i)
    {
        timer.Reset();
        timer.Update();
        EXPECT_GE(timer.GetElapsed(), 1e-10f);
    }
}

TEST(TimerThreads, UpdateMeasuresFromTheLastReset)
{
    Quorin::Testing::FakeClock clock;
    Timer timer;
    clock.Advance(20000);
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.02f);
    // Update measures from the timer's start, not from the previous Update: 20000 + 5000
    // microseconds give 0.025 s, where a frame delta would give 0.005 s.
    clock.Advance(5000);
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.025f);
    timer.Reset();
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
    clock.Advance(1500000);
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 1.5f);
    // Without time passing, and with the clock set back, the span is the smallest one.
    timer.Reset();
    timer.Update();
    EXPECT_EQ(timer.GetElapsed(), 1e-10f);
    clock.Advance(-3000000);
    timer.Update();
    EXPECT_EQ(timer.GetElapsed(), 1e-10f);
}
}
}
