#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// A smaller budget than a game's keeps the spinning quick; what is shared is the same.
constexpr uint64 kInstructions = 20'000'000;

struct FrameBudgetCase
{
    const char* pName;
    // The body of the user's key handler, which sends 20 events to "onSpin", a handler that never ends.
    const char* pKeyBody;
    std::vector<std::string> aLines;
};

// A frame's handlers share one instruction budget: however many events a frame delivers to a handler
// that spins, whether the frame's own flush delivers them or the script flushes them itself under a
// `pcall`, one of them spends the budget and the rest are not run, with one line that counts them.
// The next frame has a full budget again.
class FrameBudgetGameTest : public ShellGameTest, public ::testing::WithParamInterface<FrameBudgetCase>
{
protected:
    std::vector<std::string> PressAndSettle()
    {
        static constexpr std::initializer_list<const char*> kShown = {"Attacker ", "[Handler] ", "Instruction budget spent"};
        HostEvent key = Event(HostEvent::kKey);
        key.iKeyCode = 'A';
        key.bDown = true;
        std::vector<std::string> lines = Frame({key}, kShown);
        // The events sent may be delivered in the next frame's flush; the key comes up there.
        HostEvent up = key;
        up.bDown = false;
        for (const std::string& line : Frame({up}, kShown))
            lines.push_back(line);
        return lines;
    }
};

TEST_P(FrameBudgetGameTest, AFramesHandlersShareOneBudget)
{
    const std::string key = std::string("function Attacker.onKeyboardKeyDown ( nKey )\n") + GetParam().pKeyBody + "\nend\n";
    ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame("Attacker", {{"onKeyboardKeyDown", key.c_str()},
                                                             {"onSpin", "function Attacker.onSpin ( k )\n"
                                                                        "  log.message ( \"Attacker spin \", k )\n"
                                                                        "  while true do end\n"
                                                                        "end\n"}}));
    EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
    ASSERT_NE(game, nullptr);
    game->GetAIRuntime()->GetBudget().SetInstructionLimit(kInstructions);
    Frame({}, {});
    Frame({}, {});
    EXPECT_EQ(PressAndSettle(), GetParam().aLines);
    EXPECT_EQ(PressAndSettle(), GetParam().aLines);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, FrameBudgetGameTest,
    ::testing::Values(FrameBudgetCase{"SentEvents",
                                      "  for k = 1, 20 do user.sendEvent ( this.getUser ( ), \"Attacker\", \"onSpin\", k ) end",
                                      {"Attacker spin 1", "[Handler] Attacker.onSpin (line 3): instruction budget exceeded",
                                       "Instruction budget spent for this frame : 19 handler calls skipped"}},
                      FrameBudgetCase{"FlushedUnderPcall",
                                      "  for k = 1, 20 do user.sendEvent ( this.getUser ( ), \"Attacker\", \"onSpin\", k ) end\n"
                                      "  pcall ( application.flushAIEvents )\n"
                                      "  while true do end",
                                      {"Attacker spin 1", "[Handler] Attacker.onSpin (line 3): instruction budget exceeded",
                                       "[Handler] Attacker.onKeyboardKeyDown (line 4): instruction budget exceeded",
                                       "Instruction budget spent for this frame : 19 handler calls skipped"}}),
    [](const ::testing::TestParamInfo<FrameBudgetCase>& info) { return std::string(info.param.pName); });
}
}

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// What the budget cannot stop is not given to scripts, and what scripts may start costs them: the
// user's model "Attacker" runs a body of Lua when a key goes down, under a small budget.
class BudgetReachGameTest : public ShellGameTest
{
protected:
    void Launch(const std::string& body)
    {
        const std::string key = "function Attacker.onKeyboardKeyDown ( nKey )\n" + body + "\nend\n";
        ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame("Attacker", {{"onKeyboardKeyDown", key.c_str()}}));
        EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
        ASSERT_NE(game, nullptr);
        game->GetAIRuntime()->GetBudget().SetInstructionLimit(kInstructions);
        Frame({}, {});
        Frame({}, {});
    }

    // The lines of the frame a key goes down in and of the next, which begin with one of `prefixes`.
    std::vector<std::string> Press(std::initializer_list<const char*> prefixes)
    {
        HostEvent key = Event(HostEvent::kKey);
        key.iKeyCode = 'A';
        key.bDown = true;
        std::vector<std::string> lines = Frame({key}, prefixes);
        key.bDown = false;
        for (const std::string& line : Frame({key}, prefixes))
            lines.push_back(line);
        return lines;
    }
};

