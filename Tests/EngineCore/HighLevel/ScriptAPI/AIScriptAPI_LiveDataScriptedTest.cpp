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

// A game of the model `model` that keeps what `keep` makes on its first frame (in Lua, or in the engine's table "t"), makes
// `garbage` tables it drops at once on its second, and says it went on in its third.
std::string Keeper(const std::string& model, const std::string& keep, int garbage)
{
    return "function " + model + ".onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n == 0 then\n" + keep +
           "    collectgarbage ( \"collect\" )\n"
           "  elseif n == 1 then\n"
           "    for k = 1, " + std::to_string(garbage) + " do local t = { } end\n"
           "    log.message ( \"made garbage\" )\n"
           "  elseif n == 2 then\n"
           "    log.message ( \"went on\" )\n"
           "  end\n"
           "end\n";
}

// A chain of small tables, `links` long, held by a global.
std::string LuaLinks(int links)
{
    return "    local h for k = 1, " + std::to_string(links) + " do h = { h, k } end\n"
           "    HEAD = h\n";
}

class AIScriptAPI_LiveDataScriptedTest : public Testing::ScriptedGameTest
{
};

struct Held
{
    // The game's and its model's name.
    const char* pModel;
    std::string sKeep;
    // What the engine's containers hold, as a share of the limit: at least this.
    double fEngineShare;
};

// Lua starts a collection at twice its live data and never collects when an allocation fails: a game
// whose live data is three quarters of its limit would be refused memory it would free. It runs to
// its end, whether it keeps its data in Lua or much of it in engine tables: the engine collects before
// Lua's own use reaches what the limit leaves it.
TEST_F(AIScriptAPI_LiveDataScriptedTest, AGameHoldingThreeQuartersOfItsLimitRunsToTheEnd)
{
    const Held cases[] = {
        // A link takes 128 bytes of the pools: a table and an array of two values, each with the pool's links.
        {"LuaKeeper", LuaLinks(282000), 0.0},
        // Texts of 4,000 bytes in an engine table, and a chain in Lua too large to double in what is
        // left beside them.
        {"EngineKeeper",
         "    local t, s = this.t ( ), string.rep ( \"e\", 4000 )\n"
         "    table.reserve ( t, 5500 )\n"
         "    for k = 1, 5500 do table.add ( t, s ) end\n" + LuaLinks(105000),
         0.4},
    };
    for (const Held& c : cases)
    {
        SCOPED_TRACE(c.pModel);
        AddGame(c.pModel, c.pModel, Keeper(c.pModel, c.sKeep, 2000000).c_str(), nullptr, "variable t table\n");
        LogRecorder log;
        Game* game = Load(c.pModel, kByteLimit);
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetAIRuntime(), nullptr);
        const ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
        Quorin::Testing::FakeClock clock;
        ASSERT_TRUE(game->Start());
        double held = 0, engine = 0;
        // The first frame runs no handler.
        for (int frame = 0; frame < 4; ++frame)
        {
            clock.Advance(50000);
            EXPECT_TRUE(game->Update());
            if (frame == 1)
            {
                held = 1.0 - double(budget.GetBytesLeft()) / double(kByteLimit);
                engine = held - budget.GetUseRatio();
            }
        }
        EXPECT_GT(held, 0.70);
        EXPECT_LT(held, 0.75);
        EXPECT_GE(engine, c.fEngineShare);
        EXPECT_EQ(LinesBeginningWith(std::string("[Handler] ") + c.pModel), std::vector<std::string>{});
        EXPECT_EQ(log.CountBeginningWith("made garbage"), 1u);
        EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
    }
}
}
}
