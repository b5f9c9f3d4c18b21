#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint8 kKeyShiftLeft = 28, kKeyShiftRight = 29;
// The keys that move or delete in an edit.
constexpr uint8 kKeyRight = 32, kKeyLeft = 33, kKeySpace = 36, kKeyHome = 39, kKeyEnd = 40, kKeyDelete = 42, kKeyBackspace = 76;
// Keys of the queue's events that insert nothing in UTF-8 mode.
constexpr uint8 kSilentKeys[] = {26, 27, 28, 29, 30, 31, 34, 35, 37, 38, 43, 112, 113};
// The typing order of the keys pressed in a frame when no keyboard events come.
constexpr uint8 kTypingOrderTail[] = {96, 97, 99, 100, 101, 102, 103, 104, 105, 106, 114, 107, 108, 109, 110, 111, 98};
constexpr uint8 kEditingKeysOrder[] = {kKeyBackspace, kKeyDelete, kKeyLeft, kKeyRight, kKeyEnd, kKeyHome};
// Cursor shapes.
constexpr uint8 kCursorDefault = 0, kCursorHand = 2, kCursorIBeam = 7, kCursorNone = 1;

// The byte a key types in byte mode, or -1.
int32 KeyCharacter(uint8 key, bool shift)
{
    constexpr uint8 kPunctuation[] = {44, 33, 58, 59, 60, 61, 62, 63, 64, 91, 93, 123, 125, 40, 41, 95, 46, 35, 47, 92, 36, 128,
                                      38, 45, 43, 42, 39, 96, 34, 124, 232, 233, 224, 231, 249};
    if (key <= 25)
        return (shift ? 'A' : 'a') + key;
    if (key == kKeySpace)
        return ' ';
    if (key >= 56 && key <= 75)
        return '0' + (key - 56) % 10;
    if (key >= 77 && key <= 111)
        return kPunctuation[key - 77];
    return key == 114 ? '%' : -1;
}
}

void HUDTree::EnterTextIntoEdit(HUDElement& edit)
{
    const bool shift = IsKeyDown(kKeyShiftLeft) || IsKeyDown(kKeyShiftRight);
    // `fromTable`: the key types its byte of the table whatever the encoding.
    const auto type = [&](uint8 key, uint16 character, bool fromTable) {
        switch (key)
        {
        case kKeyRight: edit.MoveEditCursorRight(); return;
        case kKeyLeft: edit.MoveEditCursorLeft(); return;
        case kKeySpace: edit.InsertEditCharacter(' '); return;
        case kKeyHome: edit.SetEditCursorPosition(0, false); return;
        case kKeyEnd: edit.SetEditCursorPosition(uint16(edit.GetText().GetCharCount()), false); return;
        case kKeyDelete: edit.DeleteEditCharacterAtCursor(); return;
        case kKeyBackspace: edit.DeleteEditCharacterBeforeCursor(); return;
        default: break;
        }
        if (!fromTable && edit.iTextEncoding == HUDElement::kEncodingUTF8)
        {
            char bytes[4];
            if (character && std::find(std::begin(kSilentKeys), std::end(kSilentKeys), key) == std::end(kSilentKeys))
                edit.InsertEditText(reinterpret_cast<const uint8*>(bytes), UTF8::Encode(character, bytes));
            return;
        }
        if (const int32 byte = KeyCharacter(key, shift); byte >= 0)
            edit.InsertEditCharacter(uint8(byte));
    };
    if (bKeyboardQueueEnabled)
    {
        for (const INPDevice::KeyboardEvent& event : aKeyboardEvents)
            if (event.iDown)
                type(event.iKeyCode, event.iCharacter, false);
        return;
    }
    // Without events, the keys pressed this frame type in a fixed order: letters, digits, space,
    // signs; the edit's moves and deletions come last.
    for (const auto& [first, last] : {std::pair{0, 25}, std::pair{56, 75}, std::pair{36, 36}, std::pair{77, 95}})
        for (int32 key = first; key <= last; ++key)
            if (IsKeyPressed(uint8(key)))
                type(uint8(key), 0, true);
    for (uint8 key : kTypingOrderTail)
        if (IsKeyPressed(key))
            type(key, 0, true);
    for (uint8 key : kEditingKeysOrder)
        if (IsKeyPressed(key))
            type(key, 0, true);
}

