#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"

#include "Tests/Support/BudgetedScriptState.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
// The script's text: 1 MiB, ending in the one "y" the searches look for; the same followed by the
// delimiter that the split cuts at.
constexpr uint64 kCopiedText = uint64(1) << 20;
// Room for the call's own chunk and its small makings beside its copies.
constexpr uint64 kCopySpare = uint64(64) << 10;

class AIScriptAPI_CopyBoundTest : public Testing::BudgetedScriptState
{
protected:
    AIScriptAPI_CopyBoundTest()
        : BudgetedScriptState({&AIScriptAPI_String::GetInstance(), &AIScriptAPI_Table::GetInstance(), &AIScriptAPI_HashTable::GetInstance()})
    {
    }

    // The limit set `left` bytes above what the scripts hold now, their garbage gone.
    void LeaveToScripts(uint64 left)
    {
        lua_gc(pState, LUA_GCCOLLECT, 0);
        oBudget.SetByteLimit(oBudget.GetByteLimit() - oBudget.GetBytesLeft() + left);
    }
};

// Every engine function that copies a text the script hands it, whether into its result, into a
// container or only to read it, counts that copy against the script's byte limit as it is made: with
// the limit leaving the copies it makes (`iCopies` of the text, its result's Lua string among them)
// and a little room, it works; with the limit leaving one byte less than those copies' bytes alone,
// it is refused before it copies (or as it copies) and gives its failure result, with a line naming
// the limit.
TEST_F(AIScriptAPI_CopyBoundTest, EveryFunctionThatCopiesAScriptsTextIsHeldToTheByteLimit)
{
    struct Row
    {
        const char* pCall;
        uint64 iCopies;
        const char* pWorks;
        const char* pRefused;
    };
    const std::string last = std::to_string(kCopiedText - 1), whole = std::to_string(kCopiedText);
    const Row rows[] = {
        {"return string.contains ( s, 'y' )", 1, "true", "false"},
        {"return string.startsWith ( s, 'x' )", 1, "true", "false"},
        {"return string.endsWith ( s, 'y' )", 1, "true", "false"},
        {"return string.findFirst ( s, 'y', 0 )", 1, last.c_str(), "-1"},
        {"local i, n = string.findFirstMatching ( s, 'y', 0 ) return i", 1, last.c_str(), "-1"},
        {"return #string.md5 ( s )", 1, "32", "0"},
        {"return #string.sha1 ( s )", 1, "40", "0"},
        {"return #string.hmacsha1 ( s, 'k' )", 1, "40", "0"},
        {"local t = table.newInstance ( ) local ok = string.explode ( d, t, '|' ) return ok, table.getSize ( t )", 1, "true|1", "false|0"},
        {"local t = table.newInstance ( ) table.add ( t, s ) return #table.getAt ( t, 0 )", 1, whole.c_str(), "0"},
        {"local h = hashtable.newInstance ( ) hashtable.add ( h, 'k', s ) local v = hashtable.get ( h, 'k' ) return v and #v or 0", 1,
         whole.c_str(), "0"},
        {"return #( string.format ( '%s', s ) or '' )", 2, whole.c_str(), "0"},
        {"return #( string.getSubString ( s, 0, 1048576 ) or '' )", 2, whole.c_str(), "0"},
        {"return #( string.lower ( s ) or '' )", 2, whole.c_str(), "0"},
        {"return #( string.upper ( s ) or '' )", 2, whole.c_str(), "0"},
        {"return #( string.reverse ( s ) or '' )", 2, whole.c_str(), "0"},
        {"return #( string.encodeURL ( s ) or '' )", 2, whole.c_str(), "0"},
        {"return #( string.decodeURL ( s ) or '' )", 2, whole.c_str(), "0"},
        {"return #( string.replace ( s, 'y', 'z' ) or '' )", 2, whole.c_str(), "0"},
    };
    ASSERT_EQ(Run("s = string.rep ( 'x', " + std::to_string(kCopiedText - 1) + " ) .. 'y' d = s .. '|'"), "");
    for (const Row& row : rows)
        for (const bool refused : {false, true})
        {
            SCOPED_TRACE(std::string(row.pCall) + (refused ? " (refused)" : " (works)"));
            LeaveToScripts(refused ? row.iCopies * kCopiedText - 1 : row.iCopies * (kCopiedText + 64) + kCopySpare);
            Testing::LogRecorder log;
            EXPECT_EQ(Run(row.pCall), refused ? row.pRefused : row.pWorks);
            const std::string limit = "memory limit of " + std::to_string(oBudget.GetByteLimit()) + " bytes";
            size_t naming = 0;
            for (const std::string& line : Testing::LogRecorder::Warnings())
                naming += line.find(limit) != std::string::npos;
            EXPECT_EQ(naming > 0, refused);
            oHandles.Clear();
        }
}

// A split into a table that already holds elements, with room for about half its pieces, is refused
// part way: the table keeps its own elements, in their places, and none of the split's; with room for
// all of them, the pieces follow the table's own.
TEST_F(AIScriptAPI_CopyBoundTest, ARefusedSplitLeavesTheTablesOwnElements)
{
    constexpr int kPieces = 1024;
    ASSERT_EQ(Run("d = string.rep ( string.rep ( 'p', " + std::to_string(kCopiedText / kPieces - 1) + " ) .. '|', " + std::to_string(kPieces) + " )"), "");
    const std::string split = "local t = table.newInstance ( ) table.add ( t, 'first' ) table.add ( t, 'second' ) table.add ( t, 'third' ) "
                              "local ok = string.explode ( d, t, '|' ) "
                              "return ok, table.getSize ( t ), table.getAt ( t, 0 ), table.getAt ( t, 1 ), table.getAt ( t, 2 ), "
                              "table.getAt ( t, table.getSize ( t ) - 1 ) == string.rep ( 'p', " + std::to_string(kCopiedText / kPieces - 1) + " )";
    struct Row
    {
        uint64 iLeft;
        std::string sResult;
        bool bRefused;
    };
    const Row rows[] = {
        {kCopiedText / 2, "false|3|first|second|third|false", true},
        {2 * kCopiedText + kCopySpare, "true|" + std::to_string(3 + kPieces) + "|first|second|third|true", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.sResult);
        LeaveToScripts(row.iLeft);
        Testing::LogRecorder log;
        EXPECT_EQ(Run(split), row.sResult);
        // Refused as it copied: some pieces were made before the limit was met.
        EXPECT_EQ(!Testing::LogRecorder::Warnings().empty(), row.bRefused) << ::testing::PrintToString(Testing::LogRecorder::Warnings());
        oHandles.Clear();
    }
}
}
}
