/*
 * Carries out the commands of a HUD program one at a time. RunCommand picks a handler by the
 * command code, and the handler reads its arguments at the program's shared read cursor, looks up
 * what they name and acts on the tree, a component, a timer, another action or the message
 * manager. Since the cursor is the one link between a command and the next, handlers read their
 * arguments before they test whether the target still exists. Calls and events take a variable
 * number of arguments, so those two handlers step over the end byte themselves. Values pass
 * between programs through the call argument slots, and from components back to a program through
 * the registers.
 */
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDActionValues.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cstring>

namespace Quorin::EngineCore
{
// iKind tells which one of the other fields counts; the rest keep their defaults. With kValueNone
// none of them does, and the argument ends up as an empty slot or a nil.
struct HUDAction::Argument
{
    uint8 iKind = kValueNone;
    bool bBoolean = false;
    float fNumber = 0.0f;
    ObjectName oObject;
    String sText;
};

namespace
{
// Turns a null text into an empty one, for callers that build a String or push a message argument.
// The pointer is handed back as it is, so the text lives no longer than its source.
const char* TextOrEmpty(const char* text) { return text ? text : ""; }
}

namespace
{
// Shared lookup for names whose identity is an address. The address is not followed here: the
// tree's live check decides first whether it still stands for something, so a stale name gives
// null. Without a tree nothing is found.
template <typename T, typename IsLive>
T* FindLive(const HUDAction::ObjectName& name, uint8 kind, const HUDTree* tree, IsLive isLive)
{
    // The kind is tested before the cast because the identity means different things by kind: for
    // a scene object it is a pair of IDs and for a user an ID, neither of which is an address.
    T* object = name.iKind == kind ? reinterpret_cast<T*>(uintptr_t(name.iIdentity)) : nullptr;
    return object && tree && (tree->*isLive)(object) ? object : nullptr;
}
}

// A result other than null proves that pTree is set, and so do the results of FindAction and
// FindTimer. The command handlers rely on this when they use pTree after testing just the
// component or action.
HUDElement* HUDAction::FindComponent(const ObjectName& name) const
{
    return FindLive<HUDElement>(name, ScriptHandleTable::kKindHUDComponent, pTree, &HUDTree::IsComponentLive);
}

HUDAction* HUDAction::FindAction(const ObjectName& name) const
{
    return FindLive<HUDAction>(name, ScriptHandleTable::kKindHUDAction, pTree, &HUDTree::IsActionLive);
}

HUDTimer* HUDAction::FindTimer(const ObjectName& name) const { return FindLive<HUDTimer>(name, ScriptHandleTable::kKindHUDTimer, pTree, &HUDTree::IsTimerLive); }

// Splits the identity into scene ID (high word) and object ID (low word): 0x0000000200000005 looks
// up object 5 of scene 2. The search goes by these IDs and not through the HUD tree, which is why
// it can be static.
Object* HUDAction::FindObject(const ObjectName& name)
{
    return name.iKind == ScriptHandleTable::kKindObject ? AIVariable::FindObject(uint32(name.iIdentity >> 32), uint32(name.iIdentity)) : nullptr;
}

// Replaces the slot's content. The size goes to 0 first because AddData appends; without that a
// second store would leave the old bytes in front. The source must not lie in the slot's own
// buffer, since that is emptied before the copy.
void HUDAction::StoreValue(Value& slot, uint8 kind, const void* bytes, uint32 count)
{
    slot.iKind = kind;
    slot.oBytes.SetDataSize(0);
    slot.oBytes.AddData(count, bytes);
}

// Registers share the array with the call arguments and lie behind them: register 0 is aValues[4]
// and register 3 is aValues[7].
void HUDAction::StoreRegister(int32 index, uint8 kind, const void* bytes, uint32 count)
{
    // Four registers: a program naming another writes nothing.
    if (index >= 0 && uint32(index) < kRegisterCount)
        StoreValue(aValues[kCallArgumentCount + uint32(index)], kind, bytes, count);
}

// Tells which reader fits the argument at the cursor, without moving the cursor, so that the
// reader still finds the tag. Slots are resolved now and not when the program was written: the
// same bytes may be a number in one call and a text in the next.
uint8 HUDAction::PeekArgumentKind() const
{
    const uint32 position = GetReadPosition();
    const uint8 tag = PeekByte();
    if (tag == kTagU8)
        return kValueBoolean;
    if (tag >= kTagS8 && tag <= kTagFloat)
        return kValueNumber;
    if (tag == kTagString)
        return kValueString;
    if (tag == kTagObject)
        return kValueObject;
    if (tag != kTagRuntimeValue)
        return kValueNone;
    // The runtime code is the byte after the tag. If the tag is the very last byte, byte 0 is
    // taken instead, so the peek stays inside the data.
    const uint8 code = position + 1 < GetDataSize() ? GetData()[position + 1] : GetData()[0];
    // A slot answers with the kind it holds at this moment; an emptied one gives kValueNone, and
    // so does a kind beyond the known ones.
    if (const Value* slot = GetRuntimeSlot(code))
        return slot->iKind <= kValueObject ? slot->iKind : uint8(kValueNone);
    // Codes without a slot have a fixed kind. A new one needs a case here, or ReadArgument passes
    // over it as unknown and the receiver gets no value.
    switch (code)
    {
    case kRuntimeCurrentUserMainObject:
    case kRuntimeCurrentUserMainCamera:
    case kRuntimeCurrentUser:
        return kValueObject;
    case kRuntimeLastClickedScreenPointX:
    case kRuntimeLastClickedScreenPointY:
    case kRuntimeCurrentCursorScreenPointX:
    case kRuntimeCurrentCursorScreenPointY:
    case kRuntimePreviousCursorX:
    case kRuntimePreviousCursorY:
        return kValueNumber;
    default:
        return kValueNone;
    }
}

// Reads one argument of whatever kind and leaves the cursor behind it. Calls and events loop over
// this until the end byte, so every path through the switch has to move the cursor.
HUDAction::Argument HUDAction::ReadArgument()
{
    Argument argument;
    argument.iKind = PeekArgumentKind();
    switch (argument.iKind)
    {
    case kValueBoolean:
        argument.bBoolean = CommandRead_Boolean();
        break;
    case kValueNumber:
        argument.fNumber = CommandRead_Number();
        break;
    case kValueString:
        // A copy: the text may lie in a slot that the call replaces.
        argument.sText = TextOrEmpty(CommandRead_String());
        break;
    case kValueObject:
        argument.oObject = CommandRead_Object();
        break;
    // Even an argument without a value must be read; otherwise the cursor would stay put and the
    // callers' loops would not end.
    default:
        CommandRead_Unknown();
        break;
    }
    return argument;
}

// Walks argument by argument instead of searching for 0xFF, because a payload may hold that byte
// too: an integer -1 consists of nothing else. Afterwards the cursor stands on the next command.
void HUDAction::SkipToEndByte()
{
    while (!AtArgumentEnd())
        CommandRead_Unknown();
    ReadByte();
}

// Works in two phases told apart by bWaiting. The first visit reads the arguments, fills the
// target's slots and calls it; later visits just check whether it still runs. Each visit reads the
// target and the wait flag anew, so the cursor must be back at the first argument when a waiting
// call is entered again. The fresh lookup also ends the wait when the target has gone.
HUDAction::Step HUDAction::RunCallAction()
{
    HUDAction* target = FindAction(CommandRead_Object());
    const bool wait = CommandRead_Boolean();
    const bool live = target != nullptr;
    // On a repeated visit the call has been made already, so its remaining arguments are skipped
    // and not evaluated again. bWaiting must be cleared here: left set, the next call command
    // would take this branch and never make its call.
    if (bWaiting)
    {
        if (wait && live && pTree->IsActionRunning(target))
            return kStepWait;
        SkipToEndByte();
        bWaiting = false;
        return kStepNext;
    }
    // All are read before any is stored, so a call of this very action reads its old arguments.
    Argument arguments[kCallArgumentCount];
    uint32 count = 0;
    while (!AtArgumentEnd())
    {
        Argument argument = ReadArgument();
        // Past the four slots the arguments are read and dropped.
        if (count < kCallArgumentCount)
            arguments[count++] = static_cast<Argument&&>(argument);
    }
    // The end byte is stepped over whether the target lives or not, so a call of an action that
    // has gone does nothing and the program continues.
    ReadByte();
    if (live)
    {
        // Empties what the previous call left. If that call passed three values and this one
        // passes one, slots 1 and 2 would otherwise still show the old values.
        for (uint32 i = 0; i < target->iCallArgumentCount; ++i)
            target->aValues[i].iKind = kValueNone;
        for (uint32 i = 0; i < count; ++i)
        {
            const Argument& argument = arguments[i];
            // Stored forms are fixed by kind: a boolean takes one byte, a number four, an object a
            // whole ObjectName. A text includes its terminator so that it can be read in place:
            // "abc" takes four bytes.
            const uint8 flag = argument.bBoolean ? 1 : 0;
            switch (argument.iKind)
            {
            case kValueBoolean:
                StoreValue(target->aValues[i], kValueBoolean, &flag, 1);
                break;
            case kValueNumber:
                StoreValue(target->aValues[i], kValueNumber, &argument.fNumber, 4);
                break;
            case kValueString:
                StoreValue(target->aValues[i], kValueString, argument.sText.GetBuffer(), argument.sText.GetCharCount() + 1);
                break;
            case kValueObject:
                StoreValue(target->aValues[i], kValueObject, &argument.oObject, sizeof(ObjectName));
                break;
            default:
                StoreValue(target->aValues[i], kValueNone, nullptr, 0);
                break;
            }
        }
        // Slots and count are complete before CallAction, so the target finds its new arguments
        // even if it starts at once. The cast loses nothing, as count stops at four.
        target->iCallArgumentCount = uint8(count);
        pTree->CallAction(target);
    }
    // A target that is no longer running after the call is not waited for. Testing live before
    // IsActionRunning matters: it guarantees both a target and a tree.
    bWaiting = wait && live && pTree->IsActionRunning(target);
    return bWaiting ? kStepWait : kStepNext;
}

// Sends one event: the target, model and handler come first, then any number of arguments.
// Arguments are pushed to the message manager one by one and taken along by the send at the end,
// so nothing may be pushed before it is certain that the event will be sent.
HUDAction::Step HUDAction::RunSendEvent(uint8 code)
{
    const ObjectName target = CommandRead_Object();
    const char* model = CommandRead_String();
    const char* handler = CommandRead_String();
    MessageManager* messages = MessageManager::GetCurrent();
    // Any user the program names: the message manager drops events for users that have gone.
    const bool toUser = code == kCommandSendEventToUser;
    const Object* object = toUser ? nullptr : FindObject(target);
    // The user ID is narrowed to 32 bits when the event is sent. Without the range test
    // 0x100000001 would be delivered to user 1.
    const bool known = toUser ? target.iKind == ScriptHandleTable::kKindUser && target.iIdentity <= 0xFFFFFFFFu : object != nullptr;
    if (!messages || !known)
    {
        // A failed event costs a warning, not the program: its remaining arguments are skipped and
        // the next command follows.
        Log::WarningF(LogCategory::kScripting, "Could not send message to ai : \"%s\"", model ? model : "nil");
        SkipToEndByte();
        return kStepNext;
    }
    // The handler name goes in ahead of the arguments. A null name is pushed as an empty text so
    // that the arguments behind it keep their places.
    messages->PushMessageArgumentString(TextOrEmpty(handler));
    for (uint32 index = 0; !AtArgumentEnd(); ++index)
    {
        Argument argument = ReadArgument();
        switch (argument.iKind)
        {
        case kValueBoolean:
            messages->PushMessageArgumentBoolean(argument.bBoolean);
            break;
        case kValueNumber:
            messages->PushMessageArgumentNumber(argument.fNumber);
            break;
        case kValueString:
            messages->PushMessageArgumentString(argument.sText);
            break;
        case kValueObject:
            PushEventObject(index, argument.oObject);
            break;
        default:
            messages->PushMessageArgumentNil();
            break;
        }
    }
    ReadByte();
    // A frame that spent its budget before the event comes up keeps it for the next: the HUD sends it once.
    if (toUser)
        messages->SendAIMessage(uint32(target.iIdentity), String(TextOrEmpty(model)), MessageManager::kKindUserEvent, true);
    else
        messages->SendAIMessage(object, TextOrEmpty(model), MessageManager::kKindObjectEvent, true);
    return kStepNext;
}

// Events carry scene objects alone, by their IDs: anything else a program names, and an object gone
// since it was written, reaches the handler as nil.
void HUDAction::PushEventObject(uint32 index, const ObjectName& name)
{
    MessageManager* messages = MessageManager::GetCurrent();
    // Kind 0 names nothing to begin with, so nothing was lost: it goes out as a null handle
    // without a warning.
    if (name.iKind == 0)
    {
        messages->PushMessageArgumentHandle(nullptr);
        return;
    }
    if (const Object* object = FindObject(name))
    {
        messages->PushMessageArgumentHandle(object);
        return;
    }
    if (name.iKind == ScriptHandleTable::kKindObject)
        Log::WarningF(LogCategory::kScripting, "HUD : event argument %u names an object that is gone : the handler gets nil", index + 1);
    else
        Log::WarningF(LogCategory::kScripting, "HUD : event argument %u is no scene object (handle kind %u) : the handler gets nil", index + 1,
                      uint32(name.iKind));
    // Something must be pushed even here. If the second of three arguments were left out, the
    // handler would receive the third in its place.
    messages->PushMessageArgumentNil();
}

// Expects the code byte to be consumed and the cursor to stand on the first argument. The returned
// step tells whether the program goes on, stays at this command or starts over; commands that are
// done at once return kStepNext, even if their target was not found.
HUDAction::Step HUDAction::RunCommand(uint8 code, float frameTime)
{
    switch (code)
    {
    case kCommandCallAction:
        return RunCallAction();
    case kCommandSendEventToObject:
    case kCommandSendEventToUser:
        return RunSendEvent(code);
    case kCommandSleep:
        return RunSleep(frameTime);
    case kCommandInterpolatePosition:
    case kCommandInterpolateSize:
    case kCommandInterpolateOpacity:
    case kCommandInterpolateProgressValue:
    case kCommandInterpolateBackgroundColor:
    case kCommandInterpolateForegroundColor:
    case kCommandInterpolateBorderColor:
    case kCommandInterpolateWidth:
    case kCommandInterpolateHeight:
    case kCommandInterpolateRotation:
    case kCommandInterpolateBackgroundImageUVOffset:
    case kCommandInterpolateBackgroundImageUVScale:
        return RunInterpolation(code, frameTime);
    case kCommandRestart:
        return kStepRestart;
    case kCommandStartTimer:
    case kCommandPauseTimer:
    case kCommandStopTimer:
        RunTimerCommand(code);
        return kStepNext;
    case kCommandStopAction:
    case kCommandFinishAction:
        RunActionCommand(code);
        return kStepNext;
    case kCommandPlaySound:
    case kCommandPlaySoundLoop:
    case kCommandStopSound:
    case kCommandPauseSound:
    case kCommandResumeSound:
        RunSoundCommand(code);
        return kStepNext;
    case kCommandSetCursorVisible:
    {
        // Read before the tree is tested, so that the cursor passes the argument without a tree
        // too.
        const bool visible = CommandRead_Boolean();
        if (pTree)
            pTree->SetCursorVisible(visible);
        return kStepNext;
    }
    case kCommandSetCursorPosition:
    {
        // Two declarators are evaluated from left to right, so x gets the first argument. Written
        // directly into the SetCursorPosition call, the two reads would have no fixed order.
        const float x = CommandRead_Number(), y = CommandRead_Number();
        if (pTree)
            pTree->SetCursorPosition(x, y);
        return kStepNext;
    }
    case kCommandSetFocus:
    {
        // Null is passed on here, whereas the handlers for component commands leave a missing
        // component alone.
        HUDElement* component = ReadComponent();
        if (pTree)
            pTree->SetFocus(component);
        return kStepNext;
    }
    case kCommandCopyEditTextToRegister:
    case kCommandCopyTagToRegister:
    case kCommandCopyCheckStateToRegister:
    case kCommandCopyListItemTextToRegister:
    case kCommandCopyListLastSelectedItemToRegister:
    case kCommandCopyProgressValueToRegister:
    case kCommandCopySliderValueToRegister:
        RunRegisterCommand(code, ReadComponent());
        return kStepNext;
    // All remaining codes are taken to start with a component argument. A code that
    // RunComponentCommand does not know has this one argument read and then does nothing.
    default:
        RunComponentCommand(code, ReadComponent());
        return kStepNext;
    }
}

// The component may be null, when it has gone or the name is of another kind. Each case therefore
// reads its own arguments first and tests the component after; returning early would leave them
// unread.
void HUDAction::RunComponentCommand(uint8 code, HUDElement* component)
{
    switch (code)
    {
    case kCommandSetVisible:
    case kCommandSetActive:
    case kCommandSetCheckState:
    {
        // Check state applies to check components alone; on another type the command has no
        // effect.
        const bool flag = CommandRead_Boolean();
        if (!component)
            break;
        if (code == kCommandSetVisible)
            component->SetVisible(flag);
        else if (code == kCommandSetActive)
            component->SetActive(flag);
        else if (component->GetType() == HUDElement::kTypeCheck)
            component->SetCheckState(flag);
        break;
    }
    case kCommandSetPosition:
    case kCommandSetSize:
    case kCommandSetBackgroundImageUVOffset:
    case kCommandSetBackgroundImageUVScale:
    {
        const float x = CommandRead_Number(), y = CommandRead_Number();
        // The flag is optional and belongs to the UV offset command. The end test must come before
        // the read, or the end byte would be taken for an argument.
        const bool relative = code == kCommandSetBackgroundImageUVOffset && !AtArgumentEnd() && CommandRead_Boolean();
        if (!component)
            break;
        // Programs give positions from 0 to 100 across the screen span of -1 to 1: 0 becomes -1,
        // 50 becomes 0 and 100 becomes 1. Sizes use the same scale without the shift, so 100
        // becomes 2, the whole span. Nothing is clamped, and UV values are taken unscaled.
        if (code == kCommandSetPosition)
            component->oPosition = Vector2(x * 0.02f - 1.0f, y * 0.02f - 1.0f);
        else if (code == kCommandSetSize)
            component->SetSize(Vector2(x * 0.02f, y * 0.02f));
        else if (code == kCommandSetBackgroundImageUVScale)
            component->oBackgroundImageUVScale = Vector2(x, y);
        else
            component->oBackgroundImageUVOffset = relative ? component->oBackgroundImageUVOffset + Vector2(x, y) : Vector2(x, y);
        break;
    }
    case kCommandSetWidth:
    case kCommandSetHeight:
    {
        // Same scale as a size: 25 becomes 0.5. The other axis is passed back unchanged, because
        // SetSize takes both.
        const float extent = CommandRead_Number() * 0.02f;
        if (component)
            component->SetSize(code == kCommandSetWidth ? Vector2(extent, component->oSize.y) : Vector2(component->oSize.x, extent));
        break;
    }
    case kCommandSetOpacity:
    {
        const int32 opacity = HUDActionValues::Truncate(CommandRead_Number());
        // Truncated toward zero, then cut to the low eight bits without clamping: 127.9 gives 127,
        // 255 stays 255 and 256 gives 0.
        if (component)
            component->SetOpacity(uint8(opacity));
        break;
    }
    case kCommandSetBackgroundColor:
    case kCommandSetForegroundColor:
    case kCommandSetBorderColor:
    {
        // The first channel lands in the highest byte: 255, 128, 0, 255 becomes 0xFF8000FF. A
        // channel over 255 runs into its neighbour: 256 in the second sets the lowest bit of the
        // first.
        const uint32 color = HUDActionValues::ReadColor(*this);
        if (component)
            (code == kCommandSetBackgroundColor ? component->iBackgroundColor : code == kCommandSetForegroundColor ? component->iForegroundColor : component->iBorderColor) = color;
        break;
    }
    case kCommandSetLabelText:
    case kCommandSetButtonText:
    case kCommandSetCheckText:
    case kCommandSetEditText:
    {
        // Each text command works on its own component type and ignores the others, so a label
        // text sent to a button changes nothing. A null text clears the component's text.
        const String text(TextOrEmpty(CommandRead_String()));
        const uint8 kind = code == kCommandSetLabelText    ? HUDElement::kTypeLabel
                           : code == kCommandSetButtonText ? HUDElement::kTypeButton
                           : code == kCommandSetCheckText  ? HUDElement::kTypeCheck
                                                           : HUDElement::kTypeEdit;
        if (component && component->GetType() == kind)
        {
            if (kind == HUDElement::kTypeEdit)
                component->SetEditText(text);
            else
                component->SetText(text);
        }
        break;
    }
    case kCommandSetBackgroundImage:
    {
        const char* name = CommandRead_String();
        if (!component)
            break;
        // A null or empty name takes the image away. A name for which no texture is found leaves
        // the present image as it was.
        if (!name || !*name)
        {
            component->SetBackgroundImage(nullptr);
            break;
        }
        String full(Kernel::GetInstance()->GetResourcePathPrefix());
        full += name;
        ResourceFactory* factory = Resource::GetFactory();
        if (Resource* texture = factory ? factory->GetResource(GFXTexture::kResourceType, full, String(), false) : nullptr)
        {
            component->SetBackgroundImage(static_cast<GFXTexture*>(texture));
            // Gives up the reference that came with GetResource. It has to follow
            // SetBackgroundImage: released earlier, the texture could be gone before the component
            // has it.
            texture->Release();
        }
        break;
    }
    case kCommandSetRotation:
    case kCommandRotate:
    {
        // Degrees become radians; kCommandRotate adds to the present angle, kCommandSetRotation
        // replaces it. Whole turns are dropped and the sign is kept: 300 degrees plus 90 gives 30,
        // and -400 gives -40.
        const float radians = CommandRead_Number() * HUDActionValues::kDegreesToRadians;
        if (component)
            component->fRotation = HUDActionValues::WrapAngle(code == kCommandRotate ? component->fRotation + radians : radians);
        break;
    }
    case kCommandEnterModalMode:
        // pTree needs no test of its own, since FindComponent finds no component without a tree.
        if (component)
            pTree->EnterModalMode(component);
        break;
    case kCommandLeaveModalMode:
        if (component)
            pTree->LeaveModalMode(component);
        break;
    case kCommandMatchScreenSpaceCenter:
    case kCommandMatchScreenSpaceBottomLeftCorner:
    case kCommandMatchScreenSpaceTopLeftCorner:
    case kCommandMatchScreenSpaceBottomRightCorner:
    case kCommandMatchScreenSpaceTopRightCorner:
    case kCommandMatchScreenSpaceWidth:
    case kCommandMatchScreenSpaceHeight:
    {
        // The component to be matched is a second object argument, read even if the first one has
        // gone. With either missing nothing changes.
        const HUDElement* other = ReadComponent();
        if (!component || !other)
            break;
        switch (code)
        {
        case kCommandMatchScreenSpaceCenter:
            component->MatchScreenSpaceCenter(other);
            break;
        case kCommandMatchScreenSpaceBottomLeftCorner:
            component->MatchScreenSpaceBottomLeftCorner(other);
            break;
        case kCommandMatchScreenSpaceTopLeftCorner:
            component->MatchScreenSpaceTopLeftCorner(other);
            break;
        case kCommandMatchScreenSpaceBottomRightCorner:
            component->MatchScreenSpaceBottomRightCorner(other);
            break;
        case kCommandMatchScreenSpaceTopRightCorner:
            component->MatchScreenSpaceTopRightCorner(other);
            break;
        case kCommandMatchScreenSpaceWidth:
            component->MatchScreenSpaceWidth(other);
            break;
        default:
            component->MatchScreenSpaceHeight(other);
            break;
        }
        break;
    }
    case kCommandPlayMovie:
    case kCommandPauseMovie:
    case kCommandStopMovie:
        // A component without a movie is passed over. Play and pause go to the movie itself, but a
        // stop goes through the tree, which is given the component.
        if (MOVMovie* movie = component ? component->GetMovie() : nullptr)
        {
            if (code == kCommandPlayMovie)
                movie->Play();
            else if (code == kCommandPauseMovie)
                movie->Pause();
            else
                pTree->StopComponentMovie(*component);
        }
        break;
    default:
        break;
    }
}

// Writes the register in every case: if the component has gone or is of another type, it gets an
// empty text, false, 0 or, for the last selected item, -1. The program thus never mistakes an
// older register value for a fresh one. The register index is the last argument, after row and
// column where the command has them.
void HUDAction::RunRegisterCommand(uint8 code, HUDElement* component)
{
    uint32 row = 0, column = 0;
    if (code == kCommandCopyListItemTextToRegister)
    {
        // A negative row or column turns into a huge unsigned number, -1 into 4294967295, and so
        // fails the count tests below like any other index past the end.
        row = uint32(HUDActionValues::Truncate(CommandRead_Number()));
        column = uint32(HUDActionValues::Truncate(CommandRead_Number()));
    }
    const int32 index = HUDActionValues::Truncate(CommandRead_Number());
    // Type 0 stands for no component, so the type comparisons below also guard the pointer. That
    // holds as long as none of the compared type constants is 0.
    const uint8 type = component ? component->GetType() : 0;
    switch (code)
    {
    case kCommandCopyEditTextToRegister:
    case kCommandCopyTagToRegister:
    case kCommandCopyListItemTextToRegister:
    {
        const char* text = "";
        if (code == kCommandCopyEditTextToRegister && type == HUDElement::kTypeEdit)
            text = component->GetText().GetBuffer();
        else if (code == kCommandCopyTagToRegister && component)
        {
            if (const String* tag = pTree->GetComponentTag(component))
                text = tag->GetBuffer();
        }
        else if (code == kCommandCopyListItemTextToRegister && type == HUDElement::kTypeList && row < component->GetListItems().GetCount() &&
                 column < component->GetListItems()[row].aTexts.GetCount())
            text = component->GetListItems()[row].aTexts[column].GetBuffer();
        // Counts the terminator, so an empty text is stored as one byte and still reads back as a
        // text.
        StoreRegister(index, kValueString, text, uint32(std::strlen(text)) + 1);
        break;
    }
    case kCommandCopyCheckStateToRegister:
    {
        const uint8 checked = type == HUDElement::kTypeCheck && component->IsChecked() ? 1 : 0;
        StoreRegister(index, kValueBoolean, &checked, 1);
        break;
    }
    default:
    {
        // -1 marks an empty selection, because 0 may be a selected item. Otherwise the last entry
        // of the selection counts, not the highest: entries 4 and then 1 give 1.
        float value = code == kCommandCopyListLastSelectedItemToRegister ? -1.0f : 0.0f;
        if (code == kCommandCopyListLastSelectedItemToRegister && type == HUDElement::kTypeList && component->GetListSelectedItemCount())
            value = float(component->GetListSelectedItemAt(component->GetListSelectedItemCount() - 1));
        else if (code == kCommandCopyProgressValueToRegister && type == HUDElement::kTypeProgress)
            value = float(component->iProgressValue);
        else if (code == kCommandCopySliderValueToRegister && type == HUDElement::kTypeSlider)
            value = float(component->iSliderValue);
        StoreRegister(index, kValueNumber, &value, 4);
        break;
    }
    }
}

void HUDAction::RunSoundCommand(uint8 code)
{
    const uint32 index = uint32(HUDActionValues::Truncate(CommandRead_Number()));
    const bool play = code == kCommandPlaySound || code == kCommandPlaySoundLoop;
    // Play commands alone carry a volume; reading one for the others would swallow their fade. The
    // range 0 to 255 becomes 0 to 1, so 51 gives 0.2.
    const float volume = play ? CommandRead_Number() * 0.003921569f : 0.0f;
    // The fade may be left out and is then 0. It is given in thousandths: 1500 becomes 1.5.
    const float fade = AtArgumentEnd() ? 0.0f : CommandRead_Number() * 0.001f;
    if (!pTree)
        return;
    switch (code)
    {
    case kCommandStopSound:
        pTree->StopSound(index, fade);
        break;
    case kCommandPauseSound:
        pTree->PauseSound(index, fade);
        break;
    case kCommandResumeSound:
        pTree->ResumeSound(index, fade);
        break;
    default:
        pTree->PlaySound(index, volume, code == kCommandPlaySoundLoop, fade);
        break;
    }
}

void HUDAction::RunTimerCommand(uint8 code)
{
    HUDTimer* timer = FindTimer(CommandRead_Object());
    if (!timer)
        return;
    // Any code other than start and pause stops the timer, so a further timer command routed here
    // needs its own branch.
    if (code == kCommandStartTimer)
        timer->Start();
    else if (code == kCommandPauseTimer)
        timer->Pause();
    else
        timer->Stop();
}

// The named action may be the very program that is running. Any code other than kCommandStopAction
// finishes the action, and pTree is set whenever FindAction has found one.
void HUDAction::RunActionCommand(uint8 code)
{
    HUDAction* action = FindAction(CommandRead_Object());
    if (!action)
        return;
    if (code == kCommandStopAction)
        pTree->StopAction(action, true);
    else
        pTree->FinishAction(action, true);
}
}
