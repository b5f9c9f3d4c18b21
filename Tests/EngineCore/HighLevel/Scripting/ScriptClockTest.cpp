#include "Tests/EngineCore/HighLevel/Scripting/ScriptBudgetFixture.h"
#include "EngineCore/HighLevel/Scripting/ScriptClock.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
// The process's threads that carry the clock ticker's name.
std::vector<int> ClockThreads()
{
    std::vector<int> threads;
    DIR* folder = opendir("/proc/self/task");
    if (!folder)
        return threads;
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        char path[320], name[64] = {};
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
        if (FILE* file = std::fopen(path, "r"))
        {
            if (std::fgets(name, sizeof name, file))
                name[std::strcspn(name, "\n")] = 0;
            std::fclose(file);
        }
        if (!std::strcmp(name, ScriptClock::kTickerName))
            threads.push_back(std::atoi(entry->d_name));
    }
    closedir(folder);
    return threads;
}

// What a thread has run, and how many times it was put on a core (each wake is one).
struct ThreadUse
{
    uint64_t iRan = 0;
    uint64_t iRuns = 0;
};

ThreadUse ReadUse(int thread)
{
    ThreadUse use;
    char path[128];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", thread);
    if (FILE* file = std::fopen(path, "r"))
    {
        unsigned long long ran = 0, waited = 0, runs = 0;
        if (std::fscanf(file, "%llu %llu %llu", &ran, &waited, &runs) == 3)
            use = {ran, runs};
        std::fclose(file);
    }
    return use;
}

// The clock threads once a call has started one: a new ticker names itself as it starts.
std::vector<int> StartedClockThreads()
{
    std::vector<int> threads = ClockThreads();
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30); threads.empty() && std::chrono::steady_clock::now() < deadline;
         threads = ClockThreads())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threads;
}

// A thread's state letter, as the system lists it ('t': stopped by a tracer).
char ReadState(int thread)
{
    char path[128], stat[512] = {};
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", thread);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    const size_t got = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    // The state follows the name's closing parenthesis.
    const char* close = got ? std::strrchr(stat, ')') : nullptr;
    return close && close[1] && close[2] ? close[2] : 0;
}

// The one ticker, once a call has started it.
int TheTicker()
{
    const std::vector<int> threads = StartedClockThreads();
    EXPECT_EQ(threads.size(), 1u);
    return threads.empty() ? 0 : threads[0];
}

// A ticker asleep while no script runs: over a second after a call, it woke no more than the steps it
// takes to fall asleep and ran next to nothing. A ticker that kept ticking each step wakes a hundred
// times or more; one that spins (its sleep returning at once) runs the whole second.
TEST_F(ScriptBudgetTest, TheClockWakesNoThreadWhileNoScriptRuns)
{
    ASSERT_EQ(Run("return 0"), "0");
    const int ticker = TheTicker();
    ASSERT_NE(ticker, 0);
    const ThreadUse before = ReadUse(ticker);
    timespec processBefore{}, processAfter{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processBefore);
    // The window measured: nothing runs in it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processAfter);
    const ThreadUse after = ReadUse(ticker);
    // The steps it takes to fall asleep (two), and slack for a loaded machine.
    EXPECT_LE(after.iRuns - before.iRuns, 8u);
    EXPECT_LT(after.iRan - before.iRan, uint64_t(20'000'000));
    const double processRan = double(processAfter.tv_sec - processBefore.tv_sec) + 1e-9 * double(processAfter.tv_nsec - processBefore.tv_nsec);
    EXPECT_LT(processRan, 0.05);
}

