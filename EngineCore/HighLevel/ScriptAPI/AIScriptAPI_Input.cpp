/*
 * Gives scripts access to joypads, multi-touch, the virtual mouse and device scanning, and
 * publishes the numbers they use for joypad types, buttons and keys. Calls that take a user go
 * through LocalInput, which yields the one input device for a local user and null otherwise, so
 * they share the same early way out. BindEvent is the exception: it talks to the main user's HUD
 * tree instead of the device. Functions and constants are gathered in constant tables, with the
 * deprecated ones kept in lists of their own.
 */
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
    // Magnitudes are limited to -1 to 1 before they reach the device, so 3 arrives as 1 and -3 as
    // -1.
    if (INPDevice* input = LocalInput(user))
        input->SetJoypadVibrationsMagnitude(joypad, std::clamp(magnitude, -1.0f, 1.0f));
}

uint32 GetJoypadType(UserHandle user, int32 joypad)
{
    const INPDevice* input = LocalInput(user);
    // 0 is the value of kJoypadTypeNone, so a remote user or a missing device reads as no joypad.
    return input ? input->GetJoypadType(joypad) : 0;
}

bool IsJoypadExtensionAttached(UserHandle user, int32 joypad)
{
    const INPDevice* input = LocalInput(user);
    // The null test comes first and short-circuits, so the device is asked only when there is one.
    return input && input->IsJoypadExtensionAttached(joypad);
}

float GetJoypadBatteryLevel(UserHandle user, int32 joypad)
{
    const INPDevice* input = LocalInput(user);
    // A level of 0 can thus mean an empty battery or no device to ask.
    return input ? input->GetJoypadBatteryLevel(joypad) : 0.0f;
}

void EnableJoypadMotionSensors(UserHandle user, int32 joypad, bool enable)
{
    // A remote user's request is dropped silently; the script gets no result to tell it apart from
    // one that was carried out.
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
    // Both member functions are template arguments, so one body serves modes that differ only in
    // the pair of calls they make.
    INPDevice* input = LocalInput(user);
    // False for a remote user even when switching off, as nothing was switched.
    if (!input)
        return false;
    // Switching on can fail, so the device's answer is returned. Switching off returns nothing,
    // hence the fixed true below.
    if (enable)
        return (input->*Enable)();
    (input->*Disable)();
    return true;
}
// A named pointer to one instance of the template, constant so that it can be a template argument
// of a row in kFunctions.
constexpr auto EnableMultiTouch = &SwitchMode<&INPDevice::PlatformEnableMultiTouch, &INPDevice::PlatformDisableMultiTouch>;
constexpr auto EnableVirtualMouse = &SwitchMode<&INPDevice::EnableVirtualMouse, &INPDevice::DisableVirtualMouse>;

// The coordinates go to the device as given, without the percent conversion the HUD cursor calls
// make.
void SetVirtualMousePosition(UserHandle user, float x, float y)
{
    if (INPDevice* input = LocalInput(user))
        input->SetVirtualMousePosition(Vector2(x, y));
}

void SetVirtualMouseButtonDown(UserHandle user, int32 button, bool down)
{
    INPDevice* input = LocalInput(user);
    // The range is checked on the full integer, before the cast to 8 bits; otherwise 256 would be
    // taken for button 0, and -1 for 255.
    if (input && button >= 0 && button < INPDevice::kMaxMouseButtons)
        input->SetVirtualMouseButtonDown(uint8(button), down);
}

// Takes no user, so there is no locality test: only the presence of a device matters.
void ScanDevices()
{
    if (INPDevice* input = Kernel::GetInstance()->GetINPDevice())
        input->PlatformScanDevices();
}

// The user argument is not read: the binding goes to the game's main user.
void BindEvent(ScriptOptionalHandle<ScriptHandleTable::kKindUser, GamePlayer>, uint32 eventType, uint32 filter, uint32 destination, ScriptText aiModel)
{
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    // The test on `game` sits in the loop condition, so with no game running the body is never
    // entered and the call does nothing.
    for (uint32 i = 0; game && i < game->GetPlayerCount(); ++i)
    {
        const GamePlayer* user = game->GetPlayerAt(i);
        // The main user is recognized by ID among the players, and skipped if it has no HUD tree.
        // The event type keeps its low 8 bits, while filter and destination pass whole.
        if (user->GetID() == game->GetMainUserID() && user->GetHUDTree())
            user->GetHUDTree()->AddInputEventMapping(uint8(eventType), filter, destination, aiModel.ToString());
    }
}

