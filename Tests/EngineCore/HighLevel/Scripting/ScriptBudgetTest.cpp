#include "Tests/EngineCore/HighLevel/Scripting/ScriptBudgetFixture.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptClock.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/MemoryTransfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
// The budget counts what the pools really take for each of Lua's blocks, not what Lua asks for: small
// strings of 42 bytes by Lua's count hold blocks of 64 and the pool's links. Measured against the pools' own growth, the
// count may fall short by what the pools made and have not handed out yet (one pool a size class, and
// the table's largest array, given back to the pools when it grew).
TEST_F(ScriptBudgetTest, TheCountIsWhatThePoolsTake)
{
    constexpr int kStrings = 300000;
    ASSERT_EQ(Run("t = {} return 0"), "0");
    const size_t counted = oBudget.GetBytesInUse();
    const uint32 pooled = Memory::GetTagMemoryUsed(kMemoryTagStrings);
    // Texts of 17 bytes, each new: Lua's string of 42 bytes takes a pool block of 64 and its links.
    ASSERT_EQ(Run("for i = 1, " + std::to_string(kStrings) + " do t[i] = tostring(100000000 + i) .. 'abcdefgh' end return #t"),
              std::to_string(kStrings));
    const double countedGrowth = double(oBudget.GetBytesInUse() - counted);
    const double pooledGrowth = double(Memory::GetTagMemoryUsed(kMemoryTagStrings) - pooled);
    constexpr double kPoolSlack = double(size_t(5) * (size_t(256) << 10) + (size_t(8) << 20));
    EXPECT_GE(countedGrowth, kStrings * 80.0);
    EXPECT_LE(countedGrowth, pooledGrowth);
    EXPECT_GE(countedGrowth, pooledGrowth - kPoolSlack);
    Run("t = nil collectgarbage ( ) return 0");
}

// Lua's blocks past the pools' largest class are the system's: for each of sixteen lengths in a row
// (every rounding there is), the count grows by no less than the allocator's own figure for the
// strings pools (each new text one such block). Nothing else is made meanwhile: the texts' parts are
// made first, and the collector is stopped.
TEST_F(ScriptBudgetTest, TheCountOfLongBlocksIsNoLessThanTheAllocatorTakes)
{
    constexpr int kTexts = 2000;
    const std::string texts = std::to_string(kTexts);
    ASSERT_EQ(Run("keys, t = { }, { } for i = 1, " + texts + " do keys[i] = tostring ( 100000 + i ) t[i] = false end "
                  "function make ( prefix ) for i = 1, " + texts + " do t[i] = prefix .. keys[i] end end return 0"),
              "0");
    for (int length = 300; length < 316; ++length)
    {
        SCOPED_TRACE(length);
        // The prefix before the key's six digits.
        ASSERT_EQ(Run("prefix = '' for i = 1, " + std::to_string(length - 6) + " do prefix = prefix .. 'y' end "
                      "for i = 1, " + texts + " do t[i] = false end collectgarbage ( 'collect' ) return #prefix"),
                  std::to_string(length - 6));
        lua_gc(pState, LUA_GCSTOP, 0);
        const size_t counted = oBudget.GetBytesInUse();
        const uint32 allocated = Memory::GetTagMemoryUsed(kMemoryTagStrings);
        lua_getglobal(pState, "make");
        lua_getglobal(pState, "prefix");
        oBudget.Enter();
        ASSERT_EQ(lua_pcall(pState, 1, 0, 0), 0) << lua_tostring(pState, -1);
        oBudget.Leave();
        const size_t countedGrowth = oBudget.GetBytesInUse() - counted;
        const size_t allocatedGrowth = Memory::GetTagMemoryUsed(kMemoryTagStrings) - allocated;
        lua_gc(pState, LUA_GCRESTART, 0);
        EXPECT_GE(allocatedGrowth, size_t(kTexts) * size_t(length));
        EXPECT_GE(countedGrowth, allocatedGrowth);
    }
    Run("t, keys = nil collectgarbage ( ) return 0");
}

