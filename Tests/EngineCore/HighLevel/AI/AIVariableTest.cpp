/*
 * Checks how an AI variable stores, loads, copies and retypes its value. Small builders make
 * numbers, texts and tables; Stored turns a variable into bytes and LoadInto reads bytes back, so
 * most storage tests compare byte strings or feed handwritten ones. The copy tests concentrate on
 * sources that live inside their own target and on the cost of deep nesting. Object values are
 * resolved through hooks that FakeObjects supplies for the length of a test, and the XML tests
 * need a resource folder because a stored name refers to a template file.
 */
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/File.h"

#include "Tests/Support/AITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::Bytes;
using AITest::FakeObject;
using AITest::FakeObjects;
using Testing::LogRecorder;

// Saves into a memory file and returns its content. The length comes from the file, not from a
// terminator, so zero bytes inside the stored form survive.
std::string Stored(const AIVariable& value)
{
    File file;
    file.OpenInMemory(true);
    EXPECT_TRUE(value.Save(file));
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize());
}

// Loads `bytes` into `value`; answers where the cursor stopped.
uint32 LoadInto(AIVariable& value, const std::string& bytes)
{
    File file;
    file.OpenInMemory(true);
    file.AddData(uint32(bytes.size()), bytes.data());
    EXPECT_TRUE(value.Load(file));
    // The cursor tells how many bytes Load consumed; the round-trip test compares it with the
    // stored size.
    return file.GetCursor();
}

// Gives the XML as the engine writes it out. A variable that holds no XML gives an empty text.
std::string XMLText(const AIVariable& value)
{
    String text;
    if (value.GetXMLValue())
        value.GetXMLValue()->WriteToString(text);
    return text.GetBuffer();
}

// Nests by value: an element may itself come from Table, so a whole tree can be written as one
// expression.
AIVariable Table(std::vector<AIVariable> elements)
{
    AIVariable::Table table;
    for (const AIVariable& element : elements)
        table.Add(element);
    AIVariable value;
    value.SetTableValue(table);
    return value;
}

AIVariable Number(float number)
{
    AIVariable value;
    value.SetNumberValue(number);
    return value;
}

AIVariable Text(const char* text)
{
    AIVariable value;
    value.SetStringValue(text);
    return value;
}

// Saves a value of each kind, loads it into a fresh variable and saves that again. Equal bytes on
// the second save show that nothing was lost, without a comparison written for each type.
TEST(AIVariableTest, EveryTypeRoundTripsThroughItsStoredForm)
{
    AIVariable xml;
    xml.LoadXMLText("<a x=\"1\"><b/></a>", true);
    AIVariable hash;
    hash.SetType(AIVariable::kTypeHashTable);
    hash.GetHashTableValue()->Add("key", Number(1.0f));
    AIVariable object;
    object.SetObjectValue(4, 9);
    AIVariable boolean;
    boolean.SetBooleanValue(true);
    // A type number beyond the named ones must survive as it is: 200 goes out and 200 comes back.
    AIVariable big;
    big.SetType(200);

    // One row of the round trip: a label for failure messages, the value to store and the type
    // expected after loading.
    struct Case
    {
        const char* pName;
        AIVariable oValue;
        uint8 iTypeBack;
    };
    const std::vector<Case> cases = {
        {"nil", AIVariable(), AIVariable::kTypeNil},
        {"number", Number(-2.5f), AIVariable::kTypeNumber},
        {"string", Text("hello"), AIVariable::kTypeString},
        {"empty string", Text(""), AIVariable::kTypeString},
        {"boolean", boolean, AIVariable::kTypeBoolean},
        {"nested table", Table({Number(1.0f), Text("two"), Table({boolean, AIVariable()}), Table({})}), AIVariable::kTypeTable},
        {"xml", xml, AIVariable::kTypeXML},
        {"object", object, AIVariable::kTypeObject},
        {"hash table", hash, AIVariable::kTypeHashTable},
        {"type above 7", big, 200},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        const std::string bytes = Stored(test.oValue);
        AIVariable back;
        // Load must consume exactly what Save wrote; stopping short or running over would shift
        // whatever is read next.
        EXPECT_EQ(LoadInto(back, bytes), bytes.size());
        EXPECT_EQ(back.GetType(), test.iTypeBack);
        // Objects and hash tables are not stored: they come back as the null reference and empty.
        if (test.iTypeBack == AIVariable::kTypeObject)
            EXPECT_EQ(back.GetObjectID(), 0u);
        else if (test.iTypeBack == AIVariable::kTypeHashTable)
            EXPECT_EQ(back.GetHashTableValue()->GetCount(), 0u);
        else
            EXPECT_EQ(Stored(back), bytes);
    }
    // The writer sets its own layout: a space after the last attribute, CRLF line ends and a tab
    // for each level.
    EXPECT_EQ(XMLText(xml), "<a x=\"1\" >\r\n\t<b/>\r\n</a>");
}