// While a script runs, the ticker wakes once a step and takes next to nothing of a core: a frame of
// 0.5 s wakes it about 0.5 s over its step, and it runs a small share of the frame. So also after a
// budget's call made inside the frame's (a game's handler calling into a second state): the outer call
// is still open as the inner ends, and the ticker ticks on through it.
TEST_F(ScriptBudgetTest, TheClockTakesLittleWhileAScriptRuns)
{
    oBudget.SetTimeLimit(500'000'000);
    oBudget.SetInstructionLimit(uint64_t(1) << 50);
    for (const bool nested : {false, true})
    {
        SCOPED_TRACE(nested ? "after a nested budget's call" : "a call of its own");
        ASSERT_EQ(Run("return 0"), "0");
        const int ticker = TheTicker();
        ASSERT_NE(ticker, 0);
        oBudget.Enter();
        if (nested)
        {
            ScriptBudget inner;
            inner.Enter();
            inner.Leave();
        }
        const ThreadUse before = ReadUse(ticker);
        const auto wall = std::chrono::steady_clock::now();
        EXPECT_EQ(Run("while true do end"), "error: time bound exceeded (0.5 s a frame)");
        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wall).count();
        const ThreadUse after = ReadUse(ticker);
        oBudget.Leave();
        // A ticker asleep (its call closed too early, or never woken) wakes twice at most.
        const uint64_t steps = uint64_t(took) / ScriptClock::GetTickerStep();
        EXPECT_GE(after.iRuns - before.iRuns, std::max<uint64_t>(2, steps / 4));
        EXPECT_LE(after.iRuns - before.iRuns, steps + 20);
        EXPECT_LT(after.iRan - before.iRan, uint64_t(took) / 20) << (after.iRuns - before.iRuns) << " runs in " << took;
    }
}

// A fork leaves the parent its ticker and gives the child none: after the fork and a new call, the
// parent still has one clock thread, and the child's call starts one of its own.
TEST_F(ScriptBudgetTest, AForkLeavesEachProcessOneClock)
{
    ASSERT_EQ(Run("return 0"), "0");
    const int ticker = TheTicker();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const bool none = ClockThreads().empty();
        const bool called = Run("return 0") == "0";
        _exit(none && called && StartedClockThreads().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Run("return 0"), "0");
    EXPECT_EQ(TheTicker(), ticker);
}

// A debugger that stops the ticker alone (its other threads running on) while a script runs leaves the
// last tick standing: the script still sees its deadline by itself, at its count's looks, and ends at
// its bound with the bound's text. The holder is a child process that stops the thread as a debugger
// does and lets it go when told.
TEST_F(ScriptBudgetTest, AScriptSeesItsDeadlineWithItsClockHeld)
{
    constexpr uint64_t kLimit = 100'000'000;
    constexpr uint64_t kOneStep = 30'000'000;
    oBudget.SetTimeLimit(kLimit);
    // Enough to run far past the bound, so that a deadline left unseen ends the script otherwise.
    oBudget.SetInstructionLimit(uint64_t(1) << 30);
    ASSERT_EQ(Run("return 0"), "0");
    const int ticker = TheTicker();
    ASSERT_NE(ticker, 0);
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    // The ticker is held while it ticks: a call is open from here on, and it has woken twice since.
    oBudget.Enter();
    const uint64_t runs = ReadUse(ticker).iRuns;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         ReadUse(ticker).iRuns < runs + 2 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0)
    {
        // Only system calls after the fork of a threaded process.
        char byte = 0;
        int status = 0;
        const bool stopped = ptrace(PTRACE_SEIZE, ticker, nullptr, nullptr) == 0 && ptrace(PTRACE_INTERRUPT, ticker, nullptr, nullptr) == 0 &&
                             waitpid(ticker, &status, __WALL) == ticker;
        byte = stopped ? 1 : 2;
        if (write(held[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1)
            _exit(1);
        if (stopped)
            ptrace(PTRACE_DETACH, ticker, nullptr, nullptr);
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(held[0], &answer, 1), 1);
    const uint64_t started = ScriptClock::ThreadTime();
    std::string result;
    const char state = ReadState(ticker);
    if (answer == 1)
        result = Run("while true do end");
    const uint64_t ran = ScriptClock::ThreadTime() - started;
    oBudget.Leave();
    const char go = 1;
    EXPECT_EQ(write(release[1], &go, 1), 1);
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
    for (int end : {held[0], held[1], release[0], release[1]})
        close(end);
    if (answer != 1)
        GTEST_SKIP() << "this system lets no process stop another's thread (ptrace)";
    EXPECT_EQ(state, 't');
    EXPECT_EQ(result, "error: time bound exceeded (0.1 s a frame)");
    EXPECT_LT(ran, kLimit + kOneStep);
}
}
}