// Lua collects once its use doubles and never when an allocation fails. A game holding 70% of its
// limit in live data that makes garbage many times its limit, in small blocks or in steps of a
// megabyte, meets no refusal: the count hook collects well before the use reaches the limit.
TEST_F(ScriptBudgetTest, LiveDataAtThreeQuartersOfTheLimitIsNeverRefusedForGarbage)
{
    constexpr size_t kLimit = size_t(32) << 20;
    oBudget.SetByteLimit(kLimit);
    // Each link is a table of 64 bytes in the pools and an array of two values of 32, each with the
    // pool's links of 16.
    ASSERT_EQ(Run("local h for k = 1, 175000 do h = { h, k } end HEAD = h "
                  "local s = 'x' for i = 1, 20 do s = s .. s end BIG = s collectgarbage ( 'collect' ) return 0"),
              "0");
    const double held = double(oBudget.GetBytesInUse()) / double(kLimit);
    ASSERT_GT(held, 0.68);
    ASSERT_LT(held, 0.75);
    EXPECT_EQ(Run("for k = 1, 2000000 do local t = {} end return 'made'"), "made");
    EXPECT_EQ(Run("for k = 1, 100000 do local s = tostring ( k ) .. 'garbage' end return 'made'"), "made");
    EXPECT_EQ(Run("for k = 1, 300 do local s = BIG .. k end return 'made'"), "made");
    EXPECT_LE(oBudget.GetBytesInUse(), kLimit);
    // And live data past the limit is still refused.
    EXPECT_EQ(Run("local h = HEAD for k = 1, 200000 do h = { h, k } end HEAD = h return 'kept'"), "error: not enough memory");
}

// The same for what the engine keeps for the scripts (its stores of their texts and objects, charged
// to the budget's account): a game keeping 59% of its limit there and 25% in Lua, that makes garbage
// many times its limit, meets no refusal, since the count hook reckons with what the engine keeps
// (Lua alone would collect once its use doubles, past the limit).
TEST_F(ScriptBudgetTest, EngineStoresAtThreeQuartersOfTheLimitAreNeverRefusedForGarbage)
{
    constexpr size_t kLimit = size_t(32) << 20;
    static constexpr uint32 kStoreBytes = 1u << 20;
    oBudget.SetByteLimit(kLimit);
    // An engine function that keeps a megabyte for the script, taken while it runs; all given back
    // at the end.
    static std::vector<void*> stores;
    struct FreeStores
    {
        ~FreeStores()
        {
            for (void* block : stores)
                Memory::Free(block, kStoreBytes, kMemoryTagMisc);
            stores.clear();
        }
    } const freeStores;
    lua_pushcfunction(pState, [](lua_State* state) {
        void* block = QUORIN_ALLOCATE(kStoreBytes, kMemoryTagMisc);
        if (block)
            stores.push_back(block);
        lua_pushboolean(state, block != nullptr);
        return 1;
    });
    lua_setglobal(pState, "store");
    ASSERT_EQ(Run("local s = 'x' for i = 1, 23 do s = s .. s end BIG = s collectgarbage ( 'collect' ) return 0"), "0");
    ASSERT_EQ(Run("for i = 1, 19 do assert ( store ( ) ) end return 0"), "0");
    const double kept = double(oBudget.GetKeptBytes()) / double(kLimit);
    const double held = double(oBudget.GetBytesInUse()) / double(kLimit);
    ASSERT_GT(kept, 0.58);
    ASSERT_GT(held, 0.25);
    ASSERT_LT(kept + held, 0.9);
    EXPECT_EQ(Run("for k = 1, 2000000 do local t = {} end return 'made'"), "made");
    EXPECT_EQ(Run("for k = 1, 100000 do local s = tostring ( k ) .. 'garbage' end return 'made'"), "made");
    EXPECT_LE(oBudget.GetBytesInUse() + oBudget.GetKeptBytes(), kLimit);
}

