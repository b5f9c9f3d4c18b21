#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kSplitBoundsStart = RendererShadowManager::kBoundsStart;
// How far behind a split its light looks from, in split diagonals.
constexpr float kEyeBackOff = 16.0f;
constexpr float kDepthMargin = 0.1f;
// How far, in parts of its far distance, the receivers' culling range reaches past its ends.
constexpr float kRangeSlack = 1e-4f;
// A fixed profile that keeps the near splits short; the splits are the mean of it and an even division.
constexpr float kSplitProfile[RendererShadowManager::kMaxSplitCount][RendererShadowManager::kMaxSplitCount] = {
    {1.0f}, {0.25f, 1.0f}, {0.1f, 0.45f, 1.0f}, {0.05f, 0.25f, 0.55f, 1.0f}};

Plane PlaneThrough(const Vector3& normal, const Vector3& point) { return Plane(normal.x, normal.y, normal.z, -Dot(normal, point)); }

Vector3 BoxCorner(const Box& box, uint32 i)
{
    return Vector3((i & 1) ? box.oMax.x : box.oMin.x, (i & 2) ? box.oMax.y : box.oMin.y, (i & 4) ? box.oMax.z : box.oMin.z);
}

// The light-space rectangle and depth extent of points.
struct Extent
{
    Vector2 oMin = Vector2(kSplitBoundsStart, kSplitBoundsStart);
    Vector2 oMax = Vector2(-kSplitBoundsStart, -kSplitBoundsStart);
    float fNear = kSplitBoundsStart;
    float fFar = -kSplitBoundsStart;

    void Add(const Vector3& p)
    {
        oMin = Vector2(std::min(oMin.x, p.x), std::min(oMin.y, p.y));
        oMax = Vector2(std::max(oMax.x, p.x), std::max(oMax.y, p.y));
        fNear = std::min(fNear, -p.z);
        fFar = std::max(fFar, -p.z);
    }
};
}

void RendererShadowManager::ComputeSplitDistances(uint32 count, float start, float end, float* distances)
{
    if (count == 0 || count > kMaxSplitCount)
        return;
    const float length = end - start;
    for (uint32 k = 0; k < count; ++k)
    {
        const float mean = 0.5f * length * float(k + 1) / float(count) + 0.5f * length * kSplitProfile[count - 1][k];
        distances[k] = start + std::max(float(k + 1), mean);
    }
}

Frustum RendererShadowManager::CutFrustum(const Frustum& frustum, const Vector3& position, const Vector3& forward, float start, float end)
{
    Frustum cut = frustum;
    cut.aPlanes[Frustum::kPlaneNear] = PlaneThrough(forward, position + forward * start);
    cut.aPlanes[Frustum::kPlaneFar] = PlaneThrough(forward * -1.0f, position + forward * end);
    return cut;
}

void RendererShadowManager::ComputeSourceRange(ShadowSource& source) const
{
    const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    const float near = camera->GetNearDistance(), far = camera->GetFarDistance();
    if (bConstantSampling)
    {
        source.fRangeStart = near;
        source.fRangeEnd = near + fMaxDistance;
    }
    else
    {
        // The receivers' depth in the view, clamped to the view and the shadow distance.
        const Plane& nearPlane = oViewFrustum.aPlanes[Frustum::kPlaneNear];
        float closest = kSplitBoundsStart, farthest = -kSplitBoundsStart;
        for (uint32 i = 0; i < 8; ++i)
        {
            const float d = nearPlane.GetDistance(BoxCorner(oReceiverBounds, i));
            closest = std::min(closest, d);
            farthest = std::max(farthest, d);
        }
        source.fRangeStart = near + std::max(0.0f, closest);
        source.fRangeEnd = near + std::min({std::max(0.0f, farthest), fMaxDistance, far});
    }
    // Receivers lying on the range's ends stay in it: a floor seen squarely from above makes a range
    // of no depth, whose two faces it lies on, and the culling would drop it by rounding.
    const float slack = kRangeSlack * std::max(1.0f, source.fRangeEnd);
    source.oRangeFrustum = CutFrustum(oViewFrustum, vCameraPosition, vCameraForward, source.fRangeStart - slack, source.fRangeEnd + slack);
}

