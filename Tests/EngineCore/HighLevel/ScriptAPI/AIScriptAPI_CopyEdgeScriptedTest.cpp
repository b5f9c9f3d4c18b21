#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"
#include "Tests/Support/StringPoolPeak.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

constexpr size_t kEdgeBudget = size_t(64) << 20;
constexpr int kEdgeVariables = 20;

// One copy at the edge of the game's 64 MiB a frame, with what the script holds made first and its
// garbage collected: a split of a 16 MiB text held thrice; twenty model variables
// set to one 16 MiB text through their accessors (then emptied); a format, a substring and a split of
// a 16 MiB text held thrice; then that the game went on. Each logs what it got.
std::string EdgeCopier()
{
    std::string setAll, kept, empty;
    for (int i = 1; i <= kEdgeVariables; ++i)
    {
        const std::string name = "this.s" + std::to_string(i);
        setAll += "    " + name + " ( big )\n";
        kept += "    if " + name + " ( ) == big then kept = kept + 1 end\n";
        empty += "    " + name + " ( \"\" )\n";
    }
    // The text and its delimited copy held, and as much again beside them: 48 MiB of the 64.
    const std::string made = "    collectgarbage ( \"collect\" )\n"
                             "    local d = s .. \"|\"\n"
                             "    collectgarbage ( \"collect\" )\n"
                             "    local pad = string.sub ( s, 2 )\n"
                             "    local t = table.newInstance ( )\n";
    return "function Copier.onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  collectgarbage ( \"collect\" )\n"
           "  if n == 0 then\n"
           "    local s = string.rep ( \"x\", 16 * 2 ^ 20 )\n" +
           made +
           "    log.message ( \"split \", string.explode ( d, t, \"|\" ), \" \", table.getSize ( t ) )\n"
           "  elseif n == 1 then\n"
           "    local big, kept = string.rep ( \"y\", 16 * 2 ^ 20 ), 0\n"
           "    collectgarbage ( \"collect\" )\n" +
           setAll + kept +
           "    log.message ( \"kept \", kept )\n" + empty +
           "  elseif n == 2 then\n"
           "    local s = string.rep ( \"z\", 16 * 2 ^ 20 )\n" +
           made +
           "    log.message ( \"format \", string.format ( \"%s%s\", s, s ) == nil )\n"
           "    log.message ( \"range \", string.getSubString ( s, 0, 16 * 2 ^ 20 ) == nil )\n"
           "    log.message ( \"split \", string.explode ( d, t, \"|\" ), \" \", table.getSize ( t ) )\n"
           "  else\n"
           "    log.message ( \"went on\" )\n"
           "  end\n"
           "end\n";
}

std::string Variables()
{
    std::string variables;
    for (int i = 1; i <= kEdgeVariables; ++i)
        variables += "variable s" + std::to_string(i) + " string\n";
    return variables;
}

class AIScriptAPI_CopyEdgeScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        AddGame("Edge", "Copier", EdgeCopier().c_str(), nullptr, Variables().c_str());
    }
};

// A game whose scripts copy texts at the edge of their 64 MiB (a split, model variables set through
// their accessors, a format, a substring) is refused each copy past the bound, with a line naming it,
// and runs to its end; the string pools, where Lua's memory and every engine text live, never hold
// more than the bound past what they held before, plus 16 MB.
TEST_F(AIScriptAPI_CopyEdgeScriptedTest, CopiesAtTheEdgeStayWithinTheGamesBound)
{
    LogRecorder log;
    Game* game = Load("Edge", kEdgeBudget);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->GetAIRuntime(), nullptr);
    {
        const Testing::StringPoolPeak peak;
        Play(*game, 5);
        EXPECT_LE(peak.GetGrowth(), kEdgeBudget + (uint64(16) << 20));
    }
    EXPECT_EQ(LinesBeginningWith("split "), (std::vector<std::string>{"split false 0", "split false 0"}));
    // Two copies of 16 MiB fit beside the script's own.
    EXPECT_EQ(LinesBeginningWith("kept "), std::vector<std::string>{"kept 2"});
    EXPECT_EQ(LinesBeginningWith("format "), std::vector<std::string>{"format true"});
    EXPECT_EQ(LinesBeginningWith("range "), std::vector<std::string>{"range true"});
    EXPECT_EQ(LinesBeginningWith("went on"), std::vector<std::string>{"went on"});
    EXPECT_EQ(CountBudgetStops("Copier"), 0u);
    const std::string limit = "memory limit of " + std::to_string(kEdgeBudget) + " bytes";
    size_t naming = 0;
    for (const std::string& line : LogRecorder::Warnings())
        naming += line.find(limit) != std::string::npos;
    // The first split, eighteen variables, the format, the substring and the second split.
    EXPECT_GE(naming, 2u + (kEdgeVariables - 2));
}
}
}
