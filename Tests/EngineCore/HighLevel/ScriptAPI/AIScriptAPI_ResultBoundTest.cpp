#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include "Tests/Support/BudgetedScriptState.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/StringPoolPeak.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// Room for the inputs of every row, and what the limit leaves each call.
constexpr uint64 kRoom = uint64(64) << 20;
constexpr uint64 kLeft = uint64(1) << 20;

class AIScriptAPI_ResultBoundTest : public Testing::BudgetedScriptState
{
protected:
    AIScriptAPI_ResultBoundTest()
        : BudgetedScriptState({&AIScriptAPI_String::GetInstance(), &AIScriptAPI_Table::GetInstance(), &AIScriptAPI_HashTable::GetInstance(),
                               &AIScriptAPI_XML::GetInstance()})
    {
    }
    void SetUp() override
    {
        BudgetedScriptState::SetUp();
        oBudget.SetByteLimit(oBudget.GetBytesInUse() + kRoom);
    }

    // What the scripts hold, by the budget's count.
    uint64 GetBytesUsed() const { return oBudget.GetByteLimit() - oBudget.GetBytesLeft(); }
    // The limit set `left` bytes above what the scripts hold now, their garbage gone.
    void LeaveToScripts(uint64 left)
    {
        lua_gc(pState, LUA_GCCOLLECT, 0);
        oBudget.SetByteLimit(GetBytesUsed() + left);
    }

    // `chunk` run as a handler while the string pools' peak is recorded: what it gave, and the peak
    // past what they held before.
    std::string RunMeasured(const std::string& chunk, uint64& growth)
    {
        const Testing::StringPoolPeak peak;
        std::string result = Run(chunk);
        growth = peak.GetGrowth();
        return result;
    }
};

