#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"

#include "Tests/Support/BudgetedScriptState.h"
#include "Tests/Support/LogRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::EngineCore
{
namespace
{
// The "string" package in a state under a budget, as a game's scripts get it, beside a plain state
// with Lua's own string library to compare with.
class AIScriptAPI_StringLibraryTest : public Testing::BudgetedScriptState
{
protected:
    AIScriptAPI_StringLibraryTest() : BudgetedScriptState({&AIScriptAPI_String::GetInstance()}) {}

    void SetUp() override
    {
        BudgetedScriptState::SetUp();
        pLua = luaL_newstate();
        luaL_openlibs(pLua);
    }
    void TearDown() override
    {
        lua_close(pLua);
        BudgetedScriptState::TearDown();
    }

    lua_State* pLua = nullptr;
};

TEST_F(AIScriptAPI_StringLibraryTest, TheBoundedFunctionsAnswerAsLuasOwn)
{
    const char* const kChunks[] = {
        // find: plain, patterns, captures, positions, anchors, starts.
        "return string.find ( 'hello world', 'o w' )",
        "return string.find ( 'hello', 'l+' )",
        "return string.find ( 'hello', '(h)(e)' )",
        "return string.find ( 'hello', '()ll()' )",
        "return string.find ( 'hello', '^e' )",
        "return string.find ( 'hello', '^h' )",
        "return string.find ( 'hello', 'l', -2 )",
        "return string.find ( 'hello', 'l', -20 )",
        "return string.find ( 'a.b', '.', 1, true )",
        "return string.find ( 'a.b', '.', 2 )",
        "return string.find ( 'abc', '', 10 )",
        "return string.find ( 'abc', '', 4 )",
        "return string.find ( '', '' )",
        "return string.find ( 'abc', 'x' )",
        "return string.find ( 'a\\0b', '%z' )",
        "return string.find ( 'a\\0b', '\\0b', 1, true )",
        "return string.find ( 'f(a(b)c)d', '%b()' )",
        "return string.find ( 'THE (quick) fox', '%f[%a]%a+', 5 )",
        "return string.find ( 'key = value', '(%w+)%s*=%s*(%w+)$' )",
        "return string.find ( 'aaa', 'a-$' )",
        "return string.find ( 'xyyz', '(y)%1' )",
        // gsub: texts with captures, tables, functions, limits, anchors, empty matches.
        "return string.gsub ( 'hello world', 'o', '0' )",
        "return string.gsub ( 'hello world', '(o)', '[%1]' )",
        "return string.gsub ( 'abc', '%w', '%0%0' )",
        "return string.gsub ( 'abc', '', '-' )",
        "return string.gsub ( 'hello world', '%w+', { hello = 'HI' } )",
        "return string.gsub ( 'hello', 'l', function ( c ) return nil end )",
        "return string.gsub ( 'hello', '(l)(l)', function ( a, b ) return b .. '!' .. a end )",
        "return string.gsub ( 'abc', 'b', '%' )",
        "return string.gsub ( 'abc', 'b', '%x' )",
        "return string.gsub ( 'hello', 'l', 'x', 1 )",
        "return string.gsub ( 'hello', 'l', 'x', 0 )",
        "return string.gsub ( 'abc', '^a', 'z' )",
        "return string.gsub ( 'abc', '^', 'z' )",
        "return string.gsub ( 'x = 1, y = 2', '(%w+) = (%w+)', '%2 = %1' )",
        "return string.gsub ( 'abc', '()', '%1' )",
        "return string.gsub ( 'abc', 'b', 7 )",
        // gfind: pairs, empty matches, positions.
        "local r = '' for k, v in string.gfind ( 'a=1, b=2', '(%w+)=(%w+)' ) do r = r .. k .. v .. ';' end return r",
        "local r = '' for w in string.gfind ( 'abc', '' ) do r = r .. '<' .. w .. '>' end return r",
        "local r = '' for p in string.gfind ( 'a b c', '()%a' ) do r = r .. p end return r",
        "local r = '' for w in string.gfind ( 'one two', '%a+' ) do r = r .. w end return r",
        "local r = '' for w in string.gfind ( '^a^b', '^%a' ) do r = r .. w end return r",
        // rep.
        "return string.rep ( 'ab', 3 ), string.rep ( 'ab', 0 ), string.rep ( 'ab', -1 ), string.rep ( '', 5 ), string.rep ( 'x', 1 )",
        // Errors, with the library's texts.
        "return string.find ( 'a', '(' )",
        "return string.find ( 'a', ')' )",
        "return string.find ( 'a', '%1' )",
        "return string.find ( 'a', '%b' )",
        "return string.gsub ( 'abc', '(a)', '%2' )",
        "return string.gsub ( 'abc', 'a', { a = true } )",
        "return string.gsub ( 'abc', 'a', true )",
        "return string.gsub ( 'abc' )",
        "return string.find ( )",
        "return string.gfind ( 'a' )",
        "return string.rep ( 'a' )",
    };
    for (const char* chunk : kChunks)
        EXPECT_EQ(Run(chunk), Run(pLua, chunk)) << chunk;
    // The engine's matcher words these two with a backquote.
    EXPECT_THAT(Run("return string.find ( 'a', '%' )"), ::testing::EndsWith("malformed pattern (ends with `%')"));
    EXPECT_THAT(Run("return string.find ( 'a', '[a' )"), ::testing::EndsWith("malformed pattern (missing `]')"));
}

// One search with a pattern of nested lazy repetitions would take minutes over a few hundred
// characters: it is stopped, with its reason, however the library's functions run it.
TEST_F(AIScriptAPI_StringLibraryTest, SearchesThatRunLongAreStopped)
{
    Run("s = string.rep ( 'a', 400 )");
    for (const char* chunk : {"return string.find ( s, '.-.-.-.-b' )", "return string.gsub ( s, '.-.-.-.-b', '' )",
                              "for w in string.gfind ( s, '.-.-.-.-b' ) do end"})
        EXPECT_THAT(Run(chunk), ::testing::EndsWith(": pattern too complex (too many steps)")) << chunk;
}

// The steps of every search, the library's and the engine's, are instructions of the handler: a
// handler that runs searches in a loop and catches their errors still ends at its budget.
TEST_F(AIScriptAPI_StringLibraryTest, SearchStepsArePaidFromTheInstructionBudget)
{
    oBudget.SetInstructionLimit(5'000'000);
    Testing::LogRecorder log;
    Run("s = string.rep ( 'a', 400 )");
    for (const char* chunk : {"for i = 1, 10000 do pcall ( string.find, s, '.-.-b' ) end",
                              "for i = 1, 10000 do string.findFirstMatching ( s, '.-.-b', 0 ) end"})
    {
        EXPECT_THAT(Run(chunk), ::testing::EndsWith("instruction budget exceeded")) << chunk;
        EXPECT_EQ(oBudget.GetInstructionsLeft(), 0u) << chunk;
    }
    // Cheap searches cost little.
    EXPECT_EQ(Run("return string.find ( s, 'a+' )"), "1|400");
    EXPECT_GT(oBudget.GetInstructionsLeft(), 4'000'000u);
}

// A step whose bytes spend the budget stops the script at its next instruction: the one after it
// never runs.
TEST_F(AIScriptAPI_StringLibraryTest, AStepThatSpendsTheBudgetStopsTheScriptAtOnce)
{
    oBudget.SetByteLimit(size_t(256) << 20);
    ASSERT_EQ(Run("n = 0"), "");
    // Below a large block, so that only its bytes' price (2,048 instructions) ends the budget.
    oBudget.SetInstructionLimit(1'000);
    EXPECT_THAT(Run("local s = string.rep ( 'x', 32768 ) n = 1"), ::testing::EndsWith("instruction budget exceeded"));
    oBudget.SetInstructionLimit(ScriptBudget::kDefaultInstructions);
    EXPECT_EQ(Run(pState, "return n"), "0");
    Run(pState, "n = nil collectgarbage ( )");
}

// One step that makes or goes over 32 MiB (a concatenation, a repetition, a substring, a comparison)
// is paid for by its bytes, or ended by the clock where Lua makes nothing: a loop of them, even under
// `pcall`, ends at the budget or at the time bound. Where the bytes are paid, the loop runs as many
// rounds as the budget buys at 16 bytes an instruction (the first from the count the text's making
// left), not the millions its instructions alone would buy.
TEST_F(AIScriptAPI_StringLibraryTest, StepsThatCopyMegabytesArePaidForWhatTheyCopy)
{
    constexpr uint64 kLimit = 8'000'000;
    constexpr uint64 kBytes = uint64(32) << 20;
    // The rate the script reference gives, written out: 32 MiB pays 2,097,152 instructions.
    constexpr uint64 kBytesPerInstruction = 16;
    struct Case
    {
        const char* pName;
        const char* pLoop;
        bool bPaidByBytes;
    };
    const Case cases[] = {
        {"concatenation", "local t = s .. 'y'", false},
        {"new concatenations", "local t = s .. n", true},
        {"repetition", "string.rep ( 'x', 33554432 )", true},
        {"repetition under pcall", "pcall ( string.rep, 'x', 33554432 )", true},
        {"substring", "string.getSubString ( s, 0, 33554432 )", true},
        {"library substring", "string.sub ( s, 1 )", true},
        {"comparison", "local b = s < s", false},
    };
    oBudget.SetByteLimit(size_t(768) << 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // The text is made with the default bounds, not the short one a case before left set.
        oBudget.SetInstructionLimit(ScriptBudget::kDefaultInstructions);
        oBudget.SetTimeLimit(ScriptBudget::kDefaultTimeLimit);
        ASSERT_EQ(Run("s = string.rep ( 'x', 33554432 ) n = 0"), "");
        oBudget.SetInstructionLimit(kLimit);
        // Where nothing is paid, a short bound ends the loop rather than a frame's 20 s.
        oBudget.SetTimeLimit(c.bPaidByBytes ? ScriptBudget::kDefaultTimeLimit : 500'000'000);
        EXPECT_THAT(Run(std::string("while true do n = n + 1 ") + c.pLoop + " end"),
                    ::testing::EndsWith(c.bPaidByBytes ? "instruction budget exceeded" : "time bound exceeded (0.5 s a frame)"));
        EXPECT_EQ(oBudget.GetInstructionsLeft(), 0u);
        const uint64 rounds = std::stoull(Run(pState, "return n"));
        EXPECT_GE(rounds, 1u);
        if (c.bPaidByBytes)
        {
            EXPECT_LE(rounds, kLimit / (kBytes / kBytesPerInstruction) + 1);
        }
        Run(pState, "s = nil n = nil collectgarbage ( )");
    }
    oBudget.SetInstructionLimit(ScriptBudget::kDefaultInstructions);
    oBudget.SetTimeLimit(ScriptBudget::kDefaultTimeLimit);
    oBudget.SetByteLimit(ScriptBudget::kDefaultBytes);
}

// Results are made in one pass and never past the memory budget: an empty text repeated two
// billion times (which held a handler for seconds a call), a repetition past the budget, and a
// replacement whose length passed 32 bits (which wrapped and overran its block).
TEST_F(AIScriptAPI_StringLibraryTest, ResultsStayWithinTheMemoryBudget)
{
    Testing::LogRecorder log;
    EXPECT_EQ(Run("for i = 1, 20 do assert ( string.rep ( '', 2 ^ 31 - 1 ) == '' ) end return #string.rep ( 'abc', 100000 )"), "300000");
    oBudget.SetByteLimit(oBudget.GetBytesInUse() + (size_t(4) << 20));
    const size_t before = oBudget.GetBytesInUse();
    EXPECT_THAT(Run("return string.rep ( 'ab', 2 ^ 30 )"), ::testing::EndsWith(": not enough memory"));
    EXPECT_LT(oBudget.GetBytesInUse(), before + 4096);
    oBudget.SetByteLimit(ScriptBudget::kDefaultBytes);
    EXPECT_EQ(Run("return string.replace ( string.rep ( 'a', 65537 ), 'a', string.rep ( 'B', 65536 ) )"), "nil");
    EXPECT_EQ(log.CountBeginningWith("string.replace refused: its result reaches 4295032832 bytes, past what the scripts' memory limit of 268435456 bytes leaves"), 1u);
    EXPECT_EQ(Run("return #string.replace ( string.rep ( 'a', 1000 ), 'a', 'BB' )"), "2000");
}

// The engine's own text functions take linear time on long texts: each used to grow its result a
// character at a time, or compare every position in full.
TEST_F(AIScriptAPI_StringLibraryTest, LongTextsTakeLinearTime)
{
    Run("s = string.rep ( 'a', 2 ^ 20 ) n = string.rep ( 'a', 2 ^ 19 ) .. 'b'");
    EXPECT_EQ(Run("return #string.reverse ( s ), #string.upper ( s ), #string.lower ( s ), #string.format ( string.rep ( '%%', 2 ^ 19 ) )"),
              "1048576|1048576|1048576|524288");
    EXPECT_EQ(Run("return string.contains ( s, n ), string.findFirst ( s .. 'b', n, 0 )"), "false|524288");
}
}
}
