#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

// The package's rows: package, name, function, results, arguments; read by the package and by the
// native key check.
#define QUORIN_AISCRIPTAPI_INPUT(F)                                                                                                        \
    F("input", setJoypadVibrationsMagnitude, SetJoypadVibrationsMagnitude, "", "hUser, nJoypad, nMagnitude")                              \
    F("input", getJoypadType, GetJoypadType, "kType", "hUser, nJoypad")                                                                    \
    F("input", isJoypadExtensionAttached, IsJoypadExtensionAttached, "bYes", "hUser, nJoypad")                                           \
    F("input", getJoypadBatteryLevel, GetJoypadBatteryLevel, "nLevel", "hUser, nJoypad")                                                   \
    F("input", enableJoypadMotionSensors, EnableJoypadMotionSensors, "", "hUser, nJoypad, bEnable")                                      \
    F("input", enableJoypadIRMotionSensors, EnableJoypadIRMotionSensors, "", "hUser, nJoypad, bEnable")                                  \
    F("input", enableMultiTouch, EnableMultiTouch, "bOK", "hUser, bEnable")                                                                \
    F("input", enableVirtualMouse, EnableVirtualMouse, "bOK", "hUser, bEnable")                                                            \
    F("input", setVirtualMousePosition, SetVirtualMousePosition, "", "hUser, x, y")                                                        \
    F("input", setVirtualMouseButtonDown, SetVirtualMouseButtonDown, "", "hUser, nButton, bDown")                                        \
    F("input", scanDevices, ScanDevices, "", "")

namespace Quorin::EngineCore
{
// The "input" package: the input device's modes (multi-touch, virtual mouse, joypad motion sensors,
// vibration), its joypads, and the deprecated binding of input events to an AI model.
class AIScriptAPI_Input : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Input& GetInstance();

    constexpr AIScriptAPI_Input(List publicList, List deprecatedList) : ScriptAPITablePackage("input", publicList, {}, deprecatedList) {}
};
}