// Every function whose result's size a script chooses, called with 1 MiB left under the script's
// byte limit for a larger result: each refuses before the result grows, and the process's memory
// grows by a few times what was left at most (the copy of an input, a result up to the bound).
TEST_F(AIScriptAPI_ResultBoundTest, EveryFunctionRefusesAResultPastTheByteLimit)
{
    struct Row
    {
        const char* pFunction;
        // Made with room to spare, as globals.
        const char* pSetUp;
        const char* pCall;
        // What the call gives: its failure result, or the end of the error that ends the handler.
        const char* pResult;
        // The line that names the bound; empty for Lua's own functions, whose error says it.
        const char* pLogLine;
    };
    const Row rows[] = {
        // 190 arguments of 1 MiB each: a result of 190 MiB.
        {"string.format", "s = string.rep ( 'x', 1048576 ) a = { } for i = 1, 190 do a[i] = s end f = string.rep ( '%s', 190 )",
         "return string.format ( f, unpack ( a, 1, 190 ) )", "nil", "string.format refused: its result reaches"},
        {"string.format", "s = string.rep ( 'x', 600000 )", "return string.format ( '%s%s', s, s )", "nil",
         "string.format refused: its result reaches 600000 bytes, past what the scripts' memory limit of"},
        {"string.replace", "s = string.rep ( 'a', 500000 )", "return string.replace ( s, 'a', '0123456789' )", "nil",
         "string.replace refused: its result reaches 5000000 bytes"},
        {"string.lower", "s = string.rep ( 'X', 1572864 )", "return string.lower ( s )", "nil", "string.lower refused: its result reaches 1572864 bytes"},
        {"string.upper", "s = string.rep ( 'x', 1572864 )", "return string.upper ( s )", "nil", "string.upper refused"},
        {"string.reverse", "s = string.rep ( 'xy', 786432 )", "return string.reverse ( s )", "nil", "string.reverse refused"},
        {"string.getSubString", "s = string.rep ( 'x', 1572864 )", "return string.getSubString ( s, 0, 1572864 )", "nil", "string.getSubString refused"},
        {"string.encodeHTML", "s = string.rep ( '<', 524288 )", "return string.encodeHTML ( s )", "nil", "string.encodeHTML refused: its result reaches"},
        {"string.decodeHTML", "s = string.rep ( '&lt;', 393216 )", "return string.decodeHTML ( s )", "nil", "string.decodeHTML refused"},
        {"string.encodeURL", "s = string.rep ( '/', 524288 )", "return string.encodeURL ( s )", "nil", "string.encodeURL refused"},
        {"string.decodeURL", "s = string.rep ( '+', 1572864 )", "return string.decodeURL ( s )", "nil", "string.decodeURL refused"},
        {"string.encodeBase64", "s = string.rep ( 'x', 1048576 )", "return string.encodeBase64 ( s )", "nil",
         "string.encodeBase64 refused: its result reaches 1398104 bytes"},
        {"string.encodeUTF8", "s = string.rep ( 'x', 1572864 )", "return string.encodeUTF8 ( s, '&#%d;' )", "nil", "string.encodeUTF8 refused"},
        // Each byte past ASCII read by "%c" becomes two: a result twice its text.
        {"string.encodeUTF8", "s = string.rep ( '\\255', 786432 )", "return string.encodeUTF8 ( s, '%c' )", "nil",
         "string.encodeUTF8 refused: its result reaches"},
        {"string.rep", "", "return string.rep ( 'ab', 2 ^ 30 )", ": not enough memory", ""},
        {"string.sub", "s = string.rep ( 'x', 1572864 )", "return string.sub ( s, 2 )", ": not enough memory", ""},
        {"string.gsub", "s = string.rep ( 'x', 524288 )", "return string.gsub ( s, 'x', 'yyyyyy' )", ": not enough memory", ""},
        {"table.reserve", "t = table.newInstance ( )", "return table.reserve ( t, 10000000 )", "false", ""},
        {"table.add", "t = table.newInstance ( ) s = string.rep ( 'x', 100000 )",
         "local kept = 0 for i = 1, 100 do table.add ( t, s ) kept = kept + ( #table.getLast ( t ) > 0 and 1 or 0 ) end return kept < 100", "true", "Not enough script memory for a text of 100001 bytes"},
        {"hashtable.add", "h = hashtable.newInstance ( ) s = string.rep ( 'x', 100000 )",
         "local kept = 0 for i = 1, 100 do hashtable.add ( h, 'k' .. i, s ) kept = kept + ( #hashtable.get ( h, 'k' .. i ) > 0 and 1 or 0 ) end "
         "return kept < 100", "true",
         "Not enough script memory for a text of 100001 bytes"},
        {"xml.toString", "x = xml.newInstance ( ) xml.setElementValue ( xml.getRootElement ( x ), string.rep ( '<', 524288 ) )",
         "return xml.toString ( xml.getRootElement ( x ) )", "", "Not enough memory to write an XML text"},
        {"xml.toJSONString", "x = xml.newInstance ( ) xml.setElementValue ( xml.getRootElement ( x ), string.rep ( '\"', 786432 ) )",
         "return xml.toJSONString ( xml.getRootElement ( x ) )", "", "Not enough memory to write an XML text"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.pFunction) + ": " + row.pCall);
        ASSERT_EQ(Run(row.pSetUp), "");
        LeaveToScripts(kLeft);
        Testing::LogRecorder log;
        uint64 growth = 0;
        const std::string result = RunMeasured(row.pCall, growth);
        if (*row.pResult == ':')
        {
            EXPECT_THAT(result, ::testing::EndsWith(row.pResult));
        }
        else
        {
            EXPECT_EQ(result, row.pResult);
        }
        if (*row.pLogLine)
        {
            EXPECT_GE(log.CountBeginningWith(row.pLogLine), 1u);
        }
        EXPECT_LE(growth, 4 * kLeft);
        EXPECT_LE(GetBytesUsed(), oBudget.GetByteLimit());
        LeaveToScripts(kRoom);
        Run("s, a, f, t, h, x = nil");
        oHandles.Clear();
    }
}

