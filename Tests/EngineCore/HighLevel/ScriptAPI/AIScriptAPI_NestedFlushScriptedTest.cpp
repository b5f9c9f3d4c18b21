#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// On its second frame the user allows two bounces a flush and sends itself onNest, which sends an
// echo and flushes from inside the handler; every echo sends the next, up to eight.
constexpr const char* kEchoFrame = "function Echo.onEnterFrame ( )\n"
                                   "  local n = this.done ( )\n"
                                   "  this.done ( n + 1 )\n"
                                   "  log.message ( \"frame\" )\n"
                                   "  if n ~= 1 then return end\n"
                                   "  application.setOption ( application.kOptionMaxEventBouncesPerFrame, 2 )\n"
                                   "  user.sendEvent ( this.getUser ( ), \"Echo\", \"onNest\" )\n"
                                   "end\n";

class AIScriptAPI_NestedFlushScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        oRoot.Write("Sources/Echo/handlers/onNest.lua", "function Echo.onNest ( )\n"
                                                        "  log.message ( \"nest\" )\n"
                                                        "  user.sendEvent ( this.getUser ( ), \"Echo\", \"onEcho\", 1 )\n"
                                                        "  application.flushAIEvents ( )\n"
                                                        "  log.message ( \"back\" )\n"
                                                        "end\n");
        oRoot.Write("Sources/Echo/handlers/onEcho.lua", "function Echo.onEcho ( n )\n"
                                                        "  log.message ( \"echo \", n )\n"
                                                        "  if n < 8 then user.sendEvent ( this.getUser ( ), \"Echo\", \"onEcho\", n + 1 ) end\n"
                                                        "end\n");
        AddGame("Nest", "Echo", kEchoFrame);
    }
};

// The nested flush handles its first echo and two bounces, then stops at its own limit; the outer
// flush goes on with what it held back, two bounces of its own, and the rest waits for the next frame.
TEST_F(AIScriptAPI_NestedFlushScriptedTest, ANestedFlushCountsItsOwnBounces)
{
    LogRecorder log;
    Game* game = Load("Nest");
    ASSERT_NE(game, nullptr);
    Play(*game, 6);
    std::vector<std::string> lines;
    bool nested = false;
    for (const auto& line : LogRecorder::Lines())
    {
        nested = nested || line.sText == "nest";
        if (nested && line.sText == "frame")
            break;
        if (nested)
            lines.push_back(line.sText);
    }
    const std::string limit = "New messages limit per frame reached, delaying some messages to next frame";
    EXPECT_EQ(lines, (std::vector<std::string>{"nest", "echo 1", "echo 2", "echo 3", limit, "back", "echo 4", "echo 5", limit}));
    // Nothing is lost: the held-back echoes come on later frames.
    EXPECT_EQ(log.CountBeginningWith("echo 8"), 1u);
}

// A handler that sends itself `events` events and flushes at once, started by onEnterFrame; every
// later frame logs how many times it ran since the last ("runs n") and starts the count again.
class AIScriptAPI_FlushStormScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void AddStorm(const char* game, const char* model, int events)
    {
        const std::string name = model;
        std::string sends;
        for (int i = 0; i < events; ++i)
            sends += "  user.sendEvent ( this.getUser ( ), \"" + name + "\", \"onStorm\" )\n";
        oRoot.Write("Sources/" + name + "/handlers/onStorm.lua", "function " + name + ".onStorm ( )\n" + "  this.done ( this.done ( ) + 1 )\n" + sends +
                                                                    "  application.flushAIEvents ( )\n"
                                                                    "end\n");
        const std::string frame = "function " + name + ".onEnterFrame ( )\n" + "  local n = this.done ( )\n" +
                                  "  if n > 0 then log.message ( \"runs \", n - 1 ) end\n"
                                  "  this.done ( 1 )\n"
                                  "  if n == 0 then user.sendEvent ( this.getUser ( ), \"" +
                                  name + "\", \"onStorm\" ) end\n" + "end\n";
        AddGame(game, model, frame.c_str());
    }
};

// However the handler multiplies its runs through nested flushes, a frame delivers at most the frame's
// share of messages; the rest waits, so the queue stays small and later frames go on.
TEST_F(AIScriptAPI_FlushStormScriptedTest, NestedFlushesShareOneBoundAFrame)
{
    const struct
    {
        const char* sGame;
        const char* sModel;
        int iEvents;
    } cases[] = {{"One", "StormOne", 1}, {"Two", "StormTwo", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sModel);
        LogRecorder log;
        AddStorm(c.sGame, c.sModel, c.iEvents);
        Game* game = Load(c.sGame);
        ASSERT_NE(game, nullptr);
        // The first frame starts the user, the second starts the storm, the last two count it.
        Play(*game, 4);
        std::vector<unsigned long> runs;
        for (const auto& line : LogRecorder::Lines())
            if (line.sText.starts_with("runs "))
                runs.push_back(std::strtoul(line.sText.c_str() + 5, nullptr, 10));
        ASSERT_EQ(runs.size(), 2u);
        for (unsigned long count : runs)
        {
            EXPECT_GT(count, 0u);
            EXPECT_LE(count, MessageManager::kMaxDeliveriesPerFrame);
        }
        EXPECT_EQ(log.CountBeginningWith("Messages delivered per frame limit reached (max 65536)"), 2u);
        // What waits is at most what the frame's handlers sent: a few megabytes, not gigabytes.
        EXPECT_LE(game->GetMessageManager()->GetQueue().GetDataSize(), 2u * c.iEvents * MessageManager::kMaxDeliveriesPerFrame * 64);
    }
}
}
}
