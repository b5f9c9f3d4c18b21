#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <chrono>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// A second instead of a frame's 20: what no charge sees must end at the clock all the same.
constexpr uint64 kTimeLimit = 1'000'000'000;
constexpr const char* kStopped = "time bound exceeded (1 s a frame)";

struct TimeBoundCase
{
    const char* pName;
    // The body of the user's key handler; "onWork", when it is sent events, runs `pWork`.
    const char* pKeyBody;
    const char* pWork = "";
    // Run by "onEnterFrame" in the frames before, under a frame's whole bound: what the key handler
    // finds ready in the model's table variable "t".
    const char* pReady = "";
};

// Work that no instruction or byte charge sees, each kind as a game's key handler makes it: the frame
// it runs in ends at the time bound, with the handler's line naming it, and the next frame runs.
class TimeBoundGameTest : public ShellGameTest, public ::testing::WithParamInterface<TimeBoundCase>
{
};

TEST_P(TimeBoundGameTest, OneFrameEndsAtTheTimeBound)
{
    const std::string down = std::string("function Attacker.onKeyboardKeyDown ( nKey )\n") + GetParam().pKeyBody + "\nend\n";
    const std::string work = std::string("function Attacker.onWork ( k )\n") + GetParam().pWork + "\nend\n";
    const std::string ready = std::string("function Attacker.onEnterFrame ( )\n") + GetParam().pReady + "\nend\n";
    ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame("Attacker", {{"onKeyboardKeyDown", down.c_str()},
                                                             {"onWork", work.c_str()},
                                                             {"onEnterFrame", ready.c_str()},
                                                             {"onKeyboardKeyUp", "function Attacker.onKeyboardKeyUp ( nKey )\n"
                                                                                 "  log.message ( \"Attacker up\" )\n"
                                                                                 "end\n"}},
                                                        "variable t table\n"));
    EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
    ASSERT_NE(game, nullptr);
    Frame({}, {});
    Frame({}, {});
    game->GetAIRuntime()->GetBudget().SetTimeLimit(kTimeLimit);
    HostEvent key = Event(HostEvent::kKey);
    key.iKeyCode = 'A';
    key.bDown = true;
    // The events a handler sends may be delivered in the next frame's flush.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines = Frame({key}, {"[Handler] ", "Attacker "});
    if (lines.empty())
        lines = Frame({}, {"[Handler] ", "Attacker "});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[Handler] Attacker.")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(kStopped)) << lines[0];
    // Left to run, each of these holds its frame for minutes; at its bound it ends within one engine
    // call's or one compiled piece's work, far inside this.
    EXPECT_LT(seconds, 10.0);
    key.bDown = false;
    EXPECT_EQ(Frame({key}, {"[Handler] ", "Attacker "}), std::vector<std::string>{"Attacker up"});
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TimeBoundGameTest,
    ::testing::Values(
        // Lua's compiler walks a loop's whole list of breaks at every break.
        TimeBoundCase{"CompilingBreaks", "  loadstring ( \"local a while a do \" .. string.rep ( \"do break end \", 300000 ) .. \" end\" )"},
        // Each global name is looked up through every scope around it.
        TimeBoundCase{"CompilingNestedScopes",
                      "  local l = \"a1\"\n"
                      "  for i = 2, 190 do l = l .. \", a\" .. i end\n"
                      "  local s = string.rep ( \"local function f ( ) local \" .. l .. \" \", 190 ) .. string.rep ( \"g = h \", 250000 ) .. string.rep ( \" end\", 190 )\n"
                      "  loadstring ( s )"},
        // Coroutines each too short for the count hook, making engine calls that pay nothing.
        TimeBoundCase{"ShortCoroutines",
                      "  local t = this.t ( )\n"
                      "  while true do\n"
                      "    coroutine.resume ( coroutine.create ( function ( ) for j = 1, 150 do table.contains ( t, -1 ) end end ) )\n"
                      "  end",
                      "",
                      "  local t = this.t ( )\n"
                      "  if table.getSize ( t ) == 0 then for i = 1, 400000 do table.add ( t, i ) end end"},
        // Coroutines nested three deep, each too short for the count hook and making no engine call:
        // only the outermost thread would look, once in hours.
        TimeBoundCase{"NestedShortCoroutines",
                      "  sA = string.rep ( \"a\", 65000 ) sB = string.rep ( \"a\", 64999 ) .. \"b\"\n"
                      "  local leaf = function ( ) for j = 1, 150 do local b = sA < sB end end\n"
                      "  local mid = function ( ) for i = 1, 100 do coroutine.resume ( coroutine.create ( leaf ) ) end end\n"
                      "  local top = function ( ) for i = 1, 100 do coroutine.resume ( coroutine.create ( mid ) ) end end\n"
                      "  while true do coroutine.resume ( coroutine.create ( top ) ) end"},
        // Many handlers in one frame, each a few looks of long string comparisons.
        TimeBoundCase{"ManyHandlers",
                      "  sA = string.rep ( \"a\", 65000 ) sB = string.rep ( \"a\", 64999 ) .. \"b\"\n"
                      "  for k = 1, 400 do user.sendEvent ( this.getUser ( ), \"Attacker\", \"onWork\", k ) end",
                      "  for i = 1, 30000 do local b = sA < sB end"}),
    [](const ::testing::TestParamInfo<TimeBoundCase>& info) { return std::string(info.param.pName); });
}
}
