/*
 * Checks the functions of the "table" script package against one script table, hT, mostly by
 * running each case as Lua text and as a native call. A case refills the table, makes one call,
 * then compares the results and a text dump of the content, so a call that should change nothing
 * is caught if it does. Later tests cover what happens to containers: storing one makes a copy, a
 * handle from getAt reaches the stored element itself, and a handle whose element is gone reads as
 * empty and writes nothing. Handles live in a handle table that the tests can take away or clear.
 */
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/LowLevel/Foundation/Math.h"

#include "Tests/Support/DataPackageTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;

class AIScriptAPI_TableTest : public Testing::DataPackageTest
{
protected:
    AIScriptAPI_TableTest() : DataPackageTest(AIScriptAPI_Table::GetInstance()) {}

    // The base class has to set up first, since Do needs its Lua state. The extra parentheses
    // around select cut its results to one, or table.add would be given the rest of the list too;
    // counting with '#' keeps nil arguments.
    void SetUp() override
    {
        DataPackageTest::SetUp();
        Do("function fill ( ... ) table.empty ( hT ) for i = 1, select ( '#', ... ) do table.add ( hT, ( select ( i, ... ) ) ) end end");
    }

    // Addresses differ from run to run, so a handle is shown by a fixed word: "hT" for the table
    // under test and "handle" for anything else, such as what newInstance returns.
    std::string NameOf(const void* target) const override { return target == oTable.GetTableValue() ? "hT" : "handle"; }

    // A handle of a kind the functions refuse.
    QelX::AIVariable WrongKind() const { return oH; }
};

TEST_F(AIScriptAPI_TableTest, ReadsGiveElementsAndTheirDefaults)
{
    const char* three = "fill ( 1, 'a', true )";
    // Each row reads: Lua code to prepare, the call as script text, the function's name, the same
    // arguments natively, the results, and the table afterwards. Indexes start at 0; 1.9 is cut to
    // 1 and gives 'a', and the text '2' is taken as index 2.
    ExpectBothFaces({
        {three, "table.isEmpty ( hT )", "isEmpty", {oT}, {"false"}, "[1,'a',true]"},
        {"fill ( )", "table.isEmpty ( hT )", "isEmpty", {oT}, {"true"}, "[]"},
        {three, "table.isEmpty ( hH )", "isEmpty", {WrongKind()}, {"true"}, "[1,'a',true]"},
        {three, "table.isEmpty ( nil )", "isEmpty", {Stale()}, {"true"}, "[1,'a',true]"},
        {three, "table.getSize ( hT )", "getSize", {oT}, {"3"}, "[1,'a',true]"},
        {three, "table.getSize ( 'hT' )", "getSize", {Text("x")}, {"0"}, "[1,'a',true]"},
        {three, "table.getAt ( hT, 1 )", "getAt", {oT, Number(1)}, {"'a'"}, "[1,'a',true]"},
        {three, "table.getAt ( hT, 1.9 )", "getAt", {oT, Number(1.9f)}, {"'a'"}, "[1,'a',true]"},
        {three, "table.getAt ( hT, '2' )", "getAt", {oT, Text("2")}, {"true"}, "[1,'a',true]"},
        // Negative indexes read as 0.
        {three, "table.getAt ( hT, -1 )", "getAt", {oT, Number(-1)}, {"1"}, "[1,'a',true]"},
        {three, "table.getAt ( hT, 3 )", "getAt", {oT, Number(3)}, {"nil"}, "[1,'a',true]"},
        {three, "table.getAt ( nil, 0 )", "getAt", {Stale(), Number(0)}, {"nil"}, "[1,'a',true]"},
        {three, "table.getFirst ( hT )", "getFirst", {oT}, {"1"}, "[1,'a',true]"},
        {three, "table.getLast ( hT )", "getLast", {oT}, {"true"}, "[1,'a',true]"},
        {"fill ( )", "table.getFirst ( hT )", "getFirst", {oT}, {"nil"}, "[]"},
        {"fill ( )", "table.getLast ( hT )", "getLast", {oT}, {"nil"}, "[]"},
        {three, "table.getLast ( hH )", "getLast", {WrongKind()}, {"nil"}, "[1,'a',true]"},
        // Stored nil is an object value naming nothing, and reads back as nil.
        {"fill ( nil )", "table.getAt ( hT, 0 )", "getAt", {oT, Number(0)}, {"nil"}, "[none]"},
    });
}

