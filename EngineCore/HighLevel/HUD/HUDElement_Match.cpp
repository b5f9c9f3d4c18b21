/*
 * Moves or resizes a component to match points of another, by taking the other's corner to screen
 * space and then into this component's parent space.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Quorin::EngineCore
{
bool HUDElement::GetMatchPoint(const HUDElement* other, const Vector2& corner, Vector2& point) const
{
    // Liveness is checked before `other` is first dereferenced; on failure the callers leave
    // position and size alone.
    if (!pTree || !pTree->IsComponentLive(other))
        return false;
    const float aspect = pTree->GetInverseAspectRatio();
    point = other->ComputeScreenSpacePoint(corner, aspect);
    if (pParent)
    {
        float ratio = 1.0f;
        point = pParent->ComputeLocalPoint(point, aspect, ratio);
    }
    return true;
}

void HUDElement::MatchScreenSpacePoint(const HUDElement* other, const Vector2& corner)
{
    Vector2 point;
    if (GetMatchPoint(other, corner, point))
        oPosition = point;
}

void HUDElement::MatchScreenSpaceExtent(const HUDElement* other, bool width)
{
    Vector2 low, high;
    // Both corners are needed, as the size is their difference.
    if (!GetMatchPoint(other, Vector2(-1.0f, -1.0f), low) || !GetMatchPoint(other, Vector2(1.0f, 1.0f), high))
        return;
    SetSize(width ? Vector2(high.x - low.x, oSize.y) : Vector2(oSize.x, high.y - low.y));
}
}
