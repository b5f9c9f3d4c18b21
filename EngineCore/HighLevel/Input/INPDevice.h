#pragma once

#include "EngineCore/LowLevel/Foundation/Queue.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// The input device: pointer, keyboard, joypads and touches; one, owned by the kernel. The platform
// pushes pointer and keyboard events into fixed queues (a full queue drops what comes), which the
// frame drains, and writes touches, motion vectors and the rotation straight in. Positions are view
// coordinates from -1 to 1, y upwards, turned by the screen rotation as they enter.
class INPDevice
{
public:
    static constexpr uint8 kMaxJoypads = 8;
    static constexpr uint8 kMaxSticks = 4;
    static constexpr uint8 kMaxMotionVectors = 4;
    static constexpr uint8 kMaxIRVectors = 4;
    static constexpr uint8 kMaxJoypadButtons = 32;
    static constexpr uint8 kMaxTouches = 16;
    static constexpr uint8 kMaxMouseButtons = 8;
    static constexpr uint32 kQueueCapacity = 64;
    static constexpr uint8 kJoypadTypePhone = 3;

    struct MouseEvent
    {
        enum : uint8
        {
            kMove,
            kButtonDown,
            kButtonUp,
            kWheel,
        };
        uint8 iKind = kMove;
        uint8 iButton = 0;
        float fX = 0.0f;
        // The wheel's delta for kWheel.
        float fY = 0.0f;
    };

    struct KeyboardEvent
    {
        uint16 iCharacter = 0;
        uint8 iKeyCode = 0;
        // Non-zero for a press.
        uint8 iDown = 0;
    };

    struct TouchState
    {
        // 0: no touch in this slot.
        uint8 iTapCount = 0;
        // 1 began, 2 moved, 3 stationary, 4 ended, 5 cancelled.
        uint8 iPhase = 0;
        float fX = 0.0f;
        float fY = 0.0f;
    };

    struct JoypadState
    {
        uint8 iType = 0;
        uint8 iBattery = 255;
        bool bExtensionAttached = false;
        Vector2 aSticks[kMaxSticks];
        Vector3 aMotionVectors[kMaxMotionVectors];
        float aButtonPressures[kMaxJoypadButtons] = {};
        Vector3 aIRVectors[kMaxIRVectors];
        Vector2 oIRPointer;
        bool bMotionSensorsEnabled = false;
        bool bVibrationSupported = false;
        bool bVibrationChanged = false;
        float fVibrationMagnitude = 0.0f;
    };

    INPDevice();
    ~INPDevice();
    INPDevice(const INPDevice&) = delete;
    INPDevice& operator=(const INPDevice&) = delete;

    // Once a frame, before any game: drains the pointer queue up to its first button change.
    void Update();

    // Pushes and sets of the platform layer.
    void PushMouseMove(const Vector2& position);
    void PushMouseButton(uint8 button, bool down);
    // A wheel turn: positive away from the user.
    void PushMouseWheel(float delta);
    void PushKeyboardEvent(uint16 character, uint8 keyCode, bool down);
    void SetTouch(uint8 slot, uint8 phase, uint8 tapCount, const Vector2& position);
    void SetJoypadMotionVector(uint8 joypad, uint8 vector, const Vector3& motion);
    // Stored as the joypad gives it, unturned; a joypad or stick out of range is ignored.
    void SetJoypadStickAxis(uint8 joypad, uint8 stick, const Vector2& axis);
    // 0 released to 1 fully pressed; a joypad or button out of range is ignored.
    void SetJoypadButtonPressure(uint8 joypad, uint8 button, float pressure);
    void SetScreenRotation(int16 degrees) { iScreenRotation = degrees; }
    void SetVirtualMousePosition(const Vector2& position) { oVirtualPointer = position; }
    void SetVirtualMouseButtonDown(uint8 button, bool down);
    bool EnableVirtualMouse() { return bVirtualMouse = true; }
    void DisableVirtualMouse() { bVirtualMouse = false; }
    // False when the joypad cannot vibrate or is out of range.
    bool SetJoypadVibrationsMagnitude(int32 joypad, float magnitude);
    // At most 8.
    void SetMaxJoypadsAllowed(uint8 count) { iMaxJoypadsAllowed = count < kMaxJoypads ? count : kMaxJoypads; }
    void SetHomeButtonMenuAllowed(bool allowed) { bHomeButtonMenuAllowed = allowed; }
    // Reset type 1 sets the type to none; reset state 1 gives every other field its reset value.
    void ResetJoypad(uint8 joypad, int32 resetType, int32 resetState);

    // The platform's hooks.
    bool PlatformInit();
    bool PlatformShutdown();
    bool PlatformInitKeyboard();
    bool PlatformInitPointer();
    bool PlatformInitJoypads();
    void PlatformSetVirtualMousePosition(const Vector2& position) { oPointer = position; }
    void PlatformSetFullscreen(bool on) { bFullscreen = on; }
    void PlatformEnableJoypadMotionSensors(int32 joypad, bool enable);
    void PlatformEnableJoypadIRMotionSensors(int32, bool) {}
    bool PlatformEnableMultiTouch() { return bMultiTouch = true; }
    void PlatformDisableMultiTouch() { bMultiTouch = false; }
    // Once a frame: a changed vibration of joypad 0 beyond half strength either way drives the
    // platform's rumble for a short pulse (the phone's buzz); the change is then taken.
    void PlatformUpdateVibration();
    static constexpr float kVibrationThreshold = 0.5f;
    static constexpr uint32 kVibrationMilliseconds = 400;
    // The platform's rumble of a joypad at `strength`, 0 still to 1 full, for `milliseconds`; false
    // where the joypad has none. Null for none (the request is then taken and forgotten).
    using RumbleFunction = bool (*)(uint8 joypad, float strength, uint32 milliseconds, void* userData);
    static void SetRumbleHost(RumbleFunction function, void* userData);
    void PlatformScanDevices() {}