// Lua runs finalisers with its hooks off: a finaliser that spins would hold the frame for ever (this
// one only spends more than the budget). Scripts have no way to give a value one.
TEST_F(BudgetReachGameTest, NoScriptCodeRunsInAFinaliser)
{
    ASSERT_NO_FATAL_FAILURE(Launch("  log.message ( \"Attacker newproxy \", type ( newproxy ) )\n"
                                   "  local function Spinner ( )\n"
                                   "    local p = newproxy ( true )\n"
                                   "    getmetatable ( p ).__gc = function ( ) for i = 1, 30000000 do end log.message ( \"Attacker finalised\" ) end\n"
                                   "  end\n"
                                   "  log.message ( \"Attacker made \", ( pcall ( Spinner ) ) )\n"
                                   "  collectgarbage ( \"collect\" )\n"
                                   "  log.message ( \"Attacker done\" )"));
    EXPECT_EQ(Press({"Attacker "}), (std::vector<std::string>{"Attacker newproxy nil", "Attacker made false", "Attacker done"}));
}

// Compiling is paid from the budget before it starts: a text the budget does not cover is not
// compiled, whether in a reader's pieces (the first press) or whole (the second), and the handler
// ends at once, on the line that asked. A text the budget covers compiles.
TEST_F(BudgetReachGameTest, CompilingIsPaidFromTheBudget)
{
    ASSERT_NO_FATAL_FAILURE(Launch("  nPress = ( nPress or 0 ) + 1\n"
                                   "  local sBig = string.rep ( \"x = 1 \", 200000 )\n"
                                   "  if nPress == 1 then\n"
                                   "    log.message ( \"Attacker small \", loadstring ( \"return 7\" ) ( ) )\n"
                                   "    local n = 0\n"
                                   "    local f, e = load ( function ( ) n = n + 1 if n <= 4 then return sBig end end )\n"
                                   "    log.message ( \"Attacker pieces \", tostring ( f ), \" \", e )\n"
                                   "  else\n"
                                   "    local f, e = loadstring ( sBig .. sBig .. sBig .. sBig )\n"
                                   "    log.message ( \"Attacker whole \", tostring ( f ), \" \", e )\n"
                                   "  end\n"
                                   "  for i = 1, 1000 do end\n"
                                   "  log.message ( \"Attacker went on\" )"));
    EXPECT_EQ(Press({"Attacker ", "[Handler] "}),
              (std::vector<std::string>{"Attacker small 7", "[Handler] Attacker.onKeyboardKeyDown (line 8): instruction budget exceeded"}));
    EXPECT_EQ(Press({"Attacker ", "[Handler] "}),
              (std::vector<std::string>{"[Handler] Attacker.onKeyboardKeyDown (line 11): instruction budget exceeded"}));
}

