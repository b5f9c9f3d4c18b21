#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// The room a game's makers fill past what it holds once loaded: a thousand items or more of either
// kind.
constexpr uint64 kFillRoom = uint64(3) << 19;
// The texts the engine copies once the room is filled: one that fits what is left exactly, and one
// a rounding step past it.
constexpr uint64 kFittingCopyBytes = 20000;
constexpr uint64 kPastCopyBytes = kFittingCopyBytes + 16;
constexpr char kEngineRefusal[] = "Not enough script memory: the engine's ";
// The most a block takes past its own size: its header and the C allocator's word and rounding, for
// a size one past that rounding.
constexpr uint64 kMostBlockOverhead = Memory::GetTakenSize(9) - 9;

std::string EngineRefusalOf(uint64 textBytes) { return kEngineRefusal + std::to_string(ScriptByteBound::GetEngineTextTaken(textBytes)) + " bytes"; }

// What the allocator holds in blocks with a header (every tag but the budget's own) and what the
// budget counts of the engine's beside Lua's.
struct ChargeReading
{
    uint64 iBytes;
    uint64 iBlocks;
    uint64 iCounted;
    uint64 iKept;

    explicit ChargeReading(const ScriptBudget& budget)
        : iBytes(uint64(Memory::GetTotalMemoryUsed()) - Memory::GetTagMemoryUsed(kMemoryTagScriptValues) - Memory::GetTagMemoryUsed(kMemoryTagXML)),
          iBlocks(uint64(Memory::GetAllocationCount()) - Memory::GetTagAllocationCount(kMemoryTagScriptValues) - Memory::GetTagAllocationCount(kMemoryTagXML)),
          iCounted(budget.GetByteLimit() - budget.GetBytesLeft() - budget.GetBytesInUse()), iKept(budget.GetKeptBytes())
    {
    }
};

// A game whose frames are stepped one at a time, each a clock step later.
class AIScriptAPI_EngineChargeScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));
    }

    // The game loaded and started, its budget's limit at what it holds and `room` more.
    Game* Start(const char* name, uint64 room)
    {
        Game* game = Load(name);
        if (!game || !game->GetAIRuntime())
            return nullptr;
        ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
        budget.SetByteLimit(budget.GetByteLimit() - budget.GetBytesLeft() + room);
        EXPECT_TRUE(game->Start());
        return game;
    }

    // Frames until the log holds a line beginning with `line`; false past a hundred.
    bool StepUntil(Game& game, const std::string& line)
    {
        for (int frame = 0; frame < 100 && !LogRecorder::CountBeginningWith(line); ++frame)
        {
            oClock.Advance(50000);
            EXPECT_TRUE(game.Update());
        }
        return LogRecorder::CountBeginningWith(line) != 0;
    }

    Quorin::Testing::FakeClock oClock;
};

struct FillCase
{
    const char* pModel;
    const char* pMake;
    uint64 iItemBytes;
};
const FillCase kFillCases[] = {
    {"Components", "hud.newComponent ( hUser, hud.kComponentTypeLabel )", sizeof(HUDElement)},
    {"Objects", "scene.createRuntimeObject ( hScene, \"\" )", sizeof(Object)},
};

// The filler enters the scene and keeps the two texts on its first frame, its garbage collected so
// that only what it makes fills the room ("ready"); on its second it makes `make` until a call gives
// nil, at most `most` (no Lua memory taken meanwhile), and keeps the count; on its third it logs it
// ("made n") and has the engine copy the two texts, each as a tag looked for.
std::string Filler(const FillCase& test, uint64 most)
{
    const std::string model = test.pModel;
    return "function " + model + ".onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n == 0 then\n"
           "    user.setScene ( this.getUser ( ), \"Level\" )\n"
           "    sFits = string.rep ( 'x', " + std::to_string(kFittingCopyBytes) + " )\n"
           "    sPast = string.rep ( 'x', " + std::to_string(kPastCopyBytes) + " )\n"
           "    collectgarbage ( 'collect' )\n"
           "    log.message ( \"ready\" )\n"
           "  elseif n == 1 then\n"
           "    local hUser, hScene, made = this.getUser ( ), application.getCurrentUserScene ( ), 0\n"
           "    while made < " + std::to_string(most) + " and " + test.pMake + " do made = made + 1 end\n"
           "    this.made ( made )\n"
           "  elseif n == 2 then\n"
           "    local hUser = this.getUser ( )\n"
           "    hud.getComponent ( hUser, sFits )\n"
           "    hud.getComponent ( hUser, sPast )\n"
           "    log.message ( \"made \", this.made ( ) )\n"
           "  end\n"
           "end\n";
}

// The largest taking the log says was refused since `from` lines.
uint64 LargestRefused(size_t from)
{
    uint64 largest = 0;
    const auto& lines = LogRecorder::Lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].sText.starts_with(kEngineRefusal))
            largest = std::max<uint64>(largest, std::stoull(lines[i].sText.substr(sizeof kEngineRefusal - 1)));
    return largest;
}

