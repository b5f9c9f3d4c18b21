#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <string>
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
