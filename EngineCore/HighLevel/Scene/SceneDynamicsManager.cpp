#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include "EngineCore/HighLevel/Dynamics/CollisionMesh.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/ODEConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
// The library hands back the size with every block, as the engine allocator wants it.
// A size past what the allocator describes is refused, not cut to 32 bits.
void* AllocatePhysics(dsizeint size) { return size <= Memory::kMaxBlockSize ? QUORIN_ALLOCATE(uint32(size), kMemoryTagDynamics) : nullptr; }

void* ReallocatePhysics(void* block, dsizeint oldSize, dsizeint newSize)
{
    if (newSize > Memory::kMaxBlockSize)
        return nullptr;
    return Memory::Reallocate(block, uint32(oldSize), uint32(newSize), kMemoryTagDynamics, __FILE__, __LINE__);
}

void FreePhysics(void* block, dsizeint size)
{
    if (block)
        Memory::Free(block, uint32(size), kMemoryTagDynamics);
}

template <void (*Write)(uint32, const char*)>
void ReportPhysics(int, const char* format, va_list arguments)
{
    char text[Log::kFormatBufferSize];
    std::vsnprintf(text, sizeof text, format, arguments);
    Write(0, text);
}

bool gLibraryStarted = false;

constexpr float kMinFrameTime = 1e-5f;
constexpr uint32 kListRoom = 512;
const Vector3 kDefaultGravity(0.0f, -9.81f, 0.0f);

// A contact's surface from the one or two controllers that touch.
struct Surface
{
    float fFriction;
    float fBounce;
    float fBounceThreshold;
    float fSoftness;
};

bool MixSurface(const DYNController* c1, const DYNController* c2, Surface& surface)
{
    const DYNController* single = c1 ? c1 : c2;
    const auto idle = [](const DYNController* c) { return c->IsStateSet(DYNController::kStateIdle); };
    if (c1 && c2)
    {
        if (idle(c1) && idle(c2))
            return false;
        surface = {std::min(c1->GetFriction(), c2->GetFriction()), std::max(c1->GetBounce(), c2->GetBounce()),
                   std::min(c1->GetBounceThreshold(), c2->GetBounceThreshold()), std::max(c1->GetSoftness(), c2->GetSoftness())};
        return true;
    }
    if (idle(single))
        return false;
    surface = {single->GetFriction(), single->GetBounce(), single->GetBounceThreshold(), single->GetSoftness()};
    return true;
}

constexpr float kMinRayLength = 1e-6f;
constexpr float kMinTriangleArea = 1e-6f;

bool BoxesOverlap(const dReal* a, const dReal* b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (a[2 * axis] > b[2 * axis + 1] || b[2 * axis] > a[2 * axis + 1])
            return false;
    return true;
}

dBodyID AttachedBody(dBodyID body, const DYNController* c)
{
    return c && c->IsStateSet(DYNController::kStateDynamics) ? body : nullptr;
}
}

