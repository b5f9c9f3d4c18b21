/*
 * Compares object records built from --ai-model and --ai-value options with records built by hand.
 * The first test fills one record through ObjectRecordOptions::Apply and another through
 * AIVariable and AddAIInitialValue, then expects WriteRecord to give the same bytes for both. The
 * second test applies one bad value after another and looks for the reason in
 * ToolArguments::GetRefusal. A value goes to the model given last, so the tests give --ai-model
 * before the values that belong to it.
 */
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::ObjectRecordDescription;
using Tools::ObjectRecordOptions;

using ObjectAIValueOptionsTest = ObjectRecordTest;

// An instance's initial values of every type the record stores are written as the engine's own
// values save: a table with its nested elements, XML text, and the types that store no value.
TEST_F(ObjectAIValueOptionsTest, EveryTypeIsWrittenAsTheEnginesValueSaves)
{
    ObjectRecordDescription given;
    ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-model", "Guard", given));
    // In the table value a comma splits elements only outside quotes, braces and nested text: "a,
    // b" stays one string and {0.5, nil, true} one inner table, so path holds six elements. A type
    // without a colon, such as object or nil, takes no value.
    for (const char* value : {"path=table:15, \"a, b\", {0.5, nil, true}, object, hashtable, xml:<a/>", "doc=xml:<guard/>", "target=object",
                              "memory=hashtable", "nothing=nil", "hp=number:3"})
        ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-value", value, given)) << value << ": " << Tools::ToolArguments::GetRefusal();

    ObjectRecordDescription expected;
    expected.AddAIModel("Guard");
    // inner[1] is never set, nor is nothing further down: a new AIVariable has to equal what the
    // text nil gives.
    AIVariable inner[3], outer[6], xml;
    inner[0].SetNumberValue(0.5f);
    inner[2].SetBooleanValue(true);
    AIVariable::Table innerTable, outerTable;
    // A table keeps its elements by position, so they are added in the order of the option text.
    for (const AIVariable& element : inner)
        innerTable.Add(element);
    outer[0].SetNumberValue(15.0f);
    outer[1].SetStringValue("a, b");
    outer[2].SetTableValue(innerTable);
    outer[3].SetType(AIVariable::kTypeObject);
    outer[4].SetType(AIVariable::kTypeHashTable);
    outer[5].LoadXMLText(String("<a/>"), false);
    for (const AIVariable& element : outer)
        outerTable.Add(element);
    AIVariable path, doc, target, memory, nothing, hp;
    path.SetTableValue(outerTable);
    doc.LoadXMLText(String("<guard/>"), false);
    target.SetType(AIVariable::kTypeObject);
    memory.SetType(AIVariable::kTypeHashTable);
    hp.SetNumberValue(3.0f);
    // The names come in the order of the options above, because the records are compared byte for
    // byte.
    for (const auto& [name, value] : {std::pair<const char*, const AIVariable*>{"path", &path}, {"doc", &doc}, {"target", &target},
                                      {"memory", &memory}, {"nothing", &nothing}, {"hp", &hp}})
        ASSERT_TRUE(expected.AddAIInitialValue(name, *value));
    EXPECT_EQ(WriteRecord(given), WriteRecord(expected));
}

// What the engine would read otherwise: a repeated name (it stops reading the instance's values
// there), more values than its count byte holds, a template's name it cannot bind here, and values
// the model file's declarations refuse too.
TEST_F(ObjectAIValueOptionsTest, RefusesWhatTheEngineWouldReadOtherwise)
{
    const struct
    {
        const char* pValue;
        // Only a part of the refusal, searched for with find, so the full message may say more
        // around it.
        const char* pReason;
    } cases[] = {
        {"hp=number:12abc", "'12abc' is not a finite number"},
        {"alert=boolean:yes", "'yes' is neither true nor false"},
        {"hp=vector:1", "'vector' is none of: nil, number, string, boolean, table, object, hashtable, xml"},
        {"target=object:3", "object values hold no initial value"},
        {"path=table:1,,2", "an element is empty"},
        {"doc=xml:Orders", "'Orders' is no XML text: an initial value here takes XML text, not a template's name"},
        {"doc=xml:<guard", "the XML text does not parse"},
        {"hp", "takes VAR=TYPE[:VALUE]"},
        {"=number:1", "no variable name before '='"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pValue);
        ObjectRecordDescription record;
        ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-model", "Guard", record));
        // Without this a reason left over from the case before could satisfy the search below.
        Tools::ToolArguments::ClearRefusal();
        EXPECT_FALSE(ObjectRecordOptions::Apply("--ai-value", test.pValue, record));
        EXPECT_NE(Tools::ToolArguments::GetRefusal().find(test.pReason), std::string::npos) << Tools::ToolArguments::GetRefusal();
    }

    ObjectRecordDescription repeated;
    ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-model", "Guard", repeated));
    ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-value", "hp=number:1", repeated));
    // The value 2 is fine in itself; only the name hp, taken by the option before, makes this
    // fail.
    EXPECT_FALSE(ObjectRecordOptions::Apply("--ai-value", "hp=number:2", repeated));
    EXPECT_NE(Tools::ToolArguments::GetRefusal().find("'hp' has an initial value already"), std::string::npos);
    // Another model's instance has values of its own.
    ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-model", "Walker", repeated));
    EXPECT_TRUE(ObjectRecordOptions::Apply("--ai-value", "hp=number:2", repeated)) << Tools::ToolArguments::GetRefusal();

    // 255 values fit the count byte; one more is refused.
    ObjectRecordDescription full;
    ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-model", "Guard", full));
    // The names v0 to v254 all differ, and more is new as well, so the refusal after the loop can
    // come from the count alone and not from a repeated name.
    for (uint32 i = 0; i < ObjectRecordDescription::kMostAIInitialValues; ++i)
        ASSERT_TRUE(ObjectRecordOptions::Apply("--ai-value", "v" + std::to_string(i) + "=number:1", full)) << i;
    EXPECT_FALSE(ObjectRecordOptions::Apply("--ai-value", "more=number:1", full));
    EXPECT_NE(Tools::ToolArguments::GetRefusal().find("an instance holds 255 initial values at most"), std::string::npos);
}
}
}
