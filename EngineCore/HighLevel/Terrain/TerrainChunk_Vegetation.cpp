/*
 * Keeps a chunk's vegetation instances ordered from far to near as seen from the camera.
 * SortVegetation asks NeedsSort whether the camera has moved enough since the last sort of that
 * entry, and sorts and records the camera position only then.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// Below this squared horizontal move a camera near the chunk keeps the last order.
constexpr float kNearMoveSquared = 0.0001f;
// Farther away, the order holds while the view direction stays within this cosine.
constexpr float kDirectionCosine = 0.9f;

Vector3 HorizontalDirection(const Vector3& from, const Vector3& to)
{
    const Vector3 d(to.x - from.x, 0.0f, to.z - from.z);
    const float length = d.GetLength();
    // With no horizontal distance the result is a zero vector. Its dot product is 0, below the
    // cosine limit, so NeedsSort then asks for a sort.
    return length > 0.0f ? d * (1.0f / length) : Vector3();
}

float HorizontalSquaredDistance(const Vector3& a, const Vector3& b) { return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z); }

bool NeedsSort(const Vector3& camera, const Vector3& last, const Vector3& position, const Box& box)
{
    if (camera.x == 0.0f && camera.y == 0.0f && camera.z == 0.0f)
        return true;
    const float diagonal = (box.oMin.x - box.oMax.x) * (box.oMin.x - box.oMax.x) + (box.oMin.z - box.oMax.z) * (box.oMin.z - box.oMax.z);
    // The chunk's height enters the nearness test by its position alone.
    const float near = (camera.x - position.x) * (camera.x - position.x) + position.y * position.y + (camera.z - position.z) * (camera.z - position.z);
    // Both sides are squared: a box of 30 by 40 gives 900 + 1600 = 2500, so the camera is near
    // within 50 units. Close by, small moves already change the order.
    if (near < diagonal)
        return HorizontalSquaredDistance(camera, last) > kNearMoveSquared;
    if (Dot(HorizontalDirection(position, camera), HorizontalDirection(position, last)) < kDirectionCosine)
        return true;
    // Seen from afar in much the same direction, the order holds until the camera has moved by
    // more than the box's diagonal.
    return HorizontalSquaredDistance(camera, last) > diagonal;
}
}

void TerrainChunk::SortVegetation(const Vector3& camera, uint32 entry)
{
    if (!pObject || entry >= oVegetation.GetCount())
        return;
    const Vector3 position = pObject->GetTransform().QueryGlobalTranslation();
    VegetationInfos& infos = oVegetation.GetAt(entry);
    if (!NeedsSort(camera, infos.vLastSortPosition, position, oBox))
        return;
    for (EntityAnchor& instance : infos.aInstances)
        instance.fSortKey = ToSortKey((camera - (position + instance.vPosition)).GetSquaredLength());
    // The larger key comes first, which puts the farthest instance at the front.
    std::sort(infos.aInstances.begin(), infos.aInstances.end(), [](const EntityAnchor& a, const EntityAnchor& b) { return a.fSortKey > b.fSortKey; });
    infos.vLastSortPosition = camera;
}
}