    // Queries.
    [[nodiscard]] bool IsInitialized() const { return bInitialized; }
    [[nodiscard]] bool IsPointerAvailable() const { return bPointerAvailable; }
    [[nodiscard]] bool IsKeyboardAvailable() const { return bKeyboardAvailable; }
    [[nodiscard]] bool AreJoypadsAvailable() const { return bJoypadsAvailable; }
    [[nodiscard]] bool IsKeyboardQueueEnabled() const { return bKeyboardQueueEnabled; }
    [[nodiscard]] bool IsMultiTouchEnabled() const { return bMultiTouch; }
    [[nodiscard]] bool IsVirtualMouseEnabled() const { return bVirtualMouse; }
    [[nodiscard]] bool IsPointerInsideView() const { return bVirtualMouse || bPointerInsideView; }
    [[nodiscard]] bool IsFullscreen() const { return bFullscreen; }
    [[nodiscard]] Vector2 GetPointerPosition() const { return bVirtualMouse ? oVirtualPointer : oPointer; }
    [[nodiscard]] bool IsMouseButtonDown(uint8 button) const;
    [[nodiscard]] bool IsMouseWheelUp() const { return bWheelAvailable && bWheelUp; }
    [[nodiscard]] bool IsMouseWheelDown() const { return bWheelAvailable && bWheelDown; }
    [[nodiscard]] bool IsKeyDown(uint8 key) const { return bKeyboardAvailable && (aKeysDown[key >> 5] >> (key & 31) & 1) != 0; }
    // The next keyboard event, or null; a key changes at most once between two updates.
    const KeyboardEvent* PopKeyboardEvent();
    // Slots out of range read as empty.
    [[nodiscard]] TouchState GetTouch(uint8 slot) const { return slot < kMaxTouches ? aTouches[slot] : TouchState(); }
    [[nodiscard]] uint8 GetJoypadType(int32 joypad) const;
    [[nodiscard]] bool IsJoypadExtensionAttached(int32 joypad) const;
    [[nodiscard]] float GetJoypadBatteryLevel(int32 joypad) const;
    [[nodiscard]] Vector2 GetJoypadStickAxis(int32 joypad, uint8 stick) const;
    [[nodiscard]] Vector3 GetJoypadMotionVector(int32 joypad, uint8 vector) const;
    [[nodiscard]] bool IsJoypadButtonDown(int32 joypad, uint8 button) const { return GetJoypadButtonPressure(joypad, button) > 0.000001f; }
    [[nodiscard]] float GetJoypadButtonPressure(int32 joypad, uint8 button) const;
    [[nodiscard]] Vector3 GetJoypadIRVector(int32 joypad, uint8 extension, uint8 vector) const;
    [[nodiscard]] Vector2 GetJoypadIRPointerPosition(int32 joypad, uint8 extension) const;
    // The stored state of a joypad, for the platform and tests; null out of range.
    [[nodiscard]] const JoypadState* GetJoypad(int32 joypad) const { return joypad >= 0 && joypad < kMaxJoypads ? &aJoypads[joypad] : nullptr; }

    [[nodiscard]] int16 GetScreenRotation() const { return iScreenRotation; }
    [[nodiscard]] uint8 GetMaxJoypadsAllowed() const { return iMaxJoypadsAllowed; }
    [[nodiscard]] bool IsHomeButtonMenuAllowed() const { return bHomeButtonMenuAllowed; }
    [[nodiscard]] uint32 GetQueuedMouseEventCount() const { return oMouseQueue.GetCount(); }
    [[nodiscard]] uint32 GetQueuedKeyboardEventCount() const { return oKeyboardQueue.GetCount(); }

private:
    [[nodiscard]] Vector2 Rotate(float x, float y) const;
    // The joypad when joypads are available and the number is in range.
    [[nodiscard]] const JoypadState* Available(int32 joypad) const { return bJoypadsAvailable ? GetJoypad(joypad) : nullptr; }

    bool bInitialized = false;
    bool bPlatformReady = false;
    bool bPointerAvailable = false;
    bool bKeyboardAvailable = false;
    bool bKeyboardQueueEnabled = false;
    bool bJoypadsAvailable = false;
    bool bMultiTouch = false;
    bool bVirtualMouse = false;
    bool bPointerInsideView = false;
    bool bFullscreen = true;
    bool bWheelAvailable = false;
    bool bWheelUp = false;
    bool bWheelDown = false;
    uint8 iMaxJoypadsAllowed = kMaxJoypads;
    TouchState aTouches[kMaxTouches];
    JoypadState aJoypads[kMaxJoypads];
    uint32 aKeysDown[8] = {};
    uint32 aKeysChanged[8] = {};
    KeyboardEvent oLastKeyboardEvent;
    int16 iScreenRotation = 0;
    Vector2 oPointer;
    Vector2 oVirtualPointer;
    uint8 iMouseButtons = 0;
    uint8 iVirtualMouseButtons = 0;
    Queue<MouseEvent> oMouseQueue;
    Queue<KeyboardEvent> oKeyboardQueue;
    bool bHomeButtonMenuAllowed = false;
};
}