// Pins the byte layout, which a round trip alone would not notice changing on both sides at once.
TEST(AIVariableTest, ATableOfThreeNumbersIsStoredAsCountedSections)
{
    // Type byte 4 marks the table and type byte 1 a number. The 32-bit count comes before the
    // elements, and each element sits in a section of its own.
    const std::string expected = Bytes()
                                     .U8(4)
                                     .U32(3)
                                     .Section(Bytes().U8(1).F32(1.0f))
                                     .Section(Bytes().U8(1).F32(2.0f))
                                     .Section(Bytes().U8(1).F32(3.0f))
                                     .s;
    EXPECT_EQ(Stored(Table({Number(1.0f), Number(2.0f), Number(3.0f)})), expected);
    // Five bytes are the type and the count. An element takes nine: four that the section adds,
    // one for the type and four for the float.
    EXPECT_EQ(expected.size(), 5u + 3 * 9);
}

TEST(AIVariableTest, AssignmentIsADeepCopyThatReplacesTheOldValue)
{
    AIVariable source = Table({Number(1.0f), Table({Text("inner")})});
    AIVariable target = Table({Number(7.0f), Number(8.0f), Number(9.0f)});
    // The flags differ before the assignment, so the 3 read from the target afterwards can only
    // have come from the source.
    target.SetFlags(1);
    source.SetFlags(3);
    source.SetStatus(2);
    target = source;
    ASSERT_EQ(target.GetTableValue()->GetCount(), 2u);
    EXPECT_EQ(target.GetFlags(), 3u);
    EXPECT_EQ(target.GetStatus(), 2u);
    // The copy owns its elements: changing the source leaves it alone.
    (*(*source.GetTableValue())[1].GetTableValue())[0].SetStringValue("changed");
    EXPECT_EQ((*(*target.GetTableValue())[1].GetTableValue())[0].GetStringValue(), "inner");

    // Assigning through the alias makes source and target the same variable, so clearing the
    // target first would lose the text.
    AIVariable self = Text("self");
    const AIVariable& alias = self;
    self = alias;
    // The argument refers to the very string being replaced.
    self.SetStringValue(self.GetStringValue());
    EXPECT_EQ(self.GetStringValue(), "self");
    // A table may take its own elements.
    AIVariable own = Table({Number(1.0f), Number(2.0f)});
    own.SetTableValue(*own.GetTableValue());
    EXPECT_EQ(own.GetTableValue()->GetCount(), 2u);
    // ...and a variable may take a value held inside it (x = x[1]), table or not.
    AIVariable nested = Table({Number(1.0f), Table({Text("kept"), Number(5.0f)})});
    // The source is part of the table that the assignment discards, so its value has to be taken
    // out before the old content goes.
    nested = (*nested.GetTableValue())[1];
    ASSERT_EQ(nested.GetTableValue()->GetCount(), 2u);
    EXPECT_EQ((*nested.GetTableValue())[0].GetStringValue(), "kept");
    // The same with a text as the source, so the variable also changes its type while the text is
    // still needed.
    nested = (*nested.GetTableValue())[0];
    EXPECT_EQ(nested.GetStringValue(), "kept");
}

