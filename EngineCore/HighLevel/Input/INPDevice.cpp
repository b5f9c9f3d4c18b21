/*
 * Turns pushed pointer, key, touch and joypad input into state that a game can query. Mouse and
 * key events wait in two queues: Update drains the first and PopKeyboardEvent the second, and the
 * real mouse button and key bits change only there. Touches, motion vectors, sticks and pressures
 * are stored at once. Joypad getters go through Available, so they give neutral values until
 * PlatformInitJoypads has run. Update also clears the marks that PopKeyboardEvent checks, so the
 * keyboard queue can stall without it.
 */
#include "EngineCore/HighLevel/Input/INPDevice.h"

namespace Quorin::EngineCore
{
INPDevice::INPDevice() : oMouseQueue(kQueueCapacity), oKeyboardQueue(kQueueCapacity)
{
    // The resets come before PlatformInit, which marks joypad 0 as able to vibrate: a state reset
    // after it would clear that mark.
    for (uint8 joypad = 0; joypad < kMaxJoypads; ++joypad)
        ResetJoypad(joypad, 1, 1);
    PlatformInit();
}

INPDevice::~INPDevice()
{
    if (bInitialized)
        PlatformShutdown();
}

Vector2 INPDevice::Rotate(float x, float y) const
{
    // Angles a full turn apart share a case: 450 and -270 both act as 90, which takes (1, 0) to
    // (0, 1). An angle not listed leaves the point unturned.
    switch (iScreenRotation)
    {
    case 90:
    case 450:
    case -270:
        return Vector2(-y, x);
    case 180:
    case 540:
    case -180:
        return Vector2(-x, -y);
    case 270:
    case -90:
    case -450:
        return Vector2(y, -x);
    default:
        return Vector2(x, y);
    }
}

void INPDevice::Update()
{
    // The wheel flags last one frame: they are cleared here and set again only by a wheel event
    // drained below.
    bWheelUp = bWheelDown = false;
    PlatformUpdateVibration();
    MouseEvent event;
    while (oMouseQueue.Pop(event))
    {
        if (event.iKind == MouseEvent::kMove)
        {
            oPointer = Vector2(event.fX, event.fY);
            continue;
        }
        if (event.iKind == MouseEvent::kWheel)
        {
            // The latest turn wins: +1 followed by -1 in one drain leaves only the down flag set.
            bWheelUp = event.fY > 0.0f;
            bWheelDown = event.fY < 0.0f;
            continue;
        }
        // One button change a frame: a press and a release of the same frame are both seen.
        if (event.iButton < kMaxMouseButtons && event.iKind == MouseEvent::kButtonDown)
            iMouseButtons = uint8(iMouseButtons | 1u << event.iButton);
        else if (event.iButton < kMaxMouseButtons && event.iKind == MouseEvent::kButtonUp)
            iMouseButtons = uint8(iMouseButtons & ~(1u << event.iButton));
        // What follows the button event stays queued. With move, down, move, up waiting, this
        // update takes the first two and the next update the rest, so the pointer still stands
        // where the press happened.
        break;
    }
    // Lets PopKeyboardEvent change each key once more.
    for (uint32& word : aKeysChanged)
        word = 0;
}

void INPDevice::PushMouseMove(const Vector2& position)
{
    // Leaves before the inside flag is touched, so a dropped move changes neither the queue nor
    // the flag.
    if (oMouseQueue.IsFull())
        return;
    MouseEvent event;
    event.iKind = MouseEvent::kMove;
    const Vector2 rotated = Rotate(position.x, position.y);
    event.fX = rotated.x;
    event.fY = rotated.y;
    // Set at push time, so it can run ahead of oPointer, which moves only when Update drains the
    // event.
    bPointerInsideView = rotated.x >= -1.0f && rotated.x <= 1.0f && rotated.y >= -1.0f && rotated.y <= 1.0f;
    oMouseQueue.Push(event);
}

void INPDevice::PushMouseButton(uint8 button, bool down)
{
    MouseEvent event;
    event.iKind = down ? MouseEvent::kButtonDown : MouseEvent::kButtonUp;
    event.iButton = button;
    oMouseQueue.Push(event);
}

void INPDevice::PushMouseWheel(float delta)
{
    // A zero turn would take a queue slot and, once drained, clear both wheel flags, hiding an
    // earlier turn of that frame.
    if (delta == 0.0f)
        return;
    MouseEvent event;
    event.iKind = MouseEvent::kWheel;
    event.fY = delta;
    oMouseQueue.Push(event);
}

void INPDevice::PushKeyboardEvent(uint16 character, uint8 keyCode, bool down)
{
    oKeyboardQueue.Push(KeyboardEvent{character, keyCode, uint8(down ? 1 : 0)});
}

const INPDevice::KeyboardEvent* INPDevice::PopKeyboardEvent()
{
    if (!bKeyboardQueueEnabled || oKeyboardQueue.IsEmpty())
        return nullptr;
    const KeyboardEvent& oldest = oKeyboardQueue[0];
    // Eight words of 32 bits cover all 256 key codes: code 70 is word 2, bit 6.
    const uint32 word = oldest.iKeyCode >> 5;
    const uint32 bit = 1u << (oldest.iKeyCode & 31);
    // This key has already changed since the last update, so its event stays at the head and holds
    // back those behind it, which keeps their order. A press and release of one key thus show in
    // two frames.
    if (aKeysChanged[word] & bit)
        return nullptr;
    if (oldest.iDown)
        aKeysDown[word] |= bit;
    else
        aKeysDown[word] &= ~bit;
    aKeysChanged[word] |= bit;
    // The event is copied into a member, so the returned pointer stays good until the next
    // successful pop overwrites it.
    oKeyboardQueue.Pop(oLastKeyboardEvent);
    return &oLastKeyboardEvent;
}

void INPDevice::SetTouch(uint8 slot, uint8 phase, uint8 tapCount, const Vector2& position)
{
    if (slot >= kMaxTouches)
        return;
    const Vector2 rotated = Rotate(position.x, position.y);
    // The fields are filled in declaration order, tap count before phase, the reverse of the
    // parameters.
    aTouches[slot] = TouchState{tapCount, phase, rotated.x, rotated.y};
}

void INPDevice::SetJoypadMotionVector(uint8 joypad, uint8 vector, const Vector3& motion)
{
    if (joypad >= kMaxJoypads || vector >= kMaxMotionVectors)
        return;
    // The screen turns about the z axis, so only x and y change.
    const Vector2 rotated = Rotate(motion.x, motion.y);
    aJoypads[joypad].aMotionVectors[vector] = Vector3(rotated.x, rotated.y, motion.z);
}

void INPDevice::SetJoypadStickAxis(uint8 joypad, uint8 stick, const Vector2& axis)
{
    if (joypad < kMaxJoypads && stick < kMaxSticks)
        aJoypads[joypad].aSticks[stick] = axis;
}

void INPDevice::SetJoypadButtonPressure(uint8 joypad, uint8 button, float pressure)
{
    if (joypad < kMaxJoypads && button < kMaxJoypadButtons)
        aJoypads[joypad].aButtonPressures[button] = pressure;
}

void INPDevice::SetVirtualMouseButtonDown(uint8 button, bool down)
{
    if (button >= kMaxMouseButtons)
        return;
    if (down)
        iVirtualMouseButtons = uint8(iVirtualMouseButtons | 1u << button);
    else
        iVirtualMouseButtons = uint8(iVirtualMouseButtons & ~(1u << button));
}

bool INPDevice::SetJoypadVibrationsMagnitude(int32 joypad, float magnitude)
{
    if (joypad < 0 || joypad >= kMaxJoypads || !aJoypads[joypad].bVibrationSupported)
        return false;
    JoypadState& state = aJoypads[joypad];
    // Only a new magnitude raises the change flag, which PlatformUpdateVibration takes: setting
    // 0.8 in every frame gives one pulse, not one a frame.
    if (state.fVibrationMagnitude != magnitude)
    {
        state.fVibrationMagnitude = magnitude;
        state.bVibrationChanged = true;
    }
    return true;
}

void INPDevice::ResetJoypad(uint8 joypad, int32 resetType, int32 resetState)
{
    if (joypad >= kMaxJoypads)
        return;
    JoypadState& state = aJoypads[joypad];
    if (resetType == 1)
        state.iType = 0;
    if (resetState != 1)
        return;
    // The whole state is overwritten next, so the type, already cleared if that was asked for, is
    // carried across.
    const uint8 type = state.iType;
    state = JoypadState();
    state.iType = type;
    // These rest vectors match what the getters return for a joypad that is not available.
    for (Vector3& vector : state.aMotionVectors)
        vector = Vector3(0.0f, 0.0f, 1.0f);
    for (Vector3& vector : state.aIRVectors)
        vector = Vector3(0.0f, 0.0f, -1.0f);
}

bool INPDevice::IsMouseButtonDown(uint8 button) const
{
    if (button >= kMaxMouseButtons)
        return false;
    // The virtual mouse replaces the real one, they are not merged. With bits 5 (binary 101),
    // buttons 0 and 2 read as down.
    return ((bVirtualMouse ? iVirtualMouseButtons : iMouseButtons) >> button & 1) != 0;
}

uint8 INPDevice::GetJoypadType(int32 joypad) const
{
    const JoypadState* state = Available(joypad);
    return state ? state->iType : 0;
}

bool INPDevice::IsJoypadExtensionAttached(int32 joypad) const
{
    const JoypadState* state = Available(joypad);
    return state && state->bExtensionAttached;
}

float INPDevice::GetJoypadBatteryLevel(int32 joypad) const
{
    const JoypadState* state = Available(joypad);
    // A joypad without a type reads 0 although its stored level starts at 255; with a type, 51
    // reads as 0.2.
    return state && state->iType ? float(state->iBattery) / 255.0f : 0.0f;
}

Vector2 INPDevice::GetJoypadStickAxis(int32 joypad, uint8 stick) const
{
    const JoypadState* state = Available(joypad);
    return state && stick < kMaxSticks ? state->aSticks[stick] : Vector2();
}

Vector3 INPDevice::GetJoypadMotionVector(int32 joypad, uint8 vector) const
{
    const JoypadState* state = Available(joypad);
    // With the sensors off the rest vector is returned, even if motion has been stored.
    return state && vector < kMaxMotionVectors && state->bMotionSensorsEnabled ? state->aMotionVectors[vector] : Vector3(0.0f, 0.0f, 1.0f);
}

float INPDevice::GetJoypadButtonPressure(int32 joypad, uint8 button) const
{
    const JoypadState* state = Available(joypad);
    return state && button < kMaxJoypadButtons ? state->aButtonPressures[button] : 0.0f;
}

Vector3 INPDevice::GetJoypadIRVector(int32 joypad, uint8 extension, uint8 vector) const
{
    const JoypadState* state = Available(joypad);
    return state && extension == 0 && vector < kMaxIRVectors ? state->aIRVectors[vector] : Vector3(0.0f, 0.0f, -1.0f);
}

Vector2 INPDevice::GetJoypadIRPointerPosition(int32 joypad, uint8 extension) const
{
    const JoypadState* state = Available(joypad);
    return state && extension == 0 ? state->oIRPointer : Vector2();
}
}
