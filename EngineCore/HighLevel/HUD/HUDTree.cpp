/*
 * Owns one user's HUD components and drives the frame's input pass over them. The live set
 * hComponents decides which components exist; the top-level list, modal stack, tag table and the
 * focus and pointer members only refer to them, so creation fills the live set first and
 * destruction clears those references before the delete. SetFocus merely records the focus, and
 * UpdateFromInput later turns a change of it into actions. Sibling lists are kept in z-order by
 * moving one component at a time, except while a template instance is being built.
 */
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTagTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// An item that is not in the list is ignored, so DestroyComponent can try lists that may not hold
// the component.
void RemoveFirst(Array<HUDElement*, kMemoryTagHUD>& list, const HUDElement* item)
{
    const uint32 index = list.Find(const_cast<HUDElement*>(item));
    if (index != kNotFound)
        list.RemoveAt(index);
}
}

HUDTree::~HUDTree() { Clear(true); }

void HUDTree::Release()
{
    if (DropReference())
        delete this;
}

void HUDTree::SetViewport(const float viewport[4])
{
    for (uint32 i = 0; i < 4; ++i)
        aViewport[i] = viewport[i];
    // Without a main render target both factors keep their earlier values.
    if (ComputeAspectRatio(aViewport, fAspectRatio))
        fInverseAspectRatio = InverseOrZero(fAspectRatio);
}

bool HUDTree::ComputeAspectRatio(const float viewport[4], float& aspect)
{
    Kernel* kernel = Kernel::GetInstance();
    const GFXRenderTarget* target = kernel->GetMainRenderTarget();
    if (!target)
        return false;
    const GFXDevice* device = kernel->GetGFXDevice();
    float width = float(target->GetSurfaceWidth()), height = float(target->GetSurfaceHeight());
    // The screen's size stands in only when both surface dimensions are 0. Without a device too,
    // the sizes become 0 and so does the aspect, since InverseOrZero avoids the division by zero.
    if (!target->GetSurfaceWidth() && !target->GetSurfaceHeight())
    {
        width = device ? float(device->GetMainScreenWidth()) : 0.0f;
        height = device ? float(device->GetMainScreenHeight()) : 0.0f;
    }
    const int16 rotation = device ? device->GetScreenRotation() : 0;
    const bool quarter = rotation == 90 || rotation == -90;
    // A quarter turn swaps the two sides. Half the width and the full height of a 1920 by 1080
    // target give 960 / 1080, about 0.89; turned by 90 they give 1080 / 960, or 1.125, before the
    // pixel aspect.
    const float n = quarter ? viewport[3] * height : viewport[2] * width;
    const float d = quarter ? viewport[2] * width : viewport[3] * height;
    aspect = n * InverseOrZero(d) * (device ? device->GetPixelAspectRatio() : 1.0f);
    return true;
}

void HUDTree::UpdateFromInput(bool overlayMoviePlaying)
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsShutdownRequested())
        return;
    INPDevice* device = kernel->GetINPDevice();
    if (!device || !device->IsInitialized())
    {
        Log::Warning(LogCategory::kDebug, "HUDTree::UpdateFromInput ( ) : input device not initialized");
        return;
    }
    // Done before the capture and the component step, so that keys do not go to a component hidden
    // or disabled since the last frame.
    DropUnreachableFocus(overlayMoviePlaying);
    iCursorShape = 0;
    CaptureInputState(*device);
    UpdateComponentsFromPointer(overlayMoviePlaying);
    // The focus is compared once a frame, so several SetFocus calls in between yield one loss and
    // one gain at most. DestroyComponent nulls both pointers, which is why they can be followed
    // here without a liveness check.
    if (pFocusedComponent != pLastFocusedComponent)
    {
        if (pLastFocusedComponent)
            CallAction(pLastFocusedComponent->pOnLooseFocusAction);
        if (pFocusedComponent)
            CallAction(pFocusedComponent->pOnGainFocusAction);
        pLastFocusedComponent = pFocusedComponent;
    }
    DispatchBoundInputEvents();
}

