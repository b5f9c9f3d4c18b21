/*
 * Builds and removes instances of a HUD template in the tree. Each object of an instance is tagged
 * with the instance's prefix, a dot and its tag in the template, and later steps find the objects
 * again by these tags. Creation runs in passes: components with their properties, parents, one
 * sort by z-order, timers and actions, commands, then the links from components and timers to
 * actions, and at last the initial action. Removal needs only the prefix, as it goes by the tags
 * in the tree.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDActionValues.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Quorin::EngineCore
{
namespace
{
using ElementDesc = HUDTemplate::ElementDesc;

// Flags taken over bit by bit in ApplyProperties. Visibility and activity are not among them, as
// they go through their setters.
constexpr uint32 kCopiedFlags = HUDElement::kFlagTextAntialiasing | HUDElement::kFlagIgnoredByMouse | HUDElement::kFlagAdjustedToNearestPixels;

// The cast is unchecked: the field a resource is held in decides its type, so only fields that
// hold textures may be passed.
GFXTexture* Texture(const HUDTemplate::HeldResource& held) { return static_cast<GFXTexture*>(held.pResource); }

// With the prefix "menu." and the tag "title" this gives "menu.title". The dot must already be in
// the prefix.
String Tagged(const String& prefix, const String& tag)
{
    String full(prefix);
    full += tag;
    return full;
}

// Shared by labels, buttons, edits, checks and lists. An edit takes its text through its own
// setter, and a list takes neither text nor alignment here, only the font, the metrics and the
// encoding.
void ApplyText(HUDElement& c, const ElementDesc& d)
{
    c.fTextHeight = d.fTextHeight;
    c.fTextLetterSpacing = d.fTextLetterSpacing;
    c.fTextLineSpacing = d.fTextLineSpacing;
    c.iTextCase = d.iTextCase;
    c.iTextDirection = d.iTextDirection;
    c.SetFont(static_cast<GFXFont*>(d.oFont.pResource));
    // The encoding before the text, so that the glyphs are prepared once, in the right encoding.
    c.SetEditTextEncoding(d.iTextEncoding);
    if (c.GetType() == HUDElement::kTypeEdit)
    {
        // Bit 0 of iKindFlags depends on the kind: for an edit it means secure, for a check it is
        // the checked state.
        c.SetEditSecure(d.iKindFlags & 1);
        c.SetEditText(d.sText);
    }
    else if (c.GetType() != HUDElement::kTypeList)
    {
        c.SetText(d.sText);
        c.iTextHorizontalAlignment = d.iTextHorizontalAlignment;
        c.iTextVerticalAlignment = d.iTextVerticalAlignment;
    }
    if (c.GetType() == HUDElement::kTypeEdit)
    {
        c.iTextHorizontalAlignment = d.iTextHorizontalAlignment;
        c.iTextVerticalAlignment = d.iTextVerticalAlignment;
    }
}

void ApplyList(HUDElement& c, const ElementDesc& d)
{
    ApplyText(c, d);
    c.fListTextLeftMargin = d.fListTextLeftMargin;
    c.fListTextRightMargin = d.fListTextRightMargin;
    // Each bit of the packed flags switches one list option, and the bits do not follow the order
    // of the calls.
    const uint8 flags = d.iListFlags;
    c.EnableListFlag(HUDElement::kListMouseWheelHandling, flags & 0x08);
    c.EnableListFlag(HUDElement::kListSingleSelection, flags & 0x01);
    c.EnableListFlag(HUDElement::kListSmoothScrolling, flags & 0x02);
    c.EnableListFlag(HUDElement::kListFingerScrolling, flags & 0x20);
    c.EnableListFlag(HUDElement::kListScrollBarFading, flags & 0x40);
    // This bit is inverted: when set, it turns selection off. Flags of 0x05 therefore ask for
    // single selection but leave selection disabled.
    c.EnableListSelection(!(flags & 0x04));
    c.EnableListFlag(HUDElement::kListSingleSelectionTogglingDisabled, flags & 0x10);
    c.fListItemsHeight = d.fListItemsHeight;
    c.fListVerticalScrollBarWidth = d.fListScrollBarWidth;
    c.fListVerticalScrollBarArrowHeight = d.fListScrollBarArrowHeight;
    c.SetListItemsBackgroundImage(Texture(d.oListItemsImage), false);
    // The last argument picks the image: false for the ordinary rows, true for the selected ones.
    c.SetListItemsBackgroundImage(Texture(d.oListSelectedItemsImage), true);
    c.iListItemsBackgroundColorOdd = d.aListColors[HUDTemplate::kListColorOddRows];
    c.iListItemsBackgroundColorEven = d.aListColors[HUDTemplate::kListColorEvenRows];
    c.iListItemsBackgroundColorSelected = d.aListColors[HUDTemplate::kListColorSelectedRows];
    c.iListItemsForegroundColorSelected = d.aListColors[HUDTemplate::kListColorSelectedText];
    c.iListScrollBarBackgroundColor = d.aListColors[HUDTemplate::kListColorScrollBarBackground];
    c.iListScrollBarForegroundColor = d.aListColors[HUDTemplate::kListColorScrollBarForeground];
    c.iListScrollBarArrowColor = d.aListColors[HUDTemplate::kListColorScrollBarArrow];
    for (uint32 i = 0; i < HUDTemplate::kListScrollBarImageCount; ++i)
        c.SetListScrollBarImage(i, Texture(d.aListScrollBarImages[i]));
}

// The description's properties, common ones first, then those of its kind.
void ApplyProperties(HUDElement& c, const ElementDesc& d)
{
    c.iOrigin = d.iOrigin;
    c.oPosition = d.oPosition;
    c.fRotation = HUDActionValues::WrapAngle(d.fRotation);
    c.SetSize(d.oSize);
    c.SetVisible(d.iFlags & HUDElement::kFlagVisible);
    c.SetActive(d.iFlags & HUDElement::kFlagActive);
    // The copied bits are cleared first, so that a flag the description leaves off is also turned
    // off in the component. All other bits keep the value they have, including what the two
    // setters above may have changed.
    c.iFlags = (c.iFlags & ~(kCopiedFlags | HUDElement::kFlagAspectInvariant)) | (d.iFlags & (kCopiedFlags | HUDElement::kFlagAspectInvariant));
    c.SetOpacity(d.iOpacity);
    c.oBackgroundImageUVOffset = d.oUVOffset;
    c.oBackgroundImageUVScale = d.oUVScale;
    c.iBackgroundImageAddressingModeU = d.iAddressingModeU;
    c.iBackgroundImageAddressingModeV = d.iAddressingModeV;
    c.SetBackgroundImage(Texture(d.oBackgroundImage));
    c.iBackgroundColor = d.iBackgroundColor;
    c.iForegroundColor = d.iForegroundColor;
    c.iBorderColor = d.iBorderColor;
    c.iFillMode = d.iFillMode;
    c.iBlendMode = d.iBlendMode;
    c.iShapeType = d.iShapeType;
    c.fShapeRoundRectangleCornerRadius = d.fCornerRadius;
    c.SetZOrder(d.iZOrder);
    // Fields of the description that belong to another kind are not read. A kind without a case
    // gets only the common properties.
    switch (d.iKind)
    {
    case HUDElement::kTypeLabel:
    case HUDElement::kTypeButton:
    case HUDElement::kTypeEdit:
        ApplyText(c, d);
        break;
    case HUDElement::kTypeCheck:
        ApplyText(c, d);
        c.SetCheckCheckedIcon(Texture(d.oIcon));
        c.SetCheckUncheckedIcon(Texture(d.oUncheckedIcon));
        c.SetCheckState(d.iKindFlags & 1);
        break;
    case HUDElement::kTypeList:
        ApplyList(c, d);
        break;
    case HUDElement::kTypeProgress:
        c.iProgressType = d.iProgressType;
        c.iProgressValue = d.iProgressValue;
        break;
    case HUDElement::kTypeSlider:
        c.iProgressType = d.iSliderType;
        c.iSliderRangeMin = d.iSliderRangeMin;
        c.iSliderRangeMax = d.iSliderRangeMax;
        // Clamped to the top of the range first and to the bottom after: in a range of 0 to 100,
        // 150 becomes 100 and -5 becomes 0. If the minimum lies above the maximum, the minimum
        // wins.
        c.iSliderValue = d.iSliderValue > d.iSliderRangeMax ? d.iSliderRangeMax : d.iSliderValue;
        c.iSliderValue = c.iSliderValue < d.iSliderRangeMin ? d.iSliderRangeMin : c.iSliderValue;
        c.SetSliderThumbImage(Texture(d.oIcon));
        break;
    case HUDElement::kTypeMovie:
        // Movies, render maps and pixel maps share the one oMedia field. The kind alone tells
        // which type it holds, so each case must cast to its own.
        c.SetMovie(static_cast<MOVMovie*>(d.oMedia.pResource));
        break;
    case HUDElement::kTypeRenderMap:
        c.SetRenderMap(static_cast<GFXRenderMap*>(d.oMedia.pResource));
        break;
    case HUDElement::kTypePixelMap:
        c.SetPixelMap(static_cast<GFXPixelMap*>(d.oMedia.pResource));
        break;
    default:
        break;
    }
}

void StableSortByZOrder(Array<HUDElement*, kMemoryTagHUD>& list)
{
    // Insertion keeps equal z-orders in their order and needs no scratch memory.
    for (uint32 i = 1; i < list.GetCount(); ++i)
    {
        HUDElement* item = list[i];
        uint32 j = i;
        // The strict comparison is what keeps equal elements in order: z-orders 2, 1, 2, 0 become
        // 0, 1, 2, 2 with the first 2 still ahead of the second. A list already in order is passed
        // through without a move.
        for (; j > 0 && list[j - 1]->iZOrder > item->iZOrder; --j)
            list[j] = list[j - 1];
        list[j] = item;
    }
}
}

// Does nothing while an instance is being built, as CreateTemplateInstance sorts once at its end.
// Without recursion only the top level is sorted.
void HUDTree::SortComponents(bool recursive)
{
    if (iFlags & kFlagBuildingInstance)
        return;
    StableSortByZOrder(aTopLevelComponents);
    if (recursive)
        for (HUDElement* component : aTopLevelComponents)
            SortComponentChildren(component, true);
}

// Accepts a component that is null or gone only as far as IsComponentLive rejects it, and it must
// be asked first, before the component is read. The recursion goes down through the children and
// stops at those that take none.
void HUDTree::SortComponentChildren(HUDElement* component, bool recursive)
{
    if ((iFlags & kFlagBuildingInstance) || !IsComponentLive(component) || !component->TakesChildren())
        return;
    StableSortByZOrder(component->aChildren);
    if (recursive)
        for (HUDElement* child : component->aChildren)
            SortComponentChildren(child, true);
}

// Returns false only for a missing template or prefix. An object that can't be created or found is
// skipped, and the rest of the instance is still built.
bool HUDTree::CreateTemplateInstance(const HUDTemplate* pattern, const char* prefix)
{
    if (!pattern || !prefix)
        return false;
    String dotted(prefix);
    dotted += ".";
    const auto& elements = pattern->GetElementDescs();
    // Holds back sorting while components are added and attached, so that the lists are sorted
    // once and not after each change.
    iFlags |= kFlagBuildingInstance;
    for (uint32 i = 0; i < elements.GetCount(); ++i)
        if (HUDElement* component = CreateComponent(elements.GetAt(i)->iKind, Tagged(dotted, elements.GetKeyAt(i)).GetBuffer()))
            ApplyProperties(*component, *elements.GetAt(i));
    // Parents are set in a pass of their own, since a child may come before its parent in the
    // template. An empty parent tag attaches the component to nothing, and one that names itself
    // is ignored.
    for (uint32 i = 0; i < elements.GetCount(); ++i)
    {
        const ElementDesc& description = *elements.GetAt(i);
        HUDElement* parent = description.sParentTag.IsEmpty() ? nullptr : GetComponent(Tagged(dotted, description.sParentTag));
        HUDElement* child = GetComponent(Tagged(dotted, elements.GetKeyAt(i)));
        if (parent && child && parent != child)
            parent->AddChild(child);
    }
    // The flag has to go before the sort, which would otherwise return at once.
    iFlags &= ~kFlagBuildingInstance;
    SortComponents(true);

    const auto& timers = pattern->GetTimerDescs();
    // The template gives periods in milliseconds, the timer takes seconds: 1500 becomes 1.5.
    for (uint32 i = 0; i < timers.GetCount(); ++i)
        if (HUDTimer* timer = CreateTimer(Tagged(dotted, timers.GetKeyAt(i)).GetBuffer()))
            timer->fPeriod = float(timers.GetAt(i)->iPeriod) * 0.001f;
    const auto& actions = pattern->GetActionDescs();
    for (uint32 i = 0; i < actions.GetCount(); ++i)
        CreateAction(Tagged(dotted, actions.GetKeyAt(i)).GetBuffer());
    // Commands once every object exists, so that they may name each other; an action that had commands
    // before keeps them.
    for (uint32 i = 0; i < actions.GetCount(); ++i)
    {
        HUDAction* action = GetAction(Tagged(dotted, actions.GetKeyAt(i)));
        if (action && !action->GetDataSize())
            for (const String& text : actions.GetAt(i)->aCommands)
                WriteCommandText(*action, text, dotted);
    }
    for (uint32 i = 0; i < elements.GetCount(); ++i)
    {
        HUDElement* component = GetComponent(Tagged(dotted, elements.GetKeyAt(i)));
        if (!component)
            continue;
        const ElementDesc& description = *elements.GetAt(i);
        // An empty tag leaves the slot as it is, while any other tag overwrites it with what
        // GetAction finds.
        const auto resolve = [&](HUDAction*& slot, const String& tag) {
            if (!tag.IsEmpty())
                slot = GetAction(Tagged(dotted, tag));
        };
        // The order must match that of aEventActions, as both are read with the same index.
        // kEventActionCount must not exceed the four entries here.
        HUDAction** handlers[] = {&component->pOnGainFocusAction, &component->pOnLooseFocusAction, &component->pOnMouseEnterAction, &component->pOnMouseLeaveAction};
        for (uint32 h = 0; h < HUDTemplate::kEventActionCount; ++h)
            resolve(*handlers[h], description.aEventActions[h]);
        // The meaning of aKindActions[0] depends on the kind: the primary action for buttons,
        // checks and lists, but the secondary one for edits and sliders. Only buttons and checks
        // use the second entry.
        switch (description.iKind)
        {
        case HUDElement::kTypeButton:
        case HUDElement::kTypeCheck:
            resolve(component->pPrimaryAction, description.aKindActions[0]);
            resolve(component->pSecondaryAction, description.aKindActions[1]);
            break;
        case HUDElement::kTypeList:
            resolve(component->pPrimaryAction, description.aKindActions[0]);
            break;
        case HUDElement::kTypeEdit:
        case HUDElement::kTypeSlider:
            resolve(component->pSecondaryAction, description.aKindActions[0]);
            break;
        default:
            break;
        }
    }
    for (uint32 i = 0; i < timers.GetCount(); ++i)
        if (HUDTimer* timer = GetTimer(Tagged(dotted, timers.GetKeyAt(i))))
            timer->pAction = GetAction(Tagged(dotted, timers.GetAt(i)->sAction));
    // Called last, when every object is in place and linked, since its commands may use any of
    // them.
    if (!pattern->GetInitialAction().IsEmpty())
        CallActionByTag(Tagged(dotted, pattern->GetInitialAction()).GetBuffer());
    return true;
}

// Goes by tag alone, so it also takes objects that were given the prefix in another way, and
// instances nested under it such as "menu.sub.title".
void HUDTree::DestroyTemplateInstance(const char* prefix)
{
    if (!prefix)
        return;
    // The dot keeps other instances out: "menu." matches "menu.title" but not "menu2.title".
    String dotted(prefix);
    dotted += ".";
    // Collected first: destroying changes the tables walked.
    Array<HUDElement*, kMemoryTagHUD> components;
    Array<HUDAction*, kMemoryTagHUD> actions;
    Array<HUDTimer*, kMemoryTagHUD> timers;
    for (uint32 i = 0; i < hComponentTags.GetCount(); ++i)
        if (hComponentTags.GetKeyAt(i).BeginsWith(dotted))
            components.Add(hComponentTags.GetAt(i));
    for (uint32 i = 0; i < hActionTags.GetCount(); ++i)
        if (hActionTags.GetKeyAt(i).BeginsWith(dotted))
            actions.Add(hActionTags.GetAt(i));
    for (uint32 i = 0; i < hTimerTags.GetCount(); ++i)
        if (hTimerTags.GetKeyAt(i).BeginsWith(dotted))
            timers.Add(hTimerTags.GetAt(i));
    // Goes from the last collected to the first. The test comes before the decrement takes effect,
    // so an empty list ends the loop at once although the index is unsigned.
    for (uint32 i = components.GetCount(); i-- > 0;)
        DestroyComponent(components[i]);
    for (uint32 i = actions.GetCount(); i-- > 0;)
        DestroyAction(actions[i]);
    for (uint32 i = timers.GetCount(); i-- > 0;)
        DestroyTimer(timers[i]);
}
}
