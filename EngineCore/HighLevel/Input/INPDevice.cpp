#include "EngineCore/HighLevel/Input/INPDevice.h"

namespace Quorin::EngineCore
{
void INPDevice::Update()
{
    for (uint32 i = 0; i < aPointerEvents.GetCount(); ++i)
    {
        const PointerEvent& event = aPointerEvents[i];
        if (event.bMove)
            oMousePosition = event.oPosition;
        else if (event.bDown)
            iMouseButtons = uint8(iMouseButtons | 1u << event.iButton);
        else
            iMouseButtons = uint8(iMouseButtons & ~(1u << event.iButton));
    }
    aPointerEvents.RemoveAll(false);
}

void INPDevice::PushMouseMove(const Vector2& position)
{
    PointerEvent event;
    event.oPosition = position;
    event.bMove = true;
    aPointerEvents.Add(event);
}

void INPDevice::PushMouseButton(uint8 button, bool down)
{
    if (button >= kMaxMouseButtons)
        return;
    PointerEvent event;
    event.iButton = button;
    event.bDown = down;
    aPointerEvents.Add(event);
}

void INPDevice::SetJoypadMotionVector(uint8 joypad, uint8 vector, const Vector3& motion)
{
    if (joypad < kMaxJoypads && vector < kMaxMotionVectors)
        aMotionVectors[joypad][vector] = motion;
}

Vector3 INPDevice::GetJoypadMotionVector(uint8 joypad, uint8 vector) const
{
    return joypad < kMaxJoypads && vector < kMaxMotionVectors ? aMotionVectors[joypad][vector] : Vector3();
}

void INPDevice::SetTouch(uint8 slot, uint8 firstState, uint8 secondState, const Vector2& position)
{
    if (slot < kMaxTouches)
        aTouches[slot] = {firstState, secondState, position};
}
}
