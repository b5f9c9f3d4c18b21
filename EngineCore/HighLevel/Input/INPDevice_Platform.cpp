#include "EngineCore/HighLevel/Input/INPDevice.h"

// The platform's half of the input device on the desktop: pointer, touches and keys are pushed in by
// the platform layer, so the starts only raise flags.
namespace Quorin::EngineCore
{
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

void INPDevice::PlatformUpdateVibration()
{
    // The desktop has no vibrator: the request is taken and forgotten.
    aJoypads[0].bVibrationChanged = false;
}
}
