/*
 * Checks the hashtable script package by making the same call through Lua and through its native
 * callback, and comparing the results and the contents left behind. The fixture watches one hash
 * table, hH, and a Lua helper called fill sets its entries. Contents are written as text in key
 * order, such as {a=2,ab=3,bb=1}. Stale handles and the handle of a plain table, hT, appear beside
 * the normal cases to show what they answer.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"

#include "Tests/Support/DataPackageTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;

class AIScriptAPI_HashTableTest : public Testing::DataPackageTest
{
protected:
    AIScriptAPI_HashTableTest() : DataPackageTest(AIScriptAPI_HashTable::GetInstance()) {}

    void SetUp() override
    {
        DataPackageTest::SetUp();
        // fill empties hH and then adds its arguments in pairs: fill ( 'a', 'x', '1', true )
        // leaves {1=true,a='x'}. The base SetUp has to come first, since hH and the Lua state are
        // used here.
        Do("function fill ( ... ) hashtable.empty ( hH ) local a = { ... } for i = 1, #a, 2 do hashtable.add ( hH, a [ i ], a [ i + 1 ] ) end end");
    }

    // Names the hash table as the value whose contents the expectations compare after a call.
    const AIVariable& Watched() const override { return oHash; }
    // The watched table alone gets its own name. Another target prints as handle, so expected text
    // never depends on an address.
    std::string NameOf(const void* target) const override { return target == oHash.GetHashTableValue() ? "hH" : "handle"; }
};

// Length decides first, so a comes before ab and bb; between two keys of the same length the first
// differing byte decides.
TEST_F(AIScriptAPI_HashTableTest, KeysKeepShortestFirstThenByteOrder)
{
    ExpectAfter("fill ( 'bb', 1, 'a', 2, 'ab', 3 )", "{a=2,ab=3,bb=1}");
    // A row holds a setup chunk, the Lua call, the native function with its arguments, the results
    // and the contents afterwards. An empty setup keeps the three entries filled above. Index -1
    // reads as 0 and gives 2, the value of a, while 3 is past the end and gives nil from getAt but
    // empty text from getKeyAt.
    ExpectBothFaces({
        {"", "hashtable.getKeyAt ( hH, 0 )", "getKeyAt", {oH, Number(0)}, {"'a'"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getKeyAt ( hH, 2 )", "getKeyAt", {oH, Number(2)}, {"'bb'"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getKeyAt ( hH, 3 )", "getKeyAt", {oH, Number(3)}, {"''"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getKeyAt ( nil, 0 )", "getKeyAt", {Stale(), Number(0)}, {"''"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getAt ( hH, 1 )", "getAt", {oH, Number(1)}, {"3"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getAt ( hH, -1 )", "getAt", {oH, Number(-1)}, {"2"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getAt ( hH, 3 )", "getAt", {oH, Number(3)}, {"nil"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getIndex ( hH, 'bb' )", "getIndex", {oH, Text("bb")}, {"2"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getIndex ( hH, 'B' )", "getIndex", {oH, Text("B")}, {"-1"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getIndex ( hT, 'a' )", "getIndex", {oT, Text("a")}, {"-1"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getSize ( hH )", "getSize", {oH}, {"3"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.getSize ( hT )", "getSize", {oT}, {"0"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.isEmpty ( hH )", "isEmpty", {oH}, {"false"}, "{a=2,ab=3,bb=1}"},
        {"", "hashtable.isEmpty ( stale )", "isEmpty", {Stale()}, {"true"}, "{a=2,ab=3,bb=1}"},
    });
}

TEST_F(AIScriptAPI_HashTableTest, EntriesAreFoundByTheirExactKey)
{
    // Refilling before a row keeps the changes made by one row from reaching the next.
    const char* two = "fill ( 'a', 'x', '1', true )";
    // set changes only a key that is there, and add only makes a new one, so set on b and add on a
    // both leave the table as it was. A new key goes to its place in the order: 2 lands between 1
    // and a.
    ExpectBothFaces({
        {two, "hashtable.get ( hH, 'a' )", "get", {oH, Text("a")}, {"'x'"}, "{1=true,a='x'}"},
        {two, "hashtable.get ( hH, 'A' )", "get", {oH, Text("A")}, {"nil"}, "{1=true,a='x'}"},
        // Number keys are their text.
        {two, "hashtable.get ( hH, 1 )", "get", {oH, Number(1)}, {"true"}, "{1=true,a='x'}"},
        {two, "hashtable.get ( stale, 'a' )", "get", {Stale(), Text("a")}, {"nil"}, "{1=true,a='x'}"},
        {two, "hashtable.contains ( hH, '1' )", "contains", {oH, Text("1")}, {"true"}, "{1=true,a='x'}"},
        {two, "hashtable.contains ( hH, 'b' )", "contains", {oH, Text("b")}, {"false"}, "{1=true,a='x'}"},
        {two, "hashtable.contains ( hT, 'a' )", "contains", {oT, Text("a")}, {"false"}, "{1=true,a='x'}"},
        {two, "hashtable.set ( hH, 'a', 2.5 )", "set", {oH, Text("a"), Number(2.5f)}, {}, "{1=true,a=2.5}"},
        {two, "hashtable.set ( hH, 'b', 2.5 )", "set", {oH, Text("b"), Number(2.5f)}, {}, "{1=true,a='x'}"},
        {two, "hashtable.set ( hH, 'a', nil )", "set", {oH, Text("a"), QelX::AIVariable()}, {}, "{1=true,a=none}"},
        {two, "hashtable.set ( hH, 'a', hUser )", "set", {oH, Text("a"), oUser}, {}, "{1=true,a='x'}"},
        {two, "hashtable.add ( hH, 'a', 5 )", "add", {oH, Text("a"), Number(5)}, {}, "{1=true,a='x'}"},
        {two, "hashtable.add ( hH, 'b', 5 )", "add", {oH, Text("b"), Number(5)}, {}, "{1=true,a='x',b=5}"},
        {two, "hashtable.add ( hH, 2, 'n' )", "add", {oH, Number(2), Text("n")}, {}, "{1=true,2='n',a='x'}"},
        // A value that leaves an element as it is leaves a new entry nil.
        {two, "hashtable.add ( hH, 'b', stale )", "add", {oH, Text("b"), Stale()}, {}, "{1=true,a='x',b=nil}"},
        {two, "hashtable.add ( hT, 'b', 5 )", "add", {oT, Text("b"), Number(5)}, {}, "{1=true,a='x'}"},
        {two, "hashtable.remove ( hH, 'a' )", "remove", {oH, Text("a")}, {}, "{1=true}"},
        {two, "hashtable.remove ( hH, 'z' )", "remove", {oH, Text("z")}, {}, "{1=true,a='x'}"},
        {two, "hashtable.empty ( hH )", "empty", {oH}, {}, "{}"},
        {two, "hashtable.empty ( hT )", "empty", {oT}, {}, "{1=true,a='x'}"},
    });
}

TEST_F(AIScriptAPI_HashTableTest, TheEmptyKeyIsAKeyLikeAnyOther)
{
    // As the shortest possible key it sorts first, at index 0. A nil key reads as the empty text,
    // so adding 2 under nil gives {=2,a=1}.
    ExpectBothFaces({
        {"fill ( '', 7 )", "hashtable.get ( hH, '' )", "get", {oH, Text("")}, {"7"}, "{=7}"},
        {"fill ( '', 7 )", "hashtable.getIndex ( hH, '' )", "getIndex", {oH, Text("")}, {"0"}, "{=7}"},
        {"fill ( 'a', 1 )", "hashtable.add ( hH, nil, 2 )", "add", {oH, QelX::AIVariable(), Number(2)}, {}, "{=2,a=1}"},
    });
}

TEST_F(AIScriptAPI_HashTableTest, NativeNumberKeysAreTheirShortText)
{
    // The native face turns a number into text as printf's %g does, so 1000000 looks for '1e+06'
    // and not '1000000'.
    Do("fill ( '2.5', 'x', '1e+06', 'y' )");
    EXPECT_EQ(RunNative("get", {oH, Number(2.5f)}), std::vector<std::string>{"'x'"});
    EXPECT_EQ(RunNative("get", {oH, Number(1000000)}), std::vector<std::string>{"'y'"});
    // Lua's own text of the number is the key on the Lua face.
    EXPECT_EQ(RunLua("hashtable.get ( hH, 2.5 )"), std::vector<std::string>{"'x'"});
}

TEST_F(AIScriptAPI_HashTableTest, CopiesAreDeepAndOntoItselfChangeNothing)
{
    // The source holds a plain value and a nested table, because only the nested one can tell a
    // deep copy from a shared handle.
    Do("src = hashtable.newInstance ( ) hashtable.add ( src, 'k', 'v' ) local t = table.newInstance ( ) table.add ( t, 1 )"
       "hashtable.add ( src, 't', t )");
    const QelX::AIVariable source = LuaHandle("src");
    // A copy replaces what the target held, so a is gone after copying src. A source that is not a
    // hash table, or a stale target, leaves hH alone.
    ExpectBothFaces({
        {"fill ( 'a', 1 )", "hashtable.copy ( hH, src )", "copy", {oH, source}, {}, "{k='v',t=[1]}"},
        {"fill ( 'a', 1 )", "hashtable.copy ( hH, hH )", "copy", {oH, oH}, {}, "{a=1}"},
        {"fill ( 'a', 1 )", "hashtable.copy ( hH, hT )", "copy", {oH, oT}, {}, "{a=1}"},
        {"fill ( 'a', 1 )", "hashtable.copy ( stale, src )", "copy", {Stale(), source}, {}, "{a=1}"},
    });
    // The copy is the copy's: changing the source later leaves it.
    ExpectAfter("hashtable.copy ( hH, src ) table.add ( hashtable.get ( src, 't' ), 2 ) hashtable.set ( src, 'k', 0 )", "{k='v',t=[1]}");
    // Added to itself, it holds what it held before; copied from a table it holds, the same.
    ExpectAfter("fill ( 'a', 1 ) hashtable.add ( hH, 'self', hH )", "{a=1,self={a=1}}");
    // The source here lives inside the target, so its entries must be read before the target's old
    // ones are dropped; otherwise a=1 would be lost.
    ExpectAfter("hashtable.copy ( hH, hashtable.get ( hH, 'self' ) )", "{a=1}");
}

TEST_F(AIScriptAPI_HashTableTest, HandlesIntoRemovedEntriesNameNothing)
{
    // fill empties hH before adding it to itself, so the entry n is an empty hash table. nested
    // points into that entry, which is then removed.
    Do("fill ( 'n', hH ) nested = hashtable.get ( hH, 'n' ) hashtable.remove ( hH, 'n' )");
    EXPECT_EQ(RunLua("hashtable.getSize ( nested ), hashtable.get ( nested, 'n' )"), (std::vector<std::string>{"0", "nil"}));
    // Nothing is written through the dead handle, and copying from it changes nothing either.
    ExpectAfter("hashtable.add ( nested, 'x', 1 ) hashtable.copy ( hH, nested )", "{}");
    // Overwriting an entry ends the handles into it just as removing it does: the 5 added through
    // inner must not reach hH.
    ExpectAfter("hashtable.add ( hH, 't', hT ) inner = hashtable.get ( hH, 't' ) hashtable.set ( hH, 't', 1 ) table.add ( inner, 5 )", "{t=1}");
}

TEST_F(AIScriptAPI_HashTableTest, NewInstancesStartEmpty)
{
    EXPECT_EQ(RunLua("hashtable.getSize ( hashtable.newInstance ( ) )"), std::vector<std::string>{"0"});
    // NameOf prints handle here because the new table is not the watched one.
    EXPECT_EQ(RunNative("newInstance", {}), std::vector<std::string>{"handle"});
    // Plug-ins find functions by key, so a row's stored key has to match the one computed from its
    // package and function names.
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
        EXPECT_EQ(rPackage.GetFunctionAt(i)->iNativeKey, ScriptNativeKey::Of("hashtable", rPackage.GetFunctionAt(i)->pName));
    EXPECT_EQ(rPackage.GetFunctionCount(), 13u);
}
}
}
