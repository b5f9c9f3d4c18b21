#include "EngineCore/HighLevel/Input/INPDevice.h"

#include <cmath>

// The platform's half of the input device on the desktop: pointer, touches and keys are pushed in by
// the platform layer, so the starts only raise flags.
namespace Quorin::EngineCore
{
namespace
{
// Where the platform layer rumbles joypads (a game controller's motors stand for the phone's vibrator).
struct RumbleHost
{
    INPDevice::RumbleFunction pfnFunction = nullptr;
    void* pUserData = nullptr;
} gRumble;
}

bool INPDevice::PlatformInit()
{
    bInitialized = true;
    bPlatformReady = true;
    aJoypads[0].bVibrationSupported = true;
    return true;
}

bool INPDevice::PlatformShutdown() { return true; }

bool INPDevice::PlatformInitKeyboard()
{
    // The desktop delivers key presses and releases as events: the queue carries them.
    bKeyboardAvailable = true;
    bKeyboardQueueEnabled = true;
    return true;
}

bool INPDevice::PlatformInitPointer()
{
    bPointerAvailable = true;
    bPointerInsideView = true;
    // Desktop mice have a wheel; the window pushes its turns.
    bWheelAvailable = true;
    return true;
}

bool INPDevice::PlatformInitJoypads()
{
    bJoypadsAvailable = true;
    aJoypads[0].iType = kJoypadTypePhone;
    return true;
}

void INPDevice::PlatformEnableJoypadMotionSensors(int32 joypad, bool enable)
{
    if (joypad >= 0 && joypad < kMaxJoypads)
        aJoypads[joypad].bMotionSensorsEnabled = enable;
}

void INPDevice::SetRumbleHost(RumbleFunction function, void* userData)
{
    gRumble = {function, userData};
}

void INPDevice::PlatformUpdateVibration()
{
    JoypadState& joypad = aJoypads[0];
    const float strength = std::fabs(joypad.fVibrationMagnitude);
    if (joypad.bVibrationChanged && strength > kVibrationThreshold && gRumble.pfnFunction)
        gRumble.pfnFunction(0, strength, kVibrationMilliseconds, gRumble.pUserData);
    joypad.bVibrationChanged = false;
}
}
