/*
 * Finds the HUD component under a point, together with the part or list row that was hit, and
 * converts points into a component's own space. The search picks the best top-level component and
 * goes down through containers, restating the point at each level so that the container's box runs
 * from -1 to 1 on both axes. A scale travels along to correct widths for the nesting. A child that
 * is hit wins over its container, and a container without one is itself the result.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{

// Whether the point lies in the component's unrotated box (or ellipse), the box's width taken for
// `scale`; the component must be shown and answer the mouse.
bool Hits(const HUDElement& component, const Vector2& point, float aspect, float scale)
{
    if (!(component.iFlags & HUDElement::kFlagVisible) || (component.iFlags & HUDElement::kFlagIgnoredByMouse) || component.iOpacity == 0)
        return false;
    const float hw = component.GetEffectiveWidth(aspect, scale) * 0.5f, hh = component.oSize.y * 0.5f;
    const Vector2 center = component.GetCenter(aspect, scale);
    if (point.x < center.x - hw || point.x > center.x + hw || point.y < center.y - hh || point.y > center.y + hh)
        return false;
    if (component.iShapeType != HUDElement::kShapeEllipse)
        return true;
    // Guards the divisions below. The ellipse then drops the corners of the box: with half sizes
    // 0.5 and 0.25, an offset of (0.4, 0.2) gives u = v = 0.8, and 1.28 is a miss.
    if (std::fabs(hw) < HUDTree::kEpsilon || std::fabs(hh) < HUDTree::kEpsilon)
        return false;
    const float u = (point.x - center.x) / hw, v = (point.y - center.y) / hh;
    return u * u + v * v <= 1.0f;
}

// The highest z-order among `candidates` that the point hits; the later one of equal z-orders.
template <typename Test>
HUDElement* Best(const Array<HUDElement*, kMemoryTagHUD>& candidates, Test&& hits)
{
    HUDElement* best = nullptr;
    for (HUDElement* candidate : candidates)
        if (hits(*candidate) && (!best || best->iZOrder <= candidate->iZOrder))
            best = candidate;
    return best;
}
}

HUDElement* HUDTree::GetComponentAtPoint(const Vector2& point) const
{
    int32 part = 0, row = -1;
    return HitTestComponents(point, part, row);
}

HUDElement* HUDTree::HitTestComponents(const Vector2& point, int32& part, int32& row) const
{
    HUDElement* best = Best(aTopLevelComponents,
                            [&](const HUDElement& component) { return IsComponentLive(&component) && Hits(component, point, fInverseAspectRatio, 1.0f); });
    if (!best)
        return nullptr;
    if (best->GetType() == HUDElement::kTypeContainer)
    {
        // When a container itself is the result, part and row keep what the caller put in them, so
        // the caller has to set them first, as GetComponentAtPoint does with 0 and -1.
        HUDElement* child = HitTestContainerChildren(point, best, 1.0f, part, row);
        return child ? child : best;
    }
    part = GetComponentPartAtPoint(point, best, 1.0f);
    row = part == 1 ? GetListItemAtPoint(point, best, 1.0f) : -1;
    return best;
}

HUDElement* HUDTree::HitTestContainerChildren(const Vector2& point, const HUDElement* container, float scale, int32& part, int32& row) const
{
    if (container->GetType() != HUDElement::kTypeContainer || container->oSize.x == 0.0f || container->oSize.y == 0.0f)
        return nullptr;
    const float width = container->GetEffectiveWidth(fInverseAspectRatio, scale);
    const Vector2 center = container->GetCenter(fInverseAspectRatio, scale);
    // The center maps to 0 and the edges to -1 and 1. With center 0.2 and width 0.4, a point at
    // 0.3 becomes 0.5.
    const Vector2 local(2.0f * (point.x - center.x) / width, 2.0f * (point.y - center.y) / container->oSize.y);
    // Folds this container's height to width ratio into the scale: from scale 1, a box 0.8 wide
    // and 0.4 high passes 0.5 to its children.
    const float childScale = scale * container->oSize.y / width;
    HUDElement* best = Best(container->GetChildren(), [&](const HUDElement& child) {
        return child.oSize.x != 0.0f && child.oSize.y != 0.0f && IsComponentLive(&child) && Hits(child, local, fInverseAspectRatio, childScale);
    });
    if (!best)
        return nullptr;
    if (best->GetType() == HUDElement::kTypeContainer)
    {
        HUDElement* deeper = HitTestContainerChildren(local, best, childScale, part, row);
        return deeper ? deeper : best;
    }
    part = GetComponentPartAtPoint(local, best, childScale);
    row = part == 1 ? GetListItemAtPoint(local, best, childScale) : -1;
    return best;
}

// Places the point in the box with 0 and 1 at the edges and 0.5 at the center. It divides by both
// sizes, so neither may be zero.
Vector2 HUDTree::GetPointInBox(const Vector2& point, const HUDElement* component, float scale) const
{
    const float width = component->GetEffectiveWidth(fInverseAspectRatio, scale);
    const Vector2 center = component->GetCenter(fInverseAspectRatio, scale);
    return Vector2((point.x - center.x) / width + 0.5f, (point.y - center.y) / component->oSize.y + 0.5f);
}

// Returns 1 for a list's row area, 2 for its scroll bar thumb, 3 and 4 for the bar's ends at high
// and low v, 5 for a slider's thumb, and 0 for the rest.
int32 HUDTree::GetComponentPartAtPoint(const Vector2& point, const HUDElement* component, float scale) const
{
    const uint8 type = component->GetType();
    if (type != HUDElement::kTypeSlider && type != HUDElement::kTypeList)
        return 0;
    const Vector2 box = GetPointInBox(point, component, scale);
    const float u = box.x, v = box.y;
    if (type == HUDElement::kTypeList)
    {
        if (u < 1.0f - component->fListVerticalScrollBarWidth)
            return (component->iKindFlags & HUDElement::kListSelectionDisabled) && !(component->iKindFlags & HUDElement::kListFingerScrolling) ? 0 : 1;
        const float arrow = component->fListVerticalScrollBarArrowHeight;
        // The ends are tested before the thumb, so they win where the two overlap.
        if (v >= 1.0f - arrow)
            return 3;
        if (v <= arrow)
            return 4;
        return v >= component->GetListScrollBarThumbMin().y && v <= component->GetListScrollBarThumbMax().y ? 2 : 0;
    }
    const float width = component->GetEffectiveWidth(fInverseAspectRatio, scale), height = component->oSize.y;
    const float ratio = height * HUDTree::InverseOrZero(width) * fInverseAspectRatio * scale;
    const Vector2 low = component->GetSliderThumbMin(ratio), high = component->GetSliderThumbMax(ratio);
    return u >= low.x && u <= high.x && v >= low.y && v <= high.y ? 5 : 0;
}

int32 HUDTree::GetListItemAtPoint(const Vector2& point, const HUDElement* list, float scale) const
{
    if (list->GetType() != HUDElement::kTypeList || (list->oSize.x == 0.0f && list->oSize.y == 0.0f))
        return -1;
    const float v = GetPointInBox(point, list, scale).y, h = list->fListItemsHeight;
    float first = 0.0f, last = 0.0f;
    const int32 f = list->GetListFirstVisibleItem(first), l = list->GetListLastVisibleItem(last);
    // Rows go down from v = 1, and the first one whose lower edge is at or below the point is
    // taken. With h = 0.25 and first = 0 the edges are 0.75, 0.5 and so on, so v = 0.6 gives the
    // second row. A nonzero first shifts every edge up by that share of a row. A negative f skips
    // the loop and gives -1.
    for (int32 k = 0; f >= 0 && f + k <= l; ++k)
        if (1.0f - float(k) * h - h + first * h <= v)
            return f + k;
    return -1;
}

Vector2 HUDTree::ConvertPointToComponentSpace(const Vector2& point, const HUDElement* component, float& scale) const
{
    // The parents are converted first, so the width below is taken with the scale they leave
    // behind. On return, scale is the one that applies to this component's children.
    const Vector2 inParent = component->GetParent() ? ConvertPointToComponentSpace(point, component->GetParent(), scale) : point;
    const float width = component->GetEffectiveWidth(fInverseAspectRatio, scale);
    const Vector2 center = component->GetCenter(fInverseAspectRatio, scale);
    scale = scale * component->oSize.y / width;
    return Vector2(2.0f * (inParent.x - center.x) / width, 2.0f * (inParent.y - center.y) / component->oSize.y);
}
}