TEST_F(AIScriptAPI_TableTest, ChangesFollowTheirIndexRules)
{
    const char* three = "fill ( 1, 2, 3 )";
    // With three elements, index 3 is out of range for setAt, removeAt and swap, but insertAt
    // appends there and refuses only from 4 on. setRangeAt never makes the table longer: starting
    // at 2 with three values it stores 'x' and drops the others. A handle that resolves to nothing
    // leaves the element alone in setAt, yet add still appends a nil for it.
    ExpectBothFaces({
        {three, "table.setAt ( hT, 1, 'b' )", "setAt", {oT, Number(1), Text("b")}, {}, "[1,'b',3]"},
        {three, "table.setAt ( hT, 3, 'b' )", "setAt", {oT, Number(3), Text("b")}, {}, "[1,2,3]"},
        {three, "table.setAt ( hT, 0, nil )", "setAt", {oT, Number(0), QelX::AIVariable()}, {}, "[none,2,3]"},
        {three, "table.setAt ( hT, 0, false )", "setAt", {oT, Number(0), Boolean(false)}, {}, "[false,2,3]"},
        // Handles of kinds no element holds, and handles that resolve to nothing, leave the element.
        {three, "table.setAt ( hT, 0, hUser )", "setAt", {oT, Number(0), oUser}, {}, "[1,2,3]"},
        {three, "table.setAt ( hT, 0, stale )", "setAt", {oT, Number(0), Stale()}, {}, "[1,2,3]"},
        {three, "table.setAt ( nil, 0, 5 )", "setAt", {Stale(), Number(0), Number(5)}, {}, "[1,2,3]"},
        {three, "table.empty ( hT )", "empty", {oT}, {}, "[]"},
        {three, "table.add ( hT, 'x' )", "add", {oT, Text("x")}, {}, "[1,2,3,'x']"},
        {three, "table.add ( hT )", "add", {oT}, {}, "[1,2,3,none]"},
        {three, "table.add ( hT, stale )", "add", {oT, Stale()}, {}, "[1,2,3,nil]"},
        {three, "table.add ( hH, 4 )", "add", {WrongKind(), Number(4)}, {}, "[1,2,3]"},
        {three, "table.removeAt ( hT, 1 )", "removeAt", {oT, Number(1)}, {}, "[1,3]"},
        {three, "table.removeAt ( hT, 3 )", "removeAt", {oT, Number(3)}, {}, "[1,2,3]"},
        {three, "table.removeFirst ( hT )", "removeFirst", {oT}, {}, "[2,3]"},
        {three, "table.removeLast ( hT )", "removeLast", {oT}, {}, "[1,2]"},
        {"fill ( )", "table.removeLast ( hT )", "removeLast", {oT}, {}, "[]"},
        {"fill ( )", "table.removeFirst ( hT )", "removeFirst", {oT}, {}, "[]"},
        {three, "table.insertAt ( hT, 0, 0 )", "insertAt", {oT, Number(0), Number(0)}, {}, "[0,1,2,3]"},
        {three, "table.insertAt ( hT, 2, 'i' )", "insertAt", {oT, Number(2), Text("i")}, {}, "[1,2,'i',3]"},
        {three, "table.insertAt ( hT, 3, 4 )", "insertAt", {oT, Number(3), Number(4)}, {}, "[1,2,3,4]"},
        {three, "table.insertAt ( hT, 4, 4 )", "insertAt", {oT, Number(4), Number(4)}, {}, "[1,2,3]"},
        {"fill ( )", "table.insertAt ( hT, 0, 7 )", "insertAt", {oT, Number(0), Number(7)}, {}, "[7]"},
        {"fill ( )", "table.insertAt ( hT, 1, 7 )", "insertAt", {oT, Number(1), Number(7)}, {}, "[]"},
        {three, "table.reverse ( hT )", "reverse", {oT}, {}, "[3,2,1]"},
        {"fill ( 1, 2, 3, 4 )", "table.reverse ( hT )", "reverse", {oT}, {}, "[4,3,2,1]"},
        {three, "table.swap ( hT, 0, 2 )", "swap", {oT, Number(0), Number(2)}, {}, "[3,2,1]"},
        {three, "table.swap ( hT, 0, 3 )", "swap", {oT, Number(0), Number(3)}, {}, "[1,2,3]"},
        {three, "table.swap ( hT, 1, 1 )", "swap", {oT, Number(1), Number(1)}, {}, "[1,2,3]"},
        {"fill ( 9 )", "table.shuffle ( hT )", "shuffle", {oT}, {}, "[9]"},
        {"fill ( )", "table.shuffle ( hT )", "shuffle", {oT}, {}, "[]"},
        {three, "table.reserve ( hT, 0 )", "reserve", {oT, Number(0)}, {"true"}, "[1,2,3]"},
        {three, "table.reserve ( hT, 100 )", "reserve", {oT, Number(100)}, {"true"}, "[1,2,3]"},
        {three, "table.reserve ( nil, 1 )", "reserve", {Stale(), Number(1)}, {"false"}, "[1,2,3]"},
        {three, "table.setRangeAt ( hT, 2, 'x', 'y', 'z' )", "setRangeAt", {oT, Number(2), Text("x"), Text("y"), Text("z")}, {}, "[1,2,'x']"},
        {three, "table.setRangeAt ( hT, 0, 'x', 'y' )", "setRangeAt", {oT, Number(0), Text("x"), Text("y")}, {}, "['x','y',3]"},
        {three, "table.setRangeAt ( hT, 3, 'x' )", "setRangeAt", {oT, Number(3), Text("x")}, {}, "[1,2,3]"},
        {three, "table.setRangeAt ( hT, 0 )", "setRangeAt", {oT, Number(0)}, {}, "[1,2,3]"},
    });
}

