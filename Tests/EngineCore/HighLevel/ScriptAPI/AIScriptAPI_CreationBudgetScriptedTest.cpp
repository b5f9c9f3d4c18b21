#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// The games' script memory budget: a few thousand objects of any kind pass it.
constexpr size_t kCreationBudget = size_t(6) << 20;
// The room past what a game holds once loaded that the makers fill: a thousand objects or more of
// any kind. The sets that hold them are sorted, so the making takes time with the square of their
// count (by the sanitizer's byte-wise moves, a frame's time bound for 6 MiB of timers once earlier
// tests scattered the heap); what the budget leaves is what is tested, not how much it is.
constexpr size_t kCreationRoom = size_t(3) << 19;
constexpr int kMostMade = 200000;
// Far more than pass the budget: thousands of refusals each.
constexpr int kPersistingAsks = 50000;

// A maker enters the scene on its first frame; on its second it asks for `make` until a call
// gives nil or 200,000 are made (or, persisting, 50,000 times whatever the calls give), and logs
// how many it made; on its third it logs that it went on.
std::string CreationMaker(const std::string& model, const std::string& make, bool persisting = false)
{
    const std::string loop = persisting ? "    for i = 1, " + std::to_string(kPersistingAsks) + " do if " + make + " then made = made + 1 end end\n"
                                        : "    while made < " + std::to_string(kMostMade) + " and " + make + " do made = made + 1 end\n";
    return "function " + model + ".onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n == 0 then user.setScene ( this.getUser ( ), \"Level\" ) return end\n"
           "  if n == 1 then\n"
           "    local hUser, hScene, made = this.getUser ( ), application.getCurrentUserScene ( ), 0\n"
           + loop +
           "    log.message ( \"made \", made )\n"
           "    return\n"
           "  end\n"
           "  log.message ( \"went on\" )\n"
           "end\n";
}

struct CreationCase
{
    const char* pModel;
    const char* pMake;
    // Whether a refused one is made whole first, and looks through the call's handles as it goes.
    bool bMadeWhole;
};
const CreationCase kCreationCases[] = {
    {"Actions", "hud.newAction ( hUser )", false},
    {"Timers", "hud.newTimer ( hUser )", false},
    {"Components", "hud.newComponent ( hUser, hud.kComponentTypeLabel )", true},
    {"Objects", "scene.createRuntimeObject ( hScene, \"\" )", true},
};

class AIScriptAPI_CreationBudgetScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));
        for (const CreationCase& test : kCreationCases)
        {
            AddGame(test.pModel, test.pModel, CreationMaker(test.pModel, test.pMake).c_str(), "Level");
            const std::string persister = std::string("Persisting") + test.pModel;
            if (test.bMadeWhole)
                AddGame(persister.c_str(), persister.c_str(), CreationMaker(persister, test.pMake, true).c_str(), "Level");
        }
    }
};

// What a script makes by count (HUD actions, timers and components, runtime objects) is charged to
// its game's script memory budget with what the making took: past the budget the call gives nil with
// a warning, the next frame runs, and the game's end gives the memory back.
TEST_F(AIScriptAPI_CreationBudgetScriptedTest, ObjectsMadePastTheScriptMemoryBudgetAreRefusedAndTheFramesGoOn)
{
    for (const CreationCase& test : kCreationCases)
    {
        SCOPED_TRACE(test.pModel);
        const uint64 before = Memory::GetTotalMemoryUsed();
        LogRecorder log;
        Game* game = Load(test.pModel, kCreationBudget);
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetAIRuntime(), nullptr);
        ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
        ASSERT_GT(budget.GetBytesLeft(), 0u);
        budget.SetByteLimit(budget.GetByteLimit() - budget.GetBytesLeft() + kCreationRoom);
        // The first frame runs no handler.
        Play(*game, 4);
        const int made = int(LoggedNumber("made "));
        EXPECT_GT(made, 100);
        EXPECT_LT(made, kMostMade);
        // Refused once, at the first block of a making that the budget does not cover; what was made
        // is charged to the budget (a runtime object's body may come from the engine's pool, made
        // before any script ran).
        EXPECT_EQ(log.CountBeginningWith("Not enough script memory: the engine's "), 1u);
        EXPECT_GT(budget.GetKeptBytes(), kCreationRoom / 2);
        EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
        aGames.pop_back();
        game->Release();
        EXPECT_LT(Memory::GetTotalMemoryUsed(), before + (uint64(1) << 20));
    }
}

// A script that goes on asking past the budget is refused each time before the making takes more
// than the budget leaves: each refusal is said once, costs it nothing the budget does not pay for, and
// the frames go on.
TEST_F(AIScriptAPI_CreationBudgetScriptedTest, AScriptAskingOnPastTheBudgetIsRefusedEachTimeAndTheFramesGoOn)
{
    for (const CreationCase& test : kCreationCases)
    {
        if (!test.bMadeWhole)
            continue;
        const std::string persister = std::string("Persisting") + test.pModel;
        SCOPED_TRACE(persister);
        LogRecorder log;
        Game* game = Load(persister.c_str(), kCreationBudget);
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetAIRuntime(), nullptr);
        game->GetAIRuntime()->GetBudget().SetInstructionLimit(20000000);
        Play(*game, 4);
        const int made = int(LoggedNumber("made "));
        EXPECT_GT(made, 100);
        EXPECT_LT(made, kPersistingAsks);
        EXPECT_EQ(log.CountBeginningWith("Not enough script memory: the engine's "), uint64(kPersistingAsks - made));
        EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
        aGames.pop_back();
        game->Release();
    }
}

