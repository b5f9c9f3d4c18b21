#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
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
        : BudgetedScriptState({&AIScriptAPI_Table::GetInstance(), &AIScriptAPI_HashTable::GetInstance(), &AIScriptAPI_String::GetInstance()})
    {
    }
    void SetUp() override
    {
        BudgetedScriptState::SetUp();
        oBudget.SetByteLimit(oBudget.GetBytesInUse() + kBudget);
        iValuesBefore = Memory::GetTagMemoryUsed(kMemoryTagScriptValues);
    }
    uint64 ValueBytes() const { return Memory::GetTagMemoryUsed(kMemoryTagScriptValues) - iValuesBefore; }

    uint64 iValuesBefore = 0;
};

// The attack, at a small size: 200 texts of 100 KB kept in a hash table (20 MB against 4 MiB), then
// a table of a million numbers, then room for ten million elements asked at once. Each stops at the
// budget, and what the containers held goes back when they go.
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
        {"t = table.newInstance ( ) for i = 1, 1000000 do table.add ( t, i ) end return table.getSize ( t ) < 1000000", "true"},
        {"return table.reserve ( table.newInstance ( ), 10000000 )", "false"},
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