HUDElement* HUDTree::FindReachableComponent() const
{
    HUDElement* component = pComponentUnderCursor;
    if (!component || !component->HasFlags(HUDElement::kFlagActive | HUDElement::kFlagFocusable))
        return nullptr;
    if (!aModalStack.GetCount())
        return component;
    for (const HUDElement* ancestor = component; ancestor; ancestor = ancestor->GetParent())
        if (ancestor == aModalStack[aModalStack.GetCount() - 1])
            return component;
    return nullptr;
}

void HUDTree::UpdateCursorShape(const HUDElement* reachable)
{
    const auto shape = [](const HUDElement& component, int32 part, bool overRow) {
        const uint8 type = component.GetType();
        if (type == HUDElement::kTypeEdit)
            return kCursorIBeam;
        if (type != HUDElement::kTypeList && type != HUDElement::kTypeSlider)
            return kCursorHand;
        return part == 0 || (part == 1 && !overRow) ? kCursorDefault : kCursorHand;
    };
    if (iForcedCursorShape != kCursorNone)
        iCursorShape = iForcedCursorShape;
    else if ((iButtonsDown & 1) && pPressedComponent)
        iCursorShape = shape(*pPressedComponent, iPressedPart == 0 ? 0 : 2, true);
    else if (!(iButtonsDown & 1) && reachable)
        iCursorShape = shape(*reachable, iPartUnderCursor, iListItemUnderCursor != -1);
}

bool HUDTree::SetSliderValueAtCursor(HUDElement& slider, bool dragging)
{
    float scale = 1.0f;
    const Vector2 local = ConvertPointToComponentSpace(oCursorPosition, &slider, scale);
    const uint8 type = slider.iProgressType;
    if (type > 3)
        return false;
    const bool horizontal = type <= 1;
    const float t = 0.5f * (horizontal ? local.x : local.y) + 0.5f + (dragging ? fDragOrigin : 0.0f);
    const float ratio = scale * fInverseAspectRatio;
    const Vector2 low = slider.GetSliderThumbMin(ratio), high = slider.GetSliderThumbMax(ratio);
    const float h = 0.5f * (horizontal ? high.x - low.x : high.y - low.y);
    const float span = 1.0f - 2.0f * h;
    const float f = std::fabs(span) < HUDTree::kEpsilon ? 0.0f : (t - h) / span;
    const float range = float(slider.iSliderRangeMax) - float(slider.iSliderRangeMin);
    const float value = type == 0 || type == 2 ? float(slider.iSliderRangeMin) + range * f : float(slider.iSliderRangeMax) - range * f;
    // A fraction above one half goes up, one half and below goes down.
    const float whole = std::ceil(value - 0.5f);
    const int16 result = int16(std::max(std::min(whole, float(slider.iSliderRangeMax)), float(slider.iSliderRangeMin)));
    const bool changed = result != slider.iSliderValue;
    slider.iSliderValue = result;
    return changed;
}

void HUDTree::ResetPressState()
{
    pPressedComponent = nullptr;
    iPressedPart = 0;
    iPressedListItem = -1;
    iPressFrameCount = 0;
}

float HUDTree::ScreenY(const HUDElement& component, const Vector2& point) const { return component.ComputeScreenSpacePoint(point, fInverseAspectRatio).y; }