// The last two strings of a row name the result and the arguments; an empty result string marks a
// function that returns nothing. The two mode switches appear without an ampersand because they
// already are pointers.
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


// The buttons of the PSP, PS3 and Xbox360 pads: their shoulder buttons are 4 and 6, and 5 is none.
#define QUORIN_PAD_BUTTONS(P, CROSS, CIRCLE, TRIANGLE, SQUARE, LEFT_SHOULDER, RIGHT_SHOULDER, SELECT, START)                              \
    ScriptAPINumber("kJoypadButton" P CROSS, 0), ScriptAPINumber("kJoypadButton" P CIRCLE, 1), ScriptAPINumber("kJoypadButton" P TRIANGLE, 2),                       \
        ScriptAPINumber("kJoypadButton" P SQUARE, 3), ScriptAPINumber("kJoypadButton" P LEFT_SHOULDER, 4), ScriptAPINumber("kJoypadButton" P RIGHT_SHOULDER, 6),     \
        ScriptAPINumber("kJoypadButton" P "Up", 7), ScriptAPINumber("kJoypadButton" P "Down", 8), ScriptAPINumber("kJoypadButton" P "Left", 9),                     \
        ScriptAPINumber("kJoypadButton" P "Right", 10), ScriptAPINumber("kJoypadButton" P SELECT, 11), ScriptAPINumber("kJoypadButton" P START, 12)
// Gives ten names consecutive values counting up from FIRST. With FIRST at 10 and the names "K" to
// "T", "K" is 10, "N" is 13 and "T" is 19. The parameters skip from E to G because F is the macro
// applied to each name.
#define QUORIN_KEY_RUN(F, FIRST, A, B, C, D, E, G, H, I, J, K)                                                                             \
    F(A, FIRST), F(B, FIRST + 1), F(C, FIRST + 2), F(D, FIRST + 3), F(E, FIRST + 4), F(G, FIRST + 5), F(H, FIRST + 6), F(I, FIRST + 7),  \
        F(J, FIRST + 8), F(K, FIRST + 9)
// Adjacent string literals are joined by the compiler, so "A" becomes "kKeyA". The argument must
// therefore be a literal.
#define QUORIN_KEY(name, value) ScriptAPINumber("kKey" name, value)

