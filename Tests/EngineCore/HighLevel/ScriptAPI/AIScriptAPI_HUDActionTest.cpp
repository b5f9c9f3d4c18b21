/*
 * Drives HUD actions and timers through the script functions and checks what they leave in the HUD
 * objects. A command is opened, given arguments and closed, which appends bytes to the action's
 * program; calling the action by tag then stores the call's arguments in slots, and updates of the
 * HUD tree carry the program out. The first two tests repeat the same steps through Lua and
 * natively, on a HUD built anew for each pass, and the fixture's helpers turn program bytes and
 * argument slots into values that can be compared.
 */
#include "Tests/Support/HUDScriptTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::LogRecorder;
using Testing::Number;
using Testing::Text;

class AIScriptAPI_HUDActionTest : public Testing::HUDScriptTest
{
protected:
    // The braces pick the vector's iterator-range constructor, as pointers do not convert to
    // bytes, so this copies the whole program.
    static std::vector<uint8> Bytes(const HUDAction& action) { return {action.GetData(), action.GetData() + action.GetDataSize()}; }
    // Gives a call argument as text whatever its kind, so several slots can be joined and compared
    // at once; a slot that holds no boolean, number or string reads "none".
    static std::string Slot(const HUDAction& action, uint32 slot)
    {
        const HUDAction::Value& value = action.GetValue(slot);
        switch (value.iKind)
        {
        case HUDAction::kValueBoolean: return value.oBytes.GetData()[0] ? "true" : "false";
        case HUDAction::kValueNumber:
        {
            // The value is stored as raw bytes, so it is copied into a float rather than read
            // through a cast pointer, which could break alignment and aliasing rules.
            float number = 0.0f;
            std::memcpy(&number, value.oBytes.GetData(), 4);
            return std::to_string(int(number));
        }
        case HUDAction::kValueString: return reinterpret_cast<const char*>(value.oBytes.GetData());
        default: return "none";
        }
    }
};

// A program written command by command: codes keep their low byte, each argument its tag.
TEST_F(AIScriptAPI_HUDActionTest, ProgramsAreWrittenCommandByCommand)
{
    const QelX::AIVariable none{};
    for (bool native : {false, true})
    {
        const SmallHUD hud = Build();
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        LogRecorder log;
        // No command is open yet, so this push is refused, as is the one after the first
        // endActionCommand; these are the two log lines counted below, and neither adds a byte.
        call("pushActionCommandArgument", {hud.oGo, Number(1)});
        call("beginActionCommand", {hud.oGo, Number(258)});
        call("pushActionCommandArgument", {hud.oGo, Boolean(true)});
        call("pushActionCommandArgument", {hud.oGo, Number(1.0f)});
        call("pushActionCommandArgument", {hud.oGo, Text("ab")});
        call("pushActionCommandArgument", {hud.oGo, none});
        call("pushActionCommandRuntimeArgument", {hud.oGo, Number(7)});
        call("endActionCommand", {hud.oGo});
        call("pushActionCommandArgument", {hud.oGo, Number(2)});
        // -1 comes out as code 0 in the expected bytes, whereas 258, which is 0x102, comes out as
        // 2.
        call("beginActionCommand", {hud.oGo, Number(-1)});
        call("pushActionCommandArgument", {hud.oGo, hud.oLabel});
        call("endActionCommand", {hud.oGo});
        EXPECT_EQ(LogRecorder::CountBeginningWith("HUD : Trying to push an argument into a locked action..."), 2u);
        // An object argument is its handle kind and its identity (a component's address).
        std::vector<uint8> expected{2, 1, 1, 8, 0, 0, 0x80, 0x3F, 9, 3, 0, 0, 0, 'a', 'b', 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 7, 0xFF, 0, 10, 5};
        // The expected bytes are little-endian: 1.0f is 0x3F800000 and appears as 0, 0, 0x80,
        // 0x3F. The string's length 3 counts its terminating zero, nil is an object with kind 0
        // and eight zero bytes of identity, and 0xFF closes each command. The label's address
        // differs from run to run, so its eight bytes are added here, lowest first.
        const uint64 label = uint64(uintptr_t(hud.pLabel));
        for (uint32 i = 0; i < 8; ++i)
            expected.push_back(uint8(label >> (8 * i)));
        expected.push_back(0xFF);
        EXPECT_EQ(Bytes(*hud.pGo), expected) << (native ? "native" : "Lua");
    }
}