void HUDTree::UpdateListFingerScrolling(HUDElement& list)
{
    const float range = list.GetListVerticalScrollRange();
    if (range <= HUDTree::kEpsilon)
        return;
    const float height = ScreenY(list, Vector2(1.0f, 1.0f)) - ScreenY(list, Vector2(-1.0f, -1.0f));
    const float content = float(list.GetListItems().GetCount()) * list.fListItemsHeight;
    const float position = fDragOrigin + range * ((oCursorPosition.y - aButtonPressPositions[0].y) * InverseOrZero(height)) / (content - 1.0f);
    const auto sign = [](float value) { return value > 0.0f ? 1 : value < 0.0f ? -1 : 0; };
    float speed = position - list.GetListVerticalScrollTarget();
    if (sign(speed) == sign(fFingerScrollSpeed))
        speed = (speed + fFingerScrollSpeed) * 0.5f;
    fFingerScrollSpeed = std::fabs(speed) >= 0.002f ? speed : 0.0f;
    list.SetListVerticalScrollPos(position);
}

void HUDTree::UpdateListTap()
{
    const bool still = std::fabs(fFingerScrollSpeed) < HUDTree::kEpsilon && std::fabs(fDragOrigin - pPressedComponent->GetListVerticalScrollTarget()) < 0.01f &&
                       std::fabs(oCursorPosition.y - oPreviousCursorPosition.y) < 0.01f;
    const bool overPressedRow = iListItemUnderCursor >= 0 && iListItemUnderCursor == iPressedListItem;
    if (!bListTapArmed && iPressFrameCount == 1 && still && overPressedRow)
        bListTapArmed = true;
    else if (bListTapArmed && iPressFrameCount >= 2 && !still && overPressedRow)
        bListTapArmed = false;
}

void HUDTree::DragListThumb(HUDElement& list)
{
    const float arrow = list.fListVerticalScrollBarArrowHeight, bar = list.fListVerticalScrollBarWidth;
    const float a = ScreenY(list, Vector2(1.0f, 1.0f - 2.0f * arrow)), b = ScreenY(list, Vector2(1.0f - 2.0f * bar, 2.0f * arrow - 1.0f));
    const auto space = [](const Vector2& p) { return Vector2(2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f); };
    const float half = 0.5f * (ScreenY(list, space(list.GetListScrollBarThumbMax())) - ScreenY(list, space(list.GetListScrollBarThumbMin())));
    const float top = a - half, bottom = b + half;
    const float span = top - bottom;
    list.SetListVerticalScrollPos(std::fabs(span) < HUDTree::kEpsilon ? 0.0f
                                                                       : list.GetListVerticalScrollRange() * (top - (oCursorPosition.y - fDragOrigin)) / span);
}

void HUDTree::PressList(HUDElement& list)
{
    switch (iPartUnderCursor)
    {
    case 1:
        if (list.iKindFlags & HUDElement::kListFingerScrolling)
        {
            fDragOrigin = list.GetListVerticalScrollPos();
            fFingerScrollSpeed = 0.0f;
            bListTapArmed = false;
            // A touch that catches the list still scrolling only stops it.
            if (list.GetListVerticalScrollVelocity() > HUDTree::kEpsilon)
                iPressFrameCount = 255;
        }
        else if (iListItemUnderCursor >= 0)
            list.ToggleListItemSelectionAt(uint32(iListItemUnderCursor));
        break;
    case 2:
    {
        const auto space = [](const Vector2& p) { return Vector2(2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f); };
        fDragOrigin = oCursorPosition.y - 0.5f * (ScreenY(list, space(list.GetListScrollBarThumbMin())) + ScreenY(list, space(list.GetListScrollBarThumbMax())));
        break;
    }
    case 3: list.ScrollListUp(); break;
    case 4: list.ScrollListDown(); break;
    default: break;
    }
    list.SetListVerticalScrollVelocity(0.0f);
}

void HUDTree::DragPressedThumb()
{
    if (!pPressedComponent)
        return;
    if (pPressedComponent->GetType() == HUDElement::kTypeSlider && iPressedPart == 5)
        SetSliderValueAtCursor(*pPressedComponent, true);
    else if (pPressedComponent->GetType() == HUDElement::kTypeList && iPressedPart == 2)
        DragListThumb(*pPressedComponent);
}