// A call that a spent budget would skip leaves the game as if it had not fallen due yet: it runs in a
// later frame, in its order, before anything else of its model, and never half. The user's model
// "Attacker" (states S, its initial one, T and U) runs `body` when a key goes down, then spins (its handler
// "onHud" logs its argument); "Walker" (state W, its initial one) is in the game's files for it to add.
class SpentFrameGameTest : public ShellGameTest
{
protected:
    void Launch(const std::string& body)
    {
        oSources.Write("Walker/model.txt", "initial W\n");
        for (const auto& [file, text] : {std::pair{"handlers/onInit", "Walker.onInit ( )\n  log.message ( \"Walker init\" )"},
                                         {"states/W/onEnter", "Walker.W_onEnter ( )\n  log.message ( \"Walker W enter\" )"},
                                         {"states/W/onLoop", "Walker.W_onLoop ( )\n  log.message ( \"Walker W loop\" )"}})
            oSources.Write(std::string("Walker/") + file + ".lua", std::string("function ") + text + "\nend\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel("Walker"));
        oSources.Write("Attacker/model.txt", "initial S\n");
        for (const char* state : {"S", "T", "U"})
            for (const char* handler : {"onEnter", "onLoop", "onLeave"})
                oSources.Write(std::string("Attacker/states/") + state + "/" + handler + ".lua",
                               std::string("function Attacker.") + state + "_" + handler + " ( )\n  log.message ( \"Attacker " + state + " " +
                                   handler + "\" )\nend\n");
        oSources.Write("Attacker/handlers/onKeyboardKeyDown.lua", "function Attacker.onKeyboardKeyDown ( nKey )\n" + body + "\n  while true do end\nend\n");
        oSources.Write("Attacker/handlers/onSpin.lua", "function Attacker.onSpin ( )\n  while true do end\nend\n");
        oSources.Write("Attacker/handlers/onHud.lua", "function Attacker.onHud ( s )\n  log.message ( \"Attacker hud \", s )\nend\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel("Attacker"));
        Tools::GameDescription description;
        description.iGameIdentifier = 1;
        description.aUserAIModels.Add("Attacker");
        ASSERT_NO_FATAL_FAILURE(LaunchGame(description, "Games/Attacker.gam"));
        EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
        ASSERT_NE(game, nullptr);
        game->GetAIRuntime()->GetBudget().SetInstructionLimit(kInstructions);
        Frame({}, {});
        Frame({}, {});
    }

    // The lines of the frame a key goes down in and of the three after it, which begin with `prefix`.
    std::vector<std::string> Press(const char* prefix)
    {
        HostEvent key = Event(HostEvent::kKey);
        key.iKeyCode = 'A';
        key.bDown = true;
        std::vector<std::string> lines = Frame({key}, {prefix});
        key.bDown = false;
        for (int i = 0; i < 3; ++i)
        {
            for (const std::string& line : Frame(i ? std::vector<HostEvent>{} : std::vector<HostEvent>{key}, {prefix}))
                lines.push_back(line);
        }
        return lines;
    }
};

// Made in a frame whose budget its maker spends, an instance initialises in the next frame: onInit,
// then its initial state's onEnter, and only then its state's onLoop.
TEST_F(SpentFrameGameTest, AnInstanceMadeInASpentFrameInitialisesInTheNext)
{
    ASSERT_NO_FATAL_FAILURE(Launch("  user.addAIModel ( this.getUser ( ), \"Walker\" )"));
    const std::vector<std::string> lines = Press("Walker ");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Walker init");
    EXPECT_EQ(lines[1], "Walker W enter");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "Walker W loop");
}

// A state change delivered after the budget is spent is made in the next frame, whole: the old
// state's onLeave, the new one's onEnter, then the new one's onLoop.
TEST_F(SpentFrameGameTest, AStateChangeDeliveredInASpentFrameIsMadeWholeInTheNext)
{
    ASSERT_NO_FATAL_FAILURE(Launch("  for k = 1, 20 do user.sendEvent ( this.getUser ( ), \"Attacker\", \"onSpin\" ) end\n"
                                   "  this.sendStateChange ( \"T\" )\n"
                                   "  do return end"));
    std::vector<std::string> lines = Press("Attacker ");
    // What ran before the change: S's loop, in the frames before it came.
    lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line != "Attacker S onLoop"; }));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Attacker S onLeave");
    EXPECT_EQ(lines[1], "Attacker T onEnter");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "Attacker T onLoop");
}

// Of two state changes delivered after the budget is spent, the later one is made: the model goes
// where it was last sent, as when the frame had budget.
TEST_F(SpentFrameGameTest, TheLaterOfTwoStateChangesInASpentFrameIsMade)
{
    ASSERT_NO_FATAL_FAILURE(Launch("  for k = 1, 20 do user.sendEvent ( this.getUser ( ), \"Attacker\", \"onSpin\" ) end\n"
                                   "  this.sendStateChange ( \"T\" )\n"
                                   "  this.sendStateChange ( \"U\" )\n"
                                   "  do return end"));
    std::vector<std::string> lines = Press("Attacker ");
    lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line != "Attacker S onLoop"; }));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Attacker S onLeave");
    EXPECT_EQ(lines[1], "Attacker U onEnter");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "Attacker U onLoop");
}

// The events a HUD sends its scripts, from an action that a script calls or that a timer runs, wait
// for a frame with budget rather than being lost: the action sends "onSpin", then "onHud", and the
// next frame's flush delivers both in that order, the first spending the budget. "onHud" reaches its
// handler once, in a later frame.
struct HUDEventCase
{
    const char* pName;
    // Runs with `Send`, which adds the two sending commands to an action.
    const char* pBody;
};

class SpentFrameHUDTest : public SpentFrameGameTest, public ::testing::WithParamInterface<HUDEventCase>
{
};