// Called by tag with its arguments, run, paused, resumed, stopped and finished.
TEST_F(AIScriptAPI_HUDActionTest, ActionsRunByTagWithTheirArguments)
{
    const QelX::AIVariable none{};
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        const SmallHUD hud = Build();
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        LogRecorder log;
        // Moves the label to the point of the call's first two arguments, then waits a second.
        call("beginActionCommand", {hud.oGo, Number(HUDAction::kCommandSetPosition)});
        call("pushActionCommandArgument", {hud.oGo, hud.oLabel});
        // Runtime values 7 and 8 stand for the call's slots 0 and 1, read when the command runs
        // and not when it is written.
        call("pushActionCommandRuntimeArgument", {hud.oGo, Number(7)});
        call("pushActionCommandRuntimeArgument", {hud.oGo, Number(8)});
        call("endActionCommand", {hud.oGo});
        call("beginActionCommand", {hud.oGo, Number(HUDAction::kCommandSleep)});
        call("pushActionCommandArgument", {hud.oGo, Number(1000)});
        call("endActionCommand", {hud.oGo});
        EXPECT_EQ(call("isActionRunning", {oLocal, Text("go")}), std::vector<std::string>{"false"});
        // A nil user means the local one here. The nil argument is skipped with a log line and
        // takes no slot, so 20 lands in slot 1 and four arguments are counted.
        EXPECT_EQ(call("callAction", {none, Text("go"), Number(10), none, Number(20), Text("x"), Boolean(true)}), std::vector<std::string>{"true"});
        EXPECT_EQ(LogRecorder::CountBeginningWith("Unsupported argument type"), 1u);
        EXPECT_EQ(hud.pGo->GetCallArgumentCount(), 4u);
        EXPECT_EQ(Slot(*hud.pGo, 0) + Slot(*hud.pGo, 1) + Slot(*hud.pGo, 2) + Slot(*hud.pGo, 3), "1020xtrue");
        // A call to a running action is refused before its arguments are stored, so slot 0 still
        // holds 10.
        EXPECT_EQ(call("callAction", {oLocal, Text("go"), Number(1)}), std::vector<std::string>{"false"});
        EXPECT_EQ(LogRecorder::CountBeginningWith("hud.callAction : action 'go' already running"), 1u);
        EXPECT_EQ(Slot(*hud.pGo, 0), "10");
        ASSERT_TRUE(pTree->Update(0.01f));
        // Percent become HUD units from -1 to 1: 10 / 50 - 1 = -0.8 and 20 / 50 - 1 = -0.6.
        EXPECT_NEAR(hud.pLabel->oPosition.x, -0.8f, 1e-5f);
        EXPECT_NEAR(hud.pLabel->oPosition.y, -0.6f, 1e-5f);
        EXPECT_EQ(call("isActionRunning", {oLocal, Text("go")}), std::vector<std::string>{"true"});
        call("pauseAction", {oLocal, Text("go")});
        EXPECT_EQ(call("isActionPaused", {oLocal, Text("go")}), std::vector<std::string>{"true"});
        call("resumeAction", {none, Text("go")});
        EXPECT_EQ(call("isActionPaused", {oLocal, Text("go")}), std::vector<std::string>{"false"});
        call("pauseAction", {oLocal, Text("go")});
        call("stopAction", {oLocal, Text("go")});
        EXPECT_EQ(call("isActionRunning", {oLocal, Text("go")}), std::vector<std::string>{"false"});
        EXPECT_EQ(call("isActionPaused", {oLocal, Text("go")}), std::vector<std::string>{"false"});
        // A second call replaces the first one's arguments; finishing runs the rest at once.
        EXPECT_EQ(call("callAction", {oLocal, Text("go"), Number(30)}), std::vector<std::string>{"true"});
        EXPECT_EQ(hud.pGo->GetCallArgumentCount(), 1u);
        EXPECT_EQ(Slot(*hud.pGo, 1), "none");
        // No tree update happens here, so the move to 30 / 50 - 1 = -0.4 comes from finishAction
        // itself.
        call("finishAction", {oLocal, Text("go")});
        EXPECT_EQ(call("isActionRunning", {oLocal, Text("go")}), std::vector<std::string>{"false"});
        EXPECT_NEAR(hud.pLabel->oPosition.x, -0.4f, 1e-5f);
        // All at once.
        call("callAction", {oLocal, Text("go"), Number(0), Number(0)});
        call("pauseAllActions", {oLocal});
        EXPECT_TRUE(hud.pGo->IsPaused());
        call("resumeAllActions", {oLocal});
        EXPECT_FALSE(hud.pGo->IsPaused());
        // Another user's HUD is addressed, so the local action must keep running.
        call("stopAllActions", {oRemote});
        EXPECT_TRUE(hud.pGo->IsRunning());
        call("finishAllActions", {oLocal});
        EXPECT_FALSE(hud.pGo->IsRunning());
        call("callAction", {oLocal, Text("go")});
        call("stopAllActions", {oLocal});
        EXPECT_FALSE(hud.pGo->IsRunning());
        // Tags that name nothing, numbers as tags, and users that do not resolve.
        EXPECT_EQ(call("callAction", {oLocal, Text("none")}), std::vector<std::string>{"false"});
        EXPECT_EQ(call("isActionRunning", {oLocal, Text("none")}), std::vector<std::string>{"false"});
        EXPECT_EQ(call("callAction", {oRemote, Text("go")}), std::vector<std::string>{"false"});
        EXPECT_EQ(call("isActionRunning", {oRemote, Text("go")}), std::vector<std::string>{});
        // The action tagged 12 exists, yet the number 12 is not turned into a tag: the call fails,
        // stores no argument and logs no 'not found' line.
        pTree->CreateAction("12");
        EXPECT_EQ(call("callAction", {oLocal, Number(12)}), std::vector<std::string>{"false"});
        // callAction and isActionRunning already asked for 'none' above, so they have two lines by
        // now and the others one.
        for (const char* function : {"callAction", "stopAction", "pauseAction", "resumeAction", "finishAction", "isActionRunning", "isActionPaused"})
        {
            call(function, {oLocal, Text("none")});
            EXPECT_EQ(LogRecorder::CountBeginningWith((std::string("hud.") + function + " : action 'none' not found").c_str()),
                      std::string(function) == "callAction" || std::string(function) == "isActionRunning" ? 2u : 1u)
                << function;
        }
        EXPECT_EQ(LogRecorder::CountBeginningWith("hud.callAction : action '12' not found"), 0u);
        EXPECT_EQ(pTree->GetAction(String("12"))->GetCallArgumentCount(), 0u);
    }
}