bool RendererShadowManager::ComputeSplit(ShadowSource& source, uint32 split) const
{
    if (source.iKind != kSourceDirectional)
        return false;
    const float start = split == 0 ? source.fRangeStart : source.aSplitDistances[split - 1];
    const Frustum& cut = source.aSplitCameraFrustums[split] = CutFrustum(oViewFrustum, vCameraPosition, vCameraForward, start, source.aSplitDistances[split]);
    // Near face, then far face: the corners between the bottom or top plane and the left or right one.
    static constexpr uint32 kSides[4][2] = {{Frustum::kPlaneBottom, Frustum::kPlaneLeft},
                                            {Frustum::kPlaneBottom, Frustum::kPlaneRight},
                                            {Frustum::kPlaneTop, Frustum::kPlaneRight},
                                            {Frustum::kPlaneTop, Frustum::kPlaneLeft}};
    Vector3* corners = source.aSplitCorners[split];
    Box& bounds = source.aSplitBounds[split];
    bounds = Box(Vector3(kSplitBoundsStart, kSplitBoundsStart, kSplitBoundsStart), Vector3(-kSplitBoundsStart, -kSplitBoundsStart, -kSplitBoundsStart));
    for (uint32 i = 0; i < 8; ++i)
    {
        const Plane& face = cut.aPlanes[i < 4 ? Frustum::kPlaneNear : Frustum::kPlaneFar];
        // Planes that meet in no point (a view with no field) make no split: a corner kept from an
        // earlier view would cast a shadow from where the camera no longer looks.
        if (!face.ComputeIntersectionPoint(cut.aPlanes[kSides[i % 4][0]], cut.aPlanes[kSides[i % 4][1]], corners[i]))
            return false;
        bounds.Merge(Box(corners[i], corners[i]));
    }

    // The light looks along its rays from well behind the split.
    const Vector3 center = (bounds.oMin + bounds.oMax) * 0.5f;
    const Vector3 eye = center - source.vDirection * (kEyeBackOff * (bounds.oMax - bounds.oMin).GetLength());
    const Quaternion inverse = source.qRotation.GetInverse();
    Matrix44& view = source.aViewMatrices[split];
    view.CreateTranslationRotation((eye * inverse) * -1.0f, inverse);
    const float edge = std::max((corners[0] - corners[6]).GetLength(), (corners[4] - corners[6]).GetLength());
    if (bConstantSampling && iBufferSize)
    {
        // Whole texels: the map's texels stay where they are in the world while the camera moves.
        const float texel = edge / float(iBufferSize);
        for (uint32 i = 12; i < 15; ++i)
        {
            const float steps = view.m[i] / texel;
            view.m[i] = texel * (std::floor(steps) + (steps - std::floor(steps) > 0.5f ? 1.0f : 0.0f));
        }
    }

    Extent casters, splitExtent;
    for (uint32 i = 0; i < 8; ++i)
    {
        casters.Add(view.TransformPoint(BoxCorner(oCasterBounds, i)));
        splitExtent.Add(view.TransformPoint(corners[i]));
    }
    Vector2 low, high;
    if (bConstantSampling)
    {
        low = Vector2(-0.5f * edge, -0.5f * edge);
        high = Vector2(0.5f * edge, 0.5f * edge);
    }
    else
    {
        // Only where casters and the split overlap can a shadow land in the split.
        low = Vector2(std::max(casters.oMin.x, splitExtent.oMin.x), std::max(casters.oMin.y, splitExtent.oMin.y));
        high = Vector2(std::min(casters.oMax.x, splitExtent.oMax.x), std::min(casters.oMax.y, splitExtent.oMax.y));
        // No caster reaches the split: its map covers the split itself and stays empty, where an empty
        // overlap would turn the projection inside out.
        if (!(low.x < high.x && low.y < high.y))
        {
            low = splitExtent.oMin;
            high = splitExtent.oMax;
        }
    }
    if (bDepthRangeZeroToOne)
    {
        const Vector2 middle((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f);
        view.m[12] -= middle.x;
        view.m[13] -= middle.y;
        low = Vector2(low.x - middle.x, low.y - middle.y);
        high = Vector2(high.x - middle.x, high.y - middle.y);
    }
    const float nearZ = std::min(casters.fNear, splitExtent.fNear), farZ = splitExtent.fFar;
    const float margin = kDepthMargin * std::max(1.0f, farZ - nearZ);
    Matrix44& projection = source.aProjectionMatrices[split];
    projection.CreateOrthographicProjection(low, high, nearZ - margin, farZ + margin, bDepthRangeZeroToOne);
    // View, then projection, then into the map, onto the texels the casters are drawn on: one texel
    // in from each edge (RenderShadowBuffer). Read over the whole map, a lookup would stray by up to a
    // texel towards the edges, and a surface that shades itself would shade itself in speckles there.
    Matrix44 viewProjection;
    viewProjection.Multiply(projection, view);
    const float texel = iBufferSize ? 1.0f / float(iBufferSize) : 0.0f;
    Matrix44 inset;
    inset.m[0] = inset.m[5] = 1.0f - 2.0f * texel;
    inset.m[12] = inset.m[13] = texel;
    Matrix44 toMap;
    toMap.Multiply(inset, oTextureBiasMatrix);
    source.aTextureMatrices[split].Multiply(toMap, viewProjection);
    source.aSplitLightFrustums[split].SetFromMatrices(view, projection);
    return true;
}
}
