#include "Tests/EngineCore/HighLevel/Scripting/ScriptBudgetFixture.h"
#include "EngineCore/HighLevel/Scripting/ScriptClock.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace Quorin::EngineCore
{
namespace
{
// The process's threads, by their ids.
std::vector<long> ProcessThreads()
{
    std::vector<long> threads;
    if (DIR* folder = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(folder))
            if (const long thread = std::atol(entry->d_name); thread > 0)
                threads.push_back(thread);
        closedir(folder);
    }
    std::sort(threads.begin(), threads.end());
    return threads;
}

std::vector<std::vector<long>> gThreadSamples;

int SampleThreads(lua_State*)
{
    gThreadSamples.push_back(ProcessThreads());
    return 0;
}

constexpr const char* kFreshVariable = "QUORIN_CLOCK_TEST_FRESH_PROCESS";
// What the fresh process's test ends with when it ran and held.
constexpr int kHeld = 42;

// No thread reads the clock for the scripts: none is started by a call outside frames, a frame of calls
// or a frame cut at its bound, while they run or after. In a process of its own, where no script ran
// before: a thread started once for the whole process would be there already in this one. (A thread
// that ended meanwhile is no concern of the clock's: only new threads count.)
TEST_F(ScriptBudgetTest, NoThreadIsStartedForTheClockInThisProcess)
{
    if (!std::getenv(kFreshVariable))
        GTEST_SKIP() << "started by ScriptClockTest.NoThreadIsStartedForTheClock only";
    oBudget.SetTimeLimit(50'000'000);
    oBudget.SetInstructionLimit(uint64_t(1) << 50);
    lua_register(pState, "sampleThreads", &SampleThreads);
    const std::vector<long> before = ProcessThreads();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Run("sampleThreads ( ) return 0"), "0");
    SampleThreads(nullptr);
    oBudget.BeginFrame();
    EXPECT_EQ(Run("sampleThreads ( ) return 0"), "0");
    SampleThreads(nullptr);
    EXPECT_EQ(Run("sampleThreads ( ) while true do end"), "error: time bound exceeded (0.05 s a frame)");
    SampleThreads(nullptr);
    oBudget.EndFrame();
    SampleThreads(nullptr);
    ASSERT_EQ(gThreadSamples.size(), 7u);
    for (const std::vector<long>& sample : gThreadSamples)
        EXPECT_TRUE(std::includes(before.begin(), before.end(), sample.begin(), sample.end())) << sample.size() << " threads against " << before.size();
    std::fflush(nullptr);
    if (!HasFailure())
        _exit(kHeld);
}

TEST(ScriptClockTest, NoThreadIsStartedForTheClock)
{
    // Made before the fork: the child of a threaded process makes only system calls. It runs the test
    // its filter names, whatever shard started this one.
    std::string fresh = std::string(kFreshVariable) + "=1";
    std::vector<char*> environment{fresh.data()};
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "GTEST_TOTAL_SHARDS=", 19) != 0 && std::strncmp(*variable, "GTEST_SHARD_", 12) != 0)
            environment.push_back(*variable);
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=ScriptBudgetTest.NoThreadIsStartedForTheClockInThisProcess";
    char* const arguments[] = {program, filter, nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        execve(program, arguments, environment.data());
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kHeld) << "the fresh process's test failed or did not run (status " << status << ")";
}

uint64_t ReadCoarse()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

uint64_t CoarseResolution()
{
    timespec resolution{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &resolution);
    return uint64_t(resolution.tv_sec) * 1'000'000'000u + uint64_t(resolution.tv_nsec);
}

// The script clock read between two readings of the coarse clock.
struct Bracket
{
    uint64_t iBefore = 0, iRead = 0, iAfter = 0;
};
std::vector<Bracket> gBrackets;

int ReadClock(lua_State*)
{
    Bracket bracket;
    bracket.iBefore = ReadCoarse();
    // As many looks as may pass before one reads the clock itself: every 16th, as the script reference
    // says.
    for (uint32_t look = 0; look < 16; ++look)
        bracket.iRead = std::max(bracket.iRead, ScriptClock::Now());
    bracket.iAfter = ReadCoarse();
    gBrackets.push_back(bracket);
    return 0;
}

// The calling thread runs `nanoseconds`, as engine work does.
void Spin(uint64_t nanoseconds)
{
    const uint64_t started = ScriptClock::ThreadTime();
    while (ScriptClock::ThreadTime() - started < nanoseconds)
    {
    }
}

constexpr uint64_t kWhile = 100'000'000;

int SpinLua(lua_State*)
{
    Spin(kWhile);
    return 0;
}

