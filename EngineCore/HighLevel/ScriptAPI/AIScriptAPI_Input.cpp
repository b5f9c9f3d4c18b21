#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Input.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
namespace InputPackage
{
using UserHandle = ScriptHandle<ScriptHandleTable::kKindUser, GamePlayer>;

// The device, for a local user only: a remote user's call does nothing and gives its empty result.
INPDevice* LocalInput(UserHandle user) { return user->IsLocal() ? Kernel::GetInstance()->GetINPDevice() : nullptr; }

void SetJoypadVibrationsMagnitude(UserHandle user, int32 joypad, float magnitude)
{
    if (INPDevice* input = LocalInput(user))
        input->SetJoypadVibrationsMagnitude(joypad, std::clamp(magnitude, -1.0f, 1.0f));
}

uint32 GetJoypadType(UserHandle user, int32 joypad)
{
    const INPDevice* input = LocalInput(user);
    return input ? input->GetJoypadType(joypad) : 0;
}

bool IsJoypadExtensionAttached(UserHandle user, int32 joypad)
{
    const INPDevice* input = LocalInput(user);
    return input && input->IsJoypadExtensionAttached(joypad);
}

float GetJoypadBatteryLevel(UserHandle user, int32 joypad)
{
    const INPDevice* input = LocalInput(user);
    return input ? input->GetJoypadBatteryLevel(joypad) : 0.0f;
}

void EnableJoypadMotionSensors(UserHandle user, int32 joypad, bool enable)
{
    if (INPDevice* input = LocalInput(user))
        input->PlatformEnableJoypadMotionSensors(joypad, enable);
}

void EnableJoypadIRMotionSensors(UserHandle user, int32 joypad, bool enable)
{
    if (INPDevice* input = LocalInput(user))
        input->PlatformEnableJoypadIRMotionSensors(joypad, enable);
}

// A mode switched on by the device's answer, or off and true.
template <bool (INPDevice::*Enable)(), void (INPDevice::*Disable)()>
bool SwitchMode(UserHandle user, bool enable)
{
    INPDevice* input = LocalInput(user);
    if (!input)
        return false;
    if (enable)
        return (input->*Enable)();
    (input->*Disable)();
    return true;
}
constexpr auto EnableMultiTouch = &SwitchMode<&INPDevice::PlatformEnableMultiTouch, &INPDevice::PlatformDisableMultiTouch>;
constexpr auto EnableVirtualMouse = &SwitchMode<&INPDevice::EnableVirtualMouse, &INPDevice::DisableVirtualMouse>;

void SetVirtualMousePosition(UserHandle user, float x, float y)
{
    if (INPDevice* input = LocalInput(user))
        input->SetVirtualMousePosition(Vector2(x, y));
}

void SetVirtualMouseButtonDown(UserHandle user, int32 button, bool down)
{
    INPDevice* input = LocalInput(user);
    if (input && button >= 0 && button < INPDevice::kMaxMouseButtons)
        input->SetVirtualMouseButtonDown(uint8(button), down);
}

void ScanDevices()
{
    if (INPDevice* input = Kernel::GetInstance()->GetINPDevice())
        input->PlatformScanDevices();
}

// The user argument is not read: the binding goes to the game's main user.
void BindEvent(ScriptOptionalHandle<ScriptHandleTable::kKindUser, GamePlayer>, uint32 eventType, uint32 filter, uint32 destination, ScriptText aiModel)
{
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    for (uint32 i = 0; game && i < game->GetPlayerCount(); ++i)
    {
        const GamePlayer* user = game->GetPlayerAt(i);
        if (user->GetID() == game->GetMainUserID() && user->GetHUDTree())
            user->GetHUDTree()->AddInputEventMapping(eventType, filter, destination, aiModel.ToString());
    }
}

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&SetJoypadVibrationsMagnitude>("input", "setJoypadVibrationsMagnitude", "", "hUser, nJoypad, nMagnitude"),
    ScriptAPIRow<&GetJoypadType>("input", "getJoypadType", "kType", "hUser, nJoypad"),
    ScriptAPIRow<&IsJoypadExtensionAttached>("input", "isJoypadExtensionAttached", "bYes", "hUser, nJoypad"),
    ScriptAPIRow<&GetJoypadBatteryLevel>("input", "getJoypadBatteryLevel", "nLevel", "hUser, nJoypad"),
    ScriptAPIRow<&EnableJoypadMotionSensors>("input", "enableJoypadMotionSensors", "", "hUser, nJoypad, bEnable"),
    ScriptAPIRow<&EnableJoypadIRMotionSensors>("input", "enableJoypadIRMotionSensors", "", "hUser, nJoypad, bEnable"),
    ScriptAPIRow<EnableMultiTouch>("input", "enableMultiTouch", "bOK", "hUser, bEnable"),
    ScriptAPIRow<EnableVirtualMouse>("input", "enableVirtualMouse", "bOK", "hUser, bEnable"),
    ScriptAPIRow<&SetVirtualMousePosition>("input", "setVirtualMousePosition", "", "hUser, x, y"),
    ScriptAPIRow<&SetVirtualMouseButtonDown>("input", "setVirtualMouseButtonDown", "", "hUser, nButton, bDown"),
    ScriptAPIRow<&ScanDevices>("input", "scanDevices", "", "")};

