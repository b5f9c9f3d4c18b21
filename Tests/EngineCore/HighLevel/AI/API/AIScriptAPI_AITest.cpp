/*
 * Runs a Lua handler on a model instance and checks what scripts can reach from it: their
 * variables, the attached object and user, and the ai functions. The handler collects its results
 * in one global text, which the test reads back after the call. Two helper functions registered in
 * Lua turn handles into kinds and supply a handle of the wrong kind. The other tests cover calls
 * made with no instance running and the way the package lists its functions.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"

#include "Tests/EngineCore/HighLevel/AI/AIRuntimeTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
// Fourteen results are gathered in order, so later calls see what earlier ones wrote: hits stays 3
// after 'x', becomes 7 from ' 7 ' and ends at 9. The loop counts to a literal 14 because some
// results are nil, and Lua's length operator is unreliable for a table with holes.
const AITest::Files kGuard = {
    {"model.txt", "variable hits number 3\nvariable label string bob\nvariable alive boolean true\nvariable target object\n"},
    {"handlers/onRun.lua", "function Guard.onRun ( hOther )\n"
                           "  local seen = { this.hits ( ), this.hits ( 'x' ), this.hits ( ' 7 ' ), this.label ( 12 ), this.label ( ),\n"
                           "                 this.alive ( 1 ), this.alive ( false ), kindOf ( this.target ( hOther ) ),\n"
                           "                 kindOf ( this.target ( aUser ( ) ) ), this.target ( nil ), kindOf ( this.getObject ( ) ),\n"
                           "                 this.getUser ( ), ai.setget ( 'missing', 1 ), this.setBaseVariable ( 'hits', 9 ) }\n"
                           "  text = ''\n"
                           "  for i = 1, 14 do text = text .. tostring ( seen [ i ] ) .. ' ' end\n"
                           "end\n"}};

// The kind of the handle a script holds, or nil.
int KindOf(lua_State* state)
{
    // Stays 0 when the handle table finds no entry, which the script then sees as nil.
    uint8 kind = 0;
    ScriptHandleTable::GetCurrent()->GetEntry(ScriptValues::LuaHandle(state, 1), kind);
    if (kind)
        lua_pushnumber(state, kind);
    else
        lua_pushnil(state);
    return 1;
}

int AUser(lua_State* state)
{
    // Static, so that the address behind the handle is still valid after this function returns.
    static uint32 user = 0;
    ScriptValues::PushHandle(state, ScriptHandleTable::kKindUser, &user);
    return 1;
}

using AIScriptAPI_AITest = AITest::AIRuntimeTest;

TEST_F(AIScriptAPI_AITest, HandlersReachTheirVariablesAndWhatTheyAreAttachedTo)
{
    AIModel* model = Load("Guard", kGuard);
    ASSERT_NE(model, nullptr);
    lua_register(State(), "kindOf", &KindOf);
    lua_register(State(), "aUser", &AUser);
    // The controller is given an object but no user, hence a handle from getObject and nil from
    // getUser.
    AIController controller(aObjects[0].AsObject());
    AIInstance instance(model, &controller);
    AIVariable other;
    other.SetObjectValue(aObjects[1].AsObject());
    ASSERT_TRUE(instance.CallHandler("onRun", &other, 1));
    // Values of the wrong type leave a variable as it was; nil clears an object.
    EXPECT_EQ(Eval("text"), "3 3 7 12 12 true false 2 2 nil 2 nil nil 9 ");
    EXPECT_EQ(instance.GetVariable("hits")->GetNumberValue(), 9.0f);
    // The handler passed the number 12; a string variable keeps it as text.
    EXPECT_EQ(instance.GetVariable("label")->GetStringValue(), String("12"));
    EXPECT_EQ(instance.GetVariable("target")->GetObjectValue(), nullptr);
}

TEST_F(AIScriptAPI_AITest, WithoutARunningInstanceEveryFunctionGivesNil)
{
    // The model is loaded but no instance is running, so the functions have nothing to act on and
    // must answer nil rather than raise an error.
    ASSERT_NE(Load("Guard", kGuard), nullptr);
    EXPECT_EQ(Eval("ai.setget('hits', 4)"), "nil");
    EXPECT_EQ(Eval("ai.setBaseVariable('hits')"), "nil");
    EXPECT_EQ(Eval("ai.getLinkedObject()"), "nil");
    EXPECT_EQ(Eval("ai.getLinkedUser()"), "nil");
}

TEST(AIScriptAPI_AIList, TheFunctionsAreInternalOrDeprecatedWithNoNativeFace)
{
    const AIScriptAPI_AI& package = AIScriptAPI_AI::GetInstance();
    EXPECT_EQ(package.GetFunctionCount() + package.GetConstantCount(), 0u);
    for (uint32 i = 0; i < package.GetInternalFunctionCount(); ++i)
        EXPECT_EQ(package.GetInternalFunctionAt(i)->pNativeCallback, nullptr);
    ASSERT_EQ(package.GetDeprecatedFunctionCount(), 1u);
    EXPECT_STREQ(package.GetDeprecatedFunctionAt(0)->pName, "setBaseVariable");
    // The old name shares its callback with the first internal function, so both behave alike.
    EXPECT_EQ(package.GetDeprecatedFunctionAt(0)->pCallback, package.GetInternalFunctionAt(0)->pCallback);
}
}
}