void SceneDynamicsManager::AimRay(dGeomID ray, const Vector3& origin, const Vector3& direction, float length, dReal* box)
{
    dGeomRaySet(ray, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    dGeomRaySetLength(ray, length);
    dGeomGetAABB(ray, box);
}

bool SceneDynamicsManager::CollideRay(dGeomID ray, const dReal* rayBox, dGeomID geom, bool closest, dContactGeom& contact)
{
    dReal geomBox[6];
    dGeomGetAABB(geom, geomBox);
    if (!BoxesOverlap(rayBox, geomBox))
        return false;
    dGeomRaySetClosestHit(ray, closest);
    dGeomRaySetFirstContact(ray, !closest);
    dGeomRaySetBackfaceCull(ray, 0);
    return dCollide(ray, geom, closest ? 1 : 0x80000001, &contact, sizeof contact) > 0;
}

bool SceneDynamicsManager::InitPhysicsLibrary()
{
    // The handlers stay for the life of the process: blocks the library keeps across a restart
    // must go back the way they came.
    static const bool handlersInstalled = [] {
        dSetAllocHandler(&AllocatePhysics);
        dSetReallocHandler(&ReallocatePhysics);
        dSetFreeHandler(&FreePhysics);
        dSetErrorHandler(&ReportPhysics<Log::Error>);
        dSetDebugHandler(&ReportPhysics<Log::Error>);
        dSetMessageHandler(&ReportPhysics<Log::Warning>);
        return true;
    }();
    (void)handlersInstalled;

    if (gLibraryStarted)
        return true;
    if (!dInitODE2(0))
    {
        Log::Error(LogCategory::kNone, "Could not initialize the physics library");
        return false;
    }
    gLibraryStarted = true;
    if (!dAllocateODEDataForThread(dAllocateMaskAll))
    {
        Log::Error(LogCategory::kNone, "Could not allocate the physics library's data for the main thread");
        return false;
    }
    return true;
}

// Closing a library that never started is not allowed.
void SceneDynamicsManager::ShutdownPhysicsLibrary()
{
    if (!gLibraryStarted)
        return;
    dCloseODE();
    gLibraryStarted = false;
}

SceneDynamicsManager::SceneDynamicsManager() : oGravity(kDefaultGravity) { Reset(); }

SceneDynamicsManager::~SceneDynamicsManager()
{
    EmptyTables();
    DestroyWorld();
}

void SceneDynamicsManager::EmptyTables()
{
    aActive.RemoveAll();
    aBodies.RemoveAll();
    aJoints.RemoveAll();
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

void SceneDynamicsManager::DestroyWorld()
{
    MutexLock lock(oCollisionMutex);
    if (pRay)
        dGeomDestroy(pRay);
    if (pContactGroup)
        dJointGroupDestroy(pContactGroup);
    if (pSpace)
        dSpaceDestroy(pSpace);
    if (pWorld)
        dWorldDestroy(pWorld);
    pRay = nullptr;
    pContactGroup = nullptr;
    pSpace = nullptr;
    pWorld = nullptr;
}

void SceneDynamicsManager::Reset()
{
    EmptyTables();
    DestroyWorld();
    pWorld = dWorldCreate();
    if (!pWorld)
        return;
    dWorldSetContactSurfaceLayer(pWorld, 0.001);
    oGravity = kDefaultGravity;
    dWorldSetGravity(pWorld, oGravity.x, oGravity.y, oGravity.z);
    dWorldSetAutoDisableLinearThreshold(pWorld, 0.01);
    dWorldSetAutoDisableAngularThreshold(pWorld, 0.01);
    dWorldSetAutoDisableTime(pWorld, 0.1);
    dWorldSetAutoDisableSteps(pWorld, 0);
    pSpace = dHashSpaceCreate(nullptr);
    pContactGroup = dJointGroupCreate(0);
    // Outside the space: aiming the ray from another thread must not relink the space's geoms while
    // the main thread steps bodies that move theirs.
    pRay = dCreateRay(nullptr, 0);
}

void SceneDynamicsManager::Reinit()
{
    aActive.RemoveAll();
    aBodies.RemoveAll();
    aJoints.RemoveAll();
    fAccumulator = 0.0f;
    fTimeStep = kDefaultTimeStep;
    iIterationsPerStep = kDefaultIterationsPerStep;
    oGravity = kDefaultGravity;
    if (pWorld)
        dWorldSetGravity(pWorld, oGravity.x, oGravity.y, oGravity.z);
    BuildTerrainGeoms();
}

void SceneDynamicsManager::SetIterationsPerStep(uint32 n) { iIterationsPerStep = std::clamp(n, 1u, 100u); }

void SceneDynamicsManager::SetGravity(const Vector3& gravity)
{
    if (gravity == oGravity)
        return;
    oGravity = gravity;
    if (pWorld)
        dWorldSetGravity(pWorld, gravity.x, gravity.y, gravity.z);
}

bool SceneDynamicsManager::CollectControllers()
{
    for (ControllerList* list : {&aActive, &aBodies, &aJoints})
    {
        list->RemoveAll(false);
        list->Reserve(kListRoom);
    }
    if (!pScene)
        return false;
    const Scene::ObjectFastAccessCache& cache = pScene->GetObjectFastAccessCache();
    for (uint32 i = 0; i < cache.GetCount(Scene::ObjectFastAccessCache::kDynamics); ++i)
    {
        DYNController* c = cache.GetAt(Scene::ObjectFastAccessCache::kDynamics, i)->GetDYNController();
        if (!c)
            continue;
        const uint32 changes = c->GetChangeFlags();
        if (changes & DYNController::kChangeRebuildBody)
            aBodies.Add(c);
        if (changes & DYNController::kChangeRebuildJoints)
        {
            aJoints.Add(c);
            aActive.Add(c);
        }
        else if (changes || c->IsStateSet(DYNController::kStateDynamics | DYNController::kStateCollisions))
            aActive.Add(c);
    }
    return aActive.GetCount() != 0;
}

void SceneDynamicsManager::Update(float dt)
{
    iLastStepCount = 0;
    if (!pWorld || !pSpace || !pContactGroup || !(dt > kMinFrameTime) || !(fTimeStep > kMinFrameTime))
        return;
    fAccumulator += std::clamp(dt, kMinFrameTime, kMaxFrameTime);
    if (!CollectControllers())
    {
        fAccumulator = 0.0f;
        return;
    }
    if (fAccumulator < fTimeStep)
    {
        for (DYNController* c : aActive)
            c->MarkSkippedStep();
        return;
    }
    for (DYNController* c : aBodies)
        c->RebuildBody(pWorld, pSpace);
    for (DYNController* c : aActive)
        c->ApplyChanges(dt);
    // Every step the accumulator holds runs: the physics keeps real time at low frame rates, and the
    // frame time is clamped to 1 s so one stall cannot ask for more.
    while (fAccumulator >= fTimeStep)
    {
        for (DYNController* c : aActive)
            c->PreStep(fTimeStep);
        {
            MutexLock lock(oCollisionMutex);
            dSpaceCollide(pSpace, this, &NearCallback);
        }
        dWorldSetQuickStepNumIterations(pWorld, iIterationsPerStep);
        dWorldQuickStep(pWorld, fTimeStep);
        dJointGroupEmpty(pContactGroup);
        for (DYNController* c : aActive)
            c->PostStep(fTimeStep);
        fAccumulator -= fTimeStep;
        ++iLastStepCount;
    }
    for (DYNController* c : aActive)
        c->Interpolate(fAccumulator / fTimeStep);
}

void SceneDynamicsManager::NearCallback(void* data, dGeomID o1, dGeomID o2)
{
    const dBodyID b1 = dGeomGetBody(o1);
    const dBodyID b2 = dGeomGetBody(o2);
    if (b1 == b2 || (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)))
        return;
    DYNController* c1 = b1 ? static_cast<DYNController*>(dBodyGetData(b1)) : nullptr;
    DYNController* c2 = b2 ? static_cast<DYNController*>(dBodyGetData(b2)) : nullptr;
    Surface surface;
    if ((!c1 && !c2) || !MixSurface(c1, c2, surface))
        return;
    dContact contacts[kMaxContactsPerPair];
    const int count = dCollide(o1, o2, kMaxContactsPerPair, &contacts[0].geom, sizeof(dContact));
    const SceneDynamicsManager* manager = static_cast<const SceneDynamicsManager*>(data);
    DYNOwner* d1 = static_cast<DYNOwner*>(dGeomGetData(o1));
    DYNOwner* d2 = static_cast<DYNOwner*>(dGeomGetData(o2));
    for (int i = 0; i < count; ++i)
    {
        dContact& contact = contacts[i];
        contact.surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;
        contact.surface.mu = surface.fFriction;
        contact.surface.mu2 = 0;
        contact.surface.bounce = surface.fBounce;
        contact.surface.bounce_vel = surface.fBounceThreshold;
        contact.surface.soft_cfm = surface.fSoftness;
        const dJointID joint = dJointCreateContact(manager->pWorld, manager->pContactGroup, &contact);
        dJointAttach(joint, AttachedBody(b1, c1), AttachedBody(b2, c2));
        const Vector3 position = ODEConversion::ToVector(contact.geom.pos);
        const Vector3 normal = ODEConversion::ToVector(contact.geom.normal);
        if (c1)
            c1->AddStepContact({position, normal, d2});
        if (c2)
            c2->AddStepContact({position, -normal, d1});
    }
}

// Collider geoms ---------------------------------------------------------------------------------

SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::BuildStaticGeom(Object* object, uint32 subsetIndex)
{
    const CollisionMesh* mesh = object->GetColliderAttributes()->GetCollisionMesh();
    CollisionMesh::Subset subset;
    if (!mesh->GetSubset(subsetIndex, subset))
        return nullptr;
    if (!subset.bTriangleList)
    {
        Log::Warning(LogCategory::kDebug, "Cannot build collision mesh from non triangle mesh primitives");
        return nullptr;
    }
    ODEStaticGeom* record = QUORIN_NEW(ODEStaticGeom, kMemoryTagDynamics);
    if (!record)
        return nullptr;
    // The geom holds the object's scale; placement follows the object without rebuilding.
    const Transform& transform = object->GetTransform();
    bool built = record->aVertices.Reserve(subset.iVertexCount);
    for (uint32 i = 0; built && i < subset.iVertexCount; ++i)
    {
        Vector3 vertex = subset.pVertices[i];
        transform.LocalToGlobal(vertex, false, false, true, true);
        record->aVertices.Add(vertex);
    }
    const uint32 indexCount = subset.pIndices ? subset.iIndexCount : subset.iVertexCount;
    uint32 dropped = 0;
    built = built && record->aIndices.Reserve(indexCount);
    for (uint32 i = 0; built && i + 2 < indexCount; i += 3)
    {
        uint32 corners[3];
        bool inside = true;
        for (uint32 c = 0; c < 3; ++c)
        {
            corners[c] = subset.pIndices ? subset.pIndices[i + c] : i + c;
            inside = inside && corners[c] < subset.iVertexCount;
        }
        // An index past the vertices would send the library reading outside the array.
        if (!inside)
        {
            ++dropped;
            continue;
        }
        const Vector3 points[3] = {record->aVertices[corners[0]], record->aVertices[corners[1]], record->aVertices[corners[2]]};
        if (!subset.bKeepsNullAreaTriangles && Math::ComputePolygonArea(points, 3) < kMinTriangleArea)
        {
            ++dropped;
            continue;
        }
        for (uint32 corner : corners)
            record->aIndices.Add(corner);
    }
    if (dropped)
        Log::WarningF(LogCategory::kNone, "%d null area polygon(s) detected in collision mesh '%s' : ignored.", int(dropped), mesh->GetName());
    if (!built || !CreateTriMesh(*record))
    {
        Memory::Delete(record, kMemoryTagDynamics);
        return nullptr;
    }
    object->AddRef();
    record->pOwner = object;
    record->iIndex = subsetIndex;
    dGeomSetData(record->pGeom, static_cast<DYNOwner*>(object));
    const Vector3 position = transform.QueryGlobalTranslation();
    dQuaternion rotation;
    ODEConversion::ToODE(transform.QueryGlobalRotation(), rotation);
    dGeomSetPosition(record->pGeom, position.x, position.y, position.z);
    dGeomSetQuaternion(record->pGeom, rotation);
    return record;
}

bool SceneDynamicsManager::CreateTriMesh(ODEStaticGeom& record)
{
    if (!record.aVertices.GetCount() || !record.aIndices.GetCount() || !(record.pMeshData = dGeomTriMeshDataCreate()))
        return false;
    dGeomTriMeshDataBuildSingle(record.pMeshData, record.aVertices.GetData(), sizeof(Vector3), int(record.aVertices.GetCount()),
                                record.aIndices.GetData(), int(record.aIndices.GetCount()), 3 * sizeof(uint32));
    MutexLock lock(oCollisionMutex);
    record.pGeom = dCreateTriMesh(pSpace, record.pMeshData, nullptr, nullptr, nullptr);
    return true;
}

void SceneDynamicsManager::DestroyStaticGeom(ODEStaticGeom* record)
{
    {
        MutexLock lock(oCollisionMutex);
        dGeomTriMeshClearTCCache(record->pGeom);
        dGeomDestroy(record->pGeom);
    }
    dGeomTriMeshDataDestroy(record->pMeshData);
    Object* owner = record->pOwner;
    Memory::Delete(record, kMemoryTagDynamics);
    if (owner)
        owner->Release();
}

void SceneDynamicsManager::AddColliderObject(Object* object)
{
    ObjectColliderAttributes* attributes = object ? object->GetColliderAttributes() : nullptr;
    if (!attributes || !pSpace)
        return;
    if (attributes->GetStaticGeomKeyCount())
        RemoveColliderGeoms(object, *attributes);
    const CollisionMesh* mesh = attributes->GetCollisionMesh();
    if (!mesh)
        return;
    MutexLock lock(oColliderMutex);
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
        if (ODEStaticGeom* record = BuildStaticGeom(object, i))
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
const ObjectColliderAttributes* EnabledCollider(const SceneDynamicsManager::ODEStaticGeom& record)
{
    const ObjectColliderAttributes* attributes = record.pOwner->GetColliderAttributes();
    return attributes && attributes->AreGeomsEnabled() ? attributes : nullptr;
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
    hit.fDistance = length;
    if (length <= kMinRayLength)
        return false;
    MutexLock lock(oCollisionMutex);
    dReal rayBox[6];
    AimRay(pRay, start, (end - start) * (1.0f / length), length, rayBox);
    bool found = false;
    for (ODEStaticGeom* record : oColliderGeoms.GetValues())
    {
        const ObjectColliderAttributes* attributes = EnabledCollider(*record);
        if (!attributes)
            continue;
        CollisionMesh::Subset subset;
        const bool described = attributes->GetCollisionMesh() && attributes->GetCollisionMesh()->GetSubset(record->iIndex, subset);
        if (surfaceID >= 0 && (!described || subset.iSurfaceID != surfaceID))
            continue;
        dContactGeom contact;
        if (CollideRay(pRay, rayBox, record->pGeom, true, contact) && contact.depth < hit.fDistance)
        {
            found = true;
            hit.pObject = record->pOwner;
            hit.oPoint = ODEConversion::ToVector(contact.pos);
            hit.oNormal = ODEConversion::ToVector(contact.normal);
            hit.fDistance = float(contact.depth);
            if (surfaceID < 0)
                hit.iSurfaceID = described ? subset.iSurfaceID : 0;
        }
    }
    return found;
}

bool SceneDynamicsManager::GetFirstHitCollider(const Vector3& start, const Vector3& end, RayHit& hit) { return CastRay(start, end, hit, -1); }

bool SceneDynamicsManager::GetFirstHitColliderWithID(const Vector3& start, const Vector3& end, RayHit& hit, uint8 surfaceID)
{
    return CastRay(start, end, hit, surfaceID);
}

bool SceneDynamicsManager::RayHitsAnyCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& point)
{
    if (!pRay)
        return false;
    MutexLock tableLock(oColliderMutex);
    MutexLock lock(oCollisionMutex);
    dReal rayBox[6];
    AimRay(pRay, origin, direction, length, rayBox);
    bool found = false;
    for (ODEStaticGeom* record : oColliderGeoms.GetValues())
    {
        if (!EnabledCollider(*record))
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
