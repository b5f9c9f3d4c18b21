#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

constexpr size_t kByteLimit = size_t(48) << 20;

// A game that keeps a chain of small tables, `links` long, on its first frame, makes `garbage` tables
// it drops at once on its second, and says it went on in its third.
std::string Keeper(int links, int garbage)
{
    return "function Keeper.onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n == 0 then\n"
           "    local h for k = 1, " + std::to_string(links) + " do h = { h, k } end\n"
           "    HEAD = h\n"
           "    collectgarbage ( \"collect\" )\n"
           "  elseif n == 1 then\n"
           "    for k = 1, " + std::to_string(garbage) + " do local t = { } end\n"
           "    log.message ( \"made garbage\" )\n"
           "  elseif n == 2 then\n"
           "    log.message ( \"went on\" )\n"
           "  end\n"
           "end\n";
}

class AIScriptAPI_LiveDataScriptedTest : public Testing::ScriptedGameTest
{
};

// Lua starts a collection at twice its live data and never collects when an allocation fails: a game
// whose live data is three quarters of its limit would be refused memory it would free. It runs to
// its end: the engine collects before the use reaches the limit.
TEST_F(AIScriptAPI_LiveDataScriptedTest, AGameHoldingThreeQuartersOfItsLimitRunsToTheEnd)
{
    // A link takes 128 bytes of the pools: a table and an array of two values, each with the pool's links.
    AddGame("Keeper", "Keeper", Keeper(282000, 2000000).c_str());
    LogRecorder log;
    Game* game = Load("Keeper", kByteLimit);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->GetAIRuntime(), nullptr);
    const ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
    Quorin::Testing::FakeClock clock;
    ASSERT_TRUE(game->Start());
    double held = 0;
    // The first frame runs no handler.
    for (int frame = 0; frame < 4; ++frame)
    {
        clock.Advance(50000);
        EXPECT_TRUE(game->Update());
        if (frame == 1)
            held = budget.GetUseRatio();
    }
    EXPECT_GT(held, 0.70);
    EXPECT_LT(held, 0.75);
    EXPECT_EQ(LinesBeginningWith("[Handler] Keeper"), std::vector<std::string>{});
    EXPECT_EQ(log.CountBeginningWith("made garbage"), 1u);
    EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
}
}
}