// Plug-ins have no face of it.
constexpr ScriptAPIFunction kDeprecatedFunctions[] = {ScriptAPIRow<&BindEvent, ScriptRowFaces::kLuaOnly>(
    "input", "bindEvent", "", "hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel", 1)};

constexpr ScriptAPIConstant Number(const char* name, float value, uint32 flags = 0) { return {name, ScriptAPIConstant::kTypeNumber, {value}, flags}; }

// The buttons of the PSP, PS3 and Xbox360 pads: their shoulder buttons are 4 and 6, and 5 is none.
#define QUORIN_PAD_BUTTONS(P, CROSS, CIRCLE, TRIANGLE, SQUARE, LEFT_SHOULDER, RIGHT_SHOULDER, SELECT, START)                              \
    Number("kJoypadButton" P CROSS, 0), Number("kJoypadButton" P CIRCLE, 1), Number("kJoypadButton" P TRIANGLE, 2),                       \
        Number("kJoypadButton" P SQUARE, 3), Number("kJoypadButton" P LEFT_SHOULDER, 4), Number("kJoypadButton" P RIGHT_SHOULDER, 6),     \
        Number("kJoypadButton" P "Up", 7), Number("kJoypadButton" P "Down", 8), Number("kJoypadButton" P "Left", 9),                     \
        Number("kJoypadButton" P "Right", 10), Number("kJoypadButton" P SELECT, 11), Number("kJoypadButton" P START, 12)
#define QUORIN_KEY_RUN(F, FIRST, A, B, C, D, E, G, H, I, J, K)                                                                             \
    F(A, FIRST), F(B, FIRST + 1), F(C, FIRST + 2), F(D, FIRST + 3), F(E, FIRST + 4), F(G, FIRST + 5), F(H, FIRST + 6), F(I, FIRST + 7),  \
        F(J, FIRST + 8), F(K, FIRST + 9)
#define QUORIN_KEY(name, value) Number("kKey" name, value)

