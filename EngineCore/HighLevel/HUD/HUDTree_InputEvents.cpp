/*
 * Turns the input state captured for a frame into AI messages. DispatchBoundInputEvents is the
 * entry: with no mappings it hands over to SendInputEventsToUser, which reports what changed to
 * the instances of the HUD user's AI controller; with mappings, only the mapped events go out,
 * each to one named model on the user, main object or main camera. Both paths end in
 * SendToInstance, which pushes the event's name and numbers and sends the message only when the
 * model has a handler for it. Arguments travel as a flat float array plus a count, and their slot
 * order is what handlers receive.
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/HUD/HUDUser.h"
#include "EngineCore/HighLevel/Object/Object.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Indexed by InputEvent, so the order here must follow that enumeration. The text is also the
// handler name that is looked up in each model.
constexpr const char* kInputEventNames[HUDTree::kInputEventCount] = {
    "onMouseMove", "onMouseButtonDown", "onMouseButtonUp", "onMouseWheel", "onKeyboardKeyDown", "onKeyboardKeyUp",
    "onJoypadStickMove", "onJoypadMove", "onJoypadIRMove", "onJoypadIRPointerMove", "onJoypadButtonDown", "onJoypadButtonUp",
    "onJoypadButtonPressureChange", "onTouchSequenceBegin", "onTouchSequenceChange", "onTouchSequenceEnd"};
// The most numbers an event carries: the IR vectors' 14.
constexpr uint32 kMaxEventArguments = 15;

// Who an event goes to: an AI instance, and the object it runs on or, for a user's instance (no
// object), the user.
struct EventRecipient
{
    // Must not be null: SendToInstance reads its model without a check.
    const AIInstance* pInstance = nullptr;
    // Decides the message kind: when it is set the message goes to the object and iUserID is not
    // used.
    const Object* pObject = nullptr;
    uint32 iUserID = 0;
};

// The event to one AI instance when its model handles it: to the object with kind 1, or to the user
// (the object null) with kind 17.
void SendToInstance(MessageManager& messages, HUDTree::InputEvent event, const float* arguments, uint32 count, const EventRecipient& recipient)
{
    // Both early returns come before the first push, so no arguments are left waiting without a
    // message to carry them.
    const AIModel* model = recipient.pInstance->GetModel();
    const Object* object = recipient.pObject;
    if (!model)
        return;
    String name;
    // The size passed counts the terminating zero, hence the + 1.
    name.Refer(kInputEventNames[event], uint32(std::strlen(kInputEventNames[event]) + 1));
    const AIHandler* handler = model->GetHandler(name);
    if (!handler || (handler->iFlags & AIHandler::kFlagUser))
        return;
    // The event name goes first and the numbers follow in slot order, so the name is the first
    // argument of the message.
    messages.PushMessageArgumentString(name);
    for (uint32 i = 0; i < count; ++i)
        messages.PushMessageArgumentNumber(arguments[i]);
    if (object)
        messages.SendAIMessage(object, model->GetName(), MessageManager::kKindObjectEvent);
    else
        messages.SendAIMessage(recipient.iUserID, model->GetName(), MessageManager::kKindUserEvent);
}

// A ray's start and its direction (zero for an empty ray), six numbers from `out` on.
uint32 RayArguments(const Vector3& start, const Vector3& end, float* out)
{
    const Vector3 direction = (end - start).GetNormalized();
    const float numbers[6] = {start.x, start.y, start.z, direction.x, direction.y, direction.z};
    std::memcpy(out, numbers, sizeof(numbers));
    return 6;
}
}

// Writes eight numbers: the cursor position in slots 0 and 1, the pick ray's start in 2 to 4 and
// its direction in 5 to 7. The caller needs that much room from `out` on.
uint32 HUDTree::PointerArguments(float* out) const
{
    out[0] = oCursorPosition.x;
    out[1] = oCursorPosition.y;
    return 2 + RayArguments(oPointerRayStart, oPointerRayEnd, out + 2);
}

// Writes ten numbers: position, movement since the previous cursor position, then the ray. The six
// ray numbers shift from slots 2-7 to 4-9; the ranges overlap, which is why memmove is used and
// not memcpy.
uint32 HUDTree::MouseMoveArguments(float* out) const
{
    // Always eight numbers: the move arguments are laid out from them.
    (void)PointerArguments(out);
    // dx and dy come between the position and the ray.
    std::memmove(out + 4, out + 2, 6 * sizeof(float));
    // Written last, because slots 2 and 3 held the ray's start until the move above.
    out[2] = oCursorPosition.x - oPreviousCursorPosition.x;
    out[3] = oCursorPosition.y - oPreviousCursorPosition.y;
    return 10;
}

// Offers the event to each instance of the user's HUD controller. No object is set, so
// SendToInstance takes the user path. Without a user, a controller or a current message manager
// the loop does not run.
void HUDTree::SendInputEventToUser(InputEvent event, const float* arguments, uint32 count) const
{
    MessageManager* messages = MessageManager::GetCurrent();
    const AIController* controller = pUser ? pUser->GetHUDAIController() : nullptr;
    for (uint32 i = 0; messages && controller && i < controller->GetInstanceCount(); ++i)
        SendToInstance(*messages, event, arguments, count, {.pInstance = controller->GetInstanceAt(i), .iUserID = pUser->GetHUDUserID()});
}

void HUDTree::DispatchBoundInputEvents()
{
    // Mappings replace the general broadcast: once there is at least one, events without a mapping
    // are not sent from here.
    if (!aInputEventMappings.GetCount())
    {
        SendInputEventsToUser();
        return;
    }
    MessageManager* messages = MessageManager::GetCurrent();
    for (uint32 i = 0; messages && pUser && i < aInputEventMappings.GetCount(); ++i)
    {
        const InputEventMapping& mapping = aInputEventMappings[i];
        // Stays null for the user destination, which makes SendToInstance address the user and not
        // an object.
        const Object* object = nullptr;
        const AIController* controller = nullptr;
        if (mapping.iDestination == kDestinationUser)
            controller = pUser->GetHUDAIController();
        else if (mapping.iDestination == kDestinationMainObject || mapping.iDestination == kDestinationMainCamera)
        {
            object = mapping.iDestination == kDestinationMainObject ? pUser->GetHUDMainObject() : pUser->GetHUDMainCamera();
            controller = object ? object->GetAIController() : nullptr;
        }
        const AIInstance* instance = controller ? controller->FindInstance(mapping.sAIModel) : nullptr;
        // A mapping whose destination, controller or model cannot be found is skipped, and the
        // others still run.
        if (!instance)
            continue;
        float arguments[kMaxEventArguments];
        uint32 count = 0;
        // The count doubles as "nothing to send": a case changes it only when its input really
        // happened this frame.
        InputEvent event = kInputEventCount;
        // The key packs the kind of event in its top 8 bits and a key, stick or button number in
        // the low 24. For example, (kBoundKeyboardKeyDown << 24) | 65 selects that case with a
        // filter of 65.
        const uint32 filter = mapping.iEventKey & 0xFFFFFF;
        // Mapped joypad events read the first joypad only, so their joypad argument is 0.
        const CapturedJoypad& pad = aJoypads[0];
        switch (mapping.iEventKey >> 24)
        {
        case kBoundMouseMove:
            if (bCursorMoved)
                event = kOnMouseMove, count = MouseMoveArguments(arguments);
            break;
        case kBoundMouseButtonDown:
        case kBoundMouseButtonUp:
        {
            const bool down = mapping.iEventKey >> 24 == kBoundMouseButtonDown;
            // Tests the lowest button bit only, which matches the button number 0 sent in the
            // first slot.
            if ((down ? iButtonsPressed : iButtonsReleased) & 1)
            {
                event = down ? kOnMouseButtonDown : kOnMouseButtonUp;
                arguments[0] = 0.0f;
                count = 1 + PointerArguments(arguments + 1);
            }
            break;
        }
        case kBoundKeyboardKeyDown:
        case kBoundKeyboardKeyUp:
        {
            const bool down = mapping.iEventKey >> 24 == kBoundKeyboardKeyDown;
            // The range check must come before the cast: a filter of 256 would otherwise wrap to
            // key 0.
            if (filter < 256 && (down ? IsKeyPressed(uint8(filter)) : IsKeyReleased(uint8(filter))))
            {
                event = down ? kOnKeyboardKeyDown : kOnKeyboardKeyUp;
                arguments[0] = float(filter);
                count = 1;
            }
            break;
        }
        case kBoundJoypadStickMove:
            if (filter < 2 && pad.aStickMoved[filter])
            {
                event = kOnJoypadStickMove;
                const float numbers[4] = {0.0f, float(filter), pad.aSticks[filter].x, pad.aSticks[filter].y};
                std::memcpy(arguments, numbers, sizeof(numbers));
                count = 4;
            }
            break;
        case kBoundJoypadButtonDown:
        case kBoundJoypadButtonUp:
        {
            // Keeps the buttons whose state differs from the previous capture. With 0b0110 down
            // now and 0b0011 before, the pressed set is 0b0100 and the released set 0b0001.
            const uint32 changed = mapping.iEventKey >> 24 == kBoundJoypadButtonDown ? pad.iButtonsDown & ~pad.iPreviousButtonsDown
                                                                                     : pad.iPreviousButtonsDown & ~pad.iButtonsDown;
            // Shifting a 32-bit value by 32 or more is undefined, so larger filters are refused
            // first.
            if (filter < 32 && (changed >> filter & 1))
            {
                event = mapping.iEventKey >> 24 == kBoundJoypadButtonDown ? kOnJoypadButtonDown : kOnJoypadButtonUp;
                arguments[0] = 0.0f;
                arguments[1] = float(filter);
                count = 2;
            }
            break;
        }
        default:
            break;
        }
        if (event != kInputEventCount)
            SendToInstance(*messages, event, arguments, count, {.pInstance = instance, .pObject = object, .iUserID = pUser->GetHUDUserID()});
    }
}

void HUDTree::SendInputEventsToUser()
{
    if (!pUser || !MessageManager::GetCurrent())
        return;
    // One buffer serves the events below in turn: each fills its slots before sending, and the
    // numbers are pushed before the call returns.
    float arguments[kMaxEventArguments];
    if (bCursorMoved)
        SendInputEventToUser(kOnMouseMove, arguments, MouseMoveArguments(arguments));
    for (uint8 button = 0; button < kEventMouseButtons; ++button)
    {
        const uint8 bit = uint8(1u << button);
        if (!((iButtonsPressed | iButtonsReleased) & bit))
            continue;
        arguments[0] = float(button);
        // PointerArguments fills slots 1 to 8 while the call's arguments are evaluated, so the
        // count is 9. Evaluation order doesn't matter, since `arguments` is passed as a pointer. A
        // button in both masks is sent as down.
        SendInputEventToUser(iButtonsPressed & bit ? kOnMouseButtonDown : kOnMouseButtonUp, arguments, 1 + PointerArguments(arguments + 1));
    }
    if (iWheelDelta)
    {
        // Only the direction is sent: a delta of -3 arrives as -1.
        arguments[0] = iWheelDelta > 0 ? 1.0f : -1.0f;
        SendInputEventToUser(kOnMouseWheel, arguments, 1);
    }
    for (uint8 joypad = 0; bJoypadsAvailable && joypad < INPDevice::kMaxJoypads; ++joypad)
        SendJoypadEvents(joypad);
    // With the queue on, keys are reported in the order they were typed, and an event counts only
    // if the frame's key state agrees with it. Without it, the 256 key codes are scanned in
    // numeric order.
    if (bKeyboardQueueEnabled)
        for (const INPDevice::KeyboardEvent& key : aKeyboardEvents)
        {
            arguments[0] = float(key.iKeyCode);
            if (key.iDown && IsKeyPressed(key.iKeyCode))
                SendInputEventToUser(kOnKeyboardKeyDown, arguments, 1);
            else if (!key.iDown && IsKeyReleased(key.iKeyCode))
                SendInputEventToUser(kOnKeyboardKeyUp, arguments, 1);
        }
    else
        for (uint32 key = 0; key < 256; ++key)
        {
            arguments[0] = float(key);
            if (IsKeyPressed(uint8(key)))
                SendInputEventToUser(kOnKeyboardKeyDown, arguments, 1);
            if (IsKeyReleased(uint8(key)))
                SendInputEventToUser(kOnKeyboardKeyUp, arguments, 1);
        }
    SendTouchEvents();
}

void HUDTree::SendJoypadEvents(uint8 joypad) const
{
    const CapturedJoypad& pad = aJoypads[joypad];
    // Slot 0 keeps the joypad number for the events below, so each block writes from slot 1 on.
    float arguments[kMaxEventArguments] = {float(joypad)};
    for (uint8 stick = 0; stick < kCapturedSticks; ++stick)
        if (pad.aStickMoved[stick])
        {
            const float numbers[3] = {float(stick), pad.aSticks[stick].x, pad.aSticks[stick].y};
            std::memcpy(arguments + 1, numbers, sizeof(numbers));
            SendInputEventToUser(kOnJoypadStickMove, arguments, 4);
        }
    for (uint8 vector = 0; vector < kCapturedMotionVectors; ++vector)
        if (pad.aMotionVectorChanged[vector])
        {
            const Vector3& motion = pad.aMotionVectors[vector];
            const float numbers[4] = {float(vector), motion.x, motion.y, motion.z};
            std::memcpy(arguments + 1, numbers, sizeof(numbers));
            SendInputEventToUser(kOnJoypadMove, arguments, 5);
        }
    if (pad.bIRVectorsChanged)
    {
        arguments[1] = 0.0f;
        for (uint8 vector = 0; vector < INPDevice::kMaxIRVectors; ++vector)
        {
            // Three slots per vector after the two leading ones: vector 0 takes slots 2 to 4 and
            // vector 3 takes 11 to 13, which gives the count of 14.
            arguments[2 + 3 * vector] = pad.aIRVectors[vector].x;
            arguments[3 + 3 * vector] = pad.aIRVectors[vector].y;
            arguments[4 + 3 * vector] = pad.aIRVectors[vector].z;
        }
        SendInputEventToUser(kOnJoypadIRMove, arguments, 14);
    }
    if (pad.bIRPointerMoved)
    {
        // Slots 2 and 3 hold the position, 4 and 5 the movement since the previous one. The ray
        // follows in 6 to 11, so the count comes to 12.
        const float numbers[5] = {0.0f, pad.oIRPointer.x, pad.oIRPointer.y, pad.oIRPointer.x - pad.oPreviousIRPointer.x,
                                  pad.oIRPointer.y - pad.oPreviousIRPointer.y};
        std::memcpy(arguments + 1, numbers, sizeof(numbers));
        SendInputEventToUser(kOnJoypadIRPointerMove, arguments, 6 + RayArguments(pad.oIRPointerRayStart, pad.oIRPointerRayEnd, arguments + 6));
    }
    for (uint8 button = 0; button < INPDevice::kMaxJoypadButtons; ++button)
    {
        const bool down = pad.iButtonsDown >> button & 1, wasDown = pad.iPreviousButtonsDown >> button & 1;
        arguments[1] = float(button);
        if (down && !wasDown)
            SendInputEventToUser(kOnJoypadButtonDown, arguments, 2);
        else if (wasDown && !down)
            SendInputEventToUser(kOnJoypadButtonUp, arguments, 2);
        // Checked apart from the down and up events, so one button can send both in a frame. Slots
        // 0 and 1 still hold the joypad and button; differences below kEpsilon are ignored.
        if (std::fabs(pad.aPressures[button] - pad.aPreviousPressures[button]) >= kEpsilon)
        {
            arguments[2] = pad.aPressures[button];
            SendInputEventToUser(kOnJoypadButtonPressureChange, arguments, 3);
        }
    }
}

void HUDTree::SendTouchEvents() const
{
    // Sized apart from kMaxEventArguments, as a change event carries three numbers for each slot,
    // whether it is touched or not.
    float arguments[3 * kEventTouches];
    for (uint8 slot = 0; slot < kEventTouches; ++slot)
    {
        arguments[3 * slot] = float(aTouches[slot].iTapCount);
        arguments[3 * slot + 1] = aTouches[slot].fX;
        arguments[3 * slot + 2] = aTouches[slot].fY;
    }
    // The end is tested first and wins over the other flags. The final positions go out before the
    // end event, just as a beginning is announced before its first positions.
    if (bTouchSequenceEnded)
    {
        SendInputEventToUser(kOnTouchSequenceChange, arguments, 3 * kEventTouches);
        SendInputEventToUser(kOnTouchSequenceEnd);
    }
    else if (bTouchSequenceBegan)
    {
        SendInputEventToUser(kOnTouchSequenceBegin);
        SendInputEventToUser(kOnTouchSequenceChange, arguments, 3 * kEventTouches);
    }
    else if (bTouchesChanged)
        SendInputEventToUser(kOnTouchSequenceChange, arguments, 3 * kEventTouches);
}
}