TEST_F(AIScriptAPI_TableTest, ReserveMakesExactlyTheRoomAskedFor)
{
    Do("fill ( 1, 2, 3 )");
    // The room asked for comes on top of the elements already there: 3 held plus 10 asked gives a
    // capacity of 13.
    EXPECT_EQ(RunLua("table.reserve ( hT, 10 )"), std::vector<std::string>{"true"});
    EXPECT_EQ(oTable.GetTableValue()->GetCapacity(), 13u);
    // Now 3 plus 5 would need 8, which fits into 13, so the storage neither grows nor shrinks.
    EXPECT_EQ(RunLua("table.reserve ( hT, 5 )"), std::vector<std::string>{"true"});
    EXPECT_EQ(oTable.GetTableValue()->GetCapacity(), 13u);
    // Emptying keeps the storage.
    Do("table.empty ( hT )");
    EXPECT_EQ(oTable.GetTableValue()->GetCapacity(), 13u);
}

TEST_F(AIScriptAPI_TableTest, ContainsComparesByTheValuesType)
{
    // Storing hH puts a copy of the hash table into hT, so asking for hH itself answers false even
    // though its copy is there. The {} before it is a plain Lua table, which is stored as an
    // element naming nothing.
    ExpectBothFaces({
        {"fill ( 1, 'a', true )", "table.contains ( hT, 1 )", "contains", {oT, Number(1)}, {"true"}, "[1,'a',true]"},
        {"fill ( 1, 'a', true )", "table.contains ( hT, 'a' )", "contains", {oT, Text("a")}, {"true"}, "[1,'a',true]"},
        {"fill ( 1 )", "table.contains ( hT, 'a' )", "contains", {oT, Text("a")}, {"false"}, "[1]"},
        // A numeric text is no number here: types must agree.
        {"fill ( 1 )", "table.contains ( hT, '1' )", "contains", {oT, Text("1")}, {"false"}, "[1]"},
        {"fill ( 1, 'a', true )", "table.contains ( hT, true )", "contains", {oT, Boolean(true)}, {"true"}, "[1,'a',true]"},
        {"fill ( 1, 'a', true )", "table.contains ( hT, false )", "contains", {oT, Boolean(false)}, {"false"}, "[1,'a',true]"},
        {"fill ( 1, nil )", "table.contains ( hT, nil )", "contains", {oT, QelX::AIVariable()}, {"true"}, "[1,none]"},
        {"fill ( 1, 2 )", "table.contains ( hT, nil )", "contains", {oT, QelX::AIVariable()}, {"false"}, "[1,2]"},
        // An element left nil by a handle that resolved to nothing is found by nil too.
        {"fill ( 1, stale )", "table.contains ( hT, nil )", "contains", {oT, QelX::AIVariable()}, {"true"}, "[1,nil]"},
        // The empty text finds the empty text.
        {"fill ( 1, '' )", "table.contains ( hT, '' )", "contains", {oT, Text("")}, {"true"}, "[1,'']"},
        {"fill ( 1, 'a' )", "table.contains ( hT, '' )", "contains", {oT, Text("")}, {"false"}, "[1,'a']"},
        // A handle that names no object finds nothing, not even elements naming nothing.
        {"fill ( nil )", "table.contains ( hT, hUser )", "contains", {oT, oUser}, {"false"}, "[none]"},
        {"fill ( {}, hH )", "table.contains ( hT, hH )", "contains", {oT, oH}, {"false"}, "[none,{}]"},
        {"fill ( 1 )", "table.contains ( nil, 1 )", "contains", {Stale(), Number(1)}, {"false"}, "[1]"},
    });
}

