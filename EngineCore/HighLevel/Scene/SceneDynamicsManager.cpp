/*
 * Turns the meshes of scene objects into static ODE triangle-mesh geoms and answers ray queries
 * against them, on top of the DYNWorld physics world. Each usable mesh subset becomes a record
 * owning its vertex and index copies, the ODE mesh data, the geom and one reference on the object.
 * The record's address is its key, both in the geom table and in the object's collider attributes.
 * Ray queries share one ray geom that is aimed anew per query. Code that needs both locks takes
 * oColliderMutex before oCollisionMutex, and must keep that order to avoid a deadlock.
 */
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Dynamics/ODEConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <ode/ode.h>

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Rays this short or shorter are refused, which also keeps the division by the length in CastRay
// away from zero.
constexpr float kMinRayLength = 1e-6f;
// Measured after the object's scale is applied: a right triangle with two legs of 0.001 has an
// area of 0.0000005 and is dropped.
constexpr float kMinTriangleArea = 1e-6f;

// Boxes use ODE's order: min x, max x, min y, max y, min z, max z. The comparisons are strict, so
// touching boxes overlap: x ranges 0 to 2 and 2 to 5 pass, 0 to 2 and 3 to 5 do not.
bool BoxesOverlap(const dReal* a, const dReal* b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (a[2 * axis] > b[2 * axis + 1] || b[2 * axis] > a[2 * axis + 1])
            return false;
    return true;
}
}

