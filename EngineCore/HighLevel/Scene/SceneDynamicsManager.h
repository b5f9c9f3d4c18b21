#pragma once

#include "EngineCore/HighLevel/Dynamics/DYNWorld.h"
#include "EngineCore/HighLevel/Object/ObjectColliderWorld.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

struct dxGeom;
struct dxTriMeshData;
struct dContactGeom;

namespace Quorin::EngineCore
{
class DYNController;
class GFXMesh;
class Object;
class ObjectColliderAttributes;
class Scene;

// A scene's rigid-body simulation: the world stepped over the controllers of the scene's objects, the
// static geoms of its collider objects and terrain chunks, and one shared ray for queries against
// them. Collider attributes see it as their `ObjectColliderWorld`.
class SceneDynamicsManager final : public TaggedObject<kMemoryTagDynamics>, public DYNWorld, public ObjectColliderWorld
{
public:
    SceneDynamicsManager();
    ~SceneDynamicsManager();

    void SetScene(Scene* scene) { pScene = scene; }
    [[nodiscard]] Scene* GetScene() const { return pScene; }

    // A fresh world and ray, with no static geom; a failed world creation leaves neither.
    void Reset();
    // The world's defaults, and the terrain's geoms built again.
    void Reinit();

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
    [[nodiscard]] uint32 GetColliderGeomCount() const { return oColliderGeoms.GetCount(); }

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
    [[nodiscard]] bool GetFirstHitCollider(const Vector3& start, const Vector3& end, RayHit& hit);
    // Only subsets whose surface ID is `surfaceID`; the hit's surface ID is left as it was.
    [[nodiscard]] bool GetFirstHitColliderWithID(const Vector3& start, const Vector3& end, RayHit& hit, uint8 surfaceID);
    // Any hit will do (particles); may be called from another thread.
    bool RayHitsAnyCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& point);

    // Static geoms of the terrain's chunks, one triangle mesh each from its height grid, while the
    // terrain asks for chunk collision; built by `Reinit`.
    void BuildTerrainGeoms();
    void AddTerrainChunkGeom(uint32 chunk);
    void RemoveTerrainChunkGeom(uint32 chunk);
    // The chunk left the terrain: its geom goes, and those of the chunks after it follow their chunks'
    // new indices.
    void OnTerrainChunkRemoved(uint32 chunk);
    [[nodiscard]] uint32 GetTerrainGeomCount() const { return oTerrainGeoms.GetCount(); }
    // The nearest chunk along the segment; `hit.pObject` stays null.
    [[nodiscard]] bool GetFirstHitTerrainChunk(const Vector3& start, const Vector3& end, uint32& chunk, RayHit& hit);

private:
    ODEStaticGeom* BuildStaticGeom(Object* object, const GFXMesh& mesh, uint32 subsetIndex);
    void DestroyStaticGeom(ODEStaticGeom* record);
    // The record's mesh data and geom from its vertices and indices; false when it has none.
    bool CreateTriMesh(ODEStaticGeom& record);
    ODEStaticGeom* BuildTerrainChunkGeom(uint32 chunk);
    void RemoveTerrainGeoms();
    // False, logged, for a ray the library cannot take: not finite, or without a direction.
    static bool AimRay(dxGeom* ray, const Vector3& origin, const Vector3& direction, float length, double* box);
    // The narrow phase runs only where the boxes meet. `closest` asks for the nearest contact, else
    // the first one found will do.
    static bool CollideRay(dxGeom* ray, const double* rayBox, dxGeom* geom, bool closest, dContactGeom& contact);
    bool CastRay(const Vector3& start, const Vector3& end, RayHit& hit, int surfaceID);
    [[nodiscard]] uint32 GetControllerCount() const override;
    [[nodiscard]] DYNController* GetControllerAt(uint32 index) const override;
    void CreateRay();
    void DestroyRay();
    void EmptyTables();

    Scene* pScene = nullptr;
    dxGeom* pRay = nullptr;
    PointerHashTable<ODEStaticGeom*, kMemoryTagDynamics> oColliderGeoms;
    Mutex oColliderMutex;
    IntegerHashTable<ODEStaticGeom*, kMemoryTagDynamics> oTerrainGeoms;
    Mutex oTerrainMutex;
};
}