TEST_F(AIScriptAPI_TableTest, RangesStopAtTheEndAndAtTheirCount)
{
    const char* three = "fill ( 1, 'a', true )";
    // A range that starts at the end gives no results at all, where getAt with the same index 3
    // gives one nil. A count of 10 from index 1 yields the two elements left, without padding.
    ExpectBothFaces({
        {three, "table.getRangeAt ( hT, 1, 10 )", "getRangeAt", {oT, Number(1), Number(10)}, {"'a'", "true"}, "[1,'a',true]"},
        {three, "table.getRangeAt ( hT, 0, 2 )", "getRangeAt", {oT, Number(0), Number(2)}, {"1", "'a'"}, "[1,'a',true]"},
        {three, "table.getRangeAt ( hT, 3, 1 )", "getRangeAt", {oT, Number(3), Number(1)}, {}, "[1,'a',true]"},
        {three, "table.getRangeAt ( hT, 0, 0 )", "getRangeAt", {oT, Number(0), Number(0)}, {}, "[1,'a',true]"},
        {three, "table.getRangeAt ( nil, 0, 2 )", "getRangeAt", {Stale(), Number(0), Number(2)}, {}, "[1,'a',true]"},
    });
}

TEST_F(AIScriptAPI_TableTest, NativeRangesNeverPassTheirCountNorWhatACallCarries)
{
    Do("for i = 1, 100 do table.add ( hT, i ) end");
    // Looked up by name, because the callback is called directly here with a buffer the test
    // controls.
    const ScriptAPIFunction* getRangeAt = nullptr;
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
        if (std::string(rPackage.GetFunctionAt(i)->pName) == "getRangeAt")
            getRangeAt = rPackage.GetFunctionAt(i);
    ASSERT_NE(getRangeAt, nullptr);
    // Pairs of the count asked for and the results expected. The table holds 100 elements, so the
    // cut from 33 or 1000 down to 32 comes from the limit of a call and not from the end of the
    // table.
    for (const auto& [count, written] : std::vector<std::pair<float, int>>{{3, 3}, {32, 32}, {33, 32}, {1000, 32}})
    {
        std::vector<QelX::AIVariable> outputs(40);
        // Marks each output with a type that is not expected as a result. After the call, the
        // outputs past the written ones must still carry the mark, which shows that nothing was
        // stored there. The 40 entries leave 8 to watch beyond the limit of 32.
        for (QelX::AIVariable& output : outputs)
            output.iType = 0xEE;
        const QelX::AIVariable arguments[] = {oT, Number(0), Number(count)};
        EXPECT_EQ(getRangeAt->pNativeCallback(3, arguments, outputs.data()), written) << count;
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(outputs[i].iType, i < written ? QelX::AIVariable::kTypeNumber : 0xEE) << count << " " << i;
    }
    // Lua takes the whole range.
    EXPECT_EQ(RunLua("select ( '#', table.getRangeAt ( hT, 10, 1000 ) )"), std::vector<std::string>{"90"});
}

