/*
 * Runs the HUD's reaction to the pointer and keys for one frame. UpdateComponentsFromPointer
 * hit-tests the cursor, then passes to PointAtComponent or PointAtNothing, which compare the
 * lowest button bit with the remembered hovered, pressed and focused components. Presses, drags
 * and releases change sliders, lists, checks and edits at once, but their actions are only queued
 * in aComponentActions and called at the end. The press state (component, part, row, frame count,
 * drag origin) is set by PressComponent and must last until the release.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Cursor shapes.
constexpr uint8 kCursorDefault = 0, kCursorHand = 2, kCursorIBeam = 7, kCursorNone = 1;
}

// Returns the component under the cursor if it may react. With a modal stack, only its last entry
// and that entry's descendants qualify, which the walk up the parents decides.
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
        // In lists and sliders, part 0 and the row area with no row under the cursor (part 1) keep
        // the default shape; other parts show the hand.
        return part == 0 || (part == 1 && !overRow) ? kCursorDefault : kCursorHand;
    };
    // Here kCursorNone means that no shape is forced. While the button is held the pressed
    // component decides the shape, even if the cursor has left it. When no branch applies, the
    // previous shape stays.
    if (iForcedCursorShape != kCursorNone)
        iCursorShape = iForcedCursorShape;
    else if ((iButtonsDown & 1) && pPressedComponent)
        iCursorShape = shape(*pPressedComponent, iPressedPart == 0 ? 0 : 2, true);
    else if (!(iButtonsDown & 1) && reachable)
        iCursorShape = shape(*reachable, iPartUnderCursor, iListItemUnderCursor != -1);
}

// Returns true only if the stored value changed, so callers queue the slider's action for real
// changes and not for each frame of a drag.
bool HUDTree::SetSliderValueAtCursor(HUDElement& slider, bool dragging)
{
    float scale = 1.0f;
    const Vector2 local = ConvertPointToComponentSpace(oCursorPosition, &slider, scale);
    const uint8 type = slider.iProgressType;
    if (type > 3)
        return false;
    const bool horizontal = type <= 1;
    // Maps the component's -1 to 1 space to a 0 to 1 position along the track.
    const float t = 0.5f * (horizontal ? local.x : local.y) + 0.5f + (dragging ? fDragOrigin : 0.0f);
    const float ratio = scale * fInverseAspectRatio;
    const Vector2 low = slider.GetSliderThumbMin(ratio), high = slider.GetSliderThumbMax(ratio);
    // Half the thumb's length. The thumb's centre can only travel from this distance to one minus
    // it, so the fraction is measured over that shorter span. With a half length of 0.1 and the
    // cursor at 0.3, it is 0.2 / 0.8 = 0.25.
    const float h = 0.5f * (horizontal ? high.x - low.x : high.y - low.y);
    const float span = 1.0f - 2.0f * h;
    // A thumb as long as the track leaves no travel, and the fraction is 0 instead of a division
    // by zero.
    const float f = std::fabs(span) < HUDTree::kEpsilon ? 0.0f : (t - h) / span;
    const float range = float(slider.iSliderRangeMax) - float(slider.iSliderRangeMin);
    // Types 1 and 3 run backwards: a fraction of 0.25 on a range of 0 to 100 gives 25 for types 0
    // and 2, but 75 for 1 and 3.
    const float value = type == 0 || type == 2 ? float(slider.iSliderRangeMin) + range * f : float(slider.iSliderRangeMax) - range * f;
    // A fraction above one half goes up, one half and below goes down.
    const float whole = std::ceil(value - 0.5f);
    // Clamped while still a float, because a cursor beyond the track gives a fraction outside 0 to
    // 1, and the result must fit the range before the cast.
    const int16 result = int16(std::max(std::min(whole, float(slider.iSliderRangeMax)), float(slider.iSliderRangeMin)));
    const bool changed = result != slider.iSliderValue;
    slider.iSliderValue = result;
    return changed;
}

// Focus and hover are left alone; callers set those themselves.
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
    // Nothing to scroll, so position and speed stay as they are.
    if (range <= HUDTree::kEpsilon)
        return;
    const float height = ScreenY(list, Vector2(1.0f, 1.0f)) - ScreenY(list, Vector2(-1.0f, -1.0f));
    const float content = float(list.GetListItems().GetCount()) * list.fListItemsHeight;
    // The drag is measured from the press as a share of the list's height, then scaled by the
    // content that overhangs it. With 20 rows of 0.1 the content is 2 heights, so moving up half a
    // height adds half the scroll range.
    const float position = fDragOrigin + range * ((oCursorPosition.y - aButtonPressPositions[0].y) * InverseOrZero(height)) / (content - 1.0f);
    const auto sign = [](float value) { return value > 0.0f ? 1 : value < 0.0f ? -1 : 0; };
    // The distance to the target is read before the new position is set below, and serves as this
    // frame's speed.
    float speed = position - list.GetListVerticalScrollTarget();
    // Movement in the same direction is averaged with the last speed (0.04 and then 0.02 give
    // 0.03), while a reversal counts at once. Speeds under 0.002 become 0, so a resting finger
    // doesn't flick.
    if (sign(speed) == sign(fFingerScrollSpeed))
        speed = (speed + fFingerScrollSpeed) * 0.5f;
    fFingerScrollSpeed = std::fabs(speed) >= 0.002f ? speed : 0.0f;
    list.SetListVerticalScrollPos(position);
}

// Needs a pressed list. A tap can be armed only in the first update after the press, when the list
// and cursor are still and the cursor is on the pressed row.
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

// Maps the thumb's centre to a scroll position. The track lies between the two arrows, shortened
// by half a thumb at each end. With a top of 0.8 and a bottom of -0.4, a centre at 0.2 gives 0.6 /
// 1.2, half the scroll range.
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
        // Finger-scrolled lists only note the start of the drag here and select on release; other
        // lists select on the press itself.
        if (list.iKindFlags & HUDElement::kListFingerScrolling)
        {
            fDragOrigin = list.GetListVerticalScrollPos();
            fFingerScrollSpeed = 0.0f;
            bListTapArmed = false;
            // A touch that catches the list still scrolling only stops it.
            if (list.GetListVerticalScrollVelocity() > HUDTree::kEpsilon)
                iPressFrameCount = 255;
        }
        else if (iListItemUnderCursor >= 0 && list.ToggleListItemSelectionAt(uint32(iListItemUnderCursor)))
            QueueComponentAction(list.pPrimaryAction);
        break;
    case 2:
    {
        const auto space = [](const Vector2& p) { return Vector2(2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f); };
        // Keeps the distance from the cursor to the thumb's centre, so the thumb doesn't jump to
        // the cursor when the drag starts.
        fDragOrigin = oCursorPosition.y - 0.5f * (ScreenY(list, space(list.GetListScrollBarThumbMin())) + ScreenY(list, space(list.GetListScrollBarThumbMax())));
        break;
    }
    case 3: list.ScrollListUp(); break;
    case 4: list.ScrollListDown(); break;
    default: break;
    }
    // Must follow the switch, where the velocity is read to tell whether the press caught a moving
    // list.
    list.SetListVerticalScrollVelocity(0.0f);
}

// Goes by the part that was pressed, not the one under the cursor, so a drag continues when the
// cursor slips off the thumb or the component.
void HUDTree::DragPressedThumb()
{
    if (!pPressedComponent)
        return;
    if (pPressedComponent->GetType() == HUDElement::kTypeSlider && iPressedPart == 5)
    {
        if (SetSliderValueAtCursor(*pPressedComponent, true))
            QueueComponentAction(pPressedComponent->pSecondaryAction);
    }
    else if (pPressedComponent->GetType() == HUDElement::kTypeList && iPressedPart == 2)
        DragListThumb(*pPressedComponent);
}

void HUDTree::PressComponent(HUDElement& component)
{
    // The press state is filled in before the switch, because PressList may then overwrite
    // iPressFrameCount with 255 to rule out a tap.
    pFocusedComponent = pPressedComponent = pHoveredComponent = &component;
    iPressedPart = iPartUnderCursor;
    iPressedListItem = iListItemUnderCursor;
    iPressFrameCount = 0;
    switch (component.GetType())
    {
    case HUDElement::kTypeButton: QueueComponentAction(component.pPrimaryAction); return;
    case HUDElement::kTypeList: PressList(component); return;
    case HUDElement::kTypeEdit: component.SetEditCursorPosition(component.GetEditCursorPositionAtPoint(oCursorPosition), true); return;
    case HUDElement::kTypeSlider: break;
    default: return;
    }
    fDragOrigin = 0.0f;
    // Pressing the thumb itself changes no value; only a later drag does.
    if (iPartUnderCursor == 5)
        return;
    // A press on the track jumps the thumb there and drags it from then on.
    iPressedPart = iPartUnderCursor = 5;
    iPressedListItem = -1;
    if (SetSliderValueAtCursor(component, false))
        QueueComponentAction(component.pSecondaryAction);
}

// Called only when the released component is the pressed one. A check runs its primary action when
// it becomes checked and its secondary when cleared; a button already ran its primary on the
// press.
void HUDTree::ReleaseOver(HUDElement& component, bool fingerList)
{
    if (component.GetType() == HUDElement::kTypeCheck)
    {
        const bool checked = !component.IsChecked();
        component.SetCheckState(checked);
        QueueComponentAction(checked ? component.pPrimaryAction : component.pSecondaryAction);
    }
    else if (component.GetType() == HUDElement::kTypeButton)
        QueueComponentAction(component.pSecondaryAction);
    if (!fingerList || iPartUnderCursor != 1)
        return;
    // Brings fFingerScrollSpeed up to date with the last movement before it is handed to the list
    // as its velocity.
    UpdateListFingerScrolling(component);
    // A tap selects; a flick leaves the list scrolling on.
    if (bListTapArmed)
    {
        if (iListItemUnderCursor >= 0 && component.ToggleListItemSelectionAt(uint32(iListItemUnderCursor)))
            QueueComponentAction(component.pPrimaryAction);
    }
    else
        component.SetListVerticalScrollVelocity(fFingerScrollSpeed);
}

// Null actions are dropped here, so callers can pass a component's unset handlers without
// checking.
void HUDTree::QueueComponentAction(HUDAction* action)
{
    if (action)
        aComponentActions.Add(action);
}

void HUDTree::PointAtComponent(HUDElement& component, bool fingerList)
{
    const bool pressed = iButtonsPressed & 1, held = iButtonsDown & 1, released = iButtonsReleased & 1;
    if (&component != pHoveredComponent)
    {
        // While the button is held only the pressed component is entered again.
        if (!held)
        {
            if (pHoveredComponent)
                QueueComponentAction(pHoveredComponent->pOnMouseLeaveAction);
            QueueComponentAction(component.pOnMouseEnterAction);
        }
        else if (&component == pPressedComponent)
            QueueComponentAction(component.pOnMouseEnterAction);
        else if (pHoveredComponent)
            QueueComponentAction(pHoveredComponent->pOnMouseLeaveAction);
    }
    if (pressed)
    {
        PressComponent(component);
        return;
    }
    if (held)
    {
        // Focus stays with the pressed component while the cursor is held over another one.
        pFocusedComponent = pPressedComponent;
        pHoveredComponent = &component;
        DragPressedThumb();
        // fingerList is true only with a pressed list, so the pointer can be used here without a
        // check.
        if (fingerList && iPressedPart == 1)
        {
            UpdateListFingerScrolling(*pPressedComponent);
            if (!(pPressedComponent->iKindFlags & HUDElement::kListSelectionDisabled))
                UpdateListTap();
        }
        return;
    }
    // A component reached while the button was held on another had no enter action then, so the
    // release queues it.
    if (released && pPressedComponent == &component)
        ReleaseOver(component, fingerList);
    else if (released && pPressedComponent)
        QueueComponentAction(component.pOnMouseEnterAction);
    ResetPressState();
    pHoveredComponent = &component;
}

void HUDTree::PointAtNothing(HUDElement* previousUnderCursor)
{
    const bool pressed = iButtonsPressed & 1, held = iButtonsDown & 1, released = iButtonsReleased & 1;
    // During a hold, a leave is queued only if the hovered component is the pressed one.
    if (pComponentUnderCursor != pHoveredComponent && !(held && pPressedComponent != pHoveredComponent) && pHoveredComponent)
        QueueComponentAction(pHoveredComponent->pOnMouseLeaveAction);
    if (pressed)
    {
        pFocusedComponent = nullptr;
        ResetPressState();
    }
    else if (held)
        DragPressedThumb();
    else
        ResetPressState();
    QueueComponentAction(pressed ? pDefaultOnClickAction : released ? pDefaultOnClickedAction : nullptr);
    pHoveredComponent = nullptr;
    // A component left behind unreachable (hidden, deactivated, outside the modal one) is left too,
    // once, unless a button is held.
    if (previousUnderCursor && previousUnderCursor->HasFlags(HUDElement::kFlagActive) && !held)
    {
        HUDAction* leave = previousUnderCursor->pOnMouseLeaveAction;
        // The hovered component is often the previous one too; the search keeps its leave action
        // from being queued twice in a frame.
        if (aComponentActions.Find(leave) == kNotFound)
            QueueComponentAction(leave);
    }
}

uint32 HUDTree::UpdateComponentsFromPointer(bool overlayMoviePlaying)
{
    aComponentActions.RemoveAll(false);
    // Keys run before the pointer, so they act on the component focused before any press of this
    // frame.
    if (bKeyboardAvailable && pFocusedComponent)
        UpdateFocusedComponentFromKeys(*pFocusedComponent);
    if (bPointerAvailable)
    {
        // Without a camera the last ray stays.
        (void)ComputePickRay(oCursorPosition.x, oCursorPosition.y, oPointerRayStart, oPointerRayEnd);
        // Saved before the hit test replaces it, for PointAtNothing to see what was left behind.
        HUDElement* previousUnderCursor = pComponentUnderCursor;
        iPartUnderCursor = 0;
        iListItemUnderCursor = -1;
        pComponentUnderCursor =
            !overlayMoviePlaying && bPointerInsideView ? HitTestComponents(oCursorPosition, iPartUnderCursor, iListItemUnderCursor) : nullptr;
        HUDElement* reachable = FindReachableComponent();
        UpdateCursorShape(reachable);
        // Stops at 255 so the count can't wrap to 1 and arm a tap late. That also keeps the 255
        // set by PressList in force for the whole press.
        if (pPressedComponent && iPressFrameCount != 255)
            ++iPressFrameCount;
        const bool fingerList = pPressedComponent && pPressedComponent->GetType() == HUDElement::kTypeList &&
                                (pPressedComponent->iKindFlags & HUDElement::kListFingerScrolling);
        if (reachable)
            PointAtComponent(*reachable, fingerList);
        else
            PointAtNothing(previousUnderCursor);
    }
    // The actions may destroy components and actions: each is checked as it is called.
    const uint32 count = aComponentActions.GetCount();
    // The count is taken before the loop, so actions queued by the ones being called don't extend
    // this pass.
    for (uint32 i = 0; i < count; ++i)
        CallAction(aComponentActions[i]);
    return count;
}
}