void HUDTree::DropUnreachableFocus(bool overlayMoviePlaying)
{
    if (overlayMoviePlaying || !pFocusedComponent || !(pFocusedComponent->iFlags & HUDElement::kFlagActive) ||
        !(pFocusedComponent->iFlags & HUDElement::kFlagFocusable))
    {
        SetFocus(nullptr);
        return;
    }
    // One hidden, inactive or fully transparent ancestor is enough to lose the focus. Size counts
    // as empty only when both sides are 0: (0, 0.5) still passes.
    for (const HUDElement* component = pFocusedComponent; component; component = component->GetParent())
        if (!component->HasFlags(HUDElement::kFlagVisible | HUDElement::kFlagActive) || (component->oSize.x == 0.0f && component->oSize.y == 0.0f) ||
            component->iOpacity == 0)
        {
            SetFocus(nullptr);
            return;
        }
}

// Scripts may have made hundreds of thousands of each: every destruction here costs the same however
// many are left. The lists each one would be looked for in are emptied first, and the live sets
// lose their last entries.
void HUDTree::Clear(bool)
{
    while (hOutputs.GetCount())
        DestroyOutputAt(0);
    // A pass of its own: all components let go of their relatives before the first one is deleted.
    for (uint32 i = 0; i < hComponents.GetCount(); ++i)
        hComponents.GetAt(i)->ForgetRelatives();
    for (uint32 i = 0; i < hComponents.GetCount(); ++i)
        delete hComponents.GetAt(i);
    hComponents.RemoveAll();
    aTopLevelComponents.RemoveAll();
    hComponentTags.RemoveAll();
    aModalStack.RemoveAll();
    aRunningActions.RemoveAll();
    aActionsToStop.RemoveAll();
    hActionTags.RemoveAll();
    hTimerTags.RemoveAll();
    while (hActions.GetCount())
        DestroyAction(hActions.GetAt(hActions.GetCount() - 1));
    while (hTimers.GetCount())
        DestroyTimer(hTimers.GetAt(hTimers.GetCount() - 1));
    aInputEventMappings.RemoveAll();
    SetDefaultFont(nullptr);
    SetSoundBank(nullptr);
    fHUDTime = 0.0f;
    // These pointers own nothing and would otherwise still point at the components and actions
    // deleted above.
    pFocusedComponent = pHoveredComponent = pLastFocusedComponent = pPressedComponent = pComponentUnderCursor = nullptr;
    pDefaultOnClickAction = pDefaultOnClickedAction = nullptr;
    iButtonsDown = 0;
}

void HUDTree::SetDefaultFont(GFXFont* font) { HoldReference(pDefaultFont, font); }

void HUDTree::AddInputEventMapping(uint8 eventType, uint32 filter, uint32 destination, const String& aiModel)
{
    // The filter must fit in the low 24 bits, or it would alter the type: type 4 with filter 13
    // gives 0x0400000D.
    aInputEventMappings.Add(InputEventMapping{uint32(eventType) << 24 | filter, destination, aiModel});
}

void HUDTree::SetCursorPosition(float x, float y)
{
    INPDevice* device = Kernel::GetInstance()->GetINPDevice();
    if (device && device->IsInitialized())
    {
        device->PlatformSetVirtualMousePosition(Vector2(x, y));
        bCursorPositionSet = true;
    }
    // Stored even when no device is ready, so the HUD's own cursor still moves.
    oCursorPosition = Vector2(x, y);
}

HUDElement* HUDTree::CreateComponent(uint8 type, const char* tag)
{
    String name(tag);
    // Checked before anything is allocated, so a taken tag leaves the tree unchanged. A null tag
    // skips the check and makes an untagged component.
    if (tag && GetComponent(name))
    {
        Log::WarningF(LogCategory::kNone, "Could not create component : tag '%s' already in use", tag);
        return nullptr;
    }
    HUDElement* component = new (QUORIN_HERE) HUDElement();
    if (!component)
    {
        Log::Warning(LogCategory::kNone, "Could not create component : no memory left");
        return nullptr;
    }
    component->SetType(type);
    // A component outside the list would never be destroyed.
    if (!hComponents.Add(component, component))
    {
        Log::Warning(LogCategory::kNone, "Could not create component : no memory left");
        delete component;
        return nullptr;
    }
    component->SetTree(this);
    // Placed from the end it was added at: a search for it would cost as many steps as there are
    // components, for each one a script makes.
    if (aTopLevelComponents.Add(component) != kNotFound && !(iFlags & kFlagBuildingInstance))
        PlaceByZOrder(aTopLevelComponents, aTopLevelComponents.GetCount() - 1);
    // A failure here is only logged: the component stays live and is returned without a tag.
    if (tag && !hComponentTags.Add(name, component))
        Log::WarningF(LogCategory::kNone, "Could not tag component : tag '%s' already in use", tag);
    return component;
}

