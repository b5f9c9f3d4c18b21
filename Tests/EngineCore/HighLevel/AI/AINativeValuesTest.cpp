/*
 * Checks how script variables cross between the engine's form and the native form, in both
 * directions. The fixture makes its own string pool and handle table the current ones. Going out,
 * the first test reads texts and handles back from what `ToNative` wrote. Coming in, the second
 * test registers a table and an object, then feeds `FromNative` a list of native values and
 * compares its answer and the variable left behind.
 */
#include "EngineCore/HighLevel/AI/AINativeValues.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"
#include "EngineCore/QelX/AIVariable.h"

#include "Tests/Support/AITestSupport.h"
#include "Tests/Support/NativeValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

class AINativeValuesTest : public ::testing::Test
{
protected:
    AINativeValuesTest()
    {
        // The pool is kept small, and a test can use up what is left of it with one allocation.
        oPool.Reserve(256);
        ScriptNativeStringPool::SetCurrent(&oPool);
        ScriptHandleTable::SetCurrent(&oHandles);
    }
    ~AINativeValuesTest() override
    {
        // The pool and the table are members and die right after this body, so the current
        // pointers must be cleared first or they would dangle into the next test.
        ScriptNativeStringPool::SetCurrent(nullptr);
        ScriptHandleTable::SetCurrent(nullptr);
    }

    static constexpr auto Native = &Testing::Native;
    static constexpr auto Text = &Testing::Text;
    static constexpr auto Number = &Testing::Number;

    // Must stay declared before `oObjects`, which is built from it: members are initialised in the
    // order of their declaration.
    std::vector<AITest::FakeObject> aObjects{{1, 10, true, false}, {1, 11, true, false}};
    AITest::FakeObjects oObjects{aObjects};
    ScriptNativeStringPool oPool;
    ScriptHandleTable oHandles;
};

TEST_F(AINativeValuesTest, EngineValuesGoOutAsCopiesAndHandles)
{
    // `values[0]` is left as constructed, which is the nil case.
    AIVariable values[8];
    values[1].SetNumberValue(2.5f);
    values[2].SetStringValue("hello");
    values[3].SetBooleanValue(true);
    values[4].SetType(AIVariable::kTypeTable);
    values[5].SetObjectValue(aObjects[0].AsObject());
    values[6].SetType(AIVariable::kTypeHashTable);
    values[7].SetType(AIVariable::kTypeXML);
    QelX::AIVariable out[8];
    for (uint32 i = 0; i < 8; ++i)
        AINativeValues::ToNative(values[i], out[i]);
    EXPECT_EQ(out[0].iType, QelX::AIVariable::kTypeNil);
    EXPECT_EQ(out[1].fNumber, 2.5f);
    ASSERT_EQ(out[2].iType, QelX::AIVariable::kTypeString);
    EXPECT_STREQ(out[2].pString, "hello");
    // The address must differ: the native side gets a copy of the text, not the engine string's
    // own buffer.
    EXPECT_NE(out[2].pString, values[2].GetStringValue().GetBuffer());
    EXPECT_EQ(out[3].iValue, 1u);
    // A handle is looked up together with its kind and must lead back to the very pointer the
    // variable holds.
    EXPECT_EQ(oHandles.GetHandle(out[4].iHandle, ScriptHandleTable::kKindTable), values[4].GetTableValue());
    EXPECT_EQ(oHandles.GetHandle(out[5].iHandle, ScriptHandleTable::kKindObject), aObjects[0].AsObject());
    EXPECT_EQ(oHandles.GetHandle(out[6].iHandle, ScriptHandleTable::kKindHashTable), values[6].GetHashTableValue());
    EXPECT_EQ(oHandles.GetHandle(out[7].iHandle, ScriptHandleTable::kKindXMLDocument), values[7].GetXMLValue());

    // An object since destroyed reads as nil; an empty text is still a text; a full pool gives null.
    aObjects[0].bGone = true;
    // `out[5]` still holds the handle from the loop, so reading nil here shows that the old result
    // was replaced.
    AINativeValues::ToNative(values[5], out[5]);
    EXPECT_EQ(out[5].iType, QelX::AIVariable::kTypeNil);
    AINativeValues::ToNative(AIVariable(), out[0]);
    values[2].SetStringValue("");
    AINativeValues::ToNative(values[2], out[2]);
    EXPECT_STREQ(out[2].pString, "");
    LogRecorder log;
    // Takes every byte still free (capacity less used), so even the empty text finds no room.
    oPool.Allocate(oPool.GetCapacity() - oPool.GetUsed());
    AINativeValues::ToNative(values[2], out[2]);
    // The type stays string although the pointer is null, so a reader has to check the pointer as
    // well as the type.
    EXPECT_EQ(out[2].iType, QelX::AIVariable::kTypeString);
    EXPECT_EQ(out[2].pString, nullptr);
}

