/*
 * Checks that the kernel's worker threads end with the kernel: on an explicit shutdown, on a
 * shutdown while a worker is paused, and at process exit. The first two tests start workers by
 * hand and compare the count of running threads before the start with the count after Shutdown, so
 * a thread that outlives the kernel shows as a difference. The last one runs a kernel in a child
 * process, since that process has to exit for the test to see anything.
 */
#include "Tests/Support/KernelTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::KernelTest;

using KernelThreads = KernelTest;

// The kernel's worker services start their threads on first work; shutting the kernel down stops
// every one that runs.
TEST_F(KernelThreads, ShutdownStopsTheWorkerThreadsOfItsServices)
{
    ASSERT_TRUE(pKernel->Init(1));
    struct Expected
    {
        Thread* pThread;
        std::string sName;
        uint32 iKind;
        float fPriority;
    };
    const std::vector<Expected> workers = {
        {pKernel->GetFileManager(), "FileManagerThread", 1, -0.5f},
        {pKernel->GetGFXParticleSystemUpdater(), "GFXParticleSystemUpdaterThread", 2, -0.1f},
        {pKernel->GetSceneOceanUpdater(), "SceneOceanUpdaterThread", 3, -0.3f},
    };

    // Read before the first Start, so the comparison at the end holds only if Shutdown has ended
    // all three threads started below.
    const uint32 runningBefore = Thread::GetRunningThreadCount();
    for (const Expected& worker : workers)
    {
        ASSERT_NE(worker.pThread, nullptr) << worker.sName;
        EXPECT_EQ(worker.pThread->GetName(), worker.sName);
        EXPECT_EQ(worker.pThread->GetKind(), worker.iKind) << worker.sName;
        EXPECT_FLOAT_EQ(worker.pThread->GetPriority(), worker.fPriority) << worker.sName;
        EXPECT_FALSE(worker.pThread->IsRunning()) << worker.sName;
        ASSERT_TRUE(worker.pThread->Start());
    }
    for (const Expected& worker : workers)
        EXPECT_TRUE(worker.pThread->IsRunning()) << worker.sName;

    pKernel->Shutdown();
    EXPECT_EQ(Thread::GetRunningThreadCount(), runningBefore);
}

// A paused worker wakes up to stop.
TEST_F(KernelThreads, ShutdownStopsAPausedWorker)
{
    ASSERT_TRUE(pKernel->Init(1));
    Thread* ocean = pKernel->GetSceneOceanUpdater();
    const uint32 runningBefore = Thread::GetRunningThreadCount();
    ASSERT_TRUE(ocean->Start());
    ocean->RequestPause();
    pKernel->Shutdown();
    EXPECT_EQ(Thread::GetRunningThreadCount(), runningBefore);
}

// A host that never shuts the kernel down leaves it to process exit, which stops every service.
TEST_F(KernelThreads, ProcessExitShutsARunningKernelDown)
{
    // The threadsafe style runs the test binary anew for the child; a plain fork would copy only
    // the calling thread. The marker goes to stderr because EXPECT_EXIT matches its pattern there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Kernel::GetInstance()->Init(1);
            Kernel::GetInstance()->GetSceneOceanUpdater()->Start();
            Log::SetMessageCallback([](uint32, const char* text) {
                if (std::string(text) == "Dumping Scene Factory :")
                    std::fputs("shut down at exit\n", stderr);
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "shut down at exit");
}
}
}