// A transfer a script starts may take on another thread what the limit leaves beside Lua's memory
// (and the containers') as the script's call ends, to the block, and no more: whether the call ran in
// a frame, and however many stretches of work the body takes, with a call of the script's between two
// of them (what the transfer holds already is within the bound, not taken off it). A lower limit
// narrows it at once. What it took is the script's: Lua then has that much less.
TEST_F(ScriptBudgetTest, ATransferTakesWhatTheLimitLeavesAsTheCallEnds)
{
    constexpr size_t kLimit = size_t(32) << 20;
    constexpr uint32 kBlock = 64u << 10;
    const uint64 taken = Memory::GetTakenSize(kBlock);
    static MemoryTransfer transfer;
    lua_pushcfunction(pState, [](lua_State*) {
        transfer = MemoryTransfer::ForThread();
        return 0;
    });
    lua_setglobal(pState, "start");
    std::vector<void*> blocks;
    // A stretch of work on a worker, taking up to `count` blocks.
    auto stretch = [&](size_t count) {
        std::thread worker([&] {
            const MemoryTransfer::Scope charge(transfer);
            for (void* block; blocks.size() < count && (block = QUORIN_ALLOCATE(kBlock, kMemoryTagNetwork));)
                blocks.push_back(block);
        });
        worker.join();
    };
    auto freeBlocks = [&] {
        for (void* block : blocks)
            Memory::Free(block, kBlock, kMemoryTagNetwork);
        blocks.clear();
    };
    struct Case
    {
        const char* pName;
        bool bFrame;
        // The share of the room the first stretch takes, in eighths; 0 for one stretch.
        size_t iFirstEighths;
        bool bCallBetween;
    };
    for (const Case test : {Case{"one stretch", false, 0, false}, Case{"in a frame", true, 0, false}, Case{"a second stretch", false, 2, false},
                            Case{"past half the room, then a call, then the rest", false, 5, true}})
    {
        SCOPED_TRACE(test.pName);
        oBudget.SetByteLimit(kLimit);
        if (test.bFrame)
            oBudget.BeginFrame();
        // Lua grows after the limit was set: the bound is what the call leaves.
        ASSERT_EQ(Run("local s = 'x' for i = 1, 23 do s = s .. s end BIG = s collectgarbage ( 'collect' ) start ( ) return 0"), "0");
        if (test.bFrame)
            oBudget.EndFrame();
        ASSERT_TRUE(transfer.IsCharged());
        const size_t left = kLimit - oBudget.GetBytesInUse() - Memory::GetTagMemoryUsed(kMemoryTagScriptValues) - Memory::GetTagMemoryUsed(kMemoryTagXML);
        if (test.iFirstEighths)
        {
            stretch(left * test.iFirstEighths / 8 / taken);
            ASSERT_EQ(oBudget.GetKeptBytes(), blocks.size() * taken);
            ASSERT_EQ(transfer.GetRefusedBytes(), 0u);
        }
        if (test.bCallBetween)
        {
            ASSERT_EQ(Run("return 0"), "0");
        }
        stretch(~size_t(0));
        EXPECT_LE(oBudget.GetKeptBytes(), left);
        EXPECT_GT(oBudget.GetKeptBytes() + taken, left);
        EXPECT_EQ(transfer.GetRefusedBytes(), taken);
        EXPECT_EQ(transfer.GetLimit(), kLimit);
        EXPECT_EQ(Run("local s = BIG .. 'y' return 'made'").rfind("error: ", 0), 0u);
        freeBlocks();
        ASSERT_EQ(Run("BIG = nil collectgarbage ( 'collect' ) return 0"), "0");
    }
    oBudget.SetByteLimit(oBudget.GetBytesInUse() + (size_t(1) << 20));
    stretch(~size_t(0));
    EXPECT_LE(oBudget.GetKeptBytes(), size_t(1) << 20);
    EXPECT_GT(blocks.size(), 0u);
    freeBlocks();
    transfer = MemoryTransfer();
}

// A new budget's bound holds from its first call, with no limit set: a transfer the script starts
// there meets the scripts' limit on a worker before that call ends.
TEST_F(ScriptBudgetTest, ATransferInANewBudgetsFirstCallMeetsTheLimit)
{
    static MemoryTransfer transfer;
    static void* aBlocks[2];
    // A block within the limit, then one of the whole limit: Lua holds some of it already.
    static constexpr uint32 kSizes[2] = {1u << 20, uint32(ScriptBudget::kDefaultBytes)};
    lua_pushcfunction(pState, [](lua_State*) {
        transfer = MemoryTransfer::ForThread();
        std::thread worker([] {
            const MemoryTransfer::Scope charge(transfer);
            for (int i = 0; i < 2; ++i)
                aBlocks[i] = QUORIN_ALLOCATE(kSizes[i], kMemoryTagNetwork);
        });
        worker.join();
        return 0;
    });
    lua_setglobal(pState, "start");
    ASSERT_EQ(Run("start ( ) return 0"), "0");
    EXPECT_NE(aBlocks[0], nullptr);
    EXPECT_EQ(aBlocks[1], nullptr);
    EXPECT_EQ(transfer.GetRefusedBytes(), Memory::GetTakenSize(kSizes[1]));
    EXPECT_EQ(transfer.GetLimit(), ScriptBudget::kDefaultBytes);
    EXPECT_EQ(oBudget.GetKeptBytes(), aBlocks[0] ? Memory::GetTakenSize(kSizes[0]) : 0u);
    for (int i = 0; i < 2; ++i)
        Memory::Free(aBlocks[i], kSizes[i], kMemoryTagNetwork);
    transfer = MemoryTransfer();
}