// Timers: a period, an action kept when none is given, started from 0 unless paused.
TEST_F(AIScriptAPI_HUDActionTest, TimersTickTheirAction)
{
    const QelX::AIVariable none{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            return {
                {"beginActionCommand", {hud.oGo, Number(HUDAction::kCommandSetVisible)}, {}},
                {"pushActionCommandArgument", {hud.oGo, hud.oLabel}, {}},
                {"pushActionCommandArgument", {hud.oGo, Boolean(false)}, {}},
                {"endActionCommand", {hud.oGo}, {}},
                {"setTimerOnTickAction", {hud.oTick, hud.oGo}, {}},
                {"setTimerOnTickAction", {hud.oTick, none}, {}},
                {"setTimerTickTime", {hud.oTick, Number(0.5f)}, {}},
                {"startTimer", {hud.oTick}, {}},
            };
        },
        [&](const SmallHUD& hud) {
            EXPECT_EQ(hud.pTick->pAction, hud.pGo);
            EXPECT_EQ(hud.pTick->fPeriod, 0.5f);
            EXPECT_TRUE(hud.pTick->IsRunning());
            // 0.3 s is short of the 0.5 s period and 0.6 s is past it; the label is looked at
            // after one more short update, by when the called action has hidden it.
            ASSERT_TRUE(pTree->Update(0.3f));
            EXPECT_TRUE(hud.pLabel->HasFlags(HUDElement::kFlagVisible));
            ASSERT_TRUE(pTree->Update(0.3f));
            ASSERT_TRUE(pTree->Update(0.01f));
            EXPECT_FALSE(hud.pLabel->HasFlags(HUDElement::kFlagVisible));
            RunNative("stopTimer", {H(ScriptHandleTable::kKindHUDTimer, hud.pTick)});
            EXPECT_FALSE(hud.pTick->IsRunning());
            // A paused timer continues from its 0.25 s; the second start finds it running and sets
            // it back to 0.
            hud.pTick->fElapsedTime = 0.25f;
            hud.pTick->Pause();
            RunNative("startTimer", {H(ScriptHandleTable::kKindHUDTimer, hud.pTick)});
            EXPECT_EQ(hud.pTick->fElapsedTime, 0.25f);
            RunNative("startTimer", {H(ScriptHandleTable::kKindHUDTimer, hud.pTick)});
            EXPECT_EQ(hud.pTick->fElapsedTime, 0.0f);
        });
}

// The initial action is called at once; focus moves onto a component that can take it.
TEST_F(AIScriptAPI_HUDActionTest, InitialActionAndFocus)
{
    const SmallHUD hud = Build();
    hud.pGo->BeginCommand(HUDAction::kCommandSleep);
    // 0x447A0000 is the bit pattern of 1000.0f, a sleep of one second, so the action is still
    // running when it is checked.
    hud.pGo->PushCommandArgument(HUDAction::kValueNumber, 0x447A0000);
    hud.pGo->EndCommand();
    EXPECT_EQ(RunLua("hud.setInitialAction ( nil, hud.getAction ( hLocal, 'go' ) )"), std::vector<std::string>{});
    EXPECT_TRUE(hud.pGo->IsRunning());
    hud.pButton->SetSize(Vector2(0.5f, 0.5f));
    EXPECT_EQ(RunLua("hud.setFocus ( hud.getComponent ( hLocal, 'button' ) )"), std::vector<std::string>{"true"});
    EXPECT_EQ(RunNative("getFocusedComponent", {oLocal}), std::vector<std::string>{"c:button"});
    // The order matters: killFocus is evaluated first, so the second result already shows nil.
    EXPECT_EQ(RunLua("hud.killFocus ( hLocal ), hud.getFocusedComponent ( hLocal )"), (std::vector<std::string>{"true", "nil"}));
}
}
}