constexpr ScriptAPIConstant kConstants[] = {
    Number("kJoypadTypeNone", 0), Number("kJoypadTypeStandard", 1), Number("kJoypadTypeWiimote", 2), Number("kJoypadTypePhone", 3),
    Number("kJoypadTypePSP", 4), Number("kJoypadTypePS3", 5), Number("kJoypadTypeXbox360", 6),
    Number("kJoypadButtonWiimoteA", 0), Number("kJoypadButtonWiimoteB", 1), Number("kJoypadButtonWiimoteOne", 2),
    Number("kJoypadButtonWiimoteTwo", 3), Number("kJoypadButtonWiimoteMinus", 4), Number("kJoypadButtonWiimoteHome", 5),
    Number("kJoypadButtonWiimotePlus", 6), Number("kJoypadButtonWiimoteUp", 7), Number("kJoypadButtonWiimoteDown", 8),
    Number("kJoypadButtonWiimoteLeft", 9), Number("kJoypadButtonWiimoteRight", 10), Number("kJoypadButtonWiimoteZ", 11),
    Number("kJoypadButtonWiimoteC", 12),
    QUORIN_PAD_BUTTONS("PSP", "Cross", "Circle", "Triangle", "Square", "L", "R", "Select", "Start"),
    QUORIN_PAD_BUTTONS("PS3", "Cross", "Circle", "Triangle", "Square", "L1", "R1", "Select", "Start"),
    Number("kJoypadButtonPS3L2", 13), Number("kJoypadButtonPS3R2", 14), Number("kJoypadButtonPS3L3", 15), Number("kJoypadButtonPS3R3", 16),
    QUORIN_PAD_BUTTONS("Xbox360", "A", "B", "Y", "X", "LShoulder", "RShoulder", "Back", "Start"),
    Number("kJoypadButtonXbox360LTrigger", 13), Number("kJoypadButtonXbox360RTrigger", 14), Number("kJoypadButtonXbox360LThumb", 15),
    Number("kJoypadButtonXbox360RThumb", 16),
    Number("kKeyUp", 30), Number("kKeyDown", 31), Number("kKeyRight", 32), Number("kKeyLeft", 33), Number("kKeySpace", 36),
    Number("kKeyReturn", 35), Number("kKeyEscape", 34), Number("kKeyTab", 43), Number("kKeyLControl", 26), Number("kKeyRControl", 27),
    Number("kKeyLShift", 28), Number("kKeyRShift", 29), Number("kKeyLAlt", 112), Number("kKeyRAlt", 113), Number("kKeyPageUp", 37),
    Number("kKeyPageDown", 38), Number("kKeyHome", 39), Number("kKeyEnd", 40), Number("kKeyInsert", 41), Number("kKeyDelete", 42),
    Number("kKeyBackspace", 76),
    QUORIN_KEY_RUN(QUORIN_KEY, 0, "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"),
    QUORIN_KEY_RUN(QUORIN_KEY, 10, "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"),
    QUORIN_KEY("U", 20), QUORIN_KEY("V", 21), QUORIN_KEY("W", 22), QUORIN_KEY("X", 23), QUORIN_KEY("Y", 24), QUORIN_KEY("Z", 25),
    QUORIN_KEY_RUN(QUORIN_KEY, 44, "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"),
    QUORIN_KEY("F11", 54), QUORIN_KEY("F12", 55),
    QUORIN_KEY_RUN(QUORIN_KEY, 56, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"),
    Number("kKeyMenu", 115),
};
#undef QUORIN_KEY
#undef QUORIN_KEY_RUN
#undef QUORIN_PAD_BUTTONS

constexpr ScriptAPIConstant kDeprecatedConstants[] = {
    Number("kJoypadTypeIPhone", 3, 1),          Number("kEventTypeOnMouseMove", 0, 1),       Number("kEventTypeOnMouseButtonDown", 1, 1),
    Number("kEventTypeOnMouseButtonUp", 2, 1),  Number("kEventTypeOnKeyboardKeyDown", 4, 1), Number("kEventTypeOnKeyboardKeyUp", 5, 1),
    Number("kEventTypeOnJoypadStickMove", 6, 1), Number("kEventTypeOnJoypadButtonDown", 7, 1), Number("kEventTypeOnJoypadButtonUp", 8, 1),
    Number("kCurrentUserMainCamera", 0, 1),     Number("kCurrentUserMainObject", 1, 1),      Number("kCurrentUser", 255, 1),
};

constinit const AIScriptAPI_Input oPackage(ScriptAPITablePackage::MakeList(kFunctions, kConstants),
                                           ScriptAPITablePackage::MakeList(kDeprecatedFunctions, kDeprecatedConstants));
}
}

const AIScriptAPI_Input& AIScriptAPI_Input::GetInstance() { return InputPackage::oPackage; }
}
