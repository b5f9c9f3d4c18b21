/*
 * Keeps one static triangle mesh per terrain chunk in step with the terrain and casts segments
 * against them. Geoms are built from each chunk's height grid and stored in a table keyed by chunk
 * index, which must be renumbered when a chunk leaves. The table has its own mutex, taken before
 * the collision mutex wherever both are held; keep that order to avoid a deadlock.
 */
#include "EngineCore/HighLevel/Dynamics/ODEConversion.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include <ode/ode.h>

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Also keeps the division by the segment's length away from zero.
constexpr float kShortestRay = 1e-6f;

const Terrain* CollidingTerrain(const Scene* scene)
{
    const Terrain* terrain = scene ? scene->GetTerrain() : nullptr;
    return terrain && (terrain->GetFlags() & Terrain::kFlagChunkCollision) ? terrain : nullptr;
}
}

void SceneDynamicsManager::BuildTerrainGeoms()
{
    // Without a world, space or scene the terrain is null and the loop never runs.
    const Terrain* terrain = GetWorld() && GetSpace() && pScene ? pScene->GetTerrain() : nullptr;
    for (uint32 i = 0; terrain && i < terrain->GetChunkCount(); ++i)
        AddTerrainChunkGeom(i);
}

// The grid's vertices around the chunk's position, whole units apart; rows of the grid along x.
SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::BuildTerrainChunkGeom(uint32 chunk)
{
    // Dereferenced unchecked: the caller must have tested the terrain and the chunk index, as
    // `AddTerrainChunkGeom` does.
    const TerrainChunk& source = CollidingTerrain(pScene)->GetChunk(chunk);
    const TerrainGeometryMap& map = source.GetGeometryMap();
    const uint32 n = map.GetSize();
    if (n < 2)
        return nullptr;
    // A box 1650 wide with n = 17 gives 1650 / 16 = 103.125, floored to 103; with half = 8, x runs
    // from -824 to 824.
    const float width = std::floor(std::fabs(source.GetBox().oMax.x - source.GetBox().oMin.x) / float(n - 1));
    const float spacing = std::isfinite(width) ? width : 0.0f;
    const float half = float((n - 1) >> 1);
    ODEStaticGeom* record = QUORIN_NEW(ODEStaticGeom, kMemoryTagDynamics);
    // For n = 17 that is 289 vertices and 1536 indices, two triangles per cell.
    if (!record || !record->aVertices.Reserve(n * n) || !record->aIndices.Reserve(6 * (n - 1) * (n - 1)))
    {
        if (record)
            Memory::Delete(record, kMemoryTagDynamics);
        return nullptr;
    }
    for (uint32 a = 0; a < n; ++a)
        for (uint32 b = 0; b < n; ++b)
            record->aVertices.Add(Vector3((float(b) - half) * spacing, map.GetStoredHeight(a, b), (float(a) - half) * spacing));
    // Wound so that the faces look up.
    const auto v = [n](uint32 row, uint32 column) { return row * n + column; };
    for (uint32 r = 0; r + 1 < n; ++r)
        for (uint32 c = 0; c + 1 < n; ++c)
            for (uint32 index : {v(r, c), v(r + 1, c + 1), v(r, c + 1), v(r + 1, c + 1), v(r, c), v(r + 1, c)})
                record->aIndices.Add(index);
    if (!CreateTriMesh(*record))
    {
        Memory::Delete(record, kMemoryTagDynamics);
        return nullptr;
    }
    record->iIndex = chunk;
    const Vector3 position = source.GetPosition();
    MutexLock lock(oCollisionMutex);
    dGeomSetPosition(record->pGeom, position.x, position.y, position.z);
    return record;
}

void SceneDynamicsManager::AddTerrainChunkGeom(uint32 chunk)
{
    const Terrain* terrain = CollidingTerrain(pScene);
    if (!terrain || chunk >= terrain->GetChunkCount() || !GetSpace())
        return;
    // Called before the lock because it takes the same mutex itself.
    RemoveTerrainChunkGeom(chunk);
    MutexLock lock(oTerrainMutex);
    ODEStaticGeom* record = BuildTerrainChunkGeom(chunk);
    // A record the table did not take would have no owner, so it is destroyed here.
    if (record && !oTerrainGeoms.Add(chunk, record))
        DestroyStaticGeom(record);
}

void SceneDynamicsManager::RemoveTerrainChunkGeom(uint32 chunk)
{
    MutexLock lock(oTerrainMutex);
    uint32 index = 0;
    if (!oTerrainGeoms.SearchIndex(chunk, index))
        return;
    DestroyStaticGeom(oTerrainGeoms.GetAt(index));
    oTerrainGeoms.RemoveAt(index);
}

void SceneDynamicsManager::OnTerrainChunkRemoved(uint32 chunk)
{
    RemoveTerrainChunkGeom(chunk);
    MutexLock lock(oTerrainMutex);
    // With chunks 0 to 4, removing 2 turns keys 3 and 4 into 2 and 3; the loop then copies the
    // keys into the records.
    oTerrainGeoms.RemoveAndRenumber(chunk);
    for (uint32 i = 0; i < oTerrainGeoms.GetCount(); ++i)
        oTerrainGeoms.GetAt(i)->iIndex = oTerrainGeoms.GetKeyAt(i);
}

void SceneDynamicsManager::RemoveTerrainGeoms()
{
    MutexLock lock(oTerrainMutex);
    while (oTerrainGeoms.GetCount())
    {
        DestroyStaticGeom(oTerrainGeoms.GetAt(0));
        oTerrainGeoms.RemoveAt(0);
    }
}

bool SceneDynamicsManager::GetFirstHitTerrainChunk(const Vector3& start, const Vector3& end, uint32& chunk, RayHit& hit)
{
    if (!pRay)
        return false;
    MutexLock tableLock(oTerrainMutex);
    if (!oTerrainGeoms.GetCount())
        return false;
    const float length = (end - start).GetLength();
    // Serves as the bound that nearer contacts lower, so a miss from here on leaves the full
    // length.
    hit.fDistance = length;
    if (length <= kShortestRay)
        return false;
    MutexLock lock(oCollisionMutex);
    // `AimRay` takes a `double*`, so this needs ODE built with double precision.
    dReal rayBox[6];
    if (!AimRay(pRay, start, (end - start) * (1.0f / length), length, rayBox))
        return false;
    bool found = false;
    for (uint32 i = 0; i < oTerrainGeoms.GetCount(); ++i)
    {
        dContactGeom contact;
        // For a ray, ODE reports the distance along it as the depth. The strict test keeps the
        // earlier chunk on a tie.
        if (CollideRay(pRay, rayBox, oTerrainGeoms.GetAt(i)->pGeom, true, contact) && contact.depth < hit.fDistance)
        {
            found = true;
            chunk = oTerrainGeoms.GetKeyAt(i);
            hit.oPoint = ODEConversion::ToVector(contact.pos);
            hit.oNormal = ODEConversion::ToVector(contact.normal);
            hit.fDistance = float(contact.depth);
            hit.iSurfaceID = 0;
        }
    }
    return found;
}
}
