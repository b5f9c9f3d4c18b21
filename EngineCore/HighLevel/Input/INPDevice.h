#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

namespace Quorin::EngineCore
{
// The input device: pointer, keyboard, joypads and touches; one, owned by the kernel. The host pushes
// pointer events, which the next `Update` turns into the frame's state, and stores touches and joypad
// motion as they come.
class INPDevice
{
public:
    static constexpr uint8 kMaxJoypads = 8;
    static constexpr uint8 kMaxMotionVectors = 2;
    static constexpr uint8 kMaxTouches = 5;
    static constexpr uint8 kMaxMouseButtons = 8;

    struct Touch
    {
        uint8 iFirstState = 0;
        uint8 iSecondState = 0;
        Vector2 oPosition;
    };

    // Once a frame: turns the queued pointer events into this frame's state.
    void Update();

    bool IsInitialized() const { return bInitialized; }
    // The platform's part of the start; this platform needs nothing more than the flag.
    void PlatformInit() { bInitialized = true; }
    // The devices the platform offers: a pointer, a keyboard and, through the accelerometer, joypads.
    void PlatformInitPointer() { bHasPointer = true; }
    void PlatformInitKeyboard() { bHasKeyboard = true; }
    void PlatformInitJoypads() { bHasJoypads = true; }
    bool HasPointer() const { return bHasPointer; }
    bool HasKeyboard() const { return bHasKeyboard; }
    bool HasJoypads() const { return bHasJoypads; }
    void PlatformSetFullscreen(bool on) { bFullscreen = on; }
    bool IsFullscreen() const { return bFullscreen; }

    // Degrees applied to pointer, touch and joypad input: 0, 90, -90 or 180.
    void SetScreenRotation(int16 degrees) { iScreenRotation = degrees; }
    int16 GetScreenRotation() const { return iScreenRotation; }
    // At most 8.
    void SetMaxJoypads(uint8 count) { iMaxJoypads = count < kMaxJoypads ? count : kMaxJoypads; }
    uint8 GetMaxJoypads() const { return iMaxJoypads; }
    void SetHomeButtonMenuAllowed(bool allowed) { bHomeButtonMenuAllowed = allowed; }
    bool IsHomeButtonMenuAllowed() const { return bHomeButtonMenuAllowed; }
    void SetMultiTouchEnabled(bool enabled) { bMultiTouch = enabled; }
    bool IsMultiTouchEnabled() const { return bMultiTouch; }

    // Queued until the next `Update`; buttons past the last are dropped.
    void PushMouseMove(const Vector2& position);
    void PushMouseButton(uint8 button, bool down);
    const Vector2& GetMousePosition() const { return oMousePosition; }
    bool IsMouseButtonDown(uint8 button) const { return button < kMaxMouseButtons && (iMouseButtons >> button & 1) != 0; }

    // Slots and vectors out of range are ignored.
    void SetJoypadMotionVector(uint8 joypad, uint8 vector, const Vector3& motion);
    Vector3 GetJoypadMotionVector(uint8 joypad, uint8 vector) const;
    void SetTouch(uint8 slot, uint8 firstState, uint8 secondState, const Vector2& position);
    Touch GetTouch(uint8 slot) const { return slot < kMaxTouches ? aTouches[slot] : Touch(); }

private:
    struct PointerEvent
    {
        Vector2 oPosition;
        uint8 iButton = 0;
        bool bMove = false;
        bool bDown = false;
    };

    bool bInitialized = false;
    bool bHasPointer = false;
    bool bHasKeyboard = false;
    bool bHasJoypads = false;
    bool bFullscreen = false;
    bool bMultiTouch = false;
    int16 iScreenRotation = 0;
    uint8 iMaxJoypads = kMaxJoypads;
    bool bHomeButtonMenuAllowed = true;
    Array<PointerEvent> aPointerEvents;
    Vector2 oMousePosition;
    uint8 iMouseButtons = 0;
    Vector3 aMotionVectors[kMaxJoypads][kMaxMotionVectors];
    Touch aTouches[kMaxTouches];
};
}
