#include "Tests/EngineCore/HighLevel/Scripting/ScriptBudgetFixture.h"
#include "EngineCore/LowLevel/Foundation/MemoryGiveBack.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
using Clock = std::chrono::steady_clock;

int GiveBacks(lua_State* state)
{
    lua_pushnumber(state, double(MemoryGiveBack::GetCount()));
    return 1;
}

// What the process held at the script's last `noteResident ( )`.
uint64 gResidentNoted = 0;
uint64 ResidentBytes();

int NoteResident(lua_State*)
{
    gResidentNoted = ResidentBytes();
    return 0;
}

constexpr auto kDeadline = std::chrono::seconds(90);

class ScriptBudgetGiveBackTest : public ScriptBudgetTest
{
protected:
    ScriptBudgetGiveBackTest()
    {
        lua_register(pState, "giveBacks", &GiveBacks);
        lua_register(pState, "noteResident", &NoteResident);
        oBudget.SetTimeLimit(uint64_t(60) * 1'000'000'000);
        // Texts of 1 MiB and of 94 bytes that live through the test: what the frames copy.
        EXPECT_EQ(Run("mib = 'x' for i = 1, 20 do mib = mib .. mib end short = 'x' for i = 1, 93 do short = short .. 'x' end "
                      "quiet = function ( ) end collectgarbage ( 'collect' ) return 0"),
                  "0");
    }

    // `code` in a frame of its own; what it returns.
    std::string Frame(const std::string& code)
    {
        oBudget.BeginFrame();
        std::string result = Run(code);
        oBudget.EndFrame();
        return result;
    }

    // `code` run by a second game's scripts inside a call of this one's (each with its budget), in a
    // frame of its own when `frame`; what it returns. `inside`: how often memory went back before this
    // one's call ended.
    std::string NestedCall(const std::string& code, bool frame, uint32& inside)
    {
        ScriptBudget inner;
        lua_State* state = ScriptLuaState::Open(&inner);
        lua_register(state, "giveBacks", &GiveBacks);
        lua_register(state, "noteResident", &NoteResident);
        const uint32 before = MemoryGiveBack::GetCount();
        oBudget.Enter();
        if (frame)
            inner.BeginFrame();
        inner.Enter();
        const bool played = luaL_dostring(state, ("mib = 'x' for i = 1, 20 do mib = mib .. mib end " + code).c_str()) == 0;
        std::string result = played && lua_tostring(state, -1) ? lua_tostring(state, -1) : "error";
        inner.Leave();
        if (frame)
            inner.EndFrame();
        inside = MemoryGiveBack::GetCount() - before;
        oBudget.Leave();
        ScriptLuaState::Close(state);
        return result;
    }

    // A frame whose handler takes and drops nothing (nothing compiled either), as an idle game's.
    void QuietFrame()
    {
        oBudget.BeginFrame();
        oBudget.Enter();
        lua_getglobal(pState, "quiet");
        EXPECT_EQ(lua_pcall(pState, 0, 0, 0), 0);
        oBudget.Leave();
        oBudget.EndFrame();
    }

    // Frames that take and drop nothing, until memory went back `count` times more than `before` or the
    // deadline passed; how long that took.
    Clock::duration QuietFramesUntil(uint32 before, uint32 count)
    {
        const Clock::time_point start = Clock::now();
        while (MemoryGiveBack::GetCount() - before < count && Clock::now() - start < kDeadline)
        {
            QuietFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Clock::now() - start;
    }

    // Memory dropped by the last frame goes back once, 8 to 10 s later (as the script reference says),
    // while frames that take and drop nothing go on.
    void ExpectGoesBackAfterTheWindow()
    {
        const Clock::time_point lastUse = Clock::now();
        const uint32 before = MemoryGiveBack::GetCount();
        QuietFramesUntil(before, 1);
        EXPECT_EQ(MemoryGiveBack::GetCount() - before, 1u);
        // The coarse clock the window reads lags by a few milliseconds.
        EXPECT_GE(Clock::now() - lastUse, std::chrono::seconds(8) - std::chrono::milliseconds(100));
        for (int frame = 0; frame < 10; ++frame)
            QuietFrame();
        EXPECT_EQ(MemoryGiveBack::GetCount() - before, 1u);
    }

    // Frames that take and drop nothing for a whole window: whatever ran before in the process went
    // back or left it.
    void ForgetEarlierFrames()
    {
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(10))
        {
            QuietFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

// Code that keeps `count` texts and drops them, `rounds` times, and answers how often memory went back
// meanwhile. Texts whose number in each run of `pinRun` is below `pinned` stay, in the global `pinned`.
std::string KeepAndDrop(const char* text, int count, int rounds, int pinRun, int pinned)
{
    char code[640];
    std::snprintf(code, sizeof code,
                  "local before = giveBacks ( ) pinned = pinned or { } "
                  "for round = 1, %d do local kept = { } for i = 1, %d do kept [ i ] = %s "
                  "if i %% %d < %d then pinned [ #pinned + 1 ] = kept [ i ] end end noteResident ( ) kept = nil collectgarbage ( 'collect' ) end "
                  "return giveBacks ( ) - before",
                  rounds, count, text, pinRun, pinned);
    return code;
}

// What the process holds in memory now.
uint64 ResidentBytes()
{
    unsigned long long size = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(file, "%llu %llu", &size, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return uint64(resident) * uint64(sysconf(_SC_PAGESIZE));
}

constexpr const char* kLongText = "mib .. i";
// Up to 100 characters: with Lua's header, a block of 128 bytes in the string pools.
constexpr const char* kShortText = "short .. i";
constexpr uint32 kShortClass = 4;
constexpr uint64 kShortTaken = 128 + StringManager::kPoolItemOverhead;

// Memory the scripts drop goes back between frames (never inside a call), once it stayed unused: a frame
// that alone took and dropped more than the slack gives it back after it; frames that take the same again
// keep it; once they stop, it goes back after the window has passed over the last of them, and not
// before. Short (pooled) texts count as long ones do, each size class apart, and the pages of pools left
// with a sixteenth of their blocks (side by side) go back with the rest; outside frames each outermost
// call is a frame, and a call or a frame of another budget's scripts inside one ends none.
TEST_F(ScriptBudgetGiveBackTest, MemoryGoesBackBetweenFramesOnceItStayedUnused)
{
    ForgetEarlierFrames();
    const int slackMiB = int(MemoryGiveBack::kSlackBytes >> 20);
    const int perPool = int(StringManager::GetBlocksPerPool(kShortClass));
    const int shortCount = int((uint64(5 * slackMiB) << 20) / kShortTaken);
    enum class Where
    {
        Frame,
        Call,
        // Another budget's call inside a call of this one's.
        Nested,
        // Another budget's whole frame inside a call of this one's.
        NestedFrame
    };
    struct Step
    {
        const char* pName;
        Where eWhere;
        const char* pText;
        int iCount;
        int iRounds;
        int iPinned;
        int iFrames;
        uint32 iGivenBack;
    };
    // Each step's level of long or short texts passes the earlier steps' by more than the slack, or matches it.
    const Step steps[] = {
        {"a frame within the slack", Where::Frame, kLongText, slackMiB / 2, 2, 0, 1, 0},
        {"a frame past the slack", Where::Frame, kLongText, 3 * slackMiB, 2, 0, 1, 1},
        {"the same frames again", Where::Frame, kLongText, 3 * slackMiB, 2, 0, 8, 0},
        {"a frame of short texts past the slack, a sixteenth of each pool kept", Where::Frame, kShortText, shortCount, 1, perPool / 16, 1, 1},
        {"another game's call past the slack inside a call", Where::Nested, kLongText, 6 * slackMiB, 2, 0, 1, 1},
        {"another game's frame past the slack inside a call", Where::NestedFrame, kLongText, 8 * slackMiB, 2, 0, 1, 1},
        {"a call outside frames past the slack", Where::Call, kLongText, 10 * slackMiB, 2, 0, 1, 1},
        {"the same calls again", Where::Call, kLongText, 10 * slackMiB, 2, 0, 4, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        const uint32 before = MemoryGiveBack::GetCount();
        for (int frame = 0; frame < step.iFrames; ++frame)
        {
            const std::string code = KeepAndDrop(step.pText, step.iCount, step.iRounds, perPool, step.iPinned);
            uint32 inside = 0;
            EXPECT_EQ(step.eWhere == Where::Frame  ? Frame(code)
                      : step.eWhere == Where::Call ? Run(code)
                                                   : NestedCall(code, step.eWhere == Where::NestedFrame, inside),
                      "0");
            // Nothing goes back before the outermost call ends, whichever budget's call ended inside it.
            EXPECT_EQ(inside, 0u);
        }
        EXPECT_EQ(MemoryGiveBack::GetCount() - before, step.iGivenBack);
        if (step.iPinned)
        {
            // The pages of the texts dropped go back, but for the kept texts' own; without the pools'
            // walk, the pools would keep every page (they still hold their kept texts).
            const uint64 dropped = uint64(step.iCount) * kShortTaken;
            EXPECT_GE(gResidentNoted - std::min(gResidentNoted, ResidentBytes()), dropped / 2);
        }
    }

    // What the last calls took stays unused from here: it goes back once the window passed over them,
    // and nothing more goes back while nothing is dropped.
    ExpectGoesBackAfterTheWindow();
    // Short texts kept over frames, then dropped.
    EXPECT_EQ(Frame(std::string("burst = { } for i = 1, ") + std::to_string(shortCount) + " do burst [ i ] = short .. i end return 0"), "0");
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(Frame("return #burst"), std::to_string(shortCount));
    EXPECT_EQ(Frame("burst = nil collectgarbage ( 'collect' ) return 0"), "0");
    ExpectGoesBackAfterTheWindow();
}
}
}
