/*
 * Runs a small script model against the engine and checks that table and hash table variables
 * belong to one instance, survive from one handler call to the next, and can be saved and loaded
 * into another instance. The handlers change the variables from Lua, and the test reads them back
 * through Dump, which turns a value into short text. The steps build on each other: later
 * expectations, and the saved data, depend on the earlier handler calls on the first instance.
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/File.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
// A model whose handlers keep their data in a table, a hash table and an XML value of their own.
const AITest::Files kCollector = {
    {"model.txt", "variable items table 1, two\nvariable names hashtable\nvariable doc xml <a/>\n"},
    {"handlers/onAdd.lua", "function Collector.onAdd ( v )\n"
                           "  table.add ( this.items ( ), v )\n"
                           "  local inner = table.newInstance ( )\n"
                           "  table.add ( inner, v )\n"
                           "  table.add ( this.items ( ), inner )\n"
                           "  hashtable.add ( this.names ( ), tostring ( v ), table.getSize ( this.items ( ) ) )\n"
                           "end\n"},
    {"handlers/onGrow.lua", "function Collector.onGrow ( )\n"
                            "  local last = table.getLast ( this.items ( ) )\n"
                            "  table.add ( last, 'grown' )\n"
                            "end\n"},
    {"handlers/onRead.lua", "function Collector.onRead ( )\n"
                            "  local t = this.items ( )\n"
                            "  text = table.getSize ( t ) .. ':' .. table.getAt ( t, 2 ) .. ':' .. table.getSize ( table.getLast ( t ) )\n"
                            "  text = text .. ':' .. hashtable.getKeyAt ( this.names ( ), 0 )\n"
                            "end\n"}};

// Recurses into nested tables, so a table holding 5 and a table of 5 and "grown" gives
// "[5,[5,grown]]". Strings are written without quotes, so the number 5 and the string "5" look the
// same.
std::string Dump(const AIVariable& value)
{
    char number[32];
    switch (value.GetType())
    {
    case AIVariable::kTypeNumber: std::snprintf(number, sizeof(number), "%g", double(value.GetNumberValue())); return number;
    case AIVariable::kTypeString: return value.GetStringValue().GetBuffer();
    case AIVariable::kTypeTable:
    {
        std::string text = "[";
        // The text starts as "[", so a size above 1 means an element was already written and a
        // comma is due.
        for (const AIVariable& element : *value.GetTableValue())
            text += (text.size() > 1 ? "," : "") + Dump(element);
        return text + "]";
    }
    // Only the count is shown; the keys are checked through onRead instead.
    case AIVariable::kTypeHashTable: return "{" + std::to_string(value.GetHashTableValue()->GetCount()) + "}";
    default: return "?";
    }
}

using AIScriptAPI_TableVariableTest = AITest::AIPackageRuntimeTest;

TEST_F(AIScriptAPI_TableVariableTest, EachInstanceKeepsItsOwnTableAcrossHandlersAndSaves)
{
    AIModel* model = Load("Collector", kCollector);
    ASSERT_NE(model, nullptr);
    // Instances of no object: the test's objects are stand-ins that only name objects.
    GamePlayer* const none = nullptr;
    // Declared before the instances that take their addresses, so they are destroyed after them.
    AIController first(none), second(none);
    AIInstance one(model, &first), two(model, &second);
    AIVariable value;
    value.SetNumberValue(5.0f);
    ASSERT_TRUE(one.CallHandler("onAdd", &value, 1));
    value.SetStringValue("x");
    ASSERT_TRUE(two.CallHandler("onAdd", &value, 1));
    // Grows the inner table in place: [5] becomes [5,grown] inside items, so getLast must hand out
    // the stored table itself.
    ASSERT_TRUE(one.CallHandler("onGrow", nullptr, 0));
    value.SetNumberValue(6.0f);
    // The call adds both 6 and a new inner [6], so the last element is now a table of one.
    ASSERT_TRUE(one.CallHandler("onAdd", &value, 1));

    EXPECT_EQ(Dump(*one.GetVariable("items")), "[1,two,5,[5,grown],6,[6]]");
    EXPECT_EQ(Dump(*two.GetVariable("items")), "[1,two,x,[x]]");
    EXPECT_EQ(Dump(*one.GetVariable("names")), "{2}");
    // The model's declaration is untouched.
    EXPECT_EQ(Dump(model->GetVariable("items")->oValue), "[1,two]");
    ASSERT_TRUE(one.CallHandler("onRead", nullptr, 0));
    // Six elements, 5 at index 2, one element in the last table, and "5" as the first key.
    EXPECT_EQ(Eval("text"), "6:5:1:5");

    // Saved in the stored form and given to a new instance as its value, the contents come back;
    // hash tables are not stored and come back empty.
    File saved, file;
    saved.OpenInMemory(true);
    ASSERT_TRUE(one.GetVariable("items")->Save(saved));
    ASSERT_TRUE(one.GetVariable("names")->Save(saved));
    file.OpenInMemory(true);
    file.AddData(saved.GetDataSize(), saved.GetData());
    AIVariable items, names;
    // Loaded in the order they were saved, since both values share one stream.
    ASSERT_TRUE(items.Load(file));
    ASSERT_TRUE(names.Load(file));
    AIController third(none);
    AIInstance three(model, &third);
    ASSERT_TRUE(three.SetInitialValue("items", items));
    ASSERT_TRUE(three.SetInitialValue("names", names));
    ASSERT_TRUE(three.ResetVariables());
    EXPECT_EQ(Dump(*three.GetVariable("items")), "[1,two,5,[5,grown],6,[6]]");
    EXPECT_EQ(Dump(*three.GetVariable("names")), "{0}");
    // Growing the restored inner table must leave the first instance's [6] as it was, which shows
    // that the two share no nested table.
    ASSERT_TRUE(three.CallHandler("onGrow", nullptr, 0));
    EXPECT_EQ(Dump(*three.GetVariable("items")), "[1,two,5,[5,grown],6,[6,grown]]");
    EXPECT_EQ(Dump(*one.GetVariable("items")), "[1,two,5,[5,grown],6,[6]]");
}
}
}