int WaitLua(lua_State*)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(kWhile));
    return 0;
}

// The clock the looks read is the coarse clock, within its resolution, after a few looks at every
// moment: after the thread waited or worked with no call open, inside a call after it waited or worked,
// inside a frame and after it. A clock that someone else updates, or one kept until a bound starts or a
// judgement, falls behind.
TEST_F(ScriptBudgetTest, TheClockIsTheCoarseClockWithinAFewLooks)
{
    lua_register(pState, "readClock", &ReadClock);
    lua_register(pState, "spin", &SpinLua);
    lua_register(pState, "wait", &WaitLua);
    gBrackets.clear();
    ASSERT_EQ(Run("readClock ( ) return 0"), "0");
    WaitLua(pState);
    ReadClock(pState);
    Spin(kWhile);
    ReadClock(pState);
    ASSERT_EQ(Run("wait ( ) readClock ( ) spin ( ) readClock ( ) return 0"), "0");
    oBudget.BeginFrame();
    WaitLua(pState);
    ReadClock(pState);
    ASSERT_EQ(Run("readClock ( ) wait ( ) readClock ( ) return 0"), "0");
    Spin(kWhile);
    ReadClock(pState);
    oBudget.EndFrame();
    WaitLua(pState);
    ReadClock(pState);
    const uint64_t resolution = CoarseResolution();
    ASSERT_EQ(gBrackets.size(), 10u);
    for (size_t i = 0; i < gBrackets.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(gBrackets[i].iRead + resolution, gBrackets[i].iBefore);
        EXPECT_LE(gBrackets[i].iRead, gBrackets[i].iAfter + resolution);
    }
}

// An engine function's loop whose passes a script chooses, until it is told to stop; one that never
// is gives up after many bounds.
int LoopUntilStopped(lua_State*)
{
    const uint64_t started = ScriptClock::ThreadTime();
    while (!ScriptBudget::MustStop() && ScriptClock::ThreadTime() - started < 30 * kWhile)
    {
    }
    return 0;
}

// Each kind of look sees a frame's deadline by itself, on the script's own thread, and the frame runs
// its whole bound of processor time, no more than a step past it: the count's looks, an engine
// function's loop, and the engine's own loop between the frame's calls; so also when the frame starts
// after engine work outside calls (a bound started on a reading taken before that work would lose it).
TEST_F(ScriptBudgetTest, EachLookEndsAFrameAtItsBound)
{
    constexpr uint64_t kLimit = kWhile;
    // The coarse clock's steps and the last judgement's least step.
    constexpr uint64_t kSlack = 10'000'000;
    constexpr uint64_t kOneStep = 30'000'000;
    oBudget.SetTimeLimit(kLimit);
    // Enough to run far past the bound, so that a deadline left unseen ends the frame otherwise.
    oBudget.SetInstructionLimit(uint64_t(1) << 30);
    lua_pushcfunction(pState, &ScriptClocked<&LoopUntilStopped>);
    lua_setglobal(pState, "loopUntilStopped");
    enum class Look
    {
        Count,
        EngineFunctionLoop,
        EngineLoop
    };
    struct Case
    {
        const char* pName;
        Look eLook;
        bool bWorkBefore;
    };
    const Case cases[] = {
        {"the count's looks", Look::Count, false},
        {"the count's looks, after engine work", Look::Count, true},
        {"an engine function's loop", Look::EngineFunctionLoop, false},
        {"an engine function's loop, after engine work", Look::EngineFunctionLoop, true},
        {"the engine's loop between calls", Look::EngineLoop, false},
        {"the engine's loop between calls, after engine work", Look::EngineLoop, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        ASSERT_EQ(Run("return 0"), "0");
        if (c.bWorkBefore)
            Spin(3 * kLimit / 2);
        const uint64_t started = ScriptClock::ThreadTime();
        oBudget.BeginFrame();
        bool ended = false;
        if (c.eLook == Look::EngineLoop)
        {
            while (!oBudget.IsLate() && ScriptClock::ThreadTime() - started < 30 * kLimit)
            {
            }
            ended = oBudget.IsLate();
        }
        else
            ended = Run(c.eLook == Look::Count ? "while true do end" : "loopUntilStopped ( ) return 0") == "error: time bound exceeded (0.1 s a frame)";
        const uint64_t ran = ScriptClock::ThreadTime() - started;
        oBudget.EndFrame();
        EXPECT_TRUE(ended);
        EXPECT_GE(ran + kSlack, kLimit);
        EXPECT_LT(ran, kLimit + kOneStep);
    }
}
}
}