// Button numbers have a meaning only together with the joypad type: 0 is A on a Wiimote, Cross on
// a PSP or PS3 pad and A on an Xbox360 pad. The Wiimote is written out because its order differs
// from the shared macro, while the PS3 and Xbox360 add 13 to 16 for buttons the PSP lacks. Letters
// run from 0 to 25, F1 to F12 from 44 to 55 and the digits from 56 to 65. Scripts see these values
// directly, so renumbering one changes what existing scripts mean.
constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kJoypadTypeNone", 0), ScriptAPINumber("kJoypadTypeStandard", 1), ScriptAPINumber("kJoypadTypeWiimote", 2), ScriptAPINumber("kJoypadTypePhone", 3),
    ScriptAPINumber("kJoypadTypePSP", 4), ScriptAPINumber("kJoypadTypePS3", 5), ScriptAPINumber("kJoypadTypeXbox360", 6),
    ScriptAPINumber("kJoypadButtonWiimoteA", 0), ScriptAPINumber("kJoypadButtonWiimoteB", 1), ScriptAPINumber("kJoypadButtonWiimoteOne", 2),
    ScriptAPINumber("kJoypadButtonWiimoteTwo", 3), ScriptAPINumber("kJoypadButtonWiimoteMinus", 4), ScriptAPINumber("kJoypadButtonWiimoteHome", 5),
    ScriptAPINumber("kJoypadButtonWiimotePlus", 6), ScriptAPINumber("kJoypadButtonWiimoteUp", 7), ScriptAPINumber("kJoypadButtonWiimoteDown", 8),
    ScriptAPINumber("kJoypadButtonWiimoteLeft", 9), ScriptAPINumber("kJoypadButtonWiimoteRight", 10), ScriptAPINumber("kJoypadButtonWiimoteZ", 11),
    ScriptAPINumber("kJoypadButtonWiimoteC", 12),
    QUORIN_PAD_BUTTONS("PSP", "Cross", "Circle", "Triangle", "Square", "L", "R", "Select", "Start"),
    QUORIN_PAD_BUTTONS("PS3", "Cross", "Circle", "Triangle", "Square", "L1", "R1", "Select", "Start"),
    ScriptAPINumber("kJoypadButtonPS3L2", 13), ScriptAPINumber("kJoypadButtonPS3R2", 14), ScriptAPINumber("kJoypadButtonPS3L3", 15), ScriptAPINumber("kJoypadButtonPS3R3", 16),
    QUORIN_PAD_BUTTONS("Xbox360", "A", "B", "Y", "X", "LShoulder", "RShoulder", "Back", "Start"),
    ScriptAPINumber("kJoypadButtonXbox360LTrigger", 13), ScriptAPINumber("kJoypadButtonXbox360RTrigger", 14), ScriptAPINumber("kJoypadButtonXbox360LThumb", 15),
    ScriptAPINumber("kJoypadButtonXbox360RThumb", 16),
    ScriptAPINumber("kKeyUp", 30), ScriptAPINumber("kKeyDown", 31), ScriptAPINumber("kKeyRight", 32), ScriptAPINumber("kKeyLeft", 33), ScriptAPINumber("kKeySpace", 36),
    ScriptAPINumber("kKeyReturn", 35), ScriptAPINumber("kKeyEscape", 34), ScriptAPINumber("kKeyTab", 43), ScriptAPINumber("kKeyLControl", 26), ScriptAPINumber("kKeyRControl", 27),
    ScriptAPINumber("kKeyLShift", 28), ScriptAPINumber("kKeyRShift", 29), ScriptAPINumber("kKeyLAlt", 112), ScriptAPINumber("kKeyRAlt", 113), ScriptAPINumber("kKeyPageUp", 37),
    ScriptAPINumber("kKeyPageDown", 38), ScriptAPINumber("kKeyHome", 39), ScriptAPINumber("kKeyEnd", 40), ScriptAPINumber("kKeyInsert", 41), ScriptAPINumber("kKeyDelete", 42),
    ScriptAPINumber("kKeyBackspace", 76),
    QUORIN_KEY_RUN(QUORIN_KEY, 0, "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"),
    QUORIN_KEY_RUN(QUORIN_KEY, 10, "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"),
    QUORIN_KEY("U", 20), QUORIN_KEY("V", 21), QUORIN_KEY("W", 22), QUORIN_KEY("X", 23), QUORIN_KEY("Y", 24), QUORIN_KEY("Z", 25),
    QUORIN_KEY_RUN(QUORIN_KEY, 44, "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"),
    QUORIN_KEY("F11", 54), QUORIN_KEY("F12", 55),
    QUORIN_KEY_RUN(QUORIN_KEY, 56, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"),
    ScriptAPINumber("kKeyMenu", 115),
};
#undef QUORIN_KEY
#undef QUORIN_KEY_RUN
#undef QUORIN_PAD_BUTTONS

// Names kept for older scripts. kJoypadTypeIPhone has the same value as kJoypadTypePhone, so a
// comparison with either name holds. The event types and the kCurrentUser values suit the
// arguments of the deprecated bindEvent; the event numbers skip 3.
constexpr ScriptAPIConstant kDeprecatedConstants[] = {
    ScriptAPINumber("kJoypadTypeIPhone", 3, 1),          ScriptAPINumber("kEventTypeOnMouseMove", 0, 1),       ScriptAPINumber("kEventTypeOnMouseButtonDown", 1, 1),
    ScriptAPINumber("kEventTypeOnMouseButtonUp", 2, 1),  ScriptAPINumber("kEventTypeOnKeyboardKeyDown", 4, 1), ScriptAPINumber("kEventTypeOnKeyboardKeyUp", 5, 1),
    ScriptAPINumber("kEventTypeOnJoypadStickMove", 6, 1), ScriptAPINumber("kEventTypeOnJoypadButtonDown", 7, 1), ScriptAPINumber("kEventTypeOnJoypadButtonUp", 8, 1),
    ScriptAPINumber("kCurrentUserMainCamera", 0, 1),     ScriptAPINumber("kCurrentUserMainObject", 1, 1),      ScriptAPINumber("kCurrentUser", 255, 1),
};

// The current lists and the deprecated ones are passed separately, so the package can tell them
// apart. Being constinit, it is ready before any dynamic initialization runs, and code in other
// units can use it during startup.
constinit const ScriptAPIPackage oPackage("input", ScriptAPIPackage::MakeList(kFunctions, kConstants), {},
                                          ScriptAPIPackage::MakeList(kDeprecatedFunctions, kDeprecatedConstants));
}
}

// Hands out a reference to the one package object, which lasts as long as the program.
const ScriptAPIPackage& AIScriptAPI_Input::GetInstance() { return InputPackage::oPackage; }
}
