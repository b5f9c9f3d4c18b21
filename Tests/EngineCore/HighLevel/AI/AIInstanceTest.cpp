#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

#include "AITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Files = std::vector<std::pair<std::string, std::string>>;

// Every member appends its name to the global "trail".
std::string Member(const std::string& model, const std::string& member, const std::string& extra = "")
{
    return "function " + model + "." + member + " ( )\n  trail = ( trail or '' ) .. '" + member + ",'\n" + extra + "end\n";
}

Files WalkerFiles()
{
    const std::string failOnFlag = "  if failLeave then error ( 'stuck' ) end\n";
    return {{"model.txt", "variable speed number 2\ninitial Idle\n"},
            {"handlers/onInit.lua", Member("Walker", "onInit")},
            {"handlers/onEnterFrame.lua", Member("Walker", "onEnterFrame")},
            {"handlers/onHit.lua", Member("Walker", "onHit")},
            {"states/Idle/onEnter.lua", Member("Walker", "Idle_onEnter")},
            {"states/Idle/onLoop.lua", Member("Walker", "Idle_onLoop")},
            {"states/Idle/onLeave.lua", Member("Walker", "Idle_onLeave")},
            {"states/Run/onEnter.lua", Member("Walker", "Run_onEnter")},
            {"states/Run/onLeave.lua", Member("Walker", "Run_onLeave", failOnFlag)},
            {"states/Broken/onEnter.lua", Member("Walker", "Broken_onEnter", "  error ( 'broken' )\n")},
            {"states/Quiet/notes.txt", "a state without code\n"}};
}

class AIInstanceTest : public AITest::AIRuntimeResourceTest
{
protected:
    // What the members appended since the last look.
    std::string Trail()
    {
        lua_State* state = oRuntime.GetLuaState();
        lua_getglobal(state, "trail");
        const std::string trail = lua_isstring(state, -1) ? lua_tostring(state, -1) : "";
        lua_pop(state, 1);
        lua_pushnil(state);
        lua_setglobal(state, "trail");
        return trail;
    }

    void SetGlobalFlag(const char* name, bool value)
    {
        lua_pushboolean(oRuntime.GetLuaState(), value);
        lua_setglobal(oRuntime.GetLuaState(), name);
    }

    std::string StateName(const AIInstance& instance)
    {
        const String* name = instance.GetCurrentStateName();
        return name ? name->GetBuffer() : "none";
    }

};

TEST_F(AIInstanceTest, AMessageBeforeTheFirstFrameInitialisesFirst)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    EXPECT_EQ(instance.GetCurrentState(), -1);
    EXPECT_EQ(instance.GetVariable("speed")->GetNumberValue(), 2.0f);

    EXPECT_TRUE(instance.CallHandler("onHit", nullptr, 0));
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,onHit,");
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onEnterFrame,Idle_onLoop,");
    // Initialised once: a second message runs only its handler.
    EXPECT_TRUE(instance.CallHandler("onHit", nullptr, 0));
    EXPECT_EQ(Trail(), "onHit,");
    EXPECT_EQ(instance.CallHandlerResults("onMissing", 0, nullptr), -1);
}

TEST_F(AIInstanceTest, TheFirstFrameOnlyInitialises)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,");
    EXPECT_EQ(StateName(instance), "Idle");
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onEnterFrame,Idle_onLoop,");

    // A disabled instance keeps its state and refuses everything.
    instance.SetEnabled(false);
    EXPECT_FALSE(instance.RunOneFrame(0.03f));
    EXPECT_FALSE(instance.ChangeState("Run"));
    EXPECT_FALSE(instance.CallHandler("onHit", nullptr, 0));
    EXPECT_EQ(Trail(), "");
    EXPECT_EQ(StateName(instance), "Idle");
}

TEST_F(AIInstanceTest, StateChangesFollowTheirRules)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    ASSERT_TRUE(instance.Initialize());
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,");

    struct Step
    {
        const char* pState;
        bool bFailLeave;
        bool bResult;
        const char* pTrail;
        const char* pCurrent;
    };
    const Step steps[] = {
        {"Idle", false, true, "", "Idle"},                       // the current state: nothing called
        {"Run", false, true, "Idle_onLeave,Run_onEnter,", "Run"}, // leave, then enter
        {"Idle", true, false, "Run_onLeave,", "Run"},             // a failing onLeave keeps the state
        {"Quiet", false, true, "Run_onLeave,", "Quiet"},          // no onEnter code: entered silently
        {"Run", false, true, "Run_onEnter,", "Run"},              // no onLeave code: left silently
        {"Missing", false, false, "", "Run"},                     // undeclared
        {nullptr, false, false, "", "Run"},
        {"Broken", false, false, "Run_onLeave,Broken_onEnter,", "Broken"}, // a failing onEnter still enters
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pState ? step.pState : "null");
        SetGlobalFlag("failLeave", step.bFailLeave);
        EXPECT_EQ(instance.ChangeState(step.pState), step.bResult);
        EXPECT_EQ(Trail(), step.pTrail);
        EXPECT_EQ(StateName(instance), step.pCurrent);
    }
}

TEST_F(AIInstanceTest, AResetLeavesTheKeptStateBeforeInitialisingAgain)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    ASSERT_TRUE(instance.ChangeState("Run"));
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,Idle_onLeave,Run_onEnter,");
    instance.GetVariable("speed")->SetNumberValue(9.0f);

    EXPECT_TRUE(instance.Reset());
    EXPECT_EQ(instance.GetVariable("speed")->GetNumberValue(), 2.0f);
    EXPECT_EQ(StateName(instance), "Run");
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "Run_onLeave,onInit,Idle_onEnter,");
}

TEST_F(AIInstanceTest, WithoutAnInitialStateNoStateIsEnteredOrLeftOnItsOwn)
{
    AIModel* model = Load("Drifter", {{"handlers/onInit.lua", Member("Drifter", "onInit")},
                                      {"states/Walk/onEnter.lua", Member("Drifter", "Walk_onEnter")},
                                      {"states/Walk/onLeave.lua", Member("Drifter", "Walk_onLeave")}});
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onInit,");
    EXPECT_EQ(instance.GetCurrentState(), -1);
    EXPECT_TRUE(instance.ChangeState("Walk"));
    EXPECT_EQ(Trail(), "Walk_onEnter,");
    instance.Reset();
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onInit,");
    EXPECT_EQ(instance.GetCurrentState(), -1);
}

TEST_F(AIInstanceTest, NamesTooLongForTheFunctionBufferAreRefused)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    const std::string longest(AIInstance::kFunctionNameSize - 1 - std::string("_onLeave").size(), 'x');
    const std::string tooLong = longest + "x";
    // A fitting name reaches the runtime, which finds no such function.
    EXPECT_EQ(instance.CallStateOnLeave(longest.c_str()), -1);
    EXPECT_EQ(instance.CallStateOnLeave(tooLong.c_str()), -1);
    EXPECT_EQ(instance.CallStateOnEnter(std::string(4096, 'y').c_str()), -1);
    EXPECT_FALSE(instance.ChangeState(tooLong.c_str()));
    EXPECT_EQ(instance.CallStateOnLoop(nullptr), -1);
}
}
}
