/*
 * Copies the state of the input device into the tree and compares it with the capture before, to
 * tell what was pressed, released, moved or changed. Keyboard, pointer, joypads and touches each
 * have their own step, run in turn by CaptureInputState. Each capture replaces the last one's
 * edges, so a second capture in the same frame would wipe out presses and releases not yet read.
 * When a joypad's pointer moves, it is also turned into a ray from the user's camera.
 */
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/HUD/HUDUser.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kPickRayLength = 100.0f;

// Held, pressed and released bits of one key or button from whether it is down now.
template <typename Set>
void Transition(Set& held, Set& pressed, Set& released, Set bit, bool down)
{
    // Read before held is rewritten, since held still describes the capture before. A key down for
    // two captures is pressed in the first, only held in the second, and released in the one where
    // it is found up.
    const bool wasHeld = (held & bit) != 0;
    pressed = Set(down && !wasHeld ? pressed | bit : pressed & ~bit);
    released = Set(!down && wasHeld ? released | bit : released & ~bit);
    held = Set(down ? held | bit : held & ~bit);
}

bool SameTouches(const INPDevice::TouchState* a, const INPDevice::TouchState* b, uint32 count)
{
    // The positions are compared by their bytes: a NaN equals the same NaN, while 0.0 and -0.0
    // count as a change.
    for (uint32 i = 0; i < count; ++i)
        if (a[i].iTapCount != b[i].iTapCount || a[i].iPhase != b[i].iPhase || std::memcmp(&a[i].fX, &b[i].fX, sizeof(float)) ||
            std::memcmp(&a[i].fY, &b[i].fY, sizeof(float)))
            return false;
    return true;
}

uint32 TouchCount(const INPDevice::TouchState* touches, uint32 count)
{
    return uint32(std::count_if(touches, touches + count, [](const INPDevice::TouchState& touch) { return touch.iTapCount != 0; }));
}
}

void HUDTree::CaptureInputState(INPDevice& device)
{
    bPointerInsideView = device.IsPointerInsideView();
    CaptureKeyboard(device);
    CapturePointer(device);
    bJoypadsAvailable = device.AreJoypadsAvailable();
    for (uint8 joypad = 0; bJoypadsAvailable && joypad < INPDevice::kMaxJoypads; ++joypad)
        CaptureJoypad(device, joypad);
    CaptureTouches(device);
}

void HUDTree::CaptureKeyboard(INPDevice& device)
{
    bKeyboardAvailable = device.IsKeyboardAvailable();
    if (!bKeyboardAvailable)
        return;
    bKeyboardQueueEnabled = device.IsKeyboardQueueEnabled();
    aKeyboardEvents.RemoveAll(false);
    // Empties the device's queue into the list just cleared, so the list holds only the events
    // since the last capture. With the queue disabled the loop does not start and the list stays
    // empty.
    while (const INPDevice::KeyboardEvent* event = bKeyboardQueueEnabled ? device.PopKeyboardEvent() : nullptr)
        aKeyboardEvents.Add(*event);
    // The bits of the 256 keys lie in 32-bit words: key 70 is bit 6 of word 2.
    for (uint32 key = 0; key < 256; ++key)
        Transition(aKeysDown[key >> 5], aKeysPressed[key >> 5], aKeysReleased[key >> 5], 1u << (key & 31), device.IsKeyDown(uint8(key)));
}

void HUDTree::CapturePointer(const INPDevice& device)
{
    bPointerAvailable = device.IsPointerAvailable() || device.IsVirtualMouseEnabled();
    if (!bPointerAvailable)
        return;
    oPreviousCursorPosition = oCursorPosition;
    const Vector2 pointer = device.GetPointerPosition();
    // Goes from -1..1 to 0..1, then into the viewport's own share, and back to -1..1. With the
    // viewport at 0.5 and 0.5 wide, a pointer at 0.5 becomes 0.75, then 0.25 past the viewport's
    // start, which is its center, 0.
    oCursorPosition.x = InverseOrZero(aViewport[2]) * (0.5f * pointer.x + 0.5f - aViewport[0]) * 2.0f - 1.0f;
    oCursorPosition.y = InverseOrZero(aViewport[3]) * (0.5f * pointer.y + 0.5f - aViewport[1]) * 2.0f - 1.0f;
    // A position marked by bCursorPositionSet does not count as movement. The mark lasts for one
    // capture.
    bCursorMoved = (oCursorPosition.x != oPreviousCursorPosition.x || oCursorPosition.y != oPreviousCursorPosition.y) && !bCursorPositionSet;
    bCursorPositionSet = false;
    // Down wins if the device reports both directions.
    iWheelDelta = device.IsMouseWheelDown() ? -1 : device.IsMouseWheelUp() ? 1 : 0;
    for (uint8 button = 0; button < INPDevice::kMaxMouseButtons; ++button)
    {
        // A button already held skips the inside test, so a drag that leaves the view stays held
        // until the button is let go.
        const uint8 bit = uint8(1u << button);
        // A button that goes down outside the view counts once the pointer comes in with it held.
        const bool down = ((iButtonsDown & bit) || device.IsPointerInsideView()) && device.IsMouseButtonDown(button);
        Transition(iButtonsDown, iButtonsPressed, iButtonsReleased, bit, down);
        // Written only in the capture of the press, so it still tells where a drag began while the
        // cursor moves on.
        if (iButtonsPressed & bit)
            aButtonPressPositions[button] = oCursorPosition;
    }
}