// What a HUD component or a runtime object takes is counted once, as the allocator took it: a game
// that makes them until refused fills its room with them (the budget's count grown by what the blocks
// really took, header and rounding at most beside, and less left than the refused taking), and an
// engine copy that fits exactly in what they leave is still made while one a rounding step larger is
// refused.
TEST_F(AIScriptAPI_EngineChargeScriptedTest, WhatAnItemTakesCountsOnceAndItsGameFillsItsRoomWithThem)
{
    for (const FillCase& test : kFillCases)
    {
        SCOPED_TRACE(test.pModel);
        const uint64 most = 4 * kFillRoom / test.iItemBytes;
        AddGame(test.pModel, test.pModel, Filler(test, most).c_str(), "Level", "variable made number 0\n");
        LogRecorder log;
        Game* game = Start(test.pModel, kFillRoom);
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(StepUntil(*game, "ready"));
        ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
        // Runtime objects are first taken from the engine's pool, made before any script ran.
        const ObjectFactory* factory = pKernel->GetObjectFactory();
        const uint32 pooledBefore = factory->GetUsedCount();
        const size_t linesBefore = LogRecorder::Lines().size();
        const ChargeReading before(budget);
        oClock.Advance(50000);
        ASSERT_TRUE(game->Update());
        const ChargeReading after(budget);
        const uint64 pooled = test.iItemBytes == sizeof(Object) ? factory->GetUsedCount() - pooledBefore : 0;
        const uint64 refused = log.CountBeginningWith(kEngineRefusal);
        EXPECT_GE(refused, 1u);
        EXPECT_LT(budget.GetBytesLeft(), LargestRefused(linesBefore));
        const uint64 bytes = after.iBytes - before.iBytes, blocks = after.iBlocks - before.iBlocks;
        const uint64 counted = after.iCounted - before.iCounted;
        EXPECT_EQ(after.iKept - before.iKept, counted);
        EXPECT_GE(counted, bytes);
        EXPECT_LE(counted, bytes + blocks * kMostBlockOverhead);
        // The copies: what is left is the first one's exactly.
        budget.SetByteLimit(budget.GetByteLimit() - budget.GetBytesLeft() + ScriptByteBound::GetEngineTextTaken(kFittingCopyBytes));
        ASSERT_TRUE(StepUntil(*game, "made "));
        const uint64 made = LoggedNumber("made ");
        EXPECT_GT(made, pooled);
        EXPECT_LT(made, most);
        EXPECT_GE(counted, (made - pooled) * test.iItemBytes);
        EXPECT_EQ(log.CountBeginningWith(kEngineRefusal), refused + 1);
        EXPECT_EQ(log.CountBeginningWith(EngineRefusalOf(kPastCopyBytes)), 1u);
        EXPECT_EQ(log.CountBeginningWith(EngineRefusalOf(kFittingCopyBytes)), 0u);
        aGames.pop_back();
        game->Release();
    }
}

// Components the nested handler makes, well within the room.
constexpr uint64 kNestedMade = 100;

// The nester keeps a text longer than the whole room on its first frame, its garbage collected
// ("ready"); on its second it calls its own onNested at once, which makes 100 components and logs
// it; back in the outer call, it has the engine copy the long text (as a tag looked for), then makes
// components until a call gives nil, at most `most`, and logs how many ("made n").
std::string Nester(uint64 most)
{
    return "function Nester.onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n == 0 then\n"
           "    sLong = string.rep ( 'x', " + std::to_string(kFillRoom) + " )\n"
           "    collectgarbage ( 'collect' )\n"
           "    log.message ( \"ready\" )\n"
           "  elseif n == 1 then\n"
           "    local hUser, made = this.getUser ( ), 0\n"
           "    user.sendEventImmediate ( hUser, \"Nester\", \"onNested\" )\n"
           "    hud.getComponent ( hUser, sLong )\n"
           "    while made < " + std::to_string(most) + " and hud.newComponent ( hUser, hud.kComponentTypeLabel ) do made = made + 1 end\n"
           "    log.message ( \"made \", made )\n"
           "  end\n"
           "end\n";
}

// The gate stays open for the whole outermost call: after a nested handler call (an immediate
// event) returns, the outer call's engine copy past what the limit leaves is refused, its later
// components are charged and refused past the room, and what the nested call kept stays charged.
TEST_F(AIScriptAPI_EngineChargeScriptedTest, AnOuterCallsCopiesAfterANestedCallAreChargedAndRefusedPastTheLimit)
{
    const uint64 most = 4 * kFillRoom / sizeof(HUDElement);
    oRoot.Write("Sources/Nester/handlers/onNested.lua", "function Nester.onNested ( )\n"
                                                        "  local made = 0\n"
                                                        "  for i = 1, " + std::to_string(kNestedMade) + " do\n"
                                                        "    if hud.newComponent ( this.getUser ( ), hud.kComponentTypeLabel ) then made = made + 1 end\n"
                                                        "  end\n"
                                                        "  log.message ( \"nested \", made )\n"
                                                        "end\n");
    AddGame("Nest", "Nester", Nester(most).c_str());
    LogRecorder log;
    // Room for the long text and what making it takes aside; then the room for the frame's making.
    Game* game = Start("Nest", 4 * kFillRoom);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(StepUntil(*game, "ready"));
    ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
    budget.SetByteLimit(budget.GetByteLimit() - budget.GetBytesLeft() + kFillRoom);
    const uint64 keptBefore = budget.GetKeptBytes();
    ASSERT_TRUE(StepUntil(*game, "made "));
    EXPECT_EQ(LoggedNumber("nested "), kNestedMade);
    const uint64 made = LoggedNumber("made ");
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, most);
    EXPECT_LE((kNestedMade + made) * sizeof(HUDElement), kFillRoom);
    // The long text's copy, and the component past the room: one refusal each.
    EXPECT_EQ(log.CountBeginningWith(EngineRefusalOf(kFillRoom)), 1u);
    EXPECT_EQ(log.CountBeginningWith(kEngineRefusal), 2u);
    // Every component made, the nested call's and the outer call's, is still charged.
    EXPECT_GE(budget.GetKeptBytes() - keptBefore, (kNestedMade + made) * sizeof(HUDElement));
    aGames.pop_back();
    game->Release();
}
}
}
