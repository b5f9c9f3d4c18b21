#pragma once

#include "EngineCore/HighLevel/Object/ObjectColliderWorld.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

struct dxWorld;
struct dxSpace;
struct dxJointGroup;
struct dxGeom;
struct dxTriMeshData;
struct dContactGeom;

namespace Quorin::EngineCore
{
class DYNController;
class Object;
class ObjectColliderAttributes;
class Scene;

// A scene's rigid-body simulation over the physics library: one world, one hash space, one group of
// contact joints and one shared ray, stepped at a fixed time step. Collider attributes see it as
// their `ObjectColliderWorld`.
class SceneDynamicsManager final : public TaggedObject<kMemoryTagDynamics>, public ObjectColliderWorld
{
public:
    static constexpr float kDefaultTimeStep = 1.0f / 120.0f;
    static constexpr uint32 kDefaultIterationsPerStep = 10;
    // Frame time beyond this is dropped, so that one stall does not ask for minutes of steps.
    static constexpr float kMaxFrameTime = 1.0f;
    static constexpr uint32 kMaxContactsPerPair = 16;

    // The library is started once per kernel run, before any scene exists, and stopped after the
    // last scene is gone.
    static bool InitPhysicsLibrary();
    static void ShutdownPhysicsLibrary();

    SceneDynamicsManager();
    ~SceneDynamicsManager();
    SceneDynamicsManager(const SceneDynamicsManager&) = delete;
    SceneDynamicsManager& operator=(const SceneDynamicsManager&) = delete;

    void SetScene(Scene* scene) { pScene = scene; }
    Scene* GetScene() const { return pScene; }

    // A fresh world; a failed world creation leaves the manager without world, space, group and ray.
    void Reset();
    void Reinit();
    // One frame of simulated time; the scene calls it with its dynamics time.
    void Update(float dt);

    float GetAccumulator() const { return fAccumulator; }
    float GetTimeStep() const { return fTimeStep; }
    void SetTimeStep(float step) { fTimeStep = step; }
    uint32 GetIterationsPerStep() const { return iIterationsPerStep; }
    void SetIterationsPerStep(uint32 n);
    const Vector3& GetGravity() const { return oGravity; }
    void SetGravity(const Vector3& gravity);

    // Static geoms: one triangle mesh per subset of a collider object's mesh ----------------------
    // The records are keyed by their own address, which the collider attributes keep.
    struct ODEStaticGeom
    {
        Object* pOwner = nullptr;
        dxGeom* pGeom = nullptr;
        dxTriMeshData* pMeshData = nullptr;
        Array<Vector3, kMemoryTagDynamics> aVertices;
        Array<uint32, kMemoryTagDynamics> aIndices;
        uint32 iIndex = 0;
    };

    void AddColliderObject(Object* object) override;
    void RemoveColliderObject(Object* object);
    void RemoveColliderGeoms(Object* object, ObjectColliderAttributes& attributes) override;
    void UpdateColliderGeom(const void* key) override;
    void EnableColliderGeom(const void* key, bool enable) override;
    uint32 GetColliderGeomCount() const { return oColliderGeoms.GetCount(); }

    // Ray queries against the collider geoms, a segment from `start` to `end`. On a miss the outputs
    // stay, but for the distance, which becomes the segment's length.
    struct RayHit
    {
        Object* pObject = nullptr;
        Vector3 oPoint;
        Vector3 oNormal;
        float fDistance = 0.0f;
        uint8 iSurfaceID = 0;
    };
    bool GetFirstHitCollider(const Vector3& start, const Vector3& end, RayHit& hit);
    // Only subsets whose surface ID is `surfaceID`; the hit's surface ID is left as it was.
    bool GetFirstHitColliderWithID(const Vector3& start, const Vector3& end, RayHit& hit, uint8 surfaceID);
    // Any hit will do (particles); may be called from another thread.
    bool RayHitsAnyCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& point);

    // Static geoms of the terrain's chunks, one triangle mesh each from its height grid, while the
    // terrain asks for chunk collision; built by `Reinit`.
    void BuildTerrainGeoms();
    void AddTerrainChunkGeom(uint32 chunk);
    void RemoveTerrainChunkGeom(uint32 chunk);
    uint32 GetTerrainGeomCount() const { return oTerrainGeoms.GetCount(); }
    // The nearest chunk along the segment; `hit.pObject` stays null.
    bool GetFirstHitTerrainChunk(const Vector3& start, const Vector3& end, uint32& chunk, RayHit& hit);

    dxWorld* GetWorld() const { return pWorld; }
    dxSpace* GetSpace() const { return pSpace; }
    // Steps run by the last `Update`.
    uint32 GetLastStepCount() const { return iLastStepCount; }

private:
    static void NearCallback(void* data, dxGeom* o1, dxGeom* o2);
    ODEStaticGeom* BuildStaticGeom(Object* object, uint32 subsetIndex);
    void DestroyStaticGeom(ODEStaticGeom* record);
    // The record's mesh data and geom from its vertices and indices; false when it has none.
    bool CreateTriMesh(ODEStaticGeom& record);
    ODEStaticGeom* BuildTerrainChunkGeom(uint32 chunk);
    void RemoveTerrainGeoms();
    static void AimRay(dxGeom* ray, const Vector3& origin, const Vector3& direction, float length, double* box);
    // The narrow phase runs only where the boxes meet. `closest` asks for the nearest contact, else
    // the first one found will do.
    static bool CollideRay(dxGeom* ray, const double* rayBox, dxGeom* geom, bool closest, dContactGeom& contact);
    bool CastRay(const Vector3& start, const Vector3& end, RayHit& hit, int surfaceID);
    bool CollectControllers();
    void EmptyTables();
    void DestroyWorld();

    using ControllerList = Array<DYNController*, kMemoryTagDynamics>;

    Scene* pScene = nullptr;
    float fAccumulator = 0.0f;
    float fTimeStep = kDefaultTimeStep;
    uint32 iIterationsPerStep = kDefaultIterationsPerStep;
    Vector3 oGravity;
    ControllerList aActive;
    ControllerList aBodies;
    ControllerList aJoints;
    dxWorld* pWorld = nullptr;
    dxSpace* pSpace = nullptr;
    dxJointGroup* pContactGroup = nullptr;
    dxGeom* pRay = nullptr;
    uint32 iLastStepCount = 0;
    PointerHashTable<ODEStaticGeom*, kMemoryTagDynamics> oColliderGeoms;
    Mutex oColliderMutex;
    IntegerHashTable<ODEStaticGeom*, kMemoryTagDynamics> oTerrainGeoms;
    Mutex oTerrainMutex;
    // Collision calls and ray queries may come from another thread (particles): they share the one
    // ray geom and the space's caches.
    Mutex oCollisionMutex;
};
}