// Guards against copying an element more than once per level. Two copies at each level would
// double the work every time, so a depth of 64 would need 2^64 lookups and the test would not end.
TEST(AIVariableTest, NestedTablesCopyEachElementOnce)
{
    // Every copy of an object value looks its object up once: the lookups count the leaf's copies.
    std::vector<FakeObject> objects = {{1, 10}};
    FakeObjects world(objects);
    // Both are static because the hook is a plain function pointer: the lambda that replaces it
    // cannot capture, but it can reach statics.
    static uint32 lookups;
    static decltype(KernelHooks::pfnFindObject) find;
    KernelHooks hooks = Kernel::GetInstance()->GetHooks();
    // Keeps the lookup that was installed so far; the counting hook forwards to it and finds the
    // same objects.
    find = hooks.pfnFindObject;
    hooks.pfnFindObject = [](Game* game, uint32 objectID, uint32 sceneID) {
        ++lookups;
        return find(game, objectID, sceneID);
    };
    ASSERT_TRUE(Kernel::GetInstance()->SetHooks(hooks));

    AIVariable deep;
    deep.SetObjectValue(objects[0].AsObject());
    uint32 depth = 0;
    // The depth carries over between rounds: the same value is wrapped from 0 to 1, then to 8,
    // then to 64 tables.
    for (const uint32 target : {1u, 8u, 64u})
    {
        for (; depth < target; ++depth)
            deep = Table({deep});
        // Wrapping the value made copies of its own, so the counter restarts just before the copy
        // being measured.
        lookups = 0;
        const AIVariable copy = deep;
        ASSERT_EQ(lookups, 1u) << "depth " << depth;
        lookups = 0;
        // A player's environment variable takes a save's table the same way.
        AIVariable variable = Table({Number(1.0f)});
        variable.SetTableValue(*deep.GetTableValue());
        ASSERT_EQ(lookups, 1u) << "depth " << depth;
        // Walks down the copy, one table per level, to show that the single lookup still delivered
        // the object at the bottom.
        const AIVariable* level = &copy;
        for (uint32 i = 0; i < depth; ++i)
            level = &(*level->GetTableValue())[0];
        EXPECT_EQ(level->GetObjectValue(), objects[0].AsObject());
    }

    // A table set from an element inside itself keeps that element's value.
    AIVariable outer = Table({Table({Number(2.0f), Number(3.0f)}), Number(1.0f)});
    // The argument lies inside the table being replaced. The result must be its two numbers, 2 and
    // 3, not the outer pair.
    outer.SetTableValue(*(*outer.GetTableValue())[0].GetTableValue());
    ASSERT_EQ(outer.GetTableValue()->GetCount(), 2u);
    EXPECT_EQ((*outer.GetTableValue())[1].GetNumberValue(), 3.0f);
}

// Walks one variable through several types. Setting the type it already has keeps the value, while
// a change of type starts from an empty one.
TEST(AIVariableTest, SetTypeKeepsASameTypeValueAndEmptiesOnChange)
{
    AIVariable value = Table({Number(1.0f)});
    value.SetType(AIVariable::kTypeTable);
    EXPECT_EQ(value.GetTableValue()->GetCount(), 1u);
    value.SetType(AIVariable::kTypeString);
    EXPECT_EQ(value.GetStringValue().GetLength(), 0u);
    value.SetStringValue("a");
    // The length counts the terminator, so "a" measures 2, whereas a string just created by
    // SetType measures 0.
    EXPECT_EQ(value.GetStringValue().GetLength(), 2u);
    value.SetStringValue("");
    EXPECT_EQ(value.GetStringValue().GetLength(), 0u);
    value.SetType(AIVariable::kTypeNumber);
    EXPECT_EQ(value.GetNumberValue(), 0.0f);
    value.SetType(AIVariable::kTypeXML);
    ASSERT_NE(value.GetXMLValue(), nullptr);
    EXPECT_TRUE(value.GetXMLValue()->IsEmpty());
    value.SetType(AIVariable::kTypeNil);
    // The XML accessor answers null once the type has moved on, so a pointer fetched earlier
    // should not be kept across SetType.
    EXPECT_EQ(value.GetXMLValue(), nullptr);
}

