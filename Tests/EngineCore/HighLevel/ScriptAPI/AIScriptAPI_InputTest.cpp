/*
 * Checks the input script package against the kernel's input device, from both Lua and the native
 * callbacks. The fixture starts a game with a local and a remote user, and the tests pass their
 * handles, an object's handle or nil to see who is obeyed. Queries are checked by their results,
 * while mode switches and setters are followed by a look at the device. Those rows build on each
 * other, so their order matters. The last tests pin the registered lists and follow the deprecated
 * event binding into the main user's HUD.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <set>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;

// The input package over the kernel's input device, as the client leaves it once a pack is open: a
// local user, a remote user and an object, each with a handle in Lua ("hLocal", "hRemote", "hObject")
// and for plug-ins.
class AIScriptAPI_InputTest : public Testing::ScriptPackageTest
{
protected:
    AIScriptAPI_InputTest() : ScriptPackageTest(AIScriptAPI_Input::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pGame = NewGame();
        ASSERT_TRUE(pGame->Start());
        // The game's start made its own handle table current; the test's handles are these.
        ScriptHandleTable::SetCurrent(&oHandles);
        // The local user takes the main user's ID, which is what lets the binding test find the
        // main user's HUD through pLocal. The remote one takes the next ID.
        pLocal = pGame->CreatePlayer(pGame->GetMainUserID(), Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        pRemote = pGame->CreatePlayer(pGame->GetMainUserID() + 1, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        ASSERT_TRUE(pLocal && pRemote);
        // Being local is a flag on the player and not a matter of the ID, so the second user has
        // to be made remote explicitly.
        pRemote->SetLocal(false);
        // The device's pointer, keyboard and joypads are set up before a test runs, as the joypad
        // queries expect joypad 0 to answer.
        Input()->PlatformInitPointer();
        Input()->PlatformInitKeyboard();
        Input()->PlatformInitJoypads();
        oLocal = UserHandle(pLocal, "hLocal");
        oRemote = UserHandle(pRemote, "hRemote");
        SetGlobal("hObject", New());
        // The native handle is made for the object that New has just added, the last in aObjects,
        // so the two lines must stay in this order.
        oObject = Testing::Handle(Handle(aObjects.back()));
    }

    // Registers the user once and gives the same handle to both faces: as a Lua global under the
    // given name and as the returned native value.
    QelX::AIVariable UserHandle(GamePlayer* user, const char* global)
    {
        const uint64 handle = oHandles.AddHandle(ScriptHandleTable::kKindUser, user);
        // The handle's number itself travels as the light userdata's pointer value; it is not an
        // address to be read through.
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(handle)));
        lua_setglobal(pState, global);
        return Testing::Handle(handle);
    }

    INPDevice* Input() const { return pKernel->GetINPDevice(); }

    Game* pGame = nullptr;
    GamePlayer* pLocal = nullptr;
    GamePlayer* pRemote = nullptr;
    // The native forms of the handles that Lua knows as hLocal, hRemote and hObject.
    QelX::AIVariable oLocal, oRemote, oObject;
};

TEST_F(AIScriptAPI_InputTest, JoypadQueriesAnswerLocalUsersForJoypadsZeroToSeven)
{
    // An index is cut to a whole number, so 0.9 still means joypad 0 and gives its type, 3, the
    // value of kJoypadTypePhone. Indices 8 and -1 are refused rather than clamped: a clamped -1
    // would have answered 3 as well. A remote user, an object and nil get the same 0 or false as a
    // joypad that isn't there.
    ExpectBothFaces({
        {"input.getJoypadType ( hLocal, 0 )", "getJoypadType", {oLocal, Number(0)}, {"3"}},
        {"input.getJoypadType ( hLocal, 0.9 )", "getJoypadType", {oLocal, Number(0.9f)}, {"3"}},
        {"input.getJoypadType ( hLocal, 8 )", "getJoypadType", {oLocal, Number(8)}, {"0"}},
        {"input.getJoypadType ( hLocal, -1 )", "getJoypadType", {oLocal, Number(-1)}, {"0"}},
        {"input.getJoypadType ( hRemote, 0 )", "getJoypadType", {oRemote, Number(0)}, {"0"}},
        {"input.getJoypadType ( hObject, 0 )", "getJoypadType", {oObject, Number(0)}, {"0"}},
        {"input.getJoypadType ( nil, 0 )", "getJoypadType", {QelX::AIVariable(), Number(0)}, {"0"}},
        {"input.getJoypadBatteryLevel ( hLocal, 0 )", "getJoypadBatteryLevel", {oLocal, Number(0)}, {"1"}},
        {"input.getJoypadBatteryLevel ( hLocal, 1 )", "getJoypadBatteryLevel", {oLocal, Number(1)}, {"0"}},
        {"input.getJoypadBatteryLevel ( hRemote, 0 )", "getJoypadBatteryLevel", {oRemote, Number(0)}, {"0"}},
        {"input.isJoypadExtensionAttached ( hLocal, 0 )", "isJoypadExtensionAttached", {oLocal, Number(0)}, {"false"}},
        {"input.isJoypadExtensionAttached ( hObject, 0 )", "isJoypadExtensionAttached", {oObject, Number(0)}, {"false"}},
        {"input.scanDevices ( )", "scanDevices", {}, {}},
        {"input.setVirtualMousePosition ( hLocal, 0, 0 )", "setVirtualMousePosition", {oLocal, Number(0), Number(0)}, {}},
    });
}

// The result tells whether the request was obeyed, not the mode's new state: switching a mode off
// for the local user also answers true.
TEST_F(AIScriptAPI_InputTest, ModesSwitchForLocalUsersOnly)
{
    struct Case
    {
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        const char* pResult;
        // The two flags are the device's state expected after the call, so a refused call is seen
        // to leave both modes alone.
        bool bMultiTouchAfter;
        bool bVirtualMouseAfter;
    };
    // The remote user and the object ask for a mode to be switched off while it is on; if they
    // were obeyed, the flag would change and the row would fail.
    const Case cases[] = {
        {"input.enableMultiTouch ( hLocal, true )", "enableMultiTouch", {oLocal, Boolean(true)}, "true", true, false},
        {"input.enableMultiTouch ( hRemote, false )", "enableMultiTouch", {oRemote, Boolean(false)}, "false", true, false},
        {"input.enableMultiTouch ( hObject, false )", "enableMultiTouch", {oObject, Boolean(false)}, "false", true, false},
        {"input.enableMultiTouch ( hLocal, false )", "enableMultiTouch", {oLocal, Boolean(false)}, "true", false, false},
        {"input.enableVirtualMouse ( hLocal, true )", "enableVirtualMouse", {oLocal, Boolean(true)}, "true", false, true},
        {"input.enableVirtualMouse ( hRemote, false )", "enableVirtualMouse", {oRemote, Boolean(false)}, "false", false, true},
        {"input.enableVirtualMouse ( hLocal, false )", "enableVirtualMouse", {oLocal, Boolean(false)}, "true", false, false},
    };
    // The last rows leave both modes off, so the native pass starts from the same state as the Lua
    // pass without a reset.
    for (const bool native : {false, true})
        for (const Case& test : cases)
        {
            // Adds the call's text and its face to a failure message, since the same checks run
            // for both faces.
            SCOPED_TRACE(std::string(test.pLua) + (native ? " (native)" : ""));
            EXPECT_EQ(native ? RunNative(test.pFunction, test.aNative) : RunLua(test.pLua), std::vector<std::string>{test.pResult});
            EXPECT_EQ(Input()->IsMultiTouchEnabled(), test.bMultiTouchAfter);
            EXPECT_EQ(Input()->IsVirtualMouseEnabled(), test.bVirtualMouseAfter);
        }
}

TEST_F(AIScriptAPI_InputTest, SettersReachTheDeviceClampedAndWithinRange)
{
    struct Case
    {
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        // This and the fields below are the state expected after the call, on joypad 0 and the
        // virtual mouse, including the values the call should not touch.
        float fMagnitude;
        bool bMotion;
        float fVirtualX;
        // One bit per button, with button 0 in the lowest: button 7 alone gives 0x80.
        uint8 iVirtualButtons;
    };
    // Each case starts from the one before.
    const Case cases[] = {
        {"input.setJoypadVibrationsMagnitude ( hLocal, 0, 3 )", "setJoypadVibrationsMagnitude", {oLocal, Number(0), Number(3)}, 1.0f, false, 0, 0},
        {"input.setJoypadVibrationsMagnitude ( hLocal, 0, -7 )", "setJoypadVibrationsMagnitude", {oLocal, Number(0), Number(-7)}, -1.0f, false, 0, 0},
        {"input.setJoypadVibrationsMagnitude ( hLocal, 8, 0.25 )", "setJoypadVibrationsMagnitude", {oLocal, Number(8), Number(0.25f)}, -1.0f, false, 0, 0},
        {"input.setJoypadVibrationsMagnitude ( hRemote, 0, 0.25 )", "setJoypadVibrationsMagnitude", {oRemote, Number(0), Number(0.25f)}, -1.0f, false, 0, 0},
        {"input.setJoypadVibrationsMagnitude ( hLocal, 0, 0.25 )", "setJoypadVibrationsMagnitude", {oLocal, Number(0), Number(0.25f)}, 0.25f, false, 0, 0},
        {"input.enableJoypadMotionSensors ( hLocal, 0, true )", "enableJoypadMotionSensors", {oLocal, Number(0), Boolean(true)}, 0.25f, true, 0, 0},
        {"input.enableJoypadMotionSensors ( hLocal, 8, false )", "enableJoypadMotionSensors", {oLocal, Number(8), Boolean(false)}, 0.25f, true, 0, 0},
        {"input.enableJoypadMotionSensors ( hRemote, 0, false )", "enableJoypadMotionSensors", {oRemote, Number(0), Boolean(false)}, 0.25f, true, 0, 0},
        {"input.enableJoypadIRMotionSensors ( hLocal, 0, true )", "enableJoypadIRMotionSensors", {oLocal, Number(0), Boolean(true)}, 0.25f, true, 0, 0},
        {"input.setVirtualMousePosition ( hLocal, 0.5, -2 )", "setVirtualMousePosition", {oLocal, Number(0.5f), Number(-2)}, 0.25f, true, 0.5f, 0},
        {"input.setVirtualMousePosition ( hRemote, 1, 1 )", "setVirtualMousePosition", {oRemote, Number(1), Number(1)}, 0.25f, true, 0.5f, 0},
        {"input.setVirtualMouseButtonDown ( hLocal, 7, true )", "setVirtualMouseButtonDown", {oLocal, Number(7), Boolean(true)}, 0.25f, true, 0.5f, 0x80},
        {"input.setVirtualMouseButtonDown ( hLocal, 8, true )", "setVirtualMouseButtonDown", {oLocal, Number(8), Boolean(true)}, 0.25f, true, 0.5f, 0x80},
        {"input.setVirtualMouseButtonDown ( hLocal, -1, true )", "setVirtualMouseButtonDown", {oLocal, Number(-1), Boolean(true)}, 0.25f, true, 0.5f, 0x80},
        {"input.setVirtualMouseButtonDown ( hLocal, 7.9, false )", "setVirtualMouseButtonDown", {oLocal, Number(7.9f), Boolean(false)}, 0.25f, true, 0.5f, 0},
    };
    for (const bool native : {false, true})
    {
        // The last case leaves the magnitude at 0.25, the motion sensors on and the virtual mouse
        // at x 0.5, so these are reset for the next face. The buttons need no reset, since the
        // last case releases the only one pressed.
        Input()->SetJoypadVibrationsMagnitude(0, 0.0f);
        Input()->PlatformEnableJoypadMotionSensors(0, false);
        Input()->SetVirtualMousePosition(Vector2());
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.pLua) + (native ? " (native)" : ""));
            // The setters return nothing, even when they refuse a call, so what happened can be
            // seen only on the device.
            EXPECT_TRUE((native ? RunNative(test.pFunction, test.aNative) : RunLua(test.pLua)).empty());
            EXPECT_FLOAT_EQ(Input()->GetJoypad(0)->fVibrationMagnitude, test.fMagnitude);
            EXPECT_EQ(Input()->GetJoypad(0)->bMotionSensorsEnabled, test.bMotion);
            // The virtual mouse is switched on just for these reads, so that the pointer and the
            // buttons answer from it. It is off again when the next setter runs, which shows that
            // values set while it is off are kept.
            Input()->EnableVirtualMouse();
            EXPECT_FLOAT_EQ(Input()->GetPointerPosition().x, test.fVirtualX);
            // The shift binds tighter than the mask, so this takes the button's own bit: for 0x80
            // and button 7 it gives 1, and for the other seven buttons 0.
            for (uint8 button = 0; button < 8; ++button)
                EXPECT_EQ(Input()->IsMouseButtonDown(button), (test.iVirtualButtons >> button & 1) != 0) << int(button);
            Input()->DisableVirtualMouse();
        }
    }
}

// Pins the package's lists and checks its constants by sample, so a changed count, name or value
// is noticed here and not first in a script.
TEST_F(AIScriptAPI_InputTest, TheListsHoldElevenFunctionsAndTheirConstants)
{
    const ScriptAPIPackage& package = AIScriptAPI_Input::GetInstance();
    EXPECT_STREQ(package.GetName(), "input");
    EXPECT_EQ(package.GetFunctionCount(), 11u);
    EXPECT_EQ(package.GetConstantCount(), 134u);
    // Counts can't be negative, so a sum of 0 means that both internal lists are empty.
    EXPECT_EQ(package.GetInternalFunctionCount() + package.GetInternalConstantCount(), 0u);
    // An ASSERT, because row 0 of this list is read straight away.
    ASSERT_EQ(package.GetDeprecatedFunctionCount(), 1u);
    EXPECT_EQ(package.GetDeprecatedConstantCount(), 12u);
    EXPECT_STREQ(package.GetDeprecatedFunctionAt(0)->pName, "bindEvent");
    EXPECT_EQ(package.GetDeprecatedFunctionAt(0)->pNativeCallback, nullptr);
    EXPECT_EQ(package.GetDeprecatedFunctionAt(0)->iFlags, 1u);
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* function = package.GetFunctionAt(i);
        EXPECT_NE(function->pNativeCallback, nullptr) << function->pName;
        EXPECT_EQ(function->iNativeKey, ScriptNativeKey::Of("input", function->pName)) << function->pName;
    }
    // The samples take both ends of the runs: A to Z are 0 to 25, F1 to F12 are 44 to 55, and the
    // digits are 56 to 65. A key slipped into one of these runs would move its far end.
    const std::pair<const char*, float> samples[] = {
        {"kJoypadTypeXbox360", 6},         {"kJoypadButtonWiimoteC", 12}, {"kJoypadButtonPSPR", 6},  {"kJoypadButtonPS3R3", 16},
        {"kJoypadButtonXbox360Back", 11}, {"kKeyA", 0},                  {"kKeyZ", 25},             {"kKeyF1", 44},
        {"kKeyF12", 55},                   {"kKey0", 56},                 {"kKey9", 65},             {"kKeyBackspace", 76},
        {"kKeyMenu", 115},                 {"kKeyRAlt", 113},             {"kKeyEscape", 34}};
    // Collects the names to catch repeats, and serves again below to check that the samples exist.
    std::set<std::string> names;
    for (uint32 i = 0; i < package.GetConstantCount(); ++i)
    {
        const ScriptAPIConstant* constant = package.GetConstantAt(i);
        EXPECT_TRUE(names.insert(constant->pName).second) << constant->pName;
        EXPECT_EQ(constant->iType, ScriptAPIConstant::kTypeNumber);
        EXPECT_EQ(constant->iFlags, 0u);
        // The pads' shoulders are 4 and 6: no pad button is 5.
        const std::string name = constant->pName;
        // rfind with position 0 can match only at the start, so this is a prefix test. It picks
        // out the PSP, PS3 and Xbox 360 buttons and leaves the Wiimote's alone.
        const bool pad = name.rfind("kJoypadButtonP", 0) == 0 || name.rfind("kJoypadButtonX", 0) == 0;
        EXPECT_FALSE(pad && constant->fValue == 5.0f) << name;
        for (const auto& [sample, value] : samples)
            EXPECT_TRUE(name != sample || constant->fValue == value) << name;
    }
    // The value check above passes a sample whose name never turns up, so the names are looked for
    // separately.
    for (const auto& [sample, value] : samples)
        EXPECT_EQ(names.count(sample), 1u) << sample;
    EXPECT_EQ(RunLua("input.kKeyF12, input.kJoypadTypePhone"), (std::vector<std::string>{"55", "3"}));
}

// The deprecated binding goes to the main user's HUD whatever its first argument.
TEST_F(AIScriptAPI_InputTest, BindEventAppendsToTheMainUsersHUD)
{
    // The row's Lua callback is set as a plain global by hand, which lets the test call it
    // directly without going through the input table.
    lua_pushcfunction(pState, AIScriptAPI_Input::GetInstance().GetDeprecatedFunctionAt(0)->pCallback);
    lua_setglobal(pState, "bindEvent");
    // Outside a game's frame there is no game to bind in.
    RunLua("bindEvent ( nil, 4, 36, 255, 'Walker' )");
    // The call made before a current game was set must have added nothing, so the count below
    // starts from 0.
    EXPECT_EQ(pLocal->GetHUDTree()->GetInputEventMappings().GetCount(), 0u);
    // Scripts run while their game is the current one.
    pKernel->SetCurrentGame(pGame);
    // The same binding is made with nil and with the remote user. The two are appended separately,
    // as a repeated binding is not merged with the earlier one.
    RunLua("bindEvent ( nil, 4, 36, 255, 'Walker' )");
    RunLua("bindEvent ( hRemote, 4, 36, 255, 'Walker' )");
    RunLua("bindEvent ( hLocal, -3, 1e12, 1 )");
    const auto& mappings = pLocal->GetHUDTree()->GetInputEventMappings();
    // The three calls give three mappings in call order; the ASSERT protects the indexing that
    // follows.
    ASSERT_EQ(mappings.GetCount(), 3u);
    // The event type goes into the top byte and the filter below it: type 4 and filter 36 make
    // 0x04000024.
    EXPECT_EQ(mappings[0].iEventKey, 4u << 24 | 36u);
    EXPECT_EQ(mappings[0].iDestination, 255u);
    EXPECT_STREQ(mappings[0].sAIModel.GetBuffer(), "Walker");
    // The filter's top byte lands on the type's: a key no event has.
    EXPECT_EQ(mappings[2].iEventKey, 0xFFFFFFFFu);
    // The last call left out the model name, which has to be stored as empty text.
    EXPECT_STREQ(mappings[2].sAIModel.GetBuffer(), "");
    // One of the calls named the remote user, yet that user's HUD must have received nothing.
    EXPECT_EQ(pRemote->GetHUDTree()->GetInputEventMappings().GetCount(), 0u);
    // Takes the game back out of the kernel, so that it does not stay the current one after the
    // test.
    pKernel->SetCurrentGame(nullptr);
}
}
}
