/*
 * Works out which vegetation instances are in view and collects them for drawing.
 * ComputeVisibleChunks updates the chunk tree with all cameras, then uses only the first one for
 * the instances. SortVisibleChunks drops chunks by sector and frustum and orders the rest far to
 * near; AddVisibleInstances then tests their instances and appends anchors to the layers. The
 * sorted entries hold indices into the chunk array, so that array must not change between the two
 * steps.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Instances of a chunk that is only partly in view are kept while their position lies within two
// radii outside every plane.
constexpr float kPlaneMargin = 2.0f;
// 255 × 127: the colour's scale byte and the orientation bytes both stand for 1 at their top.
constexpr float kScaleUnit = 1.0f / 32385.0f;
constexpr float kSmallestFade = 0.000001f;

// Negative values lie outside a plane: with a radius of 1.5, a point is dropped once one plane
// gives less than -3.
bool IsInFrontOfPlanes(const Frustum& frustum, const Vector3& point, float radius)
{
    for (const Plane& plane : frustum.aPlanes)
        if (plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d < -kPlaneMargin * radius)
            return false;
    return true;
}

// Falls linearly in the squared distance, from 255 at half the squared view distance to 0 at all of it.
uint32 FadeAlpha(float distanceSquared, float fadeStart, float fadeScale)
{
    // With a view distance of 100, fadeStart is 5000 and fadeScale 1/5000; a squared distance of
    // 7500 then gives 0.5 × 255, cut to 127.
    if (distanceSquared <= fadeStart)
        return 255;
    // Kept in range as a float: converting a NaN or a value past int's range is undefined.
    const float alpha = ((fadeStart - distanceSquared) * fadeScale + 1.0f) * 255.0f;
    // Negated so that a NaN ends here as well; `alpha <= 0.0f` would let it through.
    if (!(alpha > 0.0f))
        return 0;
    return alpha < 255.0f ? uint32(alpha) : 255u;
}

GFXEntityAnchor MakeAnchor(const TerrainChunk::EntityAnchor& instance, const Vector3& position, const Vector2& size, uint32 alpha)
{
    // The colour's low byte is a size factor here. With 255 in it, an orientation entry of 127 and
    // a size of 2, the matrix entry is 127 × 255 × 2 / 32385 = 2.
    const float k = float(instance.iColor & 0xFFu) * kScaleUnit;
    const float scales[3] = {size.x * k, size.y * k, size.x * k};
    GFXEntityAnchor anchor;
    for (uint32 row = 0; row < 3; ++row)
    {
        for (uint32 column = 0; column < 3; ++column)
            anchor.oMatrix.m[4 * row + column] = float(instance.aOrientation[3 * row + column]) * scales[row];
        anchor.oMatrix.m[4 * row + 3] = 0.0f;
    }
    anchor.oMatrix.m[12] = position.x;
    anchor.oMatrix.m[13] = position.y;
    anchor.oMatrix.m[14] = position.z;
    anchor.oMatrix.m[15] = 1.0f;
    // The scale byte is already worked into the matrix, so the fade takes its place.
    anchor.iColor = (instance.iColor & ~0xFFu) | alpha;
    return anchor;
}
}

int32 Terrain::FindCameraSector(const Vector3& camera) const
{
    // -1 means no known sector, and IsChunkInCameraSector then hides nothing.
    return pScene && pScene->GetSectorManager().GetSectorCount() ? pScene->GetSectorManager().GetSectorAt(camera) : -1;
}

bool Terrain::IsChunkInCameraSector(const TerrainChunk& chunk, int32 cameraSector) const
{
    const int32 sector = chunk.GetObject() ? chunk.GetObject()->GetSectorIndex() : -1;
    // Without a sector on either side there is nothing to cull by, so the chunk stays; below, an
    // index past the sector list is treated alike.
    if (sector < 0 || cameraSector < 0 || !pScene)
        return true;
    const SceneSectorManager& sectors = pScene->GetSectorManager();
    return uint32(sector) >= sectors.GetSectorCount() || sectors.GetSector(uint32(sector)).oPVS.Sees(cameraSector);
}

void Terrain::SortVisibleChunks(const Vector3& camera, const Frustum& frustum, int32 cameraSector)
{
    aSortedChunks.RemoveAll(false);
    for (uint32 i = 0; i < aChunks.GetCount(); ++i)
    {
        const TerrainChunk& chunk = aChunks[i];
        if (!IsChunkInCameraSector(chunk, cameraSector))
            continue;
        const uint32 place = frustum.ClassifyBox(chunk.GetBox());
        if (place == Frustum::kBoxOutside)
            continue;
        const SortedChunk sorted{TerrainChunk::ToSortKey((camera - chunk.GetPosition()).GetSquaredLength()),
                                 place == Frustum::kBoxInside ? kSortedChunkInside : 0u, i};
        aSortedChunks.Add(sorted);
    }
    std::sort(aSortedChunks.begin(), aSortedChunks.end(), [](const SortedChunk& a, const SortedChunk& b) { return a.fDistance > b.fDistance; });
}

void Terrain::AddVisibleInstances(TerrainChunk& chunk, bool inside, const Vector3& camera, const Frustum& frustum)
{
    const Vector3 position = chunk.GetPosition();
    const Box& box = chunk.GetBox();
    // Takes off half the box diagonal to allow for the chunk's extent: 120 away with a diagonal of
    // 60 gives 90, so a layer seen up to 80 is skipped.
    const float chunkDistance = std::max(0.0f, (camera - position).GetLength() - 0.5f * (box.oMax - box.oMin).GetLength());
    TerrainChunk::VegetationTable& vegetation = chunk.GetVegetation();
    for (uint32 entry = 0; entry < vegetation.GetCount(); ++entry)
    {
        const uint32 key = vegetation.GetKeyAt(entry);
        // Keys are layer indices, and one past the list has no layer to draw with.
        if (key >= aVegetationLayers.GetCount())
            continue;
        TerrainVegetationLayer& layer = aVegetationLayers[key];
        const float viewDistance = layer.GetViewDistance(), viewSquared = viewDistance * viewDistance;
        // For a view distance near 0 the scale is 0 instead of a huge quotient, and FadeAlpha then
        // returns 255.
        const float fadeStart = viewSquared * 0.5f, fadeScale = std::fabs(fadeStart) >= kSmallestFade ? 1.0f / fadeStart : 0.0f;
        float radius = 0.0f;
        if (!layer.GetInstanceRadius(radius) || chunkDistance > viewDistance)
            continue;
        // Comes after the rejections, so that layers out of range cost no sorting, and before the
        // loop, which adds instances in the order it leaves.
        chunk.SortVegetation(camera, entry);
        for (const TerrainChunk::EntityAnchor& instance : vegetation.GetAt(entry).aInstances)
        {
            const Vector3 world = position + instance.vPosition;
            const float distanceSquared = (camera - world).GetSquaredLength();
            if (distanceSquared > viewSquared || (!inside && !IsInFrontOfPlanes(frustum, world, radius)))
                continue;
            layer.GetVisibleAnchors().Add(MakeAnchor(instance, world, layer.GetSize(), FadeAlpha(distanceSquared, fadeStart, fadeScale)));
        }
    }
}

void Terrain::ComputeVisibleChunks(const Array<Object*>& cameras)
{
    if (!cameras.GetCount())
        return;
    oChunkTree.Update(cameras);
    if (!aVegetationLayers.GetCount())
        return;
    // Emptied before the first camera is examined, so that one without camera attributes leaves no
    // instances from the last view.
    for (TerrainVegetationLayer& layer : aVegetationLayers)
        layer.GetVisibleAnchors().RemoveAll(false);
    const Object* first = cameras[0];
    const ObjectCameraAttributes* attributes = first ? first->GetCameraAttributes() : nullptr;
    if (!attributes)
        return;
    const Vector3 camera = first->GetTransform().QueryGlobalTranslation();
    const Frustum& frustum = attributes->GetFrustum();
    SortVisibleChunks(camera, frustum, FindCameraSector(camera));
    for (const SortedChunk& sorted : aSortedChunks)
        AddVisibleInstances(aChunks[sorted.iChunk], sorted.iFlags & kSortedChunkInside, camera, frustum);
}
}