// Load does not clear a table that is already there: one element kept and two loaded make three,
// with the old one first. A caller that wants replacement has to start from a variable that is not
// a table.
TEST(AIVariableTest, LoadingATableIntoATableAppends)
{
    AIVariable value = Table({Text("kept")});
    LoadInto(value, Stored(Table({Number(1.0f), Number(2.0f)})));
    ASSERT_EQ(value.GetTableValue()->GetCount(), 3u);
    EXPECT_EQ((*value.GetTableValue())[0].GetStringValue(), "kept");
    EXPECT_EQ((*value.GetTableValue())[2].GetNumberValue(), 2.0f);
}

TEST(AIVariableTest, StoredCountsAndNestingAreBoundedByTheData)
{
    LogRecorder log;
    // Four billion elements announced in a few bytes: only the elements present are read.
    AIVariable value;
    // The count says 4294967295, yet only one section follows. Loading ends with the data and
    // keeps that one element, and the announced count appears in the log.
    LoadInto(value, Bytes().U8(4).U32(0xFFFFFFFF).Section(Bytes().U8(1).F32(5.0f)).s);
    ASSERT_EQ(value.GetTableValue()->GetCount(), 1u);
    EXPECT_EQ((*value.GetTableValue())[0].GetNumberValue(), 5.0f);
    EXPECT_EQ(LogRecorder::CountBeginningWith("AI variable table of 4294967295 elements"), 1u);

    // Tables nested past the limit are cut there.
    Bytes nested = Bytes().U8(4).U32(0);
    // Wraps an empty table from the inside out, ten levels more than the limit allows.
    for (uint32 i = 0; i < AIVariable::kMaxStoredDepth + 10; ++i)
        nested = Bytes().U8(4).U32(1).Section(nested);
    AIVariable deep;
    LoadInto(deep, nested.s);
    uint32 depth = 0;
    // Counts the tables that hold an element, following the first element down until a level is
    // empty or no table.
    for (const AIVariable* level = &deep; level->GetTableValue() && level->GetTableValue()->GetCount(); level = &(*level->GetTableValue())[0])
        ++depth;
    EXPECT_EQ(depth, AIVariable::kMaxStoredDepth);
    // One message covers the whole cut, although ten levels lie beyond it.
    EXPECT_EQ(LogRecorder::CountBeginningWith("AI variable tables nested deeper"), 1u);
}

// The first two objects share ID 10 and differ only in their scene, 1 and 2, so a value has to
// keep both numbers to tell them apart.
TEST(AIVariableTest, ObjectValuesNameObjectsByIDsThroughTheCurrentGame)
{
    std::vector<FakeObject> objects = {{1, 10}, {2, 10}, {0, 0x80000005, false}, {3, 11, false}};
    FakeObjects world(objects);
    AIVariable inScene, otherScene, runtime, sceneless;
    inScene.SetObjectValue(objects[0].AsObject());
    otherScene.SetObjectValue(objects[1].AsObject());
    runtime.SetObjectValue(objects[2].AsObject());
    sceneless.SetObjectValue(objects[3].AsObject());
    EXPECT_EQ(inScene.GetObjectSceneID(), 1u);
    EXPECT_EQ(inScene.GetObjectValue(), objects[0].AsObject());
    EXPECT_EQ(runtime.GetObjectValue(), objects[2].AsObject());

    // Forgetting an object clears values of its scene, and runtime values whatever their scene.
    AIVariable table = Table({inScene, otherScene, runtime});
    // Called on the table, it reaches the elements: the value for scene 1 loses its ID, while the
    // one with the same ID in scene 2 keeps it.
    table.ForgetObject(objects[0].AsObject());
    table.ForgetObject(objects[2].AsObject());
    sceneless.ForgetObject(objects[3].AsObject());
    EXPECT_EQ((*table.GetTableValue())[0].GetObjectID(), 0u);
    // A forgotten reference is still an object value, just one that names nothing.
    EXPECT_EQ((*table.GetTableValue())[0].GetType(), AIVariable::kTypeObject);
    EXPECT_EQ((*table.GetTableValue())[1].GetObjectID(), 10u);
    EXPECT_EQ((*table.GetTableValue())[2].GetObjectID(), 0u);
    // Still 11 after the ForgetObject call above, so forgetting an object does not clear every
    // value that names it.
    EXPECT_EQ(sceneless.GetObjectID(), 11u);

    // A copy never names a vanished object.
    objects[1].bGone = true;
    AIVariable copy;
    copy = otherScene;
    EXPECT_EQ(copy.GetType(), AIVariable::kTypeObject);
    EXPECT_EQ(copy.GetObjectSceneID(), 0u);
    EXPECT_EQ(copy.GetObjectID(), 0u);
    // Null is a valid argument and reads back as null.
    copy.SetObjectValue(nullptr);
    EXPECT_EQ(copy.GetObjectValue(), nullptr);
}

