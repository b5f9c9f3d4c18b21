/*
 * Checks the start, pause and stop protocol of Thread, its priority and name, and the locking of
 * Mutex, using real threads. WorkerThread runs a loop that counts its steps in atomics, and the
 * tests steer it through requests and read the counters to learn how far it got. A request takes
 * effect only when the loop next looks for it, so tests wait with WaitUntil before they check the
 * outcome. The gate keeps a thread at the start of Run where requests can be made before it sees
 * any.
 */
#include "Tests/Support/LogRecorder.h"

#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace Quorin::EngineCore
{
namespace
{
using namespace std::chrono_literals;

// Polls until `done` holds; the limit only bounds a failing test.
template <typename Predicate>
bool WaitUntil(Predicate done)
{
    // The steady clock is not moved by changes of the system time, so the limit holds.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// Counts its loops and honours pause and stop between them. `bGate` holds the loop at its start.
class WorkerThread : public Thread
{
public:
    // Run uses the members below, so the thread has to be out of it before they are destroyed. The
    // stop comes before the gate is opened, so a thread held there finds the request and leaves
    // without a loop.
    ~WorkerThread() override
    {
        Stop();
        bGate = false;
        WaitUntil([this] { return !IsRunning(); });
    }

    std::atomic<int> iRuns{0};
    std::atomic<int> iLoops{0};
    // Loops whose wait has returned.
    std::atomic<int> iWaitsPassed{0};
    std::atomic<bool> bGate{false};
    std::atomic<bool> bInsideRun{false};
    // Not atomic: it is written before iRuns and iLoops are raised, so the test may read it once
    // it has seen one of them change.
    ThreadID oRunThreadID{};

protected:
    int Run() override
    {
        oRunThreadID = GetCurrentThreadID();
        ++iRuns;
        bInsideRun = true;
        // The gate ignores a stop, which lets a test issue several requests while the thread
        // stands still.
        while (bGate)
            std::this_thread::sleep_for(100us);
        while (!IsStopRequested())
        {
            // Counted before the wait, with iWaitsPassed counted after it, so a thread asleep in
            // between shows a difference of exactly one.
            ++iLoops;
            WaitIfPaused();
            ++iWaitsPassed;
            std::this_thread::sleep_for(100us);
        }
        bInsideRun = false;
        return 0;
    }
};

// ASSERT_TRUE returns from the function it stands in, so this has to be void, and a failure leaves
// the helper but not the calling test.
void StopAndWait(WorkerThread& thread)
{
    thread.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
}

TEST(ThreadThreads, StartRunsTheLoopAndStopEndsIt)
{
    // Other threads may already be running in the process, so the count is compared with this
    // starting value and not with zero.
    const uint32 runningBefore = Thread::GetRunningThreadCount();
    WorkerThread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return thread.iLoops > 0; }));
    EXPECT_EQ(Thread::GetRunningThreadCount(), runningBefore + 1);
    // pthread_t is opaque, so identifiers are compared with pthread_equal.
    EXPECT_FALSE(pthread_equal(thread.oRunThreadID, Thread::GetCurrentThreadID()));

    StopAndWait(thread);
    EXPECT_EQ(thread.iRuns, 1);
    // IsRunning turned false only after Run had finished.
    EXPECT_FALSE(thread.bInsideRun);
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_EQ(Thread::GetRunningThreadCount(), runningBefore);

    // A stopped thread starts again with its requests cleared.
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.IsStopRequested());
    ASSERT_TRUE(WaitUntil([&] { return thread.iRuns == 2; }));
    StopAndWait(thread);
}

TEST(ThreadThreads, StartingARunningThreadStartsNoSecond)
{
    const uint32 runningBefore = Thread::GetRunningThreadCount();
    WorkerThread thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Start());
    // Several loops give a wrongly started second thread time to raise iRuns.
    ASSERT_TRUE(WaitUntil([&] { return thread.iLoops > 2; }));
    EXPECT_EQ(thread.iRuns, 1);
    EXPECT_EQ(Thread::GetRunningThreadCount(), runningBefore + 1);
    StopAndWait(thread);
    EXPECT_EQ(thread.iRuns, 1);
}

TEST(ThreadThreads, PauseSleepsAtTheNextWaitAndResumeWakes)
{
    WorkerThread thread;
    ASSERT_TRUE(thread.Start());
    thread.RequestPause();
    ASSERT_TRUE(WaitUntil([&] { return thread.IsPaused(); }));
    // Falling asleep uses up the request, so a thread is not both paused and waiting to be paused.
    EXPECT_FALSE(thread.IsPauseRequested());
    // A second request while asleep changes nothing.
    thread.RequestPause();
    EXPECT_FALSE(thread.IsPauseRequested());
    // Asleep inside the wait of its last loop: that wait has not returned, and no loop began after it.
    const int loops = thread.iLoops;
    // With 5 loops begun, for example, 4 waits have returned and the fifth is where the thread
    // sleeps.
    EXPECT_EQ(thread.iWaitsPassed, loops - 1);
    EXPECT_TRUE(thread.IsPaused());

    thread.Resume();
    EXPECT_FALSE(thread.IsPaused());
    ASSERT_TRUE(WaitUntil([&] { return thread.iLoops > loops; }));
    StopAndWait(thread);
}

