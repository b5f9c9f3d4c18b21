#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

constexpr uint64 kLabelTextBytes = 2000000;
// The games' script memory budget: sixteen texts pass it.
constexpr size_t kBudget = size_t(32) << 20;

// On its first frame the writer gives sixteen labels one text of 2 MB each, logs how many show it
// and the script memory those that show it hold, then destroys them all.
const char* const kWriter = "function Writer.onEnterFrame ( )\n"
                            "  if this.done ( ) == 1 then return end\n"
                            "  this.done ( 1 )\n"
                            "  local s = string.rep ( 'x', 2000000 )\n"
                            "  local labels, shown = { }, 0\n"
                            "  for i = 1, 16 do\n"
                            "    labels[i] = hud.newComponent ( this.getUser ( ), hud.kComponentTypeLabel )\n"
                            "    hud.setLabelText ( labels[i], s )\n"
                            "    if hud.getLabelText ( labels[i] ) == s then shown = shown + 1 end\n"
                            "  end\n"
                            "  log.message ( \"shown \", shown )\n"
                            "  for i = 1, 16 do hud.destroyComponent ( labels[i] ) end\n"
                            "end\n";

// On its first frame the lister adds sixteen rows of a 2 MB text to a list, logs how many show it,
// asks for a cell a hundred million columns along its first row, and destroys the list.
const char* const kLister = "function Lister.onEnterFrame ( )\n"
                            "  if this.done ( ) == 1 then return end\n"
                            "  this.done ( 1 )\n"
                            "  local s = string.rep ( 'y', 2000000 )\n"
                            "  local list, shown = hud.newComponent ( this.getUser ( ), hud.kComponentTypeList ), 0\n"
                            "  for i = 1, 16 do hud.addListItem ( list, s ) end\n"
                            "  for i = 0, 15 do if hud.getListItemTextAt ( list, i, 0 ) == s then shown = shown + 1 end end\n"
                            "  hud.setListItemTextAt ( list, 0, 100000000, 'far' )\n"
                            "  log.message ( \"rows \", shown, \" far '\", hud.getListItemTextAt ( list, 0, 100000000 ), \"'\" )\n"
                            "  hud.destroyComponent ( list )\n"
                            "end\n";

class AIScriptAPI_HUDTextScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        AddGame("Write", "Writer", kWriter);
        AddGame("List", "Lister", kLister);
    }
};

// The components' copies of a text count against the game's script memory budget (here 32 MB),
// beside the script's own and the engine's copies made for it on the way: labels and list rows past
// it are refused with a warning and show no text,
// a cell far along a row is refused at once, with a warning, instead of growing the row a cell at a
// time, and destroyed components give their memory back.
TEST_F(AIScriptAPI_HUDTextScriptedTest, TextsAndCellsPastTheScriptMemoryBudgetAreRefused)
{
    struct Case
    {
        const char* pGame;
        const char* pShown;
        size_t iFarCells;
    };
    const Case cases[] = {{"Write", "shown ", 0}, {"List", "rows ", 1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pGame);
        const uint64 before = Memory::GetTagMemoryUsed(kMemoryTagScriptValues);
        LogRecorder log;
        ASSERT_NE(Run(test.pGame, kBudget), nullptr);
        const uint64 shown = LoggedNumber(test.pShown);
        // The script's own copy takes one share of the budget: at most fifteen more fit beside it. A
        // component's copy counts once: at least thirteen fit beside the script's own and the two
        // copies of a text read back (the engine's and the Lua string).
        EXPECT_GE(shown, 13u);
        EXPECT_LE((shown + 1) * kLabelTextBytes, kBudget);
        // Each text past the budget is refused once: the component's copy, or the engine's copy the
        // script reads back, or the Lua string it would become.
        EXPECT_EQ(log.CountBeginningWith("Not enough memory for a text of 2000001 bytes under the \"ScriptValues\" budget") +
                      log.CountBeginningWith("Not enough script memory for a list row's text of 2000001 bytes: past the scripts' memory limit of ") +
                      log.CountBeginningWith("Not enough script memory: the engine's " + std::to_string(Memory::GetTakenSize(2000017)) + " bytes") +
                      log.CountBeginningWith("an engine function's result refused: its result reaches 2000000 bytes"),
                  16 - shown);
        EXPECT_EQ(log.CountBeginningWith("Not enough script memory for a list row of "), test.iFarCells);
        if (test.iFarCells)
        {
            EXPECT_EQ(log.CountBeginningWith("rows " + std::to_string(shown) + " far ''"), 1u);
        }
        // What stays is the running game's own script values, not a text.
        EXPECT_LT(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), before + (uint64(1) << 20));
    }
}
}
}
