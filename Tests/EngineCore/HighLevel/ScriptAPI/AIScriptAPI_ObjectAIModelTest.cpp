/*
 * Checks the object functions that add, find, enable and read AI models through both faces: the
 * Lua one, run with Eval() or luaL_dostring, and the native callback that Native() looks up in the
 * package. Both faces work on the same crate, so what one changes is checked through the other.
 * The constructor loads the model and makes its instance, but a script can use hCrate only after
 * Begin() has made that instance the running one and registered the handle.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/QelX/AIVariable.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"
#include "Tests/Support/NativeValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// onHit is the handler that hasAIEventHandler has to find, and hits starts at 0, the value the
// variable test reads first.
const AITest::Files kGuardModel = {{"model.txt", "variable hits number 0\n"},
                              {"handlers/onHit.lua", "function Guard.onHit ( )\n"
                                                     "  hits = object.getAIModelCount ( nil )\n"
                                                     "end\n"},
                                   // Scripts get the functions whose names their code holds.
                                   {"handlers/onSetup.lua", "function Guard.onSetup ( )\n"
                                                            "  return object.addAIModel, object.enableAIModel, object.getAIModelNameAt,\n"
                                                            "         object.hasAIModel, object.hasAIEventHandler, object.getAIVariable, object.setAIVariable\n"
                                                            "end\n"}};

// The AI model functions on a crate, from inside a running call of the Guard model.
class AIScriptAPI_ObjectAIModelTest : public AITest::AIPackageRuntimeTest
{
protected:
    AIScriptAPI_ObjectAIModelTest()
    {
        pGuard = Load("Guard", kGuardModel);
        // The instance is made even when loading gave null, so each test asserts pGuard before it
        // calls Begin().
        oInstance.emplace(pGuard, nullptr);
    }
    ~AIScriptAPI_ObjectAIModelTest() override
    {
        // Pops only what Begin() pushed. Members are destroyed after this body, so oInstance still
        // exists while it is popped.
        if (bRunning)
            AIInstance::PopRunning(&oRuntime);
    }

    void Begin()
    {
        // A failed push leaves Begin() before bRunning is set, so the destructor then pops
        // nothing.
        ASSERT_TRUE(AIInstance::PushRunning(&*oInstance, &oRuntime));
        bRunning = true;
        hCrate = oRuntime.AddHandle(ScriptHandleTable::kKindObject, &oCrate);
        // The handle's number travels as the pointer value of the light userdata; it is not an
        // address and must not be dereferenced.
        lua_pushlightuserdata(State(), reinterpret_cast<void*>(uintptr_t(hCrate)));
        lua_setglobal(State(), "hCrate");
    }

    QelX::AIVariable Native(const char* name, std::vector<QelX::AIVariable> arguments)
    {
        const ScriptAPIPackage& package = AIScriptAPI_Object::GetInstance();
        QelX::AIVariable output;
        // The search covers every list and does not stop at a match. A name found nowhere leaves
        // the output as constructed, with no failure reported, so check the spelling when a result
        // looks empty.
        for (uint32 list = 0; list < ScriptAPIPackage::kListCount; ++list)
            for (uint32 i = 0; i < package.GetList(list).iFunctionCount; ++i)
                if (const ScriptAPIFunction& function = package.GetList(list).pFunctions[i]; std::string(function.pName) == name)
                    function.pNativeCallback(int(arguments.size()), arguments.data(), &output);
        return output;
    }

    AIModel* pGuard = nullptr;
    std::optional<AIInstance> oInstance;
    Object oCrate;
    uint64 hCrate = 0;
    bool bRunning = false;
};

TEST_F(AIScriptAPI_ObjectAIModelTest, AModelIsAddedOnceFoundByNameAndEnabledOrNot)
{
    ASSERT_NE(pGuard, nullptr);
    Begin();
    const QelX::AIVariable crate = Testing::Handle(hCrate);
    EXPECT_EQ(Eval("object.getAIModelCount ( hCrate )"), "0");
    EXPECT_EQ(Eval("object.addAIModel ( hCrate, 'Guard' )"), "true");
    // Adding the model a second time also answers true, yet the count below stays 1.
    EXPECT_TRUE(Native("addAIModel", {crate, Testing::Text("Guard")}).iBoolean);
    EXPECT_EQ(Eval("object.getAIModelCount ( hCrate )"), "1");
    EXPECT_STREQ(Native("getAIModelNameAt", {crate, Testing::Number(0)}).pString, "Guard");
    // With one model, index 0 is the last; index 1 gives an empty text, not an error.
    EXPECT_EQ(Eval("object.getAIModelNameAt ( hCrate, 1 )"), "");
    EXPECT_EQ(Eval("object.hasAIModel ( hCrate, 'Guard' )"), "true");
    // Names must match whole: "Guar" is only the start of "Guard".
    EXPECT_FALSE(Native("hasAIModel", {crate, Testing::Text("Guar")}).iBoolean);
    EXPECT_EQ(Eval("object.hasAIEventHandler ( hCrate, 'Guard', 'onHit' )"), "true");
    EXPECT_FALSE(Native("hasAIEventHandler", {crate, Testing::Text("Guard"), Testing::Text("onMiss")}).iBoolean);

    // One face switches the instance off and the other on again; the flag is read from the
    // instance itself, not through the script functions.
    Native("enableAIModel", {crate, Testing::Text("Guard"), Testing::Boolean(false)});
    EXPECT_FALSE(oCrate.GetAIController()->GetInstanceAt(0)->IsEnabled());
    EXPECT_EQ(luaL_dostring(State(), "object.enableAIModel ( hCrate, 'Guard', true )"), 0);
    EXPECT_TRUE(oCrate.GetAIController()->GetInstanceAt(0)->IsEnabled());

    // A model that cannot be found adds nothing; the controller stays.
    EXPECT_EQ(Eval("object.addAIModel ( hCrate, 'Missing' )"), "false");
    EXPECT_EQ(Eval("object.getAIModelCount ( hCrate )"), "1");
    EXPECT_EQ(Eval("object.getAIModelCount ( nil )"), "0");
}
TEST_F(AIScriptAPI_ObjectAIModelTest, AVariableTakesOnlyValuesOfItsType)
{
    ASSERT_NE(pGuard, nullptr);
    Begin();
    const QelX::AIVariable crate = Testing::Handle(hCrate);
    EXPECT_EQ(Eval("object.getAIVariable ( hCrate, 'Guard', 'hits' )"), "nil") << "no instance yet";
    EXPECT_EQ(Eval("object.addAIModel ( hCrate, 'Guard' )"), "true");
    EXPECT_EQ(Eval("object.getAIVariable ( hCrate, 'Guard', 'hits' )"), "0");
    // A text that reads wholly as a number is converted: '12' is stored as the number 12.
    EXPECT_EQ(Eval("object.setAIVariable ( hCrate, 'Guard', 'hits', '12' )"), "true");
    EXPECT_EQ(Native("getAIVariable", {crate, Testing::Text("Guard"), Testing::Text("hits")}).fNumber, 12.0f);
    // "12a" has a character left over, so the call answers false and the next line still reads 12.
    EXPECT_FALSE(Native("setAIVariable", {crate, Testing::Text("Guard"), Testing::Text("hits"), Testing::Text("12a")}).iBoolean);
    EXPECT_EQ(Eval("object.getAIVariable ( hCrate, 'Guard', 'hits' )"), "12");
    // A name the model does not declare reads as nil, and setting it below is refused, so scripts
    // cannot add variables this way.
    EXPECT_EQ(Native("getAIVariable", {crate, Testing::Text("Guard"), Testing::Text("misses")}).iType, QelX::AIVariable::kTypeNil);
    EXPECT_EQ(Eval("object.setAIVariable ( hCrate, 'Guard', 'misses', 1 )"), "false");
}
}
}