TEST_F(AIScriptAPI_TableTest, StoredContainersAreCopiesAndNestedHandlesReachTheElement)
{
    // The 3 is added to src after src was stored, so it must not appear in the stored element.
    ExpectAfter("src = table.newInstance ( ) table.add ( src, 1 ) table.add ( src, 'two' )"
       "fill ( src ) table.add ( src, 3 )", "[[1,'two']]");
    // Changed through its nested handle, the element changes inside its table.
    ExpectAfter("local nested = table.getAt ( hT, 0 ) table.add ( nested, 'more' ) table.setAt ( nested, 0, false )", "[[false,'two','more']]");
    // Hash tables go in as copies too.
    Do("hashtable.add ( hH, 'k', 5 )");
    // Carries on with the table from the previous step. The key 'l' is added after storing and
    // therefore stays out of the copy.
    ExpectAfter("table.add ( hT, hH ) hashtable.add ( hH, 'l', 6 )", "[[false,'two','more'],{k=5}]");
    EXPECT_EQ(RunLua("table.getAt ( hT, 0 ) ~= hT, table.getSize ( table.getAt ( hT, 0 ) )"), (std::vector<std::string>{"true", "3"}));
}

TEST_F(AIScriptAPI_TableTest, ATableStoredIntoItselfHoldsWhatItHeldBefore)
{
    // The copy is taken before the table grows, so the new element holds [1,2] and not itself. A
    // table that contained itself could never be dumped or copied to an end.
    ExpectAfter("fill ( 1, 2 ) table.add ( hT, hT )", "[1,2,[1,2]]");
    // Not refilled: the whole value from the line above goes into position 0 of the same table, so
    // it must be copied before that element is overwritten.
    ExpectAfter("table.setAt ( hT, 0, hT )", "[[1,2,[1,2]],2,[1,2]]");
    // The copy is taken before the elements move up, so the inserted value is [1] and the old 1
    // follows it.
    ExpectAfter("fill ( 1 ) table.insertAt ( hT, 0, hT )", "[[1],1]");
    // A nested table stored over the element that holds it: the element holds a copy, and the old
    // handle, whose table is gone, stores nothing more.
    ExpectAfter("fill ( 1 ) table.add ( hT, hT ) local inner = table.getAt ( hT, 1 ) table.setAt ( hT, 1, inner ) table.setRangeAt ( hT, 0, inner )", "[1,[1]]");
    // Source and target are neighbours in one table; the element at 1 must survive being copied to
    // 0.
    ExpectAfter("fill ( 1 ) table.add ( hT, hT ) local inner = table.getAt ( hT, 1 ) table.setAt ( hT, 0, inner )", "[[1],[1]]");
}

TEST_F(AIScriptAPI_TableTest, CopyReplacesTheElementsAndOntoItselfChangesNothing)
{
    Do("src = table.newInstance ( ) table.add ( src, 'a' ) table.add ( src, src )");
    // Fetched once src exists as a global. None of the cases changes src, so the one handle serves
    // them all.
    const QelX::AIVariable source = LuaHandle("src");
    ExpectBothFaces({
        {"fill ( 1, 2 )", "table.copy ( hT, src )", "copy", {oT, source}, {}, "['a',['a']]"},
        {"fill ( 1, 2 )", "table.copy ( hT, hT )", "copy", {oT, oT}, {}, "[1,2]"},
        {"fill ( 1, 2 )", "table.copy ( hT, nil )", "copy", {oT, Stale()}, {}, "[1,2]"},
        {"fill ( 1, 2 )", "table.copy ( hH, src )", "copy", {WrongKind(), source}, {}, "[1,2]"},
    });
    // A table copied over the one that holds it.
    ExpectAfter("fill ( 1 ) table.add ( hT, hT ) table.copy ( hT, table.getAt ( hT, 1 ) )", "[1]");
    // The target lies inside the source. The nested table becomes a copy of hT as it was, [1,[1]],
    // so hT ends one level deeper and the copying stops there.
    ExpectAfter("fill ( 1 ) table.add ( hT, hT ) table.copy ( table.getAt ( hT, 1 ), hT )", "[1,[1,[1]]]");
}