bool HUDTree::IsComponentLive(const HUDElement* component) const { return HUDTagTable::IsLive(hComponents, component); }

HUDElement* HUDTree::GetComponent(const String& tag) const { return HUDTagTable::Find(hComponentTags, tag); }

const String* HUDTree::GetComponentTag(const HUDElement* component) const { return HUDTagTable::TagOf(hComponentTags, component); }

void HUDTree::DestroyComponent(HUDElement* component)
{
    // The pointer is looked up before it is followed, so one that has left the live set is
    // ignored.
    if (!IsComponentLive(component))
        return;
    // Must come before the removal from the top level: an empty name brings an offscreen component
    // back into that list, which would then keep a pointer to deleted memory.
    SetComponentOffscreenOutput(component, String());
    hComponents.Remove(component);
    RemoveFirst(aTopLevelComponents, component);
    RemoveFirst(aModalStack, component);
    HUDTagTable::Forget(hComponentTags, component);
    // The input pass follows these members without asking whether they are live, so none may
    // outlast the component.
    for (HUDElement** reference : {&pFocusedComponent, &pHoveredComponent, &pLastFocusedComponent, &pPressedComponent, &pComponentUnderCursor})
        if (*reference == component)
            *reference = nullptr;
    delete component;
}

Array<HUDElement*, kMemoryTagHUD>& HUDTree::GetSiblings(const HUDElement* component)
{
    // The list itself is returned, not a copy, so that PlaceByZOrder reorders it in place.
    return component->GetParent() ? component->GetParent()->aChildren : aTopLevelComponents;
}

void HUDTree::SortComponentByZOrder(HUDElement* component)
{
    // Sorting is put off while an instance is being built; its components are sorted once it is
    // whole.
    if (iFlags & kFlagBuildingInstance)
        return;
    Array<HUDElement*, kMemoryTagHUD>& siblings = GetSiblings(component);
    PlaceByZOrder(siblings, siblings.Find(component));
}

// One insertion step, which relies on the other siblings being in order already. With z-orders 4,
// 3, 5 and index 0, the 3 shifts left and the component lands between 3 and 5. The comparisons are
// strict, so it stops at equals: one added last stays behind those of its own z-order.
void HUDTree::PlaceByZOrder(Array<HUDElement*, kMemoryTagHUD>& siblings, uint32 index)
{
    if (index == kNotFound || siblings.GetCount() < 2)
        return;
    HUDElement* component = siblings[index];
    for (; index + 1 < siblings.GetCount() && siblings[index + 1]->iZOrder < component->iZOrder; ++index)
        siblings[index] = siblings[index + 1];
    for (; index > 0 && siblings[index - 1]->iZOrder > component->iZOrder; --index)
        siblings[index] = siblings[index - 1];
    // The shifts leave a duplicate in the free slot until this write puts the component back.
    siblings[index] = component;
}

void HUDTree::RemoveTopLevelComponent(HUDElement* component) { RemoveFirst(aTopLevelComponents, component); }

void HUDTree::AddTopLevelComponent(HUDElement* component)
{
    // The check keeps a component from being listed twice. It goes to the end whatever its
    // z-order; SortComponentByZOrder is what moves it to its place.
    if (aTopLevelComponents.Find(component) == kNotFound)
        aTopLevelComponents.Add(component);
}

bool HUDTree::SetFocus(HUDElement* component)
{
    // Null or a destroyed component clears the focus and counts as success, whereas a live
    // component that cannot take it returns false and leaves the old focus. Only its own flags are
    // tested here; its ancestors are checked by DropUnreachableFocus in the next input pass.
    if (!IsComponentLive(component))
    {
        pFocusedComponent = nullptr;
        return true;
    }
    if (!component->HasFlags(HUDElement::kFlagVisible | HUDElement::kFlagActive | HUDElement::kFlagFocusable))
        return false;
    pFocusedComponent = component;
    return true;
}

bool HUDTree::EnterModalMode(HUDElement* component)
{
    // A component enters at most once, so the single removal in LeaveModalMode is enough to take
    // it out.
    if (!IsComponentLive(component) || aModalStack.Find(component) != kNotFound)
        return false;
    return aModalStack.Add(component) != kNotFound;
}

bool HUDTree::LeaveModalMode(HUDElement* component)
{
    // It may leave from anywhere in the stack, not just the top, and the answer is true even if it
    // was not there.
    RemoveFirst(aModalStack, component);
    return true;
}
}