TEST_F(AINativeValuesTest, NativeValuesComeInOnlyWhenTheyFitTheVariablesType)
{
    // Registered by address below, so it has to outlive every conversion that uses its handle.
    AIVariable::Table elements;
    elements.AddEmpty(2);
    elements[1].SetNumberValue(7.0f);
    const uint64 table = oHandles.AddHandle(ScriptHandleTable::kKindTable, &elements);
    const uint64 object = oHandles.AddHandle(ScriptHandleTable::kKindObject, aObjects[1].AsObject());

    struct Case
    {
        uint8 iVariableType;
        QelX::AIVariable oNative;
        bool bStored;
    };
    // A text becomes a number only if all of it parses, outer spaces aside: " 12.5 " is stored,
    // "12.5x" and "" are not. A number may become a string, but not a boolean. Nil clears an
    // object yet is refused for a string. A handle must be known and of the right kind, so `table
    // + 5` and an object's handle both fail for a table.
    const Case cases[] = {
        {AIVariable::kTypeNumber, Number(3.0f), true},
        {AIVariable::kTypeNumber, Text(" 12.5 "), true},
        {AIVariable::kTypeNumber, Text("12.5x"), false},
        {AIVariable::kTypeNumber, Text(""), false},
        {AIVariable::kTypeNumber, Native(QelX::AIVariable::kTypeBoolean, 1), false},
        {AIVariable::kTypeString, Text("words"), true},
        {AIVariable::kTypeString, Number(2.0f), true},
        {AIVariable::kTypeString, Native(QelX::AIVariable::kTypeNil, 0), false},
        {AIVariable::kTypeBoolean, Native(QelX::AIVariable::kTypeBoolean, 1), true},
        {AIVariable::kTypeBoolean, Number(1.0f), false},
        {AIVariable::kTypeTable, Native(QelX::AIVariable::kTypeHandle, table), true},
        {AIVariable::kTypeTable, Native(QelX::AIVariable::kTypeHandle, table + 5), false},
        {AIVariable::kTypeTable, Native(QelX::AIVariable::kTypeHandle, object), false},
        {AIVariable::kTypeObject, Native(QelX::AIVariable::kTypeHandle, object), true},
        {AIVariable::kTypeObject, Native(QelX::AIVariable::kTypeNil, 0), true},
        {AIVariable::kTypeObject, Number(1.0f), false},
        {AIVariable::kTypeHashTable, Native(QelX::AIVariable::kTypeHandle, table), false},
        {AIVariable::kTypeXML, Native(QelX::AIVariable::kTypeHandle, object), false},
        {AIVariable::kTypeNil, Number(1.0f), false},
    };
    for (const Case& test : cases)
    {
        AIVariable variable;
        // The type is set first because it decides what `FromNative` accepts.
        variable.SetType(test.iVariableType);
        AIVariable before = variable;
        EXPECT_EQ(AINativeValues::FromNative(test.oNative, variable), test.bStored) << int(test.iVariableType) << " from " << int(test.oNative.iType);
        // A refused value must leave the variable's type and number as they were.
        if (!test.bStored)
        {
            EXPECT_EQ(variable.GetType(), before.GetType());
            EXPECT_EQ(variable.GetNumberValue(), before.GetNumberValue());
        }
    }
    // The cases above check only whether a value is accepted; from here on the stored results are
    // checked.
    AIVariable number;
    number.SetType(AIVariable::kTypeNumber);
    AINativeValues::FromNative(Text(" 12.5 "), number);
    EXPECT_EQ(number.GetNumberValue(), 12.5f);
    AIVariable text;
    text.SetType(AIVariable::kTypeString);
    AINativeValues::FromNative(Number(2.0f), text);
    // 2.0 is written without a decimal part.
    EXPECT_EQ(text.GetStringValue(), "2");
    AIVariable copy;
    copy.SetType(AIVariable::kTypeTable);
    AINativeValues::FromNative(Native(QelX::AIVariable::kTypeHandle, table), copy);
    // Stops the test on a wrong count, since the next line reads element 1.
    ASSERT_EQ(copy.GetTableValue()->GetCount(), 2u);
    EXPECT_EQ((*copy.GetTableValue())[1].GetNumberValue(), 7.0f);
    AIVariable target;
    target.SetType(AIVariable::kTypeObject);
    AINativeValues::FromNative(Native(QelX::AIVariable::kTypeHandle, object), target);
    EXPECT_EQ(target.GetObjectValue(), aObjects[1].AsObject());
}
}
}
