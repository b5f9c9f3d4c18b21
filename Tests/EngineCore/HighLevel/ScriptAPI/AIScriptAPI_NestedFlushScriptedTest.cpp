#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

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
}
}
