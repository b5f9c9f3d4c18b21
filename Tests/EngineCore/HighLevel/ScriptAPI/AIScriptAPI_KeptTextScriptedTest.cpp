#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

constexpr uint64 kFrameInstructions = 20'000'000;
constexpr uint64 kTextBytes = uint64(1) << 20;

// A reader keeps a text of 1 MiB in the engine on its first frame; on its second it reads it back
// again and again, counting the reads, until its budget stops it; on its third it logs the count.
std::string KeptTextReader(const std::string& model, const std::string& read)
{
    return "function " + model + ".onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n == 0 then\n"
           "    this.text ( string.rep ( \"x\", " + std::to_string(kTextBytes) + " ) )\n"
           "    hashtable.add ( this.texts ( ), \"k\", this.text ( ) )\n"
           "    return\n"
           "  end\n"
           "  if n == 2 then log.message ( \"reads \", this.reads ( ) ) end\n"
           "  if n ~= 1 then return end\n"
           "  for i = 1, 100000000 do\n"
           "    local s = " + read + "\n"
           "    this.reads ( i )\n"
           "  end\n"
           "end\n";
}

class AIScriptAPI_KeptTextScriptedTest : public Testing::ScriptedGameTest
{
};

// A text the engine keeps costs its bytes each time a script reads it back, though Lua finds it
// among its own strings and copies nothing: a handler that reads a long one in a loop is stopped
// after as many reads as its frame's instructions buy at 16 bytes each, not the tens of thousands
// its instructions alone would buy.
TEST_F(AIScriptAPI_KeptTextScriptedTest, ReadingBackAKeptTextIsPaidByItsBytes)
{
    struct Case
    {
        const char* pModel;
        const char* pRead;
    };
    const Case cases[] = {
        {"VariableReader", "this.text ( )"},
        {"HashTableReader", "hashtable.get ( this.texts ( ), \"k\" )"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pModel);
        AddGame(test.pModel, test.pModel, KeptTextReader(test.pModel, test.pRead).c_str(), nullptr,
                "variable text string\nvariable texts hashtable\nvariable reads number 0\n");
        LogRecorder log;
        Game* game = Load(test.pModel);
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetAIRuntime(), nullptr);
        game->GetAIRuntime()->GetBudget().SetInstructionLimit(kFrameInstructions);
        Play(*game, 4);
        EXPECT_EQ(CountBudgetStops(test.pModel), 1u);
        const std::vector<std::string> reads = LinesBeginningWith("reads ");
        ASSERT_EQ(reads.size(), 1u);
        const uint64 count = std::stoull(reads[0].substr(6));
        EXPECT_GE(count, 1u);
        EXPECT_LE(count, kFrameInstructions / (kTextBytes / ScriptBudget::kBytesPerInstruction) + 1);
    }
}
}
}