void HUDTree::CaptureJoypad(const INPDevice& device, uint8 joypad)
{
    CapturedJoypad& pad = aJoypads[joypad];
    for (uint8 stick = 0; stick < kCapturedSticks; ++stick)
    {
        // The old value has to be saved before the new one is read over it; the motion vectors,
        // the pointer and the pressures below follow the same order.
        pad.aPreviousSticks[stick] = pad.aSticks[stick];
        pad.aSticks[stick] = device.GetJoypadStickAxis(joypad, stick);
        pad.aStickMoved[stick] = pad.aSticks[stick].x != pad.aPreviousSticks[stick].x || pad.aSticks[stick].y != pad.aPreviousSticks[stick].y;
    }
    for (uint8 vector = 0; vector < kCapturedMotionVectors; ++vector)
    {
        pad.aPreviousMotionVectors[vector] = pad.aMotionVectors[vector];
        pad.aMotionVectors[vector] = device.GetJoypadMotionVector(joypad, vector);
        const Vector3 &now = pad.aMotionVectors[vector], &before = pad.aPreviousMotionVectors[vector];
        pad.aMotionVectorChanged[vector] = now.x != before.x || now.y != before.y || now.z != before.z;
    }
    pad.oPreviousIRPointer = pad.oIRPointer;
    pad.oIRPointer = device.GetJoypadIRPointerPosition(joypad, 0);
    pad.bIRPointerMoved = pad.oIRPointer.x != pad.oPreviousIRPointer.x || pad.oIRPointer.y != pad.oPreviousIRPointer.y;
    // Compared before this frame's vectors are read: the flag tells of the change a frame late.
    pad.bIRVectorsChanged = std::memcmp(pad.aIRVectors, pad.aPreviousIRVectors, sizeof(pad.aIRVectors)) != 0;
    for (uint8 vector = 0; vector < INPDevice::kMaxIRVectors; ++vector)
    {
        pad.aPreviousIRVectors[vector] = pad.aIRVectors[vector];
        pad.aIRVectors[vector] = device.GetJoypadIRVector(joypad, 0, vector);
    }
    pad.iPreviousButtonsDown = pad.iButtonsDown;
    // Rebuilt from zero, one bit for each button, so kMaxJoypadButtons must not exceed 32. No
    // edges are stored for joypads: they come from comparing with iPreviousButtonsDown.
    pad.iButtonsDown = 0;
    for (uint8 button = 0; button < INPDevice::kMaxJoypadButtons; ++button)
    {
        pad.iButtonsDown |= device.IsJoypadButtonDown(joypad, button) ? 1u << button : 0u;
        pad.aPreviousPressures[button] = pad.aPressures[button];
        pad.aPressures[button] = device.GetJoypadButtonPressure(joypad, button);
    }
    if (pad.bIRPointerMoved)
        // Without a camera the last ray stays.
        (void)ComputePickRay(pad.oIRPointer.x, pad.oIRPointer.y, pad.oIRPointerRayStart, pad.oIRPointerRayEnd);
}

void HUDTree::CaptureTouches(const INPDevice& device)
{
    // While multi-touch is off the flags keep the values of the last frame it was on.
    if (!device.IsMultiTouchEnabled())
        return;
    for (uint8 slot = 0; slot < kCapturedTouches; ++slot)
        aTouches[slot] = device.GetTouch(slot);
    const uint32 now = TouchCount(aTouches, kCapturedTouches), before = TouchCount(aPreviousTouches, kCapturedTouches);
    // A sequence lasts from the first finger down to the last one up. For touch counts 0, 1, 2, 1,
    // 0 it begins at the second capture and ends at the fifth.
    bTouchSequenceBegan = now > 0 && before == 0;
    bTouchSequenceEnded = now == 0 && before > 0;
    bTouchesChanged = !SameTouches(aTouches, aPreviousTouches, kCapturedTouches);
    // Has to come last, as the three flags above compare against the old touches.
    std::copy(aTouches, aTouches + kCapturedTouches, aPreviousTouches);
}

bool HUDTree::ComputePickRay(float x, float y, Vector3& start, Vector3& end) const
{
    // The active camera is preferred and the main one is the fallback. Without a user, a camera or
    // its attributes the result is false, and start and end are left as they were.
    Object* camera = pUser ? pUser->GetHUDActiveCamera() : nullptr;
    if (!camera && pUser)
        camera = pUser->GetHUDMainCamera();
    const ObjectCameraAttributes* attributes = camera ? camera->GetCameraAttributes() : nullptr;
    if (!attributes)
        return false;
    x = std::clamp(x, -1.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    const GFXDevice* graphics = Kernel::GetInstance()->GetGFXDevice();
    // Both are saved because the rotation below overwrites x before it works out y. At 90, (0.5,
    // 0.2) becomes (0.2, -0.5).
    const float px = x, py = y;
    switch (graphics ? graphics->GetScreenRotation() : 0)
    {
    case -90:
        x = -py;
        y = px;
        break;
    case 180:
        x = -px;
        y = -py;
        break;
    case 90:
        x = py;
        y = -px;
        break;
    default:
        break;
    }
    const float near = attributes->GetNearDistance();
    Vector3 point;
    point.Project(attributes->GetInverseViewProjectionMatrix(), Vector3(x, y, -near));
    const Vector3 eye = camera->GetTransform().QueryGlobalTranslation();
    // Normalizing drops the distance to the unprojected point, so only its direction from the eye
    // matters.
    const Vector3 direction = (point - eye).GetNormalized();
    // The near distance is measured along the ray, not along the view axis. With near at 0.5 the
    // ray runs from 0.5 to 100.5 from the eye.
    start = eye + direction * near;
    end = start + direction * kPickRayLength;
    return true;
}
}
