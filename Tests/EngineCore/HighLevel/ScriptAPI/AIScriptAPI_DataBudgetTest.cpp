#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include "Tests/Support/BudgetedScriptState.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr size_t kBudget = size_t(4) << 20;

// What scripts keep in the data packages' containers lives in engine memory, outside Lua's: it is
// counted against the same budget, here 4 MiB beyond what the state holds.
class AIScriptAPI_DataBudgetTest : public Testing::BudgetedScriptState
{
protected:
    AIScriptAPI_DataBudgetTest()
        : BudgetedScriptState({&AIScriptAPI_Table::GetInstance(), &AIScriptAPI_HashTable::GetInstance(), &AIScriptAPI_String::GetInstance(),
                               &AIScriptAPI_XML::GetInstance()})
    {
    }
    void SetUp() override
    {
        BudgetedScriptState::SetUp();
        oBudget.SetByteLimit(oBudget.GetBytesInUse() + kBudget);
        iValuesBefore = TagBytes();
    }
    static uint64 TagBytes() { return uint64(Memory::GetTagMemoryUsed(kMemoryTagScriptValues)) + Memory::GetTagMemoryUsed(kMemoryTagXML); }
    uint64 ValueBytes() const { return TagBytes() - iValuesBefore; }

    uint64 iValuesBefore = 0;
};

// The attack, at a small size: 200 texts of 100 KB kept in a hash table (20 MB against 4 MiB), as
// values and as keys, then a table of a million numbers, then room for ten million elements asked at
// once, then documents grown by texts, by values, by elements and by copies. Each stops at the budget,
// and what the containers held goes back when they go.
TEST_F(AIScriptAPI_DataBudgetTest, ContainersAndTheirTextsStopAtTheMemoryBudget)
{
    Testing::LogRecorder log;
    struct Case
    {
        const char* pChunk;
        const char* pResult;
    };
    // Texts and elements past the budget are refused (the texts with a log line); the script goes on.
    const Case cases[] = {
        {"h = hashtable.newInstance ( ) local big = string.rep ( 'x', 100000 ) "
         "for i = 1, 200 do hashtable.add ( h, 'k' .. i, big ) end "
         "local kept = 0 for i = 1, 200 do kept = kept + ( #hashtable.get ( h, 'k' .. i ) > 0 and 1 or 0 ) end return kept > 30, kept < 45",
         "true|true"},
        // Lua's own copy of each key may be what the budget refuses first: the keys in the table count.
        {"h = hashtable.newInstance ( ) local big = string.rep ( 'x', 100000 ) "
         "for i = 1, 200 do local made, key = pcall ( function ( ) return big .. i end ) if made then hashtable.add ( h, key, i ) end end "
         "local n = hashtable.getSize ( h ) c = { } local full = 0 "
         "for i = 1, 20 do c[i] = hashtable.newInstance ( ) hashtable.copy ( c[i], h ) full = full + ( hashtable.getSize ( c[i] ) == n and 1 or 0 ) end "
         "return n > 10, n < 45, full < 20",
         "true|true|true"},
        {"t = table.newInstance ( ) for i = 1, 1000000 do table.add ( t, i ) end return table.getSize ( t ) < 1000000", "true"},
        {"return table.reserve ( table.newInstance ( ), 10000000 )", "false"},
        // Refused texts leave their elements empty.
        {"x = xml.newInstance ( ) local root = xml.getRootElement ( x ) local big = string.rep ( 'x', 100000 ) "
         "for i = 1, 200 do local e = xml.appendElementChild ( root, 'e', big ) if e then xml.setElementName ( e, big ) "
         "xml.appendElementAttribute ( e, 'a', big ) end end "
         "local kept, e = 0, xml.getElementFirstChild ( root ) "
         "while e do kept = kept + ( #xml.getElementValue ( e ) > 0 and 1 or 0 ) e = xml.getElementNextSibling ( e ) end "
         "return kept > 5, kept < 45",
         "true|true"},
        {"x = xml.newInstance ( ) local root = xml.getRootElement ( x ) for i = 1, 1000000 do xml.appendElementChild ( root, 'e', '' ) end "
         "return xml.getElementChildCount ( root ) < 1000000",
         "true"},
        {"local function text ( d ) local r = xml.getRootElement ( d ) return xml.getElementValue ( xml.getElementFirstChild ( r ) or r ) end "
         "x = xml.newInstance ( ) local made = xml.createFromString ( x, '<a>' .. string.rep ( 'y', 200000 ) .. '</a>' ) "
         "c = { } local kept = 0 for i = 1, 40 do c[i] = xml.newInstance ( ) xml.copy ( c[i], x ) kept = kept + ( #text ( c[i] ) > 0 and 1 or 0 ) end "
         "return made, #text ( x ), kept > 3, kept < 40",
         "true|200000|true|true"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.pChunk), c.pResult) << c.pChunk;
        EXPECT_LE(ValueBytes() + oBudget.GetBytesInUse(), oBudget.GetByteLimit()) << c.pChunk;
        oHandles.Clear();
        lua_gc(pState, LUA_GCCOLLECT, 0);
        EXPECT_EQ(ValueBytes(), 0u) << c.pChunk;
    }
    EXPECT_GE(log.CountBeginningWith("Not enough script memory for a text of 100001 bytes"), 1u);
}

// Within the budget the containers work as before, and outside script calls nothing is refused.
TEST_F(AIScriptAPI_DataBudgetTest, WithinTheBudgetAndOutsideCallsNothingIsRefused)
{
    EXPECT_EQ(Run("h = hashtable.newInstance ( ) hashtable.add ( h, 'a', string.rep ( 'x', 1000 ) ) "
                  "return #hashtable.get ( h, 'a' ), table.reserve ( table.newInstance ( ), 1000 )"),
              "1000|true");
    oBudget.SetByteLimit(1);
    EXPECT_EQ(Testing::BudgetedScriptState::Run(pState, "return table.reserve ( table.newInstance ( ), 1000 )"), "true");
}
}
}
