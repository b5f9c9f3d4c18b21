#pragma once

#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
class GFXFont;
class HUDAction;
class HUDElement;
class HUDOutput;
class HUDTemplate;
class HUDTimer;
class HUDUser;
class SoundBank;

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
    // Below this a length or a divisor counts as zero.
    static constexpr float kEpsilon = 0.000001f;
    [[nodiscard]] static float InverseOrZero(float value) { return value < kEpsilon && value > -kEpsilon ? 0.0f : 1.0f / value; }

    HUDTree() = default;

    void Release() override;

    [[nodiscard]] HUDUser* GetUser() const { return pUser; }
    void SetUser(HUDUser* user) { pUser = user; }

    // x, y, width and height as fractions of the main render target; the aspect factor follows it.
    void SetViewport(const float viewport[4]);
    [[nodiscard]] const float* GetViewport() const { return aViewport; }
    [[nodiscard]] float GetAspectRatio() const { return fAspectRatio; }
    // Width over height in pixels of `viewport` (fractions) of the main render target, turned with
    // the screen; false without a main render target.
    static bool ComputeAspectRatio(const float viewport[4], float& aspect);
    [[nodiscard]] float GetInverseAspectRatio() const { return fInverseAspectRatio; }

    // Components: created top level, tagged once (any text, the empty one too, is a tag), destroyed
    // with their children; a destroyed component leaves no reference in the tree.
    HUDElement* CreateComponent(uint8 type, const char* tag);
    void DestroyComponent(HUDElement* component);
    [[nodiscard]] bool IsComponentLive(const HUDElement* component) const;
    [[nodiscard]] HUDElement* GetComponent(const String& tag) const;
    // Null when untagged.
    [[nodiscard]] const String* GetComponentTag(const HUDElement* component) const;
    [[nodiscard]] uint32 GetComponentCount() const { return hComponents.GetCount(); }
    // In the live set's order; null past its end.
    [[nodiscard]] HUDElement* GetComponentAt(uint32 index) const { return index < hComponents.GetCount() ? hComponents.GetAt(index) : nullptr; }
    [[nodiscard]] const Array<HUDElement*, kMemoryTagHUD>& GetTopLevelComponents() const { return aTopLevelComponents; }
    void SortComponentByZOrder(HUDElement* component);
    // A component's moves between the top level and a parent (`HUDElement::AddChild`, `RemoveChild`).
    void RemoveTopLevelComponent(HUDElement* component);
    void AddTopLevelComponent(HUDElement* component);

    // Actions and timers: tagged like components (a tag space of their own each), live until destroyed.
    HUDAction* CreateAction(const char* tag);
    HUDTimer* CreateTimer(const char* tag);
    void DestroyAction(HUDAction* action);
    void DestroyTimer(HUDTimer* timer);
    [[nodiscard]] bool IsActionLive(const HUDAction* action) const;
    [[nodiscard]] bool IsTimerLive(const HUDTimer* timer) const;
    [[nodiscard]] HUDAction* GetAction(const String& tag) const;
    [[nodiscard]] HUDTimer* GetTimer(const String& tag) const;
    // Null when untagged.
    [[nodiscard]] const String* GetActionTag(const HUDAction* action) const;
    [[nodiscard]] const String* GetTimerTag(const HUDTimer* timer) const;
    [[nodiscard]] uint32 GetActionCount() const { return hActions.GetCount(); }
    [[nodiscard]] uint32 GetTimerCount() const { return hTimers.GetCount(); }
    [[nodiscard]] HUDAction* GetActionAt(uint32 index) const { return index < hActions.GetCount() ? hActions.GetAt(index) : nullptr; }
    [[nodiscard]] HUDTimer* GetTimerAt(uint32 index) const { return index < hTimers.GetCount() ? hTimers.GetAt(index) : nullptr; }

    // Running actions: a call starts an idle live action with commands; a running one is not restarted.
    bool CallAction(HUDAction* action);
    // Stops a movie component's movie and then runs its stop action; nothing without a movie.
    void StopComponentMovie(HUDElement& component);
    bool CallActionByTag(const char* tag);
    bool SetInitialAction(HUDAction* action) { return CallAction(action); }
    // Deferred: at the next `Update`, for callers inside the walk over the running actions.
    void StopAction(HUDAction* action, bool deferred);
    // Plays the rest at once, then stops. Finishes nest (an action finishing another) only so deep: a
    // loop of actions finishing each other is cut there with a log line. All the frames played for one
    // outermost finish, one `Update` or one `FinishAllActions` share one budget, so that programs
    // finishing several others cannot multiply the work level by level.
    void FinishAction(HUDAction* action, bool deferred);
    // False, once the budget of the finish under way is spent; true outside finishes.
    bool TakeFinishFrame();
    static constexpr uint32 kFinishFrameBudget = 4096;
    void StopAllActions(bool deferred);
    void FinishAllActions(bool deferred);
    void PauseAllActions();
    void ResumeAllActions();
    [[nodiscard]] bool IsActionRunning(const HUDAction* action) const;
    [[nodiscard]] const Array<HUDAction*, kMemoryTagHUD>& GetRunningActions() const { return aRunningActions; }
    static constexpr uint32 kMaxNestedFinishes = 16;

    // Sounds of the HUD's bank, one slot per sound index; volumes are fractions, fade times seconds.
    struct SoundInfo
    {
        int32 iChannel = -1;
        // Bit 0: pause when the fade ends; bit 1: stop.
        uint32 iFadeFlags = 0;
        float fVolume = 1.0f;
        float fCurrentVolume = 1.0f;
        float fTargetVolume = 1.0f;
        float fFadeSpeed = 0.0f;
    };
    static constexpr uint32 kFadeToPause = 0x1;
    static constexpr uint32 kFadeToStop = 0x2;
    void SetSoundBank(SoundBank* bank);
    [[nodiscard]] SoundBank* GetSoundBank() const { return pSoundBank; }
    void PlaySound(uint32 index, float volume, bool loop, float fadeIn);
    void PauseSound(uint32 index, float fadeOut);
    void ResumeSound(uint32 index, float fadeIn);
    void StopSound(uint32 index, float fadeOut);
    void SetSoundVolume(uint32 index, float volume);
    void StopAllSounds(float fadeOut);
    [[nodiscard]] float GetSoundPlaybackProgress(uint32 index) const;
    [[nodiscard]] bool IsSoundPlaying(uint32 index) const;
    [[nodiscard]] bool IsSoundPaused(uint32 index) const;
    [[nodiscard]] const Array<SoundInfo, kMemoryTagHUD>& GetSounds() const { return aSounds; }

    [[nodiscard]] bool IsCursorVisible() const { return bCursorVisible; }
    void SetCursorVisible(bool visible) { bCursorVisible = visible; }
    // The shape shown whatever the pointer is over; 1 (none forced) lets the components choose.
    void ForceCursorShape(uint8 shape) { iForcedCursorShape = shape; }
    [[nodiscard]] uint8 GetForcedCursorShape() const { return iForcedCursorShape; }
    // What the last pointer hit test found: the component, its part code and its list row (-1 none).
    [[nodiscard]] HUDElement* GetComponentUnderCursor() const { return pComponentUnderCursor; }
    [[nodiscard]] int32 GetPartUnderCursor() const { return iPartUnderCursor; }
    [[nodiscard]] int32 GetListItemUnderCursor() const { return iListItemUnderCursor; }

    // Offscreen outputs, by render map name: a top-level component moved into one is drawn into its map
    // and no longer on screen nor under the pointer. An output lives from its first component to its
    // last; a new one is enabled.
    HUDOutput* CreateOutput(const String& name);
    bool EnableOffscreenOutput(const String& name, bool enable);
    void DestroyOutputAt(uint32 index);
    // An empty name brings the component back on screen, at the end of the top level.
    bool SetComponentOffscreenOutput(HUDElement* component, const String& name);
    [[nodiscard]] const StringHashTable<HUDOutput*, kMemoryTagHUD>& GetOutputs() const { return hOutputs; }

    // Template instances: every object tagged prefix + "." + its local tag. Building one sorts no
    // component until it is whole.
    bool CreateTemplateInstance(const HUDTemplate* pattern, const char* prefix);
    void DestroyTemplateInstance(const char* prefix);
    // One command in the text form of templates, its tag arguments naming objects under `prefix`
    // (with its dot).
    void WriteCommandText(HUDAction& action, const String& text, const String& prefix) const;
    // Stable z-order sorts of the top level, or of a container's or list's children, with their children
    // below them when `recursive`.
    void SortComponents(bool recursive);
    void SortComponentChildren(HUDElement* component, bool recursive);
    static constexpr uint32 kFlagBuildingInstance = 0x1;

    // Focus and modal stack: only a visible, active, focusable live component takes the focus.
    bool SetFocus(HUDElement* component);
    [[nodiscard]] HUDElement* GetFocusedComponent() const { return pFocusedComponent; }
    bool EnterModalMode(HUDElement* component);
    bool LeaveModalMode(HUDElement* component);
    [[nodiscard]] const Array<HUDElement*, kMemoryTagHUD>& GetModalStack() const { return aModalStack; }

    // Hit tests in the HUD's space. Part codes: 0 none, 1 list rows, 2 list scroll bar thumb, 3 top
    // arrow, 4 bottom arrow, 5 slider thumb.
    [[nodiscard]] HUDElement* GetComponentAtPoint(const Vector2& point) const;
    [[nodiscard]] HUDElement* HitTestComponents(const Vector2& point, int32& part, int32& row) const;
    [[nodiscard]] HUDElement* HitTestContainerChildren(const Vector2& point, const HUDElement* container, float scale, int32& part, int32& row) const;
    [[nodiscard]] int32 GetComponentPartAtPoint(const Vector2& point, const HUDElement* component, float scale) const;
    // The list row under a point of the list's parent space (`scale` that space's), -1 for none.
    [[nodiscard]] int32 GetListItemAtPoint(const Vector2& point, const HUDElement* list, float scale) const;
    [[nodiscard]] Vector2 ConvertPointToComponentSpace(const Vector2& point, const HUDElement* component, float& scale) const;

    // Turns the frame's input into HUD actions and AI events.
    void UpdateFromInput(bool overlayMoviePlaying);
    // Ticks the timers and runs the running actions; false when the kernel is shutting down.
    bool Update(float frameTime);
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
    [[nodiscard]] const Array<InputEventMapping, kMemoryTagHUD>& GetInputEventMappings() const { return aInputEventMappings; }

    // Actions of a press and of a release of the pointer outside every component. Not held: the
    // tree checks them when it calls them.
    void SetDefaultOnClickAction(HUDAction* action) { pDefaultOnClickAction = action; }
    void SetDefaultOnClickedAction(HUDAction* action) { pDefaultOnClickedAction = action; }
    [[nodiscard]] HUDAction* GetDefaultOnClickAction() const { return pDefaultOnClickAction; }
    [[nodiscard]] HUDAction* GetDefaultOnClickedAction() const { return pDefaultOnClickedAction; }
    // Logs every reference to a destroyed component, action or timer that the tree finds; false when
    // there was one.
    bool CheckValidity() const;

    // What text components draw with when they name no font of their own (a reference is held), and
    // their shadow's colour.
    void SetDefaultFont(GFXFont* font);
    [[nodiscard]] GFXFont* GetDefaultFont() const { return pDefaultFont; }
    void SetDefaultTextShadowColor(uint32 color) { iDefaultTextShadowColor = color; }
    [[nodiscard]] uint32 GetDefaultTextShadowColor() const { return iDefaultTextShadowColor; }
    // Where the drawing evaluates opacity waves; nothing advances it.
    [[nodiscard]] float GetHUDTime() const { return fHUDTime; }

    // The cursor in the HUD's space; a position set here moves the device's pointer too, and makes
    // no mouse move event.
    void SetCursorPosition(float x, float y);
    [[nodiscard]] const Vector2& GetCursorPosition() const { return oCursorPosition; }

    // The steps of the input pass.
    void CaptureInputState(INPDevice& device);
    void DispatchBoundInputEvents();
    void SendInputEventsToUser();
    // The component step: the focused component's keys, the pointer over the components; runs the
    // component actions that they produce, in order, and answers how many it queued.
    uint32 UpdateComponentsFromPointer(bool overlayMoviePlaying);
    // The pick ray of a point of the view through the user's active camera, else its main camera;
    // false without either.
    [[nodiscard]] bool ComputePickRay(float x, float y, Vector3& start, Vector3& end) const;

    // The captured state, for the component step and tests.
    [[nodiscard]] bool IsKeyDown(uint8 key) const { return Bit(aKeysDown, key); }
    [[nodiscard]] bool IsKeyPressed(uint8 key) const { return Bit(aKeysPressed, key); }
    [[nodiscard]] bool IsKeyReleased(uint8 key) const { return Bit(aKeysReleased, key); }
    [[nodiscard]] uint8 GetButtonsDown() const { return iButtonsDown; }
    [[nodiscard]] uint8 GetButtonsPressed() const { return iButtonsPressed; }
    [[nodiscard]] uint8 GetButtonsReleased() const { return iButtonsReleased; }
    [[nodiscard]] int8 GetWheelDelta() const { return iWheelDelta; }
    [[nodiscard]] bool IsCursorMoved() const { return bCursorMoved; }
    [[nodiscard]] const Vector2& GetButtonPressPosition(uint8 button) const { return aButtonPressPositions[button]; }
    [[nodiscard]] const Vector2& GetPreviousCursorPosition() const { return oPreviousCursorPosition; }
    [[nodiscard]] const Array<INPDevice::KeyboardEvent, kMemoryTagHUD>& GetKeyboardEvents() const { return aKeyboardEvents; }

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

    ~HUDTree() override;
    // The slot of a sound index of the bank, the list grown to it; null outside the bank.
    [[nodiscard]] SoundInfo* GetSoundSlot(uint32 index);
    // The slot of an index that holds a channel, without growing the list; null otherwise.
    [[nodiscard]] const SoundInfo* FindPlayingSlot(uint32 index) const;
    // One step of every fade.
    void UpdateSounds(float frameTime);
    // The stop actions of the movie components whose movies have ended since the last frame.
    void RunEndedMoviesStopActions();
    // The sibling list a component is ordered in: its parent's children, or the top level.
    [[nodiscard]] Array<HUDElement*, kMemoryTagHUD>& GetSiblings(const HUDElement* component);
    // Moves the sibling at `index` to its place by z-order, among siblings in order otherwise.
    void PlaceByZOrder(Array<HUDElement*, kMemoryTagHUD>& siblings, uint32 index);

    // A point of the component's parent space in the component's box: 0 at its left and bottom, 1 at its right and top.
    [[nodiscard]] Vector2 GetPointInBox(const Vector2& point, const HUDElement* component, float scale) const;
    // No focus during an overlay movie, nor on a component that cannot be reached.
    void DropUnreachableFocus(bool overlayMoviePlaying);
    // The focused component's arrow, return and wheel keys, and typing into an edit.
    void UpdateFocusedComponentFromKeys(HUDElement& focused);
    void EnterTextIntoEdit(HUDElement& edit);
    // Appends to the frame's component actions; an unset action is left out.
    void QueueComponentAction(HUDAction* action);
    // The reachable component under the cursor, or null.
    [[nodiscard]] HUDElement* FindReachableComponent() const;
    void UpdateCursorShape(const HUDElement* reachable);
    void PressComponent(HUDElement& component);
    // A slider takes the value under the cursor; true when it changed.
    bool SetSliderValueAtCursor(HUDElement& slider, bool dragging);
    void ResetPressState();
    // The pressed list: a step of finger scrolling, the tap that selects a row, the scroll bar thumb dragged.
    void UpdateListFingerScrolling(HUDElement& list);
    void UpdateListTap();
    void DragListThumb(HUDElement& list);
    void PressList(HUDElement& list);
    // The pressed component follows the held button: a slider's thumb or a list's thumb.
    void DragPressedThumb();
    // The release of button 0 over the pressed component: a check toggles, a button is clicked, a
    // finger-scrolled list selects a tapped row or keeps scrolling.
    void ReleaseOver(HUDElement& component, bool fingerList);
    // The pointer over a reachable component, and over none.
    void PointAtComponent(HUDElement& component, bool fingerList);
    void PointAtNothing(HUDElement* previousUnderCursor);
    [[nodiscard]] float ScreenY(const HUDElement& component, const Vector2& point) const;
    static bool Bit(const uint32 (&set)[8], uint8 key) { return (set[key >> 5] >> (key & 31) & 1) != 0; }
    void CaptureKeyboard(INPDevice& device);
    void CapturePointer(const INPDevice& device);
    void CaptureJoypad(const INPDevice& device, uint8 joypad);
    void CaptureTouches(const INPDevice& device);
    // The arguments of a mouse button event after the button: x, y, the pick ray's start and direction.
    [[nodiscard]] uint32 PointerArguments(float* out) const;
    // Those of a mouse move: x, y, dx, dy, the ray's start and direction.
    [[nodiscard]] uint32 MouseMoveArguments(float* out) const;
    // One event, with its numbers, to every AI model of the user that handles it.
    void SendInputEventToUser(InputEvent event, const float* arguments = nullptr, uint32 count = 0) const;
    void SendJoypadEvents(uint8 joypad) const;
    void SendTouchEvents() const;

    HUDUser* pUser = nullptr;
    float aViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    HUDElement* pFocusedComponent = nullptr;
    GFXFont* pDefaultFont = nullptr;
    uint32 iDefaultTextShadowColor = 0;
    float fHUDTime = 0.0f;
    float fAspectRatio = 1.0f;
    float fInverseAspectRatio = 1.0f;
    StringHashTable<HUDElement*, kMemoryTagHUD> hComponentTags;
    PointerHashTable<HUDElement*, kMemoryTagHUD> hComponents;
    Array<HUDElement*, kMemoryTagHUD> aModalStack;
    Array<HUDElement*, kMemoryTagHUD> aTopLevelComponents;
    StringHashTable<HUDAction*, kMemoryTagHUD> hActionTags;
    StringHashTable<HUDTimer*, kMemoryTagHUD> hTimerTags;
    PointerHashTable<HUDAction*, kMemoryTagHUD> hActions;
    PointerHashTable<HUDTimer*, kMemoryTagHUD> hTimers;
    Array<HUDAction*, kMemoryTagHUD> aRunningActions;
    Array<HUDAction*, kMemoryTagHUD> aActionsToStop;
    uint32 iFinishDepth = 0;
    uint32 iFinishFramesLeft = 0;
    // Set while a walk over many actions holds one budget for all their finishes.
    bool bFinishBudgetHeld = false;
    StringHashTable<HUDOutput*, kMemoryTagHUD> hOutputs;
    uint32 iFlags = 0;
    SoundBank* pSoundBank = nullptr;
    Array<SoundInfo, kMemoryTagHUD> aSounds;
    bool bCursorVisible = true;

    // The pointer over the components, kept between frames.
    HUDElement* pHoveredComponent = nullptr;
    HUDElement* pLastFocusedComponent = nullptr;
    HUDElement* pPressedComponent = nullptr;
    HUDElement* pComponentUnderCursor = nullptr;
    float fDragOrigin = 0.0f;
    float fFingerScrollSpeed = 0.0f;
    bool bListTapArmed = false;
    int32 iPressedPart = 0;
    int32 iPressedListItem = -1;
    int32 iPartUnderCursor = 0;
    int32 iListItemUnderCursor = -1;
    uint8 iPressFrameCount = 0;
    uint8 iCursorShape = 0;
    uint8 iForcedCursorShape = 1;
    Array<InputEventMapping, kMemoryTagHUD> aInputEventMappings;
    HUDAction* pDefaultOnClickAction = nullptr;
    HUDAction* pDefaultOnClickedAction = nullptr;
    // The actions the component step produced this frame, in order; kept to reuse its room.
    Array<HUDAction*, kMemoryTagHUD> aComponentActions;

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