// Uses the resource fixture because these tests put template files into its data folder.
class AIVariableXMLTest : public AITest::AIResourceTest
{
};

TEST_F(AIVariableXMLTest, XMLTextIsParsedAndANameWithoutAngleBracketNamesATemplate)
{
    // The file has to be in place before the name Menu is loaded from the stored bytes.
    oFolder.Write("Resources/XML/Menu.xml", "<menu><item/></menu>");
    AIVariable text, named, empty;
    LoadInto(text, Bytes().U8(7).Str("<root a=\"b\"/>").s);
    EXPECT_EQ(XMLText(text), "<root a=\"b\" />");
    LoadInto(named, Bytes().U8(7).Str("Menu").s);
    // A stored name leaves a link to its template, which the storing and copying steps below rely
    // on.
    ASSERT_NE(named.GetXMLValue()->GetTemplate(), nullptr);
    EXPECT_EQ(XMLText(named), "<menu>\r\n\t<item/>\r\n</menu>");
    LoadInto(empty, Bytes().U8(7).Str("").s);
    EXPECT_TRUE(empty.GetXMLValue()->IsEmpty());

    // An unedited template value is stored by name; its copy is built from the same template.
    EXPECT_EQ(Stored(named), Bytes().U8(7).Str("Menu").s);
    AIVariable copy;
    copy = named;
    EXPECT_EQ(copy.GetXMLValue()->GetTemplate(), named.GetXMLValue()->GetTemplate());
}

// Covers the exception to storing by name. Were the name written after an edit, loading would
// build the plain menu again and the edit would be gone.
TEST_F(AIVariableXMLTest, AnEditedTemplateValueIsStoredAsItsTextSoTheEditsSurvive)
{
    oFolder.Write("Resources/XML/Menu.xml", "<menu/>");
    AIVariable named;
    LoadInto(named, Bytes().U8(7).Str("Menu").s);
    ASSERT_TRUE(named.GetXMLValue()->CreateFromTemplate(named.GetXMLValue()->GetTemplate()));
    // From here on the content differs from the template, so Save writes the text of the element
    // instead of Menu.
    named.GetXMLValue()->CreateFromString("<menu edited=\"1\"/>");
    AIVariable back;
    LoadInto(back, Stored(named));
    EXPECT_EQ(XMLText(back), "<menu edited=\"1\" />");
}

TEST_F(AIVariableXMLTest, ATemplateNameFromDataStaysInsideTheDataFolder)
{
    LogRecorder log;
    // Lies two levels above Resources/XML, exactly where ../../Outside would lead, so a name that
    // was followed would give a value that is not empty.
    oFolder.Write("Outside.xml", "<secret/>");
    for (const char* name : {"../../Outside", "/etc/passwd"})
    {
        AIVariable value;
        LoadInto(value, Bytes().U8(7).Str(name).s);
        EXPECT_TRUE(value.GetXMLValue()->IsEmpty()) << name;
    }
    // Both names, the relative one and the absolute one, are reported, each once.
    EXPECT_EQ(LogRecorder::CountBeginningWith("XML template name '"), 2u);
}
}
}