// The bound is what the limit leaves beside the Lua string the result becomes: a result of exactly
// that is the script's, one byte more is refused, and so is any result once less than the header is left.
TEST_F(AIScriptAPI_ResultBoundTest, AResultAtTheBoundIsMadeAndOneBytePastIsRefused)
{
    struct Row
    {
        const char* pFunction;
        const char* pSetUp;
        // A function that answers its result's length, or nil.
        const char* pMake;
        // The result's length for an input of the set-up's.
        uint64 iLength;
        // What the function holds aside meanwhile: the bytes hexadecimal pairs spell.
        uint64 iAside = 0;
    };
    const Row rows[] = {
        {"string.format", "s = string.rep ( 'x', 1000000 )", "function make ( ) local r = string.format ( '%s%s', s, s ) return r and #r end", 2000000},
        {"string.encodeURL", "s = string.rep ( '/', 500000 )", "function make ( ) local r = string.encodeURL ( s ) return r and #r end", 1500000},
        // The engine's replacement counts the terminator in its length.
        {"string.replace", "s = string.rep ( 'a', 100000 )", "function make ( ) local r = string.replace ( s, 'a', '0123456789' ) return r and #r end",
         1000000},
        {"string.encodeBase64", "s = string.rep ( 'x', 750000 )", "function make ( ) local r = string.encodeBase64 ( s ) return r and #r end", 1000000},
        // Hexadecimal pairs: the bytes they spell are what is encoded.
        {"string.encodeBase64", "s = string.rep ( '4a', 750000 )", "function make ( ) local r = string.encodeBase64 ( s, true ) return r and #r end",
         1000000, ScriptByteBound::GetEngineTextTaken(750000)},
        {"string.upper", "s = string.rep ( 'x', 1000000 )", "function make ( ) local r = string.upper ( s ) return r and #r end", 1000000},
        // "The rest of the text", asked as the longest length there is: what is taken is what counts.
        {"string.getSubString", "s = string.rep ( 'x', 1250000 )",
         "function make ( ) local r = string.getSubString ( s, 250000, 2147483647 ) return r and #r end", 1000000},
        {"string.getSubString", "s = string.rep ( 'x', 1250000 )",
         "function make ( ) local r = string.getSubString ( s, -1000000, 2147483647 ) return r and #r end", 1000000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pFunction);
        ASSERT_EQ(Run(std::string(row.pSetUp) + " " + row.pMake), "");
        // Past by the whole result and one more byte, the limit leaves less than the Lua string's
        // header: nothing at all is left for a result.
        for (const uint64 past : {uint64(0), uint64(1), row.iLength + 1})
        {
            // No collection from here on: calling a function that is already there takes no memory
            // until its result.
            lua_gc(pState, LUA_GCCOLLECT, 0);
            lua_gc(pState, LUA_GCSTOP, 0);
            oBudget.SetByteLimit(GetBytesUsed() + ScriptByteBound::GetResultTaken(row.iLength) + row.iAside - past);
            Testing::LogRecorder log;
            oBudget.Enter();
            lua_getglobal(pState, "make");
            const int status = lua_pcall(pState, 0, 1, 0);
            oBudget.Leave();
            lua_gc(pState, LUA_GCRESTART, 0);
            LeaveToScripts(kRoom);
            // Read once the limit has room again: a number's text is a new string.
            const std::string result = lua_tostring(pState, -1) ? lua_tostring(pState, -1) : "nil";
            lua_pop(pState, 1);
            EXPECT_EQ(status, 0) << result;
            EXPECT_EQ(result, past ? "nil" : std::to_string(row.iLength));
            EXPECT_EQ(log.CountBeginningWith((std::string(row.pFunction) + " refused").c_str()), past ? 1u : 0u);
        }
        Run("s, make = nil");
    }
}

// A substring is paid for before it is copied: with fewer instructions left than its bytes buy, the
// script stops and the copy is never made.
TEST_F(AIScriptAPI_ResultBoundTest, ASubstringThatTheBudgetCannotPayForIsNeverCopied)
{
    constexpr uint64 kTaken = uint64(4) << 20;
    ASSERT_EQ(Run("s = string.rep ( 'x', 4194304 )"), "");
    oBudget.SetInstructionLimit(1000);
    uint64 growth = 0;
    EXPECT_THAT(RunMeasured("return string.getSubString ( s, 0, 4194304 )", growth), ::testing::EndsWith("instruction budget exceeded"));
    oBudget.SetInstructionLimit(ScriptBudget::kDefaultInstructions);
    EXPECT_LT(growth, kTaken);
    Run("s = nil");
}

// Blocks of the engine's texts past this size are refused while the gate below is set: the copy of a
// 500,000-byte text passes (with its room to grow), an encoding that grows past it does not.
constexpr uint64 kLargestTextBlock = 800000;
bool RefuseLargeTextBlocks(uint64, uint64 more) { return more <= kLargestTextBlock; }

// An encoder whose result's memory cannot be had, well within the byte limit, gives nil: never the
// script's text as it was, unencoded, as if that were its encoding. The line says what happened: no
// refusal at the byte limit, which was not reached.
TEST_F(AIScriptAPI_ResultBoundTest, AnEncodingWhoseMemoryCannotBeHadGivesNil)
{
    const std::pair<const char*, const char*> calls[] = {
        {"string.encodeURL", "return string.encodeURL ( string.rep ( '/', 500000 ) )"},
        {"string.encodeHTML", "return string.encodeHTML ( string.rep ( '<', 500000 ) )"},
        {"string.encodeUTF8", "return string.encodeUTF8 ( string.rep ( '\\255', 500000 ), '%c' )"},
    };
    for (const auto& [function, call] : calls)
    {
        SCOPED_TRACE(call);
        Testing::LogRecorder log;
        Memory::SetTagGate(kMemoryTagStrings, &RefuseLargeTextBlocks);
        const std::string result = Run(call);
        Memory::SetTagGate(kMemoryTagStrings, nullptr);
        EXPECT_EQ(result, "nil");
        EXPECT_GE(log.CountBeginningWith("Not enough memory"), 1u);
        EXPECT_EQ(log.CountBeginningWith(std::string(function) + " refused"), 0u);
    }
}
}
}