TEST_F(AIScriptAPI_TableTest, HandlesToElementsThatAreGoneNameNothing)
{
    // nested is a global and not a local, because the handle has to last over several separate
    // pieces of Lua code.
    Do("fill ( 1 ) table.add ( hT, hT ) nested = table.getAt ( hT, 1 ) table.removeAt ( hT, 1 )");
    EXPECT_EQ(RunLua("table.getSize ( nested ), table.isEmpty ( nested )"), (std::vector<std::string>{"0", "true"}));
    // A lost handle is harmless as target and as source: the three writes to it go nowhere, and
    // copying from it leaves hT as it was instead of emptying it.
    ExpectAfter("table.add ( nested, 5 ) table.setAt ( nested, 0, 1 ) table.copy ( nested, hT ) table.copy ( hT, nested )", "[1]");
    // Replaced, emptied or overwritten: the same.
    for (const char* change : {"table.setAt ( hT, 1, 0 )", "table.empty ( hT )", "table.copy ( hT, other )", "table.removeLast ( hT )"})
    {
        // The change runs in the same piece of code as the preparation, right after the handle was
        // taken. Each round builds its table anew, so the rounds do not depend on each other.
        Do(std::string("other = table.newInstance ( ) fill ( 1 ) table.add ( hT, hT ) nested = table.getAt ( hT, 1 ) ") + change);
        EXPECT_EQ(RunLua("table.getSize ( nested )"), std::vector<std::string>{"0"}) << change;
    }
}

TEST_F(AIScriptAPI_TableTest, NewInstancesAreOwnedByTheirHandleUntilTheCallEnds)
{
    EXPECT_EQ(RunLua("table.isEmpty ( table.newInstance ( ) )"), std::vector<std::string>{"true"});
    const std::vector<std::string> made = RunNative("newInstance", {});
    EXPECT_EQ(made, std::vector<std::string>{"handle"});
    // Without a handle table there is nowhere to own it.
    ScriptHandleTable::SetCurrent(nullptr);
    // newInstance answers nil here rather than a table that nobody would own.
    EXPECT_EQ(RunLua("table.newInstance ( )"), std::vector<std::string>{"nil"});
    // Put back at once, since the calls below need a current handle table again.
    ScriptHandleTable::SetCurrent(&oHandles);
    // Stored, it outlives the handle table's clear.
    Do("local t = table.newInstance ( ) table.add ( t, 'kept' ) fill ( t )");
    // Drops the table that newInstance made. What fill stored is a copy belonging to hT, so the
    // dump still shows it.
    oHandles.Clear();
    EXPECT_EQ(Dump(oTable), "[['kept']]");
}

TEST_F(AIScriptAPI_TableTest, ShuffleDrawsOnePositionForEachElement)
{
    Do("fill ( 1, 2, 3, 4, 5, 6, 7, 8 )");
    // The seed fixes the sequence of draws; it is set a second time before the shuffle so that the
    // script function draws the same numbers as the loop.
    Math::SetRandomSeed(42);
    // The same draws by hand: each position swaps with r * (n - 1e-6).
    std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32 i = 0; i < 8; ++i)
    {
        // The partner comes from the whole table, not only from the elements still to be visited,
        // and there is one draw for each position in ascending order. A draw of 0.5 gives just
        // under 4 and so position 3; the limit of 7 keeps even the largest draw inside the table.
        // Another range or order of draws would give a different result for this seed.
        const uint32 j = std::min(uint32(Math::RandomFloat() * (8.0f - 0.000001f)), 7u);
        std::swap(expected[i], expected[j]);
    }
    Math::SetRandomSeed(42);
    Do("table.shuffle ( hT )");
    // Written by hand in the form Dump uses, with commas and no spaces, so that the two texts can
    // be compared directly.
    std::string text = "[";
    for (size_t i = 0; i < expected.size(); ++i)
        text += (i ? "," : "") + std::to_string(expected[i]);
    EXPECT_EQ(Dump(oTable), text + "]");
}

TEST_F(AIScriptAPI_TableTest, NativeKeysAreThePackagesOwn)
{
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        EXPECT_NE(row->pNativeCallback, nullptr) << row->pName;
        // Here the key is compared as stored in the row, without a lookup in a native table.
        EXPECT_EQ(row->iNativeKey, ScriptNativeKey::Of("table", row->pName)) << row->pName;
    }
    // Also keeps the loop from passing on an empty list. The 21 functions are all called somewhere
    // in the tests above, so a new one needs its own cases as well as a new number here.
    EXPECT_EQ(rPackage.GetFunctionCount(), 21u);
}
}
}
