#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDActionValues.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/HUD/HUDUser.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cstring>

namespace Quorin::EngineCore
{
struct HUDAction::Argument
{
    uint8 iKind = kValueNone;
    bool bBoolean = false;
    float fNumber = 0.0f;
    void* pObject = nullptr;
    String sText;
};

namespace
{
const char* TextOrEmpty(const char* text) { return text ? text : ""; }
}

HUDElement* HUDAction::ReadComponent()
{
    auto* component = static_cast<HUDElement*>(CommandRead_Pointer());
    return pTree && pTree->IsComponentLive(component) ? component : nullptr;
}

void HUDAction::StoreValue(Value& slot, uint8 kind, const void* bytes, uint32 count)
{
    slot.iKind = kind;
    slot.oBytes.SetDataSize(0);
    slot.oBytes.AddData(count, bytes);
}

void HUDAction::StoreRegister(int32 index, uint8 kind, const void* bytes, uint32 count)
{
    // Four registers: a program naming another writes nothing.
    if (index >= 0 && uint32(index) < kRegisterCount)
        StoreValue(aValues[kCallArgumentCount + uint32(index)], kind, bytes, count);
}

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
    const uint8 code = position + 1 < GetDataSize() ? GetData()[position + 1] : GetData()[0];
    if (const Value* slot = GetRuntimeSlot(code))
        return slot->iKind <= kValueObject ? slot->iKind : uint8(kValueNone);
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
        argument.pObject = CommandRead_Pointer();
        break;
    default:
        CommandRead_Unknown();
        break;
    }
    return argument;
}

void HUDAction::SkipToEndByte()
{
    while (!AtArgumentEnd())
        CommandRead_Unknown();
    ReadByte();
}

HUDAction::Step HUDAction::RunCallAction()
{
    auto* target = static_cast<HUDAction*>(CommandRead_Pointer());
    const bool wait = CommandRead_Boolean();
    const bool live = pTree && pTree->IsActionLive(target);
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
    ReadByte();
    if (live)
    {
        for (uint32 i = 0; i < target->iCallArgumentCount; ++i)
            target->aValues[i].iKind = kValueNone;
        for (uint32 i = 0; i < count; ++i)
        {
            const Argument& argument = arguments[i];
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
                StoreValue(target->aValues[i], kValueObject, &argument.pObject, sizeof(void*));
                break;
            default:
                StoreValue(target->aValues[i], kValueNone, nullptr, 0);
                break;
            }
        }
        target->iCallArgumentCount = uint8(count);
        pTree->CallAction(target);
    }
    bWaiting = wait && live && pTree->IsActionRunning(target);
    return bWaiting ? kStepWait : kStepNext;
}

HUDAction::Step HUDAction::RunSendEvent(uint8 code)
{
    void* target = CommandRead_Pointer();
    const char* model = CommandRead_String();
    const char* handler = CommandRead_String();
    MessageManager* messages = MessageManager::GetCurrent();
    HUDUser* user = pTree ? pTree->GetUser() : nullptr;
    // The HUD can vouch for one user, its own; objects of its own are no scene objects.
    const bool toUser = code == kCommandSendEventToUser;
    const bool known = toUser ? target && target == user : target && !IsHUDObject(target);
    if (!messages || !known)
    {
        Log::WarningF(LogCategory::kScripting, "Could not send message to ai : \"%s\"", model ? model : "nil");
        SkipToEndByte();
        return kStepNext;
    }
    messages->PushMessageArgumentString(TextOrEmpty(handler));
    while (!AtArgumentEnd())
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
            if (IsHUDObject(argument.pObject))
                messages->PushMessageArgumentNil();
            else
                messages->PushMessageArgumentHandle(static_cast<const Object*>(argument.pObject));
            break;
        default:
            messages->PushMessageArgumentNil();
            break;
        }
    }
    ReadByte();
    if (toUser)
        messages->SendAIMessage(user->GetHUDUserID(), String(TextOrEmpty(model)), MessageManager::kKindUserEvent);
    else
        messages->SendAIMessage(static_cast<const Object*>(target), TextOrEmpty(model), MessageManager::kKindObjectEvent);
    return kStepNext;
}

bool HUDAction::IsHUDObject(const void* object) const
{
    return pTree && (object == pTree->GetUser() || pTree->IsComponentLive(static_cast<const HUDElement*>(object)) ||
                     pTree->IsActionLive(static_cast<const HUDAction*>(object)) || pTree->IsTimerLive(static_cast<const HUDTimer*>(object)));
}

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
        const bool visible = CommandRead_Boolean();
        if (pTree)
            pTree->SetCursorVisible(visible);
        return kStepNext;
    }
    case kCommandSetCursorPosition:
    {
        const float x = CommandRead_Number(), y = CommandRead_Number();
        if (pTree)
            pTree->SetCursorPosition(x, y);
        return kStepNext;
    }
    case kCommandSetFocus:
    {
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
    default:
        RunComponentCommand(code, ReadComponent());
        return kStepNext;
    }
}

void HUDAction::RunComponentCommand(uint8 code, HUDElement* component)
{
    switch (code)
    {
    case kCommandSetVisible:
    case kCommandSetActive:
    case kCommandSetCheckState:
    {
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
        const bool relative = code == kCommandSetBackgroundImageUVOffset && !AtArgumentEnd() && CommandRead_Boolean();
        if (!component)
            break;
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
        const float extent = CommandRead_Number() * 0.02f;
        if (component)
            component->SetSize(code == kCommandSetWidth ? Vector2(extent, component->oSize.y) : Vector2(component->oSize.x, extent));
        break;
    }
    case kCommandSetOpacity:
    {
        const int32 opacity = HUDActionValues::Truncate(CommandRead_Number());
        if (component)
            component->SetOpacity(uint8(opacity));
        break;
    }
    case kCommandSetBackgroundColor:
    case kCommandSetForegroundColor:
    case kCommandSetBorderColor:
    {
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
            texture->Release();
        }
        break;
    }
    case kCommandSetRotation:
    case kCommandRotate:
    {
        const float radians = CommandRead_Number() * HUDActionValues::kDegreesToRadians;
        if (component)
            component->fRotation = HUDActionValues::WrapAngle(code == kCommandRotate ? component->fRotation + radians : radians);
        break;
    }
    case kCommandEnterModalMode:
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

void HUDAction::RunRegisterCommand(uint8 code, HUDElement* component)
{
    uint32 row = 0, column = 0;
    if (code == kCommandCopyListItemTextToRegister)
    {
        row = uint32(HUDActionValues::Truncate(CommandRead_Number()));
        column = uint32(HUDActionValues::Truncate(CommandRead_Number()));
    }
    const int32 index = HUDActionValues::Truncate(CommandRead_Number());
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
    const float volume = play ? CommandRead_Number() * 0.003921569f : 0.0f;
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
    auto* timer = static_cast<HUDTimer*>(CommandRead_Pointer());
    if (!pTree || !pTree->IsTimerLive(timer))
        return;
    if (code == kCommandStartTimer)
        timer->Start();
    else if (code == kCommandPauseTimer)
        timer->Pause();
    else
        timer->Stop();
}

void HUDAction::RunActionCommand(uint8 code)
{
    auto* action = static_cast<HUDAction*>(CommandRead_Pointer());
    if (!pTree || !pTree->IsActionLive(action))
        return;
    if (code == kCommandStopAction)
        pTree->StopAction(action, true);
    else
        pTree->FinishAction(action, true);
}
}
