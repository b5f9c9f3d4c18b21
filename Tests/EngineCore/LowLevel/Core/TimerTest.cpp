/*
 * Checks that a timer reads exactly zero until its first update, that each update measures from
 * the last reset, and that even an immediate update gives a positive time.
 */
#include "EngineCore/LowLevel/Core/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
    Timer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.Update();
    const float first = timer.GetElapsed();
    // One millisecond under the 20 slept leaves room for clock rounding.
    EXPECT_GE(first, 0.019f);
    timer.Update();
    EXPECT_GE(timer.GetElapsed(), first);
    timer.Reset();
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
    timer.Update();
    EXPECT_LT(timer.GetElapsed(), first);
}
}
}