void HUDTree::PressComponent(HUDElement& component)
{
    pFocusedComponent = pPressedComponent = pHoveredComponent = &component;
    iPressedPart = iPartUnderCursor;
    iPressedListItem = iListItemUnderCursor;
    iPressFrameCount = 0;
    if (component.GetType() == HUDElement::kTypeList)
        PressList(component);
    if (component.GetType() != HUDElement::kTypeSlider)
        return;
    fDragOrigin = 0.0f;
    if (iPartUnderCursor == 5)
        return;
    // A press on the track jumps the thumb there and drags it from then on.
    iPressedPart = iPartUnderCursor = 5;
    iPressedListItem = -1;
    SetSliderValueAtCursor(component, false);
}

void HUDTree::ReleaseOver(HUDElement& component, bool fingerList)
{
    if (component.GetType() == HUDElement::kTypeCheck)
        component.SetCheckState(!component.IsChecked());
    if (!fingerList || iPartUnderCursor != 1)
        return;
    UpdateListFingerScrolling(component);
    // A tap selects; a flick leaves the list scrolling on.
    if (bListTapArmed && iListItemUnderCursor >= 0)
        component.ToggleListItemSelectionAt(uint32(iListItemUnderCursor));
    else if (!bListTapArmed)
        component.SetListVerticalScrollVelocity(fFingerScrollSpeed);
}

void HUDTree::UpdateComponentsFromPointer(bool overlayMoviePlaying)
{
    if (bKeyboardAvailable && pFocusedComponent && pFocusedComponent->GetType() == HUDElement::kTypeEdit)
        EnterTextIntoEdit(*pFocusedComponent);
    if (bKeyboardAvailable && pFocusedComponent && pFocusedComponent->GetType() == HUDElement::kTypeList &&
        (pFocusedComponent->iKindFlags & HUDElement::kListMouseWheelHandling))
    {
        if (iWheelDelta >= 1)
            pFocusedComponent->ScrollListUp();
        else if (iWheelDelta <= -1)
            pFocusedComponent->ScrollListDown();
    }
    if (!bPointerAvailable)
        return;
    ComputePickRay(oCursorPosition.x, oCursorPosition.y, oPointerRayStart, oPointerRayEnd);
    iPartUnderCursor = 0;
    iListItemUnderCursor = -1;
    pComponentUnderCursor = !overlayMoviePlaying && bPointerInsideView ? HitTestComponents(oCursorPosition, iPartUnderCursor, iListItemUnderCursor) : nullptr;
    HUDElement* reachable = FindReachableComponent();
    UpdateCursorShape(reachable);
    if (pPressedComponent && iPressFrameCount != 255)
        ++iPressFrameCount;
    const bool pressed = iButtonsPressed & 1, held = iButtonsDown & 1, released = iButtonsReleased & 1;
    const bool fingerList = pPressedComponent && pPressedComponent->GetType() == HUDElement::kTypeList &&
                            (pPressedComponent->iKindFlags & HUDElement::kListFingerScrolling);
    if (reachable)
    {
        if (pressed)
            PressComponent(*reachable);
        else if (held)
        {
            pFocusedComponent = pPressedComponent;
            pHoveredComponent = reachable;
            DragPressedThumb();
            if (fingerList && iPressedPart == 1)
            {
                UpdateListFingerScrolling(*pPressedComponent);
                if (!(pPressedComponent->iKindFlags & HUDElement::kListSelectionDisabled))
                    UpdateListTap();
            }
        }
        else
        {
            if (released && pPressedComponent == reachable)
                ReleaseOver(*reachable, fingerList);
            ResetPressState();
            pHoveredComponent = reachable;
        }
        return;
    }
    if (pressed)
    {
        pFocusedComponent = nullptr;
        ResetPressState();
    }
    else if (held)
        DragPressedThumb();
    else
        ResetPressState();
    pHoveredComponent = nullptr;
}
}