// A transfer meets the bound its budget leaves as it is made and as each later call ends: what Lua grew
// by in calls before it, while no transfer was in flight, and in a call while it is, counts before a
// worker takes more for it.
TEST_F(ScriptBudgetTest, ATransferMeetsWhatLuaGrewToBeforeAndWhileItIsInFlight)
{
    constexpr size_t kLimit = size_t(32) << 20;
    constexpr uint32 kBlock = 64u << 10;
    const uint64 taken = Memory::GetTakenSize(kBlock);
    static MemoryTransfer transfer;
    static std::vector<void*> blocks;
    // A stretch on a worker, taking blocks until it is refused.
    static const auto fill = [] {
        std::thread worker([] {
            const MemoryTransfer::Scope charge(transfer);
            for (void* block; (block = QUORIN_ALLOCATE(kBlock, kMemoryTagNetwork));)
                blocks.push_back(block);
        });
        worker.join();
    };
    lua_pushcfunction(pState, [](lua_State*) {
        transfer = MemoryTransfer::ForThread();
        return 0;
    });
    lua_setglobal(pState, "start");
    lua_pushcfunction(pState, [](lua_State*) {
        transfer = MemoryTransfer::ForThread();
        fill();
        return 0;
    });
    lua_setglobal(pState, "startAndFill");
    const std::string grow = "local s = 'x' for i = 1, 23 do s = s .. s end BIG = s collectgarbage ( 'collect' ) return 0";
    for (const bool inFlight : {false, true})
    {
        SCOPED_TRACE(inFlight ? "grown while the transfer is in flight" : "grown before the transfer was made, in its own call");
        oBudget.SetByteLimit(kLimit);
        if (inFlight)
        {
            ASSERT_EQ(Run("start ( ) return 0"), "0");
            ASSERT_EQ(Run(grow), "0");
            fill();
        }
        else
        {
            ASSERT_EQ(Run(grow), "0");
            ASSERT_EQ(Run("startAndFill ( ) return 0"), "0");
        }
        const size_t left = kLimit - oBudget.GetBytesInUse() - Memory::GetTagMemoryUsed(kMemoryTagScriptValues) - Memory::GetTagMemoryUsed(kMemoryTagXML);
        EXPECT_LE(oBudget.GetKeptBytes(), left);
        EXPECT_GT(oBudget.GetKeptBytes() + taken, left);
        for (void* block : blocks)
            Memory::Free(block, kBlock, kMemoryTagNetwork);
        blocks.clear();
        ASSERT_EQ(Run("BIG = nil collectgarbage ( 'collect' ) return 0"), "0");
    }
    transfer = MemoryTransfer();
}

// A collection may take memory to give back more: it halves Lua's string table into a new one. With
// the memory full, the engine's collection still runs whole, and the script with it.
TEST_F(ScriptBudgetTest, ACollectionWithTheMemoryFullIsNotRefused)
{
    // Texts enough for a string table of 131,072 slots, then dropped: each collection halves it.
    ASSERT_EQ(Run("local t = {} for i = 1, 100000 do t[i] = 'k' .. i end return #t"), "100000");
    ASSERT_EQ(Run("collectgarbage ( 'collect' ) return 0"), "0");
    // 64 KiB left: less than the half table (65,536 slots of 8 bytes) the next collection makes.
    oBudget.SetByteLimit(oBudget.GetBytesInUse() + (size_t(64) << 10));
    EXPECT_EQ(Run("local x = 0 for i = 1, 5000 do x = x + 1 end return 'ran'"), "ran");
}