TEST(ThreadThreads, StopWakesASleepingThread)
{
    WorkerThread thread;
    ASSERT_TRUE(thread.Start());
    thread.RequestPause();
    ASSERT_TRUE(WaitUntil([&] { return thread.IsPaused(); }));
    // The sleeping thread cannot look for the stop itself, so Stop has to wake it; otherwise this
    // would run into the time limit.
    StopAndWait(thread);
    EXPECT_FALSE(thread.IsPaused());
    EXPECT_FALSE(thread.bInsideRun);
}

TEST(ThreadThreads, RequestPauseWithAPendingStopDoesNothing)
{
    WorkerThread thread;
    thread.bGate = true;
    ASSERT_TRUE(thread.Start());
    // Stop must come after the thread has entered Run, so that the request meets a running thread.
    ASSERT_TRUE(WaitUntil([&] { return thread.bInsideRun.load(); }));
    thread.Stop();
    thread.RequestPause();
    EXPECT_FALSE(thread.IsPauseRequested());
    thread.bGate = false;
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    // The stop was found at the first check of the loop, before anything was counted.
    EXPECT_EQ(thread.iLoops, 0);
}

TEST(ThreadThreads, StopDropsAPendingPauseRequest)
{
    WorkerThread thread;
    // Held at the gate, the thread cannot reach its wait and use up the pause request before it is
    // checked.
    thread.bGate = true;
    ASSERT_TRUE(thread.Start());
    thread.RequestPause();
    EXPECT_TRUE(thread.IsPauseRequested());
    thread.Stop();
    EXPECT_FALSE(thread.IsPauseRequested());
    thread.bGate = false;
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_FALSE(thread.IsPaused());
}

TEST(ThreadThreads, PriorityIsClampedAndNamesAreCut)
{
    WorkerThread thread;
    EXPECT_EQ(thread.GetPriority(), 0.0f);
    EXPECT_STREQ(thread.GetName(), "");
    EXPECT_EQ(thread.GetKind(), 0u);

    // Priorities are limited to -1 through 1: -2 becomes -1 and 3 becomes 1, while values inside
    // are stored unchanged and so compare exactly.
    const struct
    {
        float fIn;
        float fStored;
    } priorities[] = {{-2.0f, -1.0f}, {0.5f, 0.5f}, {3.0f, 1.0f}, {-1.0f, -1.0f}, {-0.1f, -0.1f}};
    for (const auto& p : priorities)
    {
        thread.SetPriority(p.fIn);
        EXPECT_EQ(thread.GetPriority(), p.fStored) << p.fIn;
    }
    {
        Testing::LogRecorder capture;
        // NaN is neither below nor above a limit, so comparing with the limits would not catch it.
        // It is replaced by 0 with one warning.
        thread.SetPriority(std::nanf(""));
        EXPECT_EQ(thread.GetPriority(), 0.0f);
        EXPECT_EQ(Testing::LogRecorder::Warnings().size(), 1u);
    }

    const std::string longName(100, 'n');
    thread.SetName(longName.c_str());
    // Of the 100 characters the first 63 are kept.
    EXPECT_EQ(std::string(thread.GetName()), longName.substr(0, 63));
    thread.SetName("FileManagerThread");
    EXPECT_STREQ(thread.GetName(), "FileManagerThread");
    thread.SetName(nullptr);
    EXPECT_STREQ(thread.GetName(), "");
    thread.SetKind(4);
    EXPECT_EQ(thread.GetKind(), 4u);
}

TEST(MutexThreads, TryLockFailsWhileAnotherThreadHoldsIt)
{
    Mutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The lock is held by a second thread because the test is about contention between threads.
    // `held` is set after Lock, so the failed TryLock below cannot come too early.
    std::thread holder([&] {
        mutex.Lock();
        held = true;
        while (!release)
            std::this_thread::sleep_for(100us);
        mutex.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(mutex.TryLock());
    // Has to come before join, which would otherwise wait for a holder that never lets go.
    release = true;
    holder.join();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(MutexThreads, GuardsACounterUnderContention)
{
    Mutex mutex;
    // A plain int, so only the mutex keeps increments from being lost.
    int counter = 0;
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    std::thread workers[kThreads];
    for (std::thread& worker : workers)
        worker = std::thread([&] {
            for (int i = 0; i < kIncrements; ++i)
            {
                // Odd steps lock through MutexLock and even ones through TryLock, 10000 each per
                // thread, so both ways have to exclude each other.
                if (i % 2)
                {
                    MutexLock lock(mutex);
                    ++counter;
                }
                else
                {
                    while (!mutex.TryLock())
                        std::this_thread::yield();
                    ++counter;
                    mutex.Unlock();
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    // After the joins no other thread touches the counter, so it is read without the lock: 4 times
    // 20000 is 80000.
    EXPECT_EQ(counter, kThreads * kIncrements);
}
}
}
