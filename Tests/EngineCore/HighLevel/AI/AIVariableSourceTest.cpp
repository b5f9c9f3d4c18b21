/*
 * Writes variable declarations as a model's source text, has the tool build them and checks the
 * typed values the loaded model gives back. The path runs from the declarations through BuildModel
 * and Get to the model's variable table, which the tests read through raw pointers. That table
 * belongs to the model held by the fixture, so it can be used while the fixture keeps that model.
 * One test covers element types and quoting, the other the nesting limit from both sides.
 */
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "Tests/Support/AITestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

class AIVariableSourceTest : public AITest::AIResourceTest
{
protected:
    // The variables of a model whose model.txt is `declarations`, built by the tool and loaded back.
    const AIModel::VariableTable* BuildAndLoad(const std::string& name, const std::string& declarations)
    {
        // A refused build gives null, as does a failed load below, so callers assert on the
        // pointer before they read the table.
        if (!BuildModel(name, {{"model.txt", declarations}}))
            return nullptr;
        // Replacing the pointer releases the model of an earlier call, which ends the fixture's
        // hold on the table returned then.
        pModel.reset(Get<AIModel>(name.c_str()));
        return pModel ? &pModel->GetVariables() : nullptr;
    }

private:
    // Makes the smart pointer call Release where it would otherwise delete the model.
    struct Release
    {
        void operator()(AIModel* model) const { model->Release(); }
    };
    // Destroyed with the fixture object, thus after TearDown has run but before the members of the
    // base class go.
    std::unique_ptr<AIModel, Release> pModel;
};

// A table takes elements of every type the stored form holds, nested tables too; quoted texts keep
// their commas, spaces, quotes and '#', and words that would be read otherwise.
TEST_F(AIVariableSourceTest, EveryElementTypeAndQuotedTextsLoadAsWritten)
{
    // Needed by the element xml:Orders, which names this template instead of holding XML text.
    oFolder.Write("Resources/XML/Orders.xml", "<orders/>");
    // The first two literals form one declaration of twelve elements. Commas inside quotes, inside
    // braces and in the attribute 1,2 do not separate its elements, and the unquoted # starts a
    // remark that reaches no element.
    const AIModel::VariableTable* variables =
        BuildAndLoad("Keeper", "variable path table 1, \"two, three\", false, nil, object, hashtable, {2, {\"deep\"}, {}}, xml:<leaf n='1'/>, "
                               "xml:Orders, \"nil\", -0.5, xml:\"<a b=\\\"1,2\\\"/>\"  # the path\n"
                               "variable motto string \"  on #1 duty \\\"now\\\" \"\n"
                               "variable doc xml \"<guard note=\\\"#2\\\"/>\"\n"
                               "variable plain string on duty\n"
                               "variable none table\n");
    ASSERT_NE(variables, nullptr);
    const AIVariable::Table* path = variables->Get("path")->oValue.GetTableValue();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetCount(), 12u);
    const AIVariable::Table& elements = *path;
    EXPECT_EQ(elements[0].GetNumberValue(), 1.0f);
    EXPECT_EQ(elements[1].GetStringValue(), "two, three");
    EXPECT_EQ(elements[2].GetType(), AIVariable::kTypeBoolean);
    EXPECT_FALSE(elements[2].GetBooleanValue());
    EXPECT_EQ(elements[3].GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(elements[4].GetType(), AIVariable::kTypeObject);
    // A declared object refers to nothing yet and reads as ID 0.
    EXPECT_EQ(elements[4].GetObjectID(), 0u);
    ASSERT_NE(elements[5].GetHashTableValue(), nullptr);
    EXPECT_EQ(elements[5].GetHashTableValue()->GetCount(), 0u);
    const AIVariable::Table* nested = elements[6].GetTableValue();
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->GetCount(), 3u);
    EXPECT_EQ((*nested)[0].GetNumberValue(), 2.0f);
    ASSERT_NE((*nested)[1].GetTableValue(), nullptr);
    EXPECT_EQ((*(*nested)[1].GetTableValue())[0].GetStringValue(), "deep");
    ASSERT_NE((*nested)[2].GetTableValue(), nullptr);
    EXPECT_EQ((*nested)[2].GetTableValue()->GetCount(), 0u);
    ASSERT_NE(elements[7].GetXMLValue(), nullptr);
    EXPECT_FALSE(elements[7].GetXMLValue()->IsEmpty());
    ASSERT_NE(elements[8].GetXMLValue(), nullptr);
    ASSERT_NE(elements[8].GetXMLValue()->GetTemplate(), nullptr);
    EXPECT_EQ(elements[8].GetXMLValue()->GetTemplate()->GetName(), "Orders");
    // Quotes make this a text, while the bare nil at index 3 became the nil type.
    EXPECT_EQ(elements[9].GetStringValue(), "nil");
    EXPECT_EQ(elements[10].GetNumberValue(), -0.5f);
    ASSERT_NE(elements[11].GetXMLValue(), nullptr);
    EXPECT_FALSE(elements[11].GetXMLValue()->IsEmpty());

    // The outer quotes and the backslashes go; the two leading spaces, the #1 and the trailing
    // space stay.
    EXPECT_EQ(variables->Get("motto")->oValue.GetStringValue(), "  on #1 duty \"now\" ");
    ASSERT_NE(variables->Get("doc")->oValue.GetXMLValue(), nullptr);
    EXPECT_FALSE(variables->Get("doc")->oValue.GetXMLValue()->IsEmpty());
    // An unquoted text runs to the end of its line, inner space included.
    EXPECT_EQ(variables->Get("plain")->oValue.GetStringValue(), "on duty");
    ASSERT_NE(variables->Get("none")->oValue.GetTableValue(), nullptr);
    EXPECT_EQ(variables->Get("none")->oValue.GetTableValue()->GetCount(), 0u);
}

// Tables nest as deep as the engine reads their elements: the innermost element at the limit loads;
// one level more is refused, where the engine would drop it.
TEST_F(AIVariableSourceTest, TablesNestAsDeepAsTheEngineReads)
{
    // The declared variable is itself a table, so kMaxStoredDepth - 1 braces inside it make
    // kMaxStoredDepth nested tables.
    const uint32 limit = AIVariable::kMaxStoredDepth - 1;
    const AIModel::VariableTable* variables =
        BuildAndLoad("Deep", "variable deep table " + std::string(limit, '{') + "7" + std::string(limit, '}') + "\n");
    ASSERT_NE(variables, nullptr);
    const AIVariable* element = &variables->Get("deep")->oValue;
    // The bound is inclusive: level 0 is the variable's own table, and the table at level limit
    // holds the 7.
    for (uint32 level = 0; level <= limit; ++level)
    {
        ASSERT_NE(element->GetTableValue(), nullptr) << level;
        ASSERT_EQ(element->GetTableValue()->GetCount(), 1u) << level;
        element = &(*element->GetTableValue())[0];
    }
    EXPECT_EQ(element->GetNumberValue(), 7.0f);

    LogRecorder log;
    EXPECT_FALSE(BuildModel("Deeper", {{"model.txt", "variable deep table " + std::string(limit + 1, '{') + "7" + std::string(limit + 1, '}') + "\n"}}));
    const std::vector<Testing::LogLine>& lines = LogRecorder::Lines();
    // Searches inside the text, so whatever precedes the message does not matter, but it must be
    // logged exactly once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const Testing::LogLine& line) { return line.sText.find("tables nest 64 deep at most") != std::string::npos; }),
              1);
}
}
}
