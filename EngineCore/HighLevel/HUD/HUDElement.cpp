/*
 * Keeps a HUD component's links, held resources and focus consistent, and converts points between
 * its own space and the screen. A child's parent pointer, the parent's child array and the tree's
 * top-level list change together in AddChild and RemoveChild, and the destructor undoes the same
 * links. Setters that can make a component unusable drop the tree's focus. The geometry works one
 * level at a time through the parents, carrying a height-to-width ratio for components whose width
 * follows the screen's aspect.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Quorin::EngineCore
{
HUDElement::HUDElement() { oListScrollTimer.Reset(); }

HUDElement::~HUDElement()
{
    // A handle a script still holds names nothing from now on.
    ScriptHandleTable::ForgetTarget(this);
    if (pParent)
    {
        // A list also points to its children from its cells, so those references go along with the
        // entry in the child array.
        if (pParent->iType == kTypeList)
            pParent->ClearListItemChildReferences(this);
        const uint32 index = pParent->aChildren.Find(this);
        if (index != kNotFound)
            pParent->aChildren.RemoveAt(index);
        pParent = nullptr;
    }
    for (GFXTexture** held : {&pIcon, &pUncheckedIcon, &pBackgroundImage})
        ReplaceTexture(*held, nullptr);
    SetFont(nullptr);
    ReplaceTexture(pListItemsBackgroundImage, nullptr);
    ReplaceTexture(pListItemsBackgroundImageSelected, nullptr);
    for (GFXTexture*& image : apListScrollBarImages)
        ReplaceTexture(image, nullptr);
    SetMovie(nullptr);
    SetRenderMap(nullptr);
    SetPixelMap(nullptr);
    SetVideoCaptureUser(false);
    RemoveListAllItems();
    if (pOpacityWave)
        Memory::Delete(pOpacityWave, kMemoryTagHUD);
    // Each child leaves this array as it goes.
    while (aChildren.GetCount())
    {
        HUDElement* child = aChildren.GetLast();
        // Destroying a live child runs this destructor for it, which takes it out of aChildren. An
        // entry the tree does not know is only removed, or the loop would never end.
        if (pTree && pTree->IsComponentLive(child))
            pTree->DestroyComponent(child);
        else
            aChildren.RemoveLast();
    }
}

void HUDElement::SetType(uint8 type)
{
    if (iType == kTypeList)
    {
        RemoveListAllItems();
        aListColumns.RemoveAll();
    }
    iType = type;
    // Becoming any other type gives up the capture device if this component was using it.
    SetVideoCaptureUser(type == kTypeVideoCapture);
    switch (type)
    {
    case kTypeContainer:
        iFlags |= kFlagActive;
        break;
    case kTypeButton:
    case kTypeEdit:
    case kTypeSlider:
    case kTypeCheck:
        iFlags |= kFlagActive | kFlagFocusable;
        break;
    case kTypeList:
        iFlags |= kFlagActive | kFlagFocusable;
        // A new list starts with one column.
        AddListColumn();
        break;
    default:
        break;
    }
}

void HUDElement::ForgetRelatives()
{
    pParent = nullptr;
    pTree = nullptr;
    aChildren.RemoveAll();
    // The rows keep their own pointers to child components, so clearing aChildren alone would
    // leave those behind.
    for (ListItem& item : aListItems)
        item.aChildren.RemoveAll();
}

void HUDElement::SetVideoCaptureUser(bool user)
{
    // The second test keeps repeated calls from adding or removing the same user twice. A refused
    // component stays unmarked and may ask again.
    VIDDevice* device = VIDDevice::GetInstance();
    if (!device || user == bVideoCaptureUser)
        return;
    // Only a component the device took leaves it: a refused one must not close another's camera.
    if (user)
        bVideoCaptureUser = device->AddUser();
    else
    {
        bVideoCaptureUser = false;
        device->RemoveUser();
    }
}

void HUDElement::DropFocus()
{
    if (pTree && pTree->GetFocusedComponent() == this)
        pTree->SetFocus(nullptr);
}

void HUDElement::SetOpacity(uint32 value)
{
    iOpacity = uint8(value);
    if (value == 0)
        DropFocus();
}

void HUDElement::SetVisible(bool visible)
{
    iFlags = visible ? iFlags | kFlagVisible : iFlags & ~kFlagVisible;
    if (!visible)
        DropFocus();
}

void HUDElement::SetActive(bool active)
{
    iFlags = active ? iFlags | kFlagActive : iFlags & ~kFlagActive;
    if (!active)
        DropFocus();
}

void HUDElement::SetSize(const Vector2& size)
{
    if (size.x == oSize.x && size.y == oSize.y)
        return;
    oSize = size;
    // Both dimensions must be zero: a width of 0 with a height of 0.5 keeps the focus.
    if (size.x == 0.0f && size.y == 0.0f)
        DropFocus();
}

void HUDElement::SetZOrder(uint8 z)
{
    if (z == iZOrder)
        return;
    // Stored before the sort, which has to see the new value.
    iZOrder = z;
    if (pTree)
        pTree->SortComponentByZOrder(this);
}

void HUDElement::ReplaceTexture(GFXTexture*& held, GFXTexture* texture) { HoldReference(held, texture); }

void HUDElement::SetBackgroundImage(GFXTexture* texture) { ReplaceTexture(pBackgroundImage, texture); }

void HUDElement::SetMovie(MOVMovie* movie) { HoldReference(pMovie, movie); }

void HUDElement::SetRenderMap(GFXRenderMap* map) { HoldReference(pRenderMap, map); }

void HUDElement::SetPixelMap(GFXPixelMap* map) { HoldReference(pPixelMap, map); }

void HUDElement::SetOpacityWaveModifier(uint32 type, float base, float amplitude, float phase, float frequency)
{
    // The wave is made on first use and reused by later calls. If memory runs out, the component
    // simply stays without one.
    if (!pOpacityWave)
        pOpacityWave = QUORIN_NEW(Waveform, kMemoryTagHUD);
    if (!pOpacityWave)
        return;
    pOpacityWave->iKind = uint8(type);
    pOpacityWave->fBase = base;
    pOpacityWave->fAmplitude = amplitude;
    pOpacityWave->fPhase = phase;
    pOpacityWave->fFrequency = frequency;
}

void HUDElement::AddChild(HUDElement* child)
{
    if (!TakesChildren())
    {
        Log::Warning(LogCategory::kNone, "Trying to add a child to an element that is not a container");
        return;
    }
    if (!child || child->pParent == this)
        return;
    // With a tree, leaving the old parent puts the child on the top-level list for a moment;
    // RemoveTopLevelComponent below takes it off again, as it does for a child that had no parent.
    if (child->pParent)
        child->pParent->RemoveChild(child);
    if (aChildren.Find(child) != kNotFound)
        return;
    aChildren.Add(child);
    child->pParent = this;
    if (pTree)
    {
        pTree->RemoveTopLevelComponent(child);
        pTree->SortComponentByZOrder(child);
    }
}

void HUDElement::RemoveChild(HUDElement* child)
{
    if (!TakesChildren())
    {
        Log::Warning(LogCategory::kNone, "Trying to remove a child from an element that is not a container");
        return;
    }
    const uint32 index = aChildren.Find(child);
    if (index == kNotFound)
        return;
    aChildren.RemoveAt(index);
    child->pParent = nullptr;
    if (pTree)
    {
        // The child is not destroyed: it lives on as a top-level component.
        pTree->AddTopLevelComponent(child);
        pTree->SortComponentByZOrder(child);
    }
}

// Direction from the position to the centre, in half sizes. Origin 0 puts the position at the
// centre and origin 5 at the top left corner. Origin 1 puts it at the middle of the left edge, so
// position 0.2 with width 0.4 has its centre at 0.4.
Vector2 HUDElement::GetOriginOffset() const
{
    constexpr float kOffsets[9][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    return iOrigin < 9 ? Vector2(kOffsets[iOrigin][0], kOffsets[iOrigin][1]) : Vector2();
}

float HUDElement::GetScreenSpaceAspectRatio(float aspect) const
{
    const float parent = pParent ? pParent->GetScreenSpaceAspectRatio(aspect) : 1.0f;
    return parent * oSize.y / GetEffectiveWidth(aspect, parent);
}

float HUDElement::GetEffectiveWidth(float aspect, float scale) const { return iFlags & kFlagAspectInvariant ? oSize.x * scale * aspect : oSize.x; }

Vector2 HUDElement::GetCenter(float aspect, float scale) const
{
    const Vector2 origin = GetOriginOffset();
    return Vector2(oPosition.x + GetEffectiveWidth(aspect, scale) * origin.x * 0.5f, oPosition.y + oSize.y * origin.y * 0.5f);
}

// Converts to the parent's space, then lets the parent do the same up to the top level. With
// position (0.5, 0), size (0.5, 0.5) and origin 0, the corner (1, 1) lands at (0.75, 0.25) in the
// parent.
Vector2 HUDElement::ComputeScreenSpacePoint(const Vector2& point, float aspect) const
{
    const float scale = pParent ? pParent->GetScreenSpaceAspectRatio(aspect) : 1.0f;
    const Vector2 center = GetCenter(aspect, scale);
    Vector2 q(center.x + GetEffectiveWidth(aspect, scale) * point.x * 0.5f, center.y + oSize.y * point.y * 0.5f);
    if (!pParent)
        return q;
    uint32 row = 0, column = 0;
    // A child in a list cell is placed relative to that cell, so its point is first brought into
    // the list's space.
    if (pParent->iType == kTypeList && pParent->FindListCell(this, row, column))
        q = pParent->ComputeListCellPoint(q, row, column);
    return pParent->ComputeScreenSpacePoint(q, aspect);
}

// Works from the top level down, removing each component's position, origin and size in turn.
// `ratio` is input and output: on return from the parent it describes the parent's space, and it
// must be used for the width before it is updated for this one.
Vector2 HUDElement::ComputeLocalPoint(const Vector2& point, float aspect, float& ratio) const
{
    const Vector2 inParent = pParent ? pParent->ComputeLocalPoint(point, aspect, ratio) : point;
    const Vector2 origin = GetOriginOffset();
    const float width = iFlags & kFlagAspectInvariant ? oSize.x * aspect * ratio : oSize.x;
    ratio = oSize.y / width * ratio;
    return Vector2(2.0f * (inParent.x - (oPosition.x + width * origin.x * 0.5f)) / width,
                   2.0f * (inParent.y - (oPosition.y + oSize.y * origin.y * 0.5f)) / oSize.y);
}

Vector2 HUDElement::GetSliderThumbMin(float ratio) const
{
    // An empty range keeps the thumb at its start rather than nowhere.
    const float range = float(iSliderRangeMax) - float(iSliderRangeMin);
    // The thumb is square on screen, so its width in slider space is `ratio`, and its travel is
    // shortened by that much. With ratio 0.25 and the value halfway, type 0 puts it from 0.375 to
    // 0.625. The value is not clamped here and must lie in the range for the thumb to stay inside.
    const float t = range != 0.0f ? (float(iSliderValue) - float(iSliderRangeMin)) / range : 0.0f;
    const float hx = ratio * 0.5f, hy = 0.5f / ratio;
    switch (iProgressType)
    {
    case 0: return Vector2(hx + (1.0f - 2.0f * hx) * t - hx, 0.0f);
    case 1: return Vector2(hx + (1.0f - 2.0f * hx) * (1.0f - t) - hx, 0.0f);
    case 2: return Vector2(0.0f, hy + (1.0f - 2.0f * hy) * t - hy);
    case 3: return Vector2(0.0f, hy + (1.0f - 2.0f * hy) * (1.0f - t) - hy);
    default: return Vector2();
    }
}

Vector2 HUDElement::GetSliderThumbMax(float ratio) const
{
    const Vector2 low = GetSliderThumbMin(ratio);
    switch (iProgressType)
    {
    case 0:
    case 1: return Vector2(low.x + ratio, 1.0f);
    case 2:
    case 3: return Vector2(1.0f, low.y + 1.0f / ratio);
    default: return Vector2(1.0f, 1.0f);
    }
}
}