// A script stopped with its memory full, to the last small block, still says why: the instruction
// budget's line, or the time bound's, not "not enough memory" for the text of its stop.
TEST_F(ScriptBudgetTest, AScriptStoppedWithItsMemoryFullSaysWhy)
{
    struct Case
    {
        uint64_t iInstructions;
        uint64_t iTime;
        const char* pStop;
    };
    const Case cases[] = {
        {20'000'000, ScriptBudget::kDefaultTimeLimit, "error: instruction budget exceeded"},
        {uint64_t(1) << 50, 1'000'000'000, "error: time bound exceeded (1 s a frame)"},
    };
    // Held strings enough that Lua's string table has grown well past the few thousand the filling
    // makes, and room for the small ones: the filling makes nothing but what it keeps.
    ASSERT_EQ(Run("pad = { } for i = 1, 10000 do pad[i] = 'pad' .. i end "
                  "large = 'x' for i = 1, 15 do large = large .. large end "
                  "small = 'x' for i = 1, 10 do small = small .. small end "
                  "function fill ( piece ) local n = 0 while true do n = n + 1 chain = { chain, piece .. n } end end "
                  "function fillSlots ( ) local i = 0 while true do i = i + 1 slots[i] = tostring ( i ) end end "
                  "return 0"),
              "0");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pStop);
        ASSERT_EQ(Run("chain = false slots = { } for i = 1, 100000 do slots[i] = false end collectgarbage ( 'collect' ) return 0"), "0");
        oBudget.SetByteLimit(oBudget.GetByteLimit() - oBudget.GetBytesLeft() + (size_t(4) << 20));
        oBudget.SetInstructionLimit(c.iInstructions);
        oBudget.SetTimeLimit(c.iTime);
        // Ever smaller pieces until even the smallest is refused, the garbage collected between.
        EXPECT_EQ(Run("pcall ( fill, large ) pcall ( fill, small ) collectgarbage ( 'collect' ) pcall ( fill, small ) pcall ( fillSlots ) "
                      "collectgarbage ( 'collect' ) pcall ( fillSlots ) "
                      "while true do end"),
                  c.pStop);
        oBudget.SetByteLimit(ScriptBudget::kDefaultBytes);
        oBudget.SetInstructionLimit(ScriptBudget::kDefaultInstructions);
        oBudget.SetTimeLimit(ScriptBudget::kDefaultTimeLimit);
    }
}

// The parent, stopped by itself, is continued by a child process once the system reports it stopped
// and `stopped` has passed.
pid_t StartContinuer(int fromParent, std::chrono::milliseconds stopped)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0)
        return child;
    // Only calls safe after a fork of a threaded process from here.
    char byte = 0;
    if (read(fromParent, &byte, 1) != 1)
        _exit(1);
    char path[64];
    const int length = snprintf(path, sizeof path, "/proc/%d/stat", int(parent));
    (void)length;
    for (int tries = 0; tries < 60000; ++tries)
    {
        char stat[512] = {};
        const int file = open(path, O_RDONLY);
        const ssize_t got = file >= 0 ? read(file, stat, sizeof stat - 1) : -1;
        if (file >= 0)
            close(file);
        // The state follows the command's closing parenthesis.
        const char* state = nullptr;
        for (ssize_t i = got - 1; i > 0 && !state; --i)
            if (stat[i] == ')')
                state = stat + i + 2;
        if (state && *state == 'T')
            break;
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    const timespec wait{stopped.count() / 1000, long(stopped.count() % 1000) * 1'000'000};
    nanosleep(&wait, nullptr);
    kill(parent, SIGCONT);
    _exit(0);
}

int gToContinuer = -1;

// The script's own call that stops the process (as a terminal's Ctrl-Z would) until the continuer
// continues it.
int StopProcess(lua_State*)
{
    const char byte = 1;
    if (write(gToContinuer, &byte, 1) == 1)
        kill(getpid(), SIGSTOP);
    return 0;
}

