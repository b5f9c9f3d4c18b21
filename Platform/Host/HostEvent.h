#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::Platform
{
// One event of the desktop or of a test script, as the shell consumes it. Positions are in the view's
// points, (0, 0) at the top-left corner.
struct HostEvent
{
    enum Kind : uint8
    {
        kNone,
        kQuit,
        kFocusGained,
        kFocusLost,
        // The window minimised (the application goes to the background) and restored from it.
        kMinimized,
        kRestored,
        kPointerMove,
        kPointerButton,
        kPointerWheel,
        kFingerDown,
        kFingerMove,
        kFingerUp,
        kFingerCancel,
        kKey,
        kText,
        kJoypadStick,
        kJoypadButton,
    };
    static constexpr uint32 kTextSize = 32;

    Kind eKind = kNone;
    // kPointerButton and kKey: pressed or released.
    bool bDown = false;
    // kPointerButton: 0 the primary button. kJoypadButton: the joypad's button, its pressure in fX
    // (0 released to 1 fully pressed).
    uint8 iButton = 0;
    // kKey: the engine's key code (255 when the key has none).
    uint8 iKeyCode = 255;
    // kJoypadStick: the joypad and its stick, at (fX, fY), each -1 to 1.
    uint8 iJoypad = 0;
    uint8 iStick = 0;
    // Fingers: the host's finger identity, stable while it touches.
    uint64 iFinger = 0;
    // kPointerWheel: fY is the turn, positive away from the user.
    float fX = 0.0f;
    float fY = 0.0f;
    // kText: UTF-8, NUL-terminated.
    char aText[kTextSize] = {};
};
}