// Aims the shared ray and returns its bounding box, which the caller reuses for each geom it
// tests. Rejected input leaves both the ray and the box untouched. The callers hold
// oCollisionMutex from here until their last collision test, since another query would otherwise
// re-aim the ray in between.
bool SceneDynamicsManager::AimRay(dGeomID ray, const Vector3& origin, const Vector3& direction, float length, dReal* box)
{
    if (!DYNInputCheck::Accept("ray", origin, length) || !DYNInputCheck::AcceptDirection("ray direction", direction))
        return false;
    dGeomRaySet(ray, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    // dGeomRaySet leaves the length alone, so it is set separately, and before the box is read
    // because the box depends on it.
    dGeomRaySetLength(ray, length);
    dGeomGetAABB(ray, box);
    return true;
}

// Tests one geom, with a cheap box check ahead of the triangle test. With `closest` the contact is
// the nearest one on this geom; without it the first one found will do. The contact is meaningful
// only when this returns true.
bool SceneDynamicsManager::CollideRay(dGeomID ray, const dReal* rayBox, dGeomID geom, bool closest, dContactGeom& contact)
{
    dReal geomBox[6];
    dGeomGetAABB(geom, geomBox);
    if (!BoxesOverlap(rayBox, geomBox))
        return false;
    dGeomRaySetClosestHit(ray, closest);
    dGeomRaySetFirstContact(ray, !closest);
    // Culling is off, so triangles are hit from either side.
    dGeomRaySetBackfaceCull(ray, 0);
    // The low bits ask for one contact. The high bit is ODE's CONTACTS_UNIMPORTANT flag, which
    // lets it stop at whichever contact it finds first.
    return dCollide(ray, geom, closest ? 1 : 0x80000001, &contact, sizeof contact) > 0;
}

SceneDynamicsManager::SceneDynamicsManager() { CreateRay(); }

// The geoms and the ray must go here, while the ODE world and space of the base still exist.
SceneDynamicsManager::~SceneDynamicsManager()
{
    EmptyTables();
    DestroyRay();
}

// Frees the records but does not touch the keys in the collider attributes. RemoveColliderGeoms
// copes with such leftover keys.
void SceneDynamicsManager::EmptyTables()
{
    // Colliders remove their own records as their objects leave; any left are freed here.
    {
        MutexLock lock(oColliderMutex);
        while (oColliderGeoms.GetCount())
        {
            DestroyStaticGeom(oColliderGeoms.GetAt(0));
            oColliderGeoms.RemoveAt(0);
        }
    }
    RemoveTerrainGeoms();
}

// Outside the space: aiming the ray from another thread must not relink the space's geoms while the
// main thread steps bodies that move theirs.
void SceneDynamicsManager::CreateRay()
{
    // Without a world no ray is made, and the ray queries then report no hit.
    if (GetWorld())
        pRay = dCreateRay(nullptr, 0);
}

void SceneDynamicsManager::DestroyRay()
{
    MutexLock lock(oCollisionMutex);
    if (pRay)
        dGeomDestroy(pRay);
    pRay = nullptr;
}

// Geoms and ray are destroyed before the world is reset beneath them, and the ray is made again
// last because CreateRay needs the world.
void SceneDynamicsManager::Reset()
{
    EmptyTables();
    DestroyRay();
    DYNWorld::Reset();
    CreateRay();
}

void SceneDynamicsManager::Reinit()
{
    DYNWorld::Reinit();
    BuildTerrainGeoms();
}

uint32 SceneDynamicsManager::GetControllerCount() const
{
    return pScene ? pScene->GetObjectFastAccessCache().GetCount(Scene::ObjectFastAccessCache::kDynamics) : 0;
}

// Unchecked: the index must be below GetControllerCount, which is 0 without a scene, so a loop
// bounded by it never gets here with a null scene.
DYNController* SceneDynamicsManager::GetControllerAt(uint32 index) const
{
    return pScene->GetObjectFastAccessCache().GetAt(Scene::ObjectFastAccessCache::kDynamics, index)->GetDYNController();
}

// Collider geoms ---------------------------------------------------------------------------------

SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::BuildStaticGeom(Object* object, const GFXMesh& mesh, uint32 subsetIndex)
{
    // Returns a complete record, or null with nothing kept, when the subset is missing, is not a
    // triangle list, cannot be read or has no usable triangle left.
    const GFXMeshSubset* subset = mesh.GetSubset(subsetIndex);
    if (!subset)
        return nullptr;
    if (subset->GetPrimitiveType() != GFXMeshSubset::kTriangleList)
    {
        Log::Warning(LogCategory::kDebug, "Cannot build collision mesh from non triangle mesh primitives");
        return nullptr;
    }
    GFXVertexBuffer* vertices = subset->GetVertexBuffer();
    if (!vertices || !vertices->Lock(GFXBufferData::kLockRead, 0, 0, 0))
        return nullptr;
    ODEStaticGeom* record = QUORIN_NEW(ODEStaticGeom, kMemoryTagDynamics);
    const uint32 vertexCount = vertices->GetVertexCount();
    // The geom holds the object's scale; placement follows the object without rebuilding.
    const Transform& transform = object->GetTransform();
    // From here on a failure only clears `built`, which skips the remaining work but still reaches
    // the unlocks below.
    bool built = record && record->aVertices.Reserve(vertexCount);
    for (uint32 i = 0; built && i < vertexCount; ++i)
    {
        Vector3 vertex = vertices->ReadVector(i, GFXVertexBuffer::kPosition);
        transform.LocalToGlobal(vertex, false, false, true, true);
        record->aVertices.Add(vertex);
    }
    GFXIndexBuffer* indices = subset->GetIndexBuffer();
    const bool indexed = indices && indices->Lock(GFXBufferData::kLockRead, 0, 0, 0);
    const uint32 indexCount = indexed ? indices->GetIndexCount() : vertexCount;
    const uint8 indexSize = indexed ? indices->GetIndexSize() : 0;
    // Counts both triangles with an index out of range and those with too small an area.
    uint32 dropped = 0;
    built = built && record->aIndices.Reserve(indexCount);
    // An incomplete last triangle is ignored: with 7 indices the loop runs for 0 and 3, and stops
    // at 6 because 8 is not below 7.
    for (uint32 i = 0; built && i + 2 < indexCount; i += 3)
    {
        uint32 corners[3];
        bool inside = true;
        for (uint32 c = 0; c < 3; ++c)
        {
            // Without indices the vertices are taken in order, so the triangle at 3 uses 3, 4 and
            // 5. An index size other than 2 or 4 yields a value that fails the range check, so the
            // triangle is dropped.
            corners[c] = !indexed ? i + c : (indexSize == 2 || indexSize == 4) ? indices->ReadIndex(i + c) : 0xFFFFFFFF;
            inside = inside && corners[c] < vertexCount;
        }
        // An index past the vertices would send the library reading outside the array.
        if (!inside)
        {
            ++dropped;
            continue;
        }
        const Vector3 points[3] = {record->aVertices[corners[0]], record->aVertices[corners[1]], record->aVertices[corners[2]]};
        // A subset flagged as non-degenerate skips the area test.
        if (!(subset->GetFlags() & GFXMeshSubset::kFlagNonDegenerate) && Math::ComputePolygonArea(points, 3) < kMinTriangleArea)
        {
            ++dropped;
            continue;
        }
        for (uint32 corner : corners)
            record->aIndices.Add(corner);
    }
    if (indexed)
        indices->Unlock();
    vertices->Unlock();
    if (dropped)
        Log::WarningF(LogCategory::kNone, "%d null area polygon(s) detected in collision mesh '%s' : ignored.", int(dropped), mesh.GetName().GetBuffer());
    if (!built || !CreateTriMesh(*record))
    {
        // A plain delete is enough: no geom exists yet and no reference on the object has been
        // taken.
        if (record)
            Memory::Delete(record, kMemoryTagDynamics);
        return nullptr;
    }
    // Taken only once the geom exists; DestroyStaticGeom gives it back.
    object->AddRef();
    record->pOwner = object;
    record->iIndex = subsetIndex;
    // The cast comes before the conversion to a void pointer because a base's address may differ
    // from the object's. Whoever reads the data back must cast it to DYNOwner.
    dGeomSetData(record->pGeom, static_cast<DYNOwner*>(object));
    const Vector3 position = transform.QueryGlobalTranslation();
    dQuaternion rotation;
    ODEConversion::ToODE(transform.QueryGlobalRotation(), rotation);
    dGeomSetPosition(record->pGeom, position.x, position.y, position.z);
    dGeomSetQuaternion(record->pGeom, rotation);
    return record;
}

// Needs at least one vertex and one index. The mesh data is created last in the condition, so a
// false return leaves nothing to free.
bool SceneDynamicsManager::CreateTriMesh(ODEStaticGeom& record)
{
    if (!record.aVertices.GetCount() || !record.aIndices.GetCount() || !(record.pMeshData = dGeomTriMeshDataCreate()))
        return false;
    // ODE keeps pointers into these arrays instead of copying them, so they must stay alive and
    // unchanged as long as the mesh data does. That is why the record owns them. The strides are
    // one Vector3 per vertex and three 32-bit indices per triangle.
    dGeomTriMeshDataBuildSingle(record.pMeshData, record.aVertices.GetData(), sizeof(Vector3), int(record.aVertices.GetCount()),
                                record.aIndices.GetData(), int(record.aIndices.GetCount()), 3 * sizeof(uint32));
    MutexLock lock(oCollisionMutex);
    record.pGeom = dCreateTriMesh(GetSpace(), record.pMeshData, nullptr, nullptr, nullptr);
    return true;
}

// Takes things down in order of dependence: the geom uses the mesh data, and the mesh data points
// into the record's arrays. The caller removes the table entry.
void SceneDynamicsManager::DestroyStaticGeom(ODEStaticGeom* record)
{
    {
        MutexLock lock(oCollisionMutex);
        dGeomTriMeshClearTCCache(record->pGeom);
        dGeomDestroy(record->pGeom);
    }
    dGeomTriMeshDataDestroy(record->pMeshData);
    // Read before the record is deleted. The release comes last, outside oCollisionMutex, as it
    // may destroy the object.
    Object* owner = record->pOwner;
    Memory::Delete(record, kMemoryTagDynamics);
    if (owner)
        owner->Release();
}

void SceneDynamicsManager::AddColliderObject(Object* object)
{
    ObjectColliderAttributes* attributes = object ? object->GetColliderAttributes() : nullptr;
    const ObjectShapeAttributes* shape = object ? object->GetShapeAttributes() : nullptr;
    if (!attributes || !shape || !GetSpace())
        return;
    // Adding again rebuilds, which is how a changed mesh or scale reaches the geoms. The old ones
    // go even if the object no longer has a mesh.
    if (attributes->GetStaticGeomKeyCount())
        RemoveColliderGeoms(object, *attributes);
    const GFXMesh* mesh = shape->GetMesh();
    if (!mesh)
        return;
    MutexLock lock(oColliderMutex);
    // Subsets that give no record are skipped, so an object can have fewer geoms than its mesh has
    // subsets; the record's iIndex keeps the link to its subset.
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
        if (ODEStaticGeom* record = BuildStaticGeom(object, *mesh, i))
        {
            if (!oColliderGeoms.Add(record, record))
            {
                DestroyStaticGeom(record);
                continue;
            }
            if (!attributes->AreGeomsEnabled())
                dGeomDisable(record->pGeom);
            attributes->AddStaticGeomKey(record);
        }
}

void SceneDynamicsManager::RemoveColliderObject(Object* object)
{
    if (ObjectColliderAttributes* attributes = object ? object->GetColliderAttributes() : nullptr)
        RemoveColliderGeoms(object, *attributes);
}

void SceneDynamicsManager::RemoveColliderGeoms(Object* object, ObjectColliderAttributes& attributes)
{
    MutexLock lock(oColliderMutex);
    // The last record may hold the last reference.
    object->AddRef();
    // The key is dropped even when the table has no record for it, so the loop always moves on.
    while (attributes.GetStaticGeomKeyCount())
    {
        const void* key = attributes.GetStaticGeomKeyAt(0);
        uint32 index = 0;
        if (oColliderGeoms.SearchIndex(key, index))
        {
            DestroyStaticGeom(oColliderGeoms.GetAt(index));
            oColliderGeoms.RemoveAt(index);
        }
        attributes.RemoveStaticGeomKey(key);
    }
    object->Release();
}

// Follows position and rotation only. Scale is baked into the vertices, so a new scale needs
// AddColliderObject again. An unknown key does nothing.
void SceneDynamicsManager::UpdateColliderGeom(const void* key)
{
    ODEStaticGeom* const* found = oColliderGeoms.Get(key);
    if (!found)
        return;
    const Transform& transform = (*found)->pOwner->GetTransform();
    const Vector3 position = transform.QueryGlobalTranslation();
    dQuaternion rotation;
    ODEConversion::ToODE(transform.QueryGlobalRotation(), rotation);
    MutexLock lock(oCollisionMutex);
    dGeomSetPosition((*found)->pGeom, position.x, position.y, position.z);
    dGeomSetQuaternion((*found)->pGeom, rotation);
}

void SceneDynamicsManager::EnableColliderGeom(const void* key, bool enable)
{
    ODEStaticGeom* const* found = oColliderGeoms.Get(key);
    if (!found)
        return;
    MutexLock lock(oCollisionMutex);
    enable ? dGeomEnable((*found)->pGeom) : dGeomDisable((*found)->pGeom);
}

// Rays ---------------------------------------------------------------------------------------------

namespace
{
// ODE skips disabled geoms when it collides spaces, but not in a direct dCollide call, so the ray
// queries have to check this themselves.
bool IsEnabledCollider(const SceneDynamicsManager::ODEStaticGeom& record)
{
    const ObjectColliderAttributes* attributes = record.pOwner->GetColliderAttributes();
    return attributes && attributes->AreGeomsEnabled();
}

// The material the owner's mesh instance draws the record's subset with; none when a link is missing.
const GFXMaterial* MaterialOf(const SceneDynamicsManager::ODEStaticGeom& record)
{
    const ObjectShapeAttributes* shape = record.pOwner->GetShapeAttributes();
    const GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr;
    return instance ? instance->GetSubsetMaterial(record.iIndex) : nullptr;
}
}

// `surfaceID` below 0 takes every subset and reports the surface; else only that surface counts.
bool SceneDynamicsManager::CastRay(const Vector3& start, const Vector3& end, RayHit& hit, int surfaceID)
{
    if (!pRay)
        return false;
    MutexLock tableLock(oColliderMutex);
    if (!oColliderGeoms.GetCount())
        return false;
    const float length = (end - start).GetLength();
    // Starting at the full length makes it the limit for the first hit; it is also what the caller
    // finds here when nothing is hit.
    hit.fDistance = length;
    if (length <= kMinRayLength)
        return false;
    MutexLock lock(oCollisionMutex);
    dReal rayBox[6];
    if (!AimRay(pRay, start, (end - start) * (1.0f / length), length, rayBox))
        return false;
    bool found = false;
    for (ODEStaticGeom* record : oColliderGeoms.GetValues())
    {
        if (!IsEnabledCollider(*record))
            continue;
        const GFXMaterial* material = MaterialOf(*record);
        // With a surface asked for, a record without a material cannot match; without one it still
        // counts and reports surface 0.
        if (surfaceID >= 0 && (!material || material->GetCollisionSurfaceID() != surfaceID))
            continue;
        dContactGeom contact;
        // For a ray, ODE's contact depth is the distance from its start. Each hit lowers the
        // limit: on a ray of length 10, depths 7, 4 and 6 give 7, then 4, and 6 is refused. On
        // equal depths the earlier record stays.
        if (CollideRay(pRay, rayBox, record->pGeom, true, contact) && contact.depth < hit.fDistance)
        {
            found = true;
            hit.pObject = record->pOwner;
            hit.oPoint = ODEConversion::ToVector(contact.pos);
            hit.oNormal = ODEConversion::ToVector(contact.normal);
            hit.fDistance = float(contact.depth);
            if (surfaceID < 0)
                hit.iSurfaceID = material ? material->GetCollisionSurfaceID() : 0;
        }
    }
    return found;
}

bool SceneDynamicsManager::GetFirstHitCollider(const Vector3& start, const Vector3& end, RayHit& hit) { return CastRay(start, end, hit, -1); }

// The unsigned 8-bit ID widens to 0 to 255, so it can never turn into the negative value that
// means any surface.
bool SceneDynamicsManager::GetFirstHitColliderWithID(const Vector3& start, const Vector3& end, RayHit& hit, uint8 surfaceID)
{
    return CastRay(start, end, hit, surfaceID);
}

// Stops at the first enabled collider hit in table order, so `point` need not be the nearest hit.
// It is written only when the result is true.
bool SceneDynamicsManager::RayHitsAnyCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& point)
{
    if (!pRay)
        return false;
    MutexLock tableLock(oColliderMutex);
    MutexLock lock(oCollisionMutex);
    dReal rayBox[6];
    if (!AimRay(pRay, origin, direction, length, rayBox))
        return false;
    bool found = false;
    for (ODEStaticGeom* record : oColliderGeoms.GetValues())
    {
        if (!IsEnabledCollider(*record))
            continue;
        dContactGeom contact;
        if (CollideRay(pRay, rayBox, record->pGeom, false, contact))
        {
            point = ODEConversion::ToVector(contact.pos);
            found = true;
            break;
        }
    }
    return found;
}
}
