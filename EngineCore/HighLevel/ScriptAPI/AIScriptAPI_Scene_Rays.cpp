/*
 * Answers object list queries and casts rays against colliders, sensors and terrain chunks. Each
 * cast turns its origin, direction and length into a Segment. Collider and terrain casts go to the
 * scene's dynamics manager and miss when there is none, while sensor casts go to the scene itself.
 * CastCollider and CastSensor do the shared ID checks, and the public functions only choose the
 * IDs and arrange the hit as a tuple. A miss is returned as an empty tuple, whose numbers are all
 * zero.
 */
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Functions.h"
#include "EngineCore/LowLevel/Foundation/Ray3.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore::ScenePackage
{
uint32 GetObjectCount(SceneHandle scene) { return scene->GetObjectCount(); }

// The index is checked first, so one at or past the count gives a null object and never reaches
// the scene's list.
NewObject GetObjectAt(SceneHandle scene, uint32 index) { return {index < scene->GetObjectCount() ? scene->GetObjectAt(index) : nullptr}; }

namespace
{
// The segment a cast row sends: from the origin along the unit direction (none for a zero one).
struct Segment
{
    Vector3 oStart;
    Vector3 oEnd;
};

Segment MakeSegment(float px, float py, float pz, float dx, float dy, float dz, float length)
{
    Vector3 direction(dx, dy, dz);
    const float norm = direction.GetLength();
    // Scaling by 1 / norm makes length the real reach. From (1, 0, 0) along (0, 0, 2) with length
    // 10, the norm is 2, the direction becomes (0, 0, 1) and the end is (1, 0, 10). A zero
    // direction would divide by zero, so it stays zero and the segment ends where it starts.
    direction = norm > 0.0f ? direction * (1.0f / norm) : Vector3();
    const Vector3 start(px, py, pz);
    return {start, start + direction * length};
}

// Sensor and terrain casts reach at least a little way, and drop what lies past the asked length.
constexpr float kMinSensorLength = 0.00001f;

// Any surface for a negative ID; a surface ID is a byte, so any other number names no surface.
bool CastCollider(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 surfaceID,
                  SceneDynamicsManager::RayHit& hit)
{
    SceneDynamicsManager* dynamics = scene->GetDynamicsManager();
    const Segment segment = MakeSegment(px, py, pz, dx, dy, dz, length);
    // The upper limit has to be tested before the cast to uint8 below, which would turn 256 into 0
    // and report hits on surface 0.
    if (!dynamics || surfaceID > 0xFF)
        return false;
    if (surfaceID < 0)
        return dynamics->GetFirstHitCollider(segment.oStart, segment.oEnd, hit);
    return dynamics->GetFirstHitColliderWithID(segment.oStart, segment.oEnd, hit, uint8(surfaceID));
}

// IDs first..last as unsigned whole numbers, so a negative bound reads as a huge one.
bool CastSensor(const Scene& scene, float px, float py, float pz, float dx, float dy, float dz, float length, uint32 first, uint32 last,
                Object*& object, float& distance, uint8& rowID)
{
    // A first of -1 arrives as 4294967295 and is refused here. A last of -1 is just as huge but
    // passes, and is cut to 0xFF below, so 5 and -1 search IDs 5 to 255.
    if (first > 0xFF || first > last)
        return false;
    // A length of 0 is raised to kMinSensorLength so that the ray still has an extent. The test at
    // the end uses the length that was asked for, so the extra reach cannot add a hit.
    const Segment segment = MakeSegment(px, py, pz, dx, dy, dz, std::max(length, kMinSensorLength));
    float squared = 0.0f;
    if (!scene.GetFirstHitSensorWithIDInRange(Ray3(segment.oStart, segment.oEnd), uint8(first), uint8(std::min(last, 0xFFu)), object, squared, rowID))
        return false;
    // The scene reports the squared distance: 25 becomes 5 before it is compared with the length.
    // The outputs may already be filled when this returns false, so callers must not use them
    // then.
    distance = std::sqrt(squared);
    return distance <= length;
}

}

ColliderHit GetFirstHitCollider(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length)
{
    SceneDynamicsManager::RayHit hit;
    // The -1 asks CastCollider for any surface.
    if (!CastCollider(scene, px, py, pz, dx, dy, dz, length, -1, hit))
        return {};
    return {NewObject{hit.pObject}, hit.fDistance, hit.iSurfaceID};
}

ColliderHitEx GetFirstHitColliderEx(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length)
{
    SceneDynamicsManager::RayHit hit;
    if (!CastCollider(scene, px, py, pz, dx, dy, dz, length, -1, hit))
        return {};
    const Vector3& p = hit.oPoint;
    const Vector3& n = hit.oNormal;
    return {NewObject{hit.pObject}, hit.fDistance, hit.iSurfaceID, p.x, p.y, p.z, n.x, n.y, n.z};
}

ColliderHitWithID GetFirstHitColliderWithID(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 id)
{
    SceneDynamicsManager::RayHit hit;
    // A negative ID has to be stopped here, since CastCollider would take it as a request for any
    // surface.
    if (id < 0 || !CastCollider(scene, px, py, pz, dx, dy, dz, length, id, hit))
        return {};
    return {NewObject{hit.pObject}, hit.fDistance};
}

ColliderHitWithIDEx GetFirstHitColliderWithIDEx(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 id)
{
    SceneDynamicsManager::RayHit hit;
    if (id < 0 || !CastCollider(scene, px, py, pz, dx, dy, dz, length, id, hit))
        return {};
    const Vector3& p = hit.oPoint;
    const Vector3& n = hit.oNormal;
    return {NewObject{hit.pObject}, hit.fDistance, p.x, p.y, p.z, n.x, n.y, n.z};
}

SensorHit GetFirstHitSensor(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length)
{
    // 0 to 0xFF is the whole range of a byte, so every sensor ID is accepted.
    return GetFirstHitSensorWithIDInRange(scene, px, py, pz, dx, dy, dz, length, 0, 0xFF);
}

SensorHitWithID GetFirstHitSensorWithID(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 id)
{
    Object* object = nullptr;
    float distance = 0.0f;
    uint8 rowID = 0;
    // The same ID serves as both bounds, which narrows the range to one. A negative ID or one
    // above 255 fails the range check and is a miss.
    if (!CastSensor(*scene.pTarget, px, py, pz, dx, dy, dz, length, uint32(id), uint32(id), object, distance, rowID))
        return {};
    return {NewObject{object}, distance};
}

SensorHit GetFirstHitSensorWithIDInRange(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 first,
                                         int32 last)
{
    Object* object = nullptr;
    float distance = 0.0f;
    uint8 rowID = 0;
    if (!CastSensor(*scene.pTarget, px, py, pz, dx, dy, dz, length, uint32(first), uint32(last), object, distance, rowID))
        return {};
    return {NewObject{object}, distance, rowID};
}

ChunkHit GetFirstHitTerrainChunk(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length)
{
    SceneDynamicsManager* dynamics = scene->GetDynamicsManager();
    const Segment segment = MakeSegment(px, py, pz, dx, dy, dz, std::max(length, kMinSensorLength));
    SceneDynamicsManager::RayHit hit;
    uint32 chunk = 0;
    // The order matters: the manager is tested before it is used, and hit.fDistance is read only
    // after the cast has succeeded. Unlike the sensor distance, this one is compared as it is,
    // without a square root.
    if (!dynamics || !dynamics->GetFirstHitTerrainChunk(segment.oStart, segment.oEnd, chunk, hit) || hit.fDistance > length)
        return {};
    // The third result is always 0 for terrain; it keeps the tuple in the same layout as the
    // collider and sensor hits.
    return {ScriptOptional<uint32>{chunk, true}, hit.fDistance, 0};
}

LaunchedRay LaunchRay(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length)
{
    SceneDynamicsManager::RayHit hit;
    if (!CastCollider(scene, px, py, pz, dx, dy, dz, length, -1, hit))
        return {};
    return {true, hit.oPoint.x, hit.oPoint.y, hit.oPoint.z, hit.oNormal.x, hit.oNormal.y, hit.oNormal.z, hit.fDistance};
}
}