// The time bound is the time the script's thread runs: stopped for longer than its whole bound in the
// middle of its work, a script that runs a fraction of its bound finishes, with its time ending at the
// thread's running time, not the clock on the wall.
TEST_F(ScriptBudgetTest, TimeTheProcessSpendsStoppedIsNotTheScripts)
{
    constexpr uint64_t kLimit = 1'000'000'000;
    oBudget.SetTimeLimit(kLimit);
    // Rounds of work that take the thread a tenth of the bound.
    const uint64_t started = ScriptClock::ThreadTime();
    ASSERT_EQ(Run("local x = 0 for i = 1, 1000000 do x = x + i % 7 end return 0"), "0");
    const uint64_t ran = ScriptClock::ThreadTime() - started;
    const uint64_t rounds = ran ? kLimit / 10 * 1000000 / ran : 1000000;
    lua_register(pState, "stopProcess", &StopProcess);

    int link[2];
    ASSERT_EQ(pipe(link), 0);
    gToContinuer = link[1];
    const pid_t continuer = StartContinuer(link[0], std::chrono::milliseconds(1500));
    ASSERT_GT(continuer, 0);
    const std::string work = "local x = 0 for i = 1, " + std::to_string(rounds) + " do x = x + i % 7 end ";
    const auto wall = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(work + work + "stopProcess ( ) " + work + work + " return 'done'"), "done");
    EXPECT_GE(std::chrono::steady_clock::now() - wall, std::chrono::milliseconds(1500));
    int status = 0;
    EXPECT_EQ(waitpid(continuer, &status, 0), continuer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(link[0]);
    close(link[1]);

    // The same work with no stop, run until the bound, ends at it.
    oBudget.SetInstructionLimit(uint64_t(1) << 50);
    EXPECT_EQ(Run("while true do local x = 0 for i = 1, 1000 do x = x + i end end"), "error: time bound exceeded (1 s a frame)");
}

