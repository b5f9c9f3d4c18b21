#pragma once

#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class HUDUser;

// One user's HUD: its components, actions and timers, drawn over the user's view, and the frame's
// input captured from the device and sent to the user's AI models as events.
class HUDTree : public TaggedObject<kMemoryTagHUD>, public RefCounter
{
public:
    // The input events, in the order of their names' table.
    enum InputEvent : uint8
    {
        kOnMouseMove,
        kOnMouseButtonDown,
        kOnMouseButtonUp,
        kOnMouseWheel,
        kOnKeyboardKeyDown,
        kOnKeyboardKeyUp,
        kOnJoypadStickMove,
        kOnJoypadMove,
        kOnJoypadIRMove,
        kOnJoypadIRPointerMove,
        kOnJoypadButtonDown,
        kOnJoypadButtonUp,
        kOnJoypadButtonPressureChange,
        kOnTouchSequenceBegin,
        kOnTouchSequenceChange,
        kOnTouchSequenceEnd,
        kInputEventCount
    };
    // The event types of the input package's bindings.
    enum BoundEventType : uint8
    {
        kBoundMouseMove = 0,
        kBoundMouseButtonDown = 1,
        kBoundMouseButtonUp = 2,
        kBoundKeyboardKeyDown = 4,
        kBoundKeyboardKeyUp = 5,
        kBoundJoypadStickMove = 6,
        kBoundJoypadButtonDown = 7,
        kBoundJoypadButtonUp = 8,
    };
    // Where a binding sends its event.
    static constexpr uint32 kDestinationMainCamera = 0;
    static constexpr uint32 kDestinationMainObject = 1;
    static constexpr uint32 kDestinationUser = 255;
    // Mouse buttons past this one are tracked but send nothing.
    static constexpr uint8 kEventMouseButtons = 5;
    static constexpr uint8 kCapturedSticks = 3;
    static constexpr uint8 kCapturedMotionVectors = 2;
    static constexpr uint8 kCapturedTouches = 8;
    // Touches the touch events report.
    static constexpr uint8 kEventTouches = 5;

    HUDTree() = default;

    void Release() override;

    HUDUser* GetUser() const { return pUser; }
    void SetUser(HUDUser* user) { pUser = user; }

    // x, y, width and height as fractions of the main render target.
    void SetViewport(const float viewport[4]);
    const float* GetViewport() const { return aViewport; }

    // Turns the frame's input into HUD actions and AI events.
    void UpdateFromInput(bool overlayMoviePlaying);
    void Update(float frameTime);
    // Destroys every component, action and timer and forgets the bindings.
    void Clear(bool);

    // An input event bound to an AI model of a destination: the event type in the top byte, the
    // filter below. Nothing is checked or merged: a binding made twice sends twice.
    struct InputEventMapping
    {
        uint32 iEventKey;
        uint32 iDestination;
        String sAIModel;
    };
    void AddInputEventMapping(uint8 eventType, uint32 filter, uint32 destination, const String& aiModel);
    const Array<InputEventMapping, kMemoryTagHUD>& GetInputEventMappings() const { return aInputEventMappings; }
    void SetFocus(const void* component) { pFocus = component; }
    const void* GetFocus() const { return pFocus; }

    // The cursor in the HUD's space; a position set here moves the device's pointer too, and makes
    // no mouse move event.
    void SetCursorPosition(float x, float y);
    const Vector2& GetCursorPosition() const { return oCursorPosition; }

    // The steps of the input pass.
    void CaptureInputState(INPDevice& device);
    void DispatchBoundInputEvents();
    void SendInputEventsToUser();
    // The pick ray of a point of the view through the user's active camera, else its main camera;
    // false without either.
    bool ComputePickRay(float x, float y, Vector3& start, Vector3& end) const;