TEST_P(SpentFrameHUDTest, AHUDEventInASpentFrameReachesItsHandlerInALaterOne)
{
    ASSERT_NO_FATAL_FAILURE(Launch(std::string("  local hUser = this.getUser ( )\n"
                                               "  local function Send ( hAction )\n"
                                               "    for _, s in ipairs ( { \"onSpin\", \"onHud\" } ) do\n"
                                               "      hud.beginActionCommand ( hAction, hud.kCommandTypeSendEventToUser )\n"
                                               "      hud.pushActionCommandRuntimeArgument ( hAction, hud.kRuntimeValueCurrentUser )\n"
                                               "      hud.pushActionCommandArgument ( hAction, \"Attacker\" )\n"
                                               "      hud.pushActionCommandArgument ( hAction, s )\n"
                                               "      hud.pushActionCommandArgument ( hAction, \"sent\" )\n"
                                               "      hud.endActionCommand ( hAction )\n"
                                               "    end\n"
                                               "  end\n") +
                                   GetParam().pBody + "\n  do return end"));
    EXPECT_EQ(Press("Attacker hud "), std::vector<std::string>{"Attacker hud sent"});
}

INSTANTIATE_TEST_SUITE_P(Senders, SpentFrameHUDTest,
                         ::testing::Values(HUDEventCase{"CalledAction", "  Send ( hud.newAction ( hUser, \"Hud\" ) )\n"
                                                                        "  hud.callAction ( hUser, \"Hud\" )"},
                                           // The timer stops itself first: it ticks once.
                                           HUDEventCase{"Timer", "  local hTimer = hud.newTimer ( hUser, \"Once\" )\n"
                                                                 "  local hTick = hud.newAction ( hUser, \"Tick\" )\n"
                                                                 "  hud.beginActionCommand ( hTick, hud.kCommandTypeStopTimer )\n"
                                                                 "  hud.pushActionCommandArgument ( hTick, hTimer )\n"
                                                                 "  hud.endActionCommand ( hTick )\n"
                                                                 "  Send ( hTick )\n"
                                                                 "  hud.setTimerTickTime ( hTimer, 0 )\n"
                                                                 "  hud.setTimerOnTickAction ( hTimer, hTick )\n"
                                                                 "  hud.startTimer ( hTimer )"}),
                         [](const ::testing::TestParamInfo<HUDEventCase>& info) { return std::string(info.param.pName); });

// As many HUD events wait as a frame may pass on (the game's option, 3 here); the ones past that are
// skipped as a script's are. The action sends "onSpin", then "onHud" with 1, 2 and so on.
struct WaitingLimitCase
{
    const char* pName;
    int iEvents;
    std::vector<std::string> aLines;
};

class SpentFrameHUDLimitTest : public SpentFrameGameTest, public ::testing::WithParamInterface<WaitingLimitCase>
{
};

TEST_P(SpentFrameHUDLimitTest, AsManyHUDEventsWaitAsAFrameMayPassOn)
{
    ASSERT_NO_FATAL_FAILURE(Launch("  local hUser = this.getUser ( )\n"
                                   "  application.setOption ( application.kOptionMaxEventBouncesPerFrame, 3 )\n"
                                   "  local hAction = hud.newAction ( hUser, \"Hud\" )\n"
                                   "  for k = 0, " + std::to_string(GetParam().iEvents) + " do\n"
                                   "    hud.beginActionCommand ( hAction, hud.kCommandTypeSendEventToUser )\n"
                                   "    hud.pushActionCommandRuntimeArgument ( hAction, hud.kRuntimeValueCurrentUser )\n"
                                   "    hud.pushActionCommandArgument ( hAction, \"Attacker\" )\n"
                                   "    hud.pushActionCommandArgument ( hAction, k == 0 and \"onSpin\" or \"onHud\" )\n"
                                   "    hud.pushActionCommandArgument ( hAction, k )\n"
                                   "    hud.endActionCommand ( hAction )\n"
                                   "  end\n"
                                   "  hud.callAction ( hUser, \"Hud\" )\n"
                                   "  do return end"));
    EXPECT_EQ(Press("Attacker hud "), GetParam().aLines);
}

INSTANTIATE_TEST_SUITE_P(Counts, SpentFrameHUDLimitTest,
                         ::testing::Values(WaitingLimitCase{"None", 0, {}},
                                           WaitingLimitCase{"AtTheLimit", 3, {"Attacker hud 1", "Attacker hud 2", "Attacker hud 3"}},
                                           WaitingLimitCase{"PastIt", 4, {"Attacker hud 1", "Attacker hud 2", "Attacker hud 3"}}),
                         [](const ::testing::TestParamInfo<WaitingLimitCase>& info) { return std::string(info.param.pName); });
}
}