// A bound may start from the thread's time read a little earlier, moved on by the clock since. One
// read before the thread waited (a player between frames) is read again: the wait is never counted
// as time the thread may have run, so a frame after it still ends at its bound.
TEST_F(ScriptBudgetTest, AWaitBeforeAFrameLendsItsScriptsNoTime)
{
    oBudget.SetTimeLimit(1'000'000'000);
    oBudget.SetInstructionLimit(uint64_t(1) << 50);
    ASSERT_EQ(Run("return 0"), "0");
    // The wait itself is what is tested: the thread blocked, running nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const uint64_t started = ScriptClock::ThreadTime();
    EXPECT_EQ(Run("while true do end"), "error: time bound exceeded (1 s a frame)");
    EXPECT_LT(ScriptClock::ThreadTime() - started, uint64_t(1'400'000'000));
}

// A game forked after its scripts ran (a server going to the background, a launcher handing the game
// to a child): the child's thread starts its running time from zero, yet its scripts still end at
// their bound, by that thread's running time, not the parent's reading of its own.
TEST_F(ScriptBudgetTest, AForkedGamesScriptsEndAtTheirBound)
{
    constexpr uint64_t kLimit = 100'000'000;
    constexpr uint64_t kOneStep = 30'000'000;
    oBudget.SetTimeLimit(kLimit);
    oBudget.SetInstructionLimit(uint64_t(1) << 50);
    // A whole frame to its bound first: the parent's thread has run far more than the child's will.
    ASSERT_EQ(Run("while true do end"), "error: time bound exceeded (0.1 s a frame)");
    // A handler called just before the fork.
    ASSERT_EQ(Run("return 0"), "0");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only the child's own frame is measured: its first calls copy the pages they write.
        const bool called = Run("return 0") == "0";
        const uint64_t started = ScriptClock::ThreadTime();
        const bool ended = Run("while true do end") == "error: time bound exceeded (0.1 s a frame)";
        _exit(called && ended && ScriptClock::ThreadTime() - started < kLimit + kOneStep ? 0 : 1);
    }
    // A child that never ends its script is stopped past a generous deadline.
    int status = 0;
    pid_t done = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); !done && std::chrono::steady_clock::now() < deadline;)
    {
        done = waitpid(child, &status, WNOHANG);
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!done)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(done, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The same for a wait shorter than a frame: a reading taken 40 or 70 ms before a bound starts (a
// handler called just before the player waited for its next frame) is not the bound's start, so the
// bound still ends at its running time plus one step (the coarse clock's few milliseconds and the last
// judgement's least step).
TEST_F(ScriptBudgetTest, AShortWaitBeforeABoundLendsItNoTime)
{
    constexpr uint64_t kLimit = 100'000'000;
    constexpr uint64_t kOneStep = 30'000'000;
    oBudget.SetTimeLimit(kLimit);
    oBudget.SetInstructionLimit(uint64_t(1) << 50);
    for (const int wait : {40, 70})
    {
        SCOPED_TRACE(wait);
        ASSERT_EQ(Run("return 0"), "0");
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        const uint64_t started = ScriptClock::ThreadTime();
        EXPECT_EQ(Run("while true do end"), "error: time bound exceeded (0.1 s a frame)");
        EXPECT_LT(ScriptClock::ThreadTime() - started, kLimit + kOneStep);
    }
}

// What the engine takes for a running script meets the limit to the byte: a container's or a
// document's block (counted by its tag) or an engine block (charged to the account at what the
// allocator takes) that reaches the limit exactly is the script's; with one byte less left, it is
// refused.
TEST_F(ScriptBudgetTest, ABlockThatReachesTheLimitExactlyIsTaken)
{
    constexpr uint32 kSize = 1000;
    struct Case
    {
        const char* pName;
        uint8 iTag;
        uint64 iCounted;
    };
    const Case cases[] = {
        {"script values", kMemoryTagScriptValues, kSize},
        {"documents", kMemoryTagXML, kSize},
        {"engine", kMemoryTagMisc, Memory::GetTakenSize(kSize)},
    };
    for (const Case& test : cases)
        for (const uint64 under : {uint64(0), uint64(1)})
        {
            SCOPED_TRACE(testing::Message() << test.pName << ", " << under << " byte(s) short");
            oBudget.SetByteLimit(oBudget.GetByteLimit() - oBudget.GetBytesLeft() + test.iCounted - under);
            oBudget.Enter();
            void* block = QUORIN_ALLOCATE(kSize, test.iTag);
            oBudget.Leave();
            EXPECT_EQ(block != nullptr, under == 0);
            Memory::Free(block, kSize, test.iTag);
        }
}

// A budget's account is closed with it and serves the next budget once nothing is charged to it: a
// player that runs game after game, or a test that makes budget after budget, takes no new account
// for each.
TEST(ScriptBudgetAccountTest, BudgetsMadeInTurnTakeNoNewAccount)
{
    {
        const ScriptBudget first;
    }
    const uint32 accounts = Memory::GetTagAllocationCount(kMemoryTagMisc);
    for (int i = 0; i < 4; ++i)
    {
        const ScriptBudget next;
        EXPECT_EQ(next.GetKeptBytes(), 0u);
    }
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagMisc), accounts);
}

// Budgets alive at once (games a player runs side by side) each count their own scripts' stores: a
// budget made while another's new account still holds nothing gets an account of its own. Budgets
// are made until one took a new account, whatever earlier ones left to serve again, then one more.
TEST(ScriptBudgetAccountTest, LiveBudgetsNeverShareAnAccount)
{
    std::vector<std::unique_ptr<ScriptBudget>> budgets;
    for (bool madeAccount = false; !madeAccount;)
    {
        ASSERT_LT(budgets.size(), 4096u);
        const uint32 accounts = Memory::GetTagAllocationCount(kMemoryTagMisc);
        budgets.push_back(std::make_unique<ScriptBudget>());
        madeAccount = Memory::GetTagAllocationCount(kMemoryTagMisc) != accounts;
    }
    budgets.push_back(std::make_unique<ScriptBudget>());
    // Each budget's script keeps a block of a size of its own.
    std::vector<void*> blocks;
    for (size_t i = 0; i < budgets.size(); ++i)
    {
        budgets[i]->Enter();
        blocks.push_back(QUORIN_ALLOCATE(uint32(64 * (i + 1)), kMemoryTagMisc));
        budgets[i]->Leave();
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (size_t i = 0; i < budgets.size(); ++i)
        EXPECT_EQ(budgets[i]->GetKeptBytes(), Memory::GetTakenSize(64 * (i + 1))) << i;
    for (size_t i = 0; i < budgets.size(); ++i)
        Memory::Free(blocks[i], uint32(64 * (i + 1)), kMemoryTagMisc);
    for (const auto& budget : budgets)
        EXPECT_EQ(budget->GetKeptBytes(), 0u);
}
}
}