    // The captured state, for the component step and tests.
    bool IsKeyDown(uint8 key) const { return Bit(aKeysDown, key); }
    bool IsKeyPressed(uint8 key) const { return Bit(aKeysPressed, key); }
    bool IsKeyReleased(uint8 key) const { return Bit(aKeysReleased, key); }
    uint8 GetButtonsDown() const { return iButtonsDown; }
    uint8 GetButtonsPressed() const { return iButtonsPressed; }
    uint8 GetButtonsReleased() const { return iButtonsReleased; }
    int8 GetWheelDelta() const { return iWheelDelta; }
    bool IsCursorMoved() const { return bCursorMoved; }
    const Vector2& GetButtonPressPosition(uint8 button) const { return aButtonPressPositions[button]; }
    const Array<INPDevice::KeyboardEvent, kMemoryTagHUD>& GetKeyboardEvents() const { return aKeyboardEvents; }

private:
    // One joypad as the last two captures saw it.
    struct CapturedJoypad
    {
        Vector2 aSticks[kCapturedSticks];
        Vector2 aPreviousSticks[kCapturedSticks];
        uint32 iButtonsDown = 0;
        uint32 iPreviousButtonsDown = 0;
        float aPressures[INPDevice::kMaxJoypadButtons] = {};
        float aPreviousPressures[INPDevice::kMaxJoypadButtons] = {};
        Vector3 aMotionVectors[kCapturedMotionVectors];
        Vector3 aPreviousMotionVectors[kCapturedMotionVectors];
        Vector3 aIRVectors[INPDevice::kMaxIRVectors];
        Vector3 aPreviousIRVectors[INPDevice::kMaxIRVectors];
        Vector2 oIRPointer;
        Vector2 oPreviousIRPointer;
        Vector3 oIRPointerRayStart;
        Vector3 oIRPointerRayEnd;
        bool aStickMoved[kCapturedSticks] = {};
        bool aMotionVectorChanged[kCapturedMotionVectors] = {};
        bool bIRVectorsChanged = false;
        bool bIRPointerMoved = false;
    };

    ~HUDTree() override = default;

    static bool Bit(const uint32 (&set)[8], uint8 key) { return (set[key >> 5] >> (key & 31) & 1) != 0; }
    void CaptureKeyboard(INPDevice& device);
    void CapturePointer(const INPDevice& device);
    void CaptureJoypad(const INPDevice& device, uint8 joypad);
    void CaptureTouches(const INPDevice& device);
    // The arguments of a mouse button event after the button: x, y, the pick ray's start and direction.
    uint32 PointerArguments(float* out) const;
    // Those of a mouse move: x, y, dx, dy, the ray's start and direction.
    uint32 MouseMoveArguments(float* out) const;
    // One event, with its numbers, to every AI model of the user that handles it.
    void SendInputEventToUser(InputEvent event, const float* arguments = nullptr, uint32 count = 0) const;
    void SendJoypadEvents(uint8 joypad) const;
    void SendTouchEvents() const;

    HUDUser* pUser = nullptr;
    float aViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const void* pFocus = nullptr;
    Array<InputEventMapping, kMemoryTagHUD> aInputEventMappings;

    // The captured input of the frame, compared with the frame before.
    Vector2 oCursorPosition;
    Vector2 oPreviousCursorPosition;
    Vector2 aButtonPressPositions[INPDevice::kMaxMouseButtons];
    Vector3 oPointerRayStart;
    Vector3 oPointerRayEnd;
    CapturedJoypad aJoypads[INPDevice::kMaxJoypads];
    INPDevice::TouchState aTouches[kCapturedTouches];
    INPDevice::TouchState aPreviousTouches[kCapturedTouches];
    Array<INPDevice::KeyboardEvent, kMemoryTagHUD> aKeyboardEvents;
    uint32 aKeysDown[8] = {};
    uint32 aKeysPressed[8] = {};
    uint32 aKeysReleased[8] = {};
    bool bKeyboardAvailable = false;
    bool bKeyboardQueueEnabled = false;
    bool bPointerAvailable = false;
    bool bJoypadsAvailable = false;
    bool bPointerInsideView = false;
    int8 iWheelDelta = 0;
    bool bTouchSequenceBegan = false;
    bool bTouchesChanged = false;
    bool bTouchSequenceEnded = false;
    bool bCursorPositionSet = true;
    bool bCursorMoved = false;
    uint8 iButtonsDown = 0;
    uint8 iButtonsPressed = 0;
    uint8 iButtonsReleased = 0;
};
}
