/*
 * Checks a progress record that one thread fills while another may reset or cancel it. Completion
 * reports through two optional callbacks, which append to a shared list so that their order can be
 * compared. Cancelling is passed down to a nested step when there is one. The last test covers the
 * busy flag, which holds back Reset and Cancel until the owner has finished its step.
 */
#include "EngineCore/LowLevel/Foundation/ProgressData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// Shared by the tests through the callbacks, so each test that reads it clears it first.
std::vector<std::string> gCalls;

void OnDone() { gCalls.emplace_back("done"); }
// The data must point to a zero-terminated string, as it is copied into the list as text.
void OnDoneWithData(void* data) { gCalls.emplace_back(static_cast<const char*>(data)); }

TEST(ProgressDataTest, StartsClearAndCompletesThroughBothCallbacks)
{
    ProgressData progress;
    EXPECT_EQ(progress.GetCurrent(), 0u);
    EXPECT_EQ(progress.GetTotal(), 0u);
    EXPECT_FALSE(progress.IsBusy());
    EXPECT_FALSE(progress.IsCancelRequested());
    EXPECT_EQ(progress.GetSubSteps().GetCount(), 0u);

    gCalls.clear();
    // With no callback set, completing is allowed and calls nothing.
    progress.Complete();
    EXPECT_TRUE(gCalls.empty());

    char data[] = "with data";
    progress.SetOnDone(&OnDone);
    progress.SetOnDoneWithData(&OnDoneWithData, data);
    progress.SetTotal(40);
    progress.SetCurrent(12);
    progress.Complete();
    // Complete moves the current value from 12 up to the total.
    EXPECT_EQ(progress.GetCurrent(), 40u);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"done", "with data"}));
}

TEST(ProgressDataTest, CancelMarksTheInnermostSubStepOnly)
{
    ProgressData progress;
    progress.Cancel();
    EXPECT_TRUE(progress.IsCancelRequested());
    // Clears the mark just set, so the last check of this test sees only what the second Cancel
    // does.
    progress.Reset();

    ProgressData outer;
    ProgressData inner;
    progress.GetSubSteps().Add(&outer);
    // The step added last counts as the innermost.
    progress.GetSubSteps().Add(&inner);
    progress.Cancel();
    EXPECT_TRUE(inner.IsCancelRequested());
    EXPECT_FALSE(outer.IsCancelRequested());
    EXPECT_FALSE(progress.IsCancelRequested());
}

TEST(ProgressDataTest, ResetKeepsTheCallbacksAndClearsTheRest)
{
    ProgressData progress;
    progress.SetOnDone(&OnDone);
    progress.SetTotal(5);
    progress.SetCurrent(3);
    progress.GetStepNames().Add(String("Loading scenes"));
    progress.GetStepNames().Add(String("Loading models"));
    progress.SetStep(String("Loading models"), 2);
    progress.GetTitle() = "Main pack";
    progress.GetDetails() = "Models/Hero.msh";
    ProgressData subStep;
    progress.GetSubSteps().Add(&subStep);
    progress.Cancel();

    progress.Reset();
    EXPECT_EQ(progress.GetCurrent(), 0u);
    EXPECT_EQ(progress.GetTotal(), 0u);
    EXPECT_EQ(progress.GetStepNames().GetCount(), 0u);
    // A capacity of zero shows that the list gave its memory back, not just its entries.
    EXPECT_EQ(progress.GetStepNames().GetCapacity(), 0u);
    EXPECT_TRUE(progress.GetStepText().IsEmpty());
    EXPECT_EQ(progress.GetStepNumber(), 0u);
    EXPECT_TRUE(progress.GetTitle().IsEmpty());
    EXPECT_TRUE(progress.GetDetails().IsEmpty());
    EXPECT_EQ(progress.GetSubSteps().GetCapacity(), 0u);
    EXPECT_FALSE(progress.IsCancelRequested());

    gCalls.clear();
    progress.Complete();
    EXPECT_EQ(gCalls, std::vector<std::string>{"done"});
}

TEST(ProgressDataTest, DestructionCancelsTheRunningSubStep)
{
    // Declared outside the block so that its mark can still be read once its parent is destroyed.
    ProgressData subStep;
    {
        ProgressData progress;
        progress.GetSubSteps().Add(&subStep);
    }
    EXPECT_TRUE(subStep.IsCancelRequested());
}

TEST(ProgressDataThreads, ResetAndCancelWaitWhileTheOwnerIsBusy)
{
    ProgressData progress;
    for (bool cancel : {false, true})
    {
        std::atomic<bool> stepDone{false};
        // Set before the thread starts; otherwise Reset or Cancel could run before the owner had
        // become busy and would have nothing to wait for.
        progress.SetBusy(true);
        std::thread owner([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            progress.SetCurrent(7);
            stepDone = true;
            // Comes last, because clearing the flag lets the waiting call go on; the step's writes
            // must be finished by then.
            progress.SetBusy(false);
        });
        if (cancel)
        {
            progress.Cancel();
            EXPECT_TRUE(progress.IsCancelRequested());
        }
        else
        {
            progress.Reset();
            // The owner wrote 7 before it let go, so a zero here means Reset ran after that write.
            EXPECT_EQ(progress.GetCurrent(), 0u);
        }
        EXPECT_TRUE(stepDone);
        EXPECT_FALSE(progress.IsBusy());
        owner.join();
    }
}
}
}