// A feeder writes, on its first frame, 20,000 commands of a kilobyte each into one action (20 MB),
// then logs that it is done; on each later frame it logs that it went on.
const char* const kFeeder = "function Feeder.onEnterFrame ( )\n"
                            "  local n = this.done ( )\n"
                            "  this.done ( n + 1 )\n"
                            "  if n > 0 then log.message ( \"went on\" ) return end\n"
                            "  local hAction = hud.newAction ( this.getUser ( ), \"feed\" )\n"
                            "  local sText = \"x\"\n"
                            "  for i = 1, 10 do sText = sText .. sText end\n"
                            "  for i = 1, 20000 do\n"
                            "    hud.beginActionCommand ( hAction, hud.kCommandTypeSetLabelText )\n"
                            "    hud.pushActionCommandArgument ( hAction, nil )\n"
                            "    hud.pushActionCommandArgument ( hAction, sText )\n"
                            "    hud.endActionCommand ( hAction )\n"
                            "  end\n"
                            "  log.message ( \"fed\" )\n"
                            "end\n";
// Code byte, object argument (tag, kind, identity), text argument (tag, count, 1,024 bytes and the
// end of the text), end byte.
constexpr uint32 kFedCommandSize = 1 + 10 + 5 + 1025 + 1;

// The commands written into an action are paid from the script memory budget as the action is: past
// it, a command is refused whole with one warning for the run of refusals, the program keeps only
// whole commands, the handler and the frames go on, and the game's end gives the memory back.
TEST_F(AIScriptAPI_CreationBudgetScriptedTest, CommandsWrittenPastTheScriptMemoryBudgetAreRefusedWhole)
{
    AddGame("Feed", "Feeder", kFeeder);
    const uint64 before = Memory::GetTagMemoryUsed(kMemoryTagScriptValues);
    LogRecorder log;
    Game* game = Load("Feed", kCreationBudget);
    ASSERT_NE(game, nullptr);
    Play(*game, 3);
    EXPECT_EQ(log.CountBeginningWith("Not enough script memory for a HUD action's commands of "), 1u);
    EXPECT_EQ(log.CountBeginningWith("fed"), 1u);
    EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
    const GamePlayer* player = game->GetPlayer(game->GetMainUserID());
    const HUDAction* action = player && player->GetHUDTree() ? player->GetHUDTree()->GetAction(String("feed")) : nullptr;
    ASSERT_NE(action, nullptr);
    EXPECT_GT(action->GetDataSize(), 100 * kFedCommandSize);
    EXPECT_LT(action->GetCapacity(), kCreationBudget);
    EXPECT_EQ(action->GetDataSize() % kFedCommandSize, 0u);
    EXPECT_EQ(action->GetData()[action->GetDataSize() - 1], HUDAction::kEndByte);
    aGames.pop_back();
    game->Release();
    EXPECT_LT(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), before + (uint64(1) << 20));
}

// Another thread's block, far larger than the game's budget, taken while a script's HUD component is
// made (as a loader or the mixer may at any time): by the time the gate on the HUD tag is asked for
// the component's own block, the making's first reading is done.
constexpr uint32 kOtherBlockBytes = uint32(64) << 20;
void* gOtherBlock = nullptr;
std::atomic<bool> gOtherArmed{false};
bool TakeOtherBlock(uint64, uint64 more)
{
    if (more == sizeof(HUDElement) && gOtherArmed.exchange(false))
        std::thread([] { gOtherBlock = QUORIN_ALLOCATE(kOtherBlockBytes, kMemoryTagDebug0); }).join();
    return true;
}

constexpr char kTaggedMaker[] = "function TaggedMaker.onEnterFrame ( )\n"
                                "  local n = this.done ( )\n"
                                "  this.done ( n + 1 )\n"
                                "  if n == 1 then hud.newComponent ( this.getUser ( ), hud.kComponentTypeLabel, \"made\" ) end\n"
                                "end\n";

// What a component is charged is what its making took on the script's thread: another thread that
// takes a block past the budget meanwhile does not get it refused.
TEST_F(AIScriptAPI_CreationBudgetScriptedTest, AComponentIsMadeWhileAnotherThreadTakesMoreThanTheBudget)
{
    AddGame("Tagged", "TaggedMaker", kTaggedMaker);
    LogRecorder log;
    Game* game = Load("Tagged", kCreationBudget);
    ASSERT_NE(game, nullptr);
    gOtherArmed = true;
    Memory::SetTagGate(kMemoryTagHUD, &TakeOtherBlock);
    Play(*game, 3);
    Memory::SetTagGate(kMemoryTagHUD, nullptr);
    EXPECT_FALSE(gOtherArmed);
    ASSERT_NE(gOtherBlock, nullptr);
    Memory::Free(gOtherBlock, kOtherBlockBytes, kMemoryTagDebug0);
    const GamePlayer* player = game->GetPlayer(game->GetMainUserID());
    EXPECT_NE(player && player->GetHUDTree() ? player->GetHUDTree()->GetComponent(String("made")) : nullptr, nullptr);
    EXPECT_EQ(log.CountBeginningWith("Not enough script memory"), 0u);
}
}
}
