/*
 * Exposes meshes to scripts by handle, subset index and level of detail, and keeps the objects
 * that show a mesh in step with edits to it. A typical edit finds the subset with SubsetOf, gives
 * up quietly when there is none, changes it and then calls MeshChanged. That call walks the scenes
 * of the current game's players and tells each instance of the mesh what changed. MeshPackage has
 * external linkage so its helpers can be shared, while the rows and the package object stay
 * private.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Mesh.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Mesh_Functions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace MeshPackage
{
// The single range check for subset indices coming from scripts: callers test for null instead of
// comparing with the count.
GFXMeshSubset* SubsetOf(const MeshHandle& mesh, uint32 subset) { return subset < mesh->GetSubsetCount() ? mesh->GetSubset(subset) : nullptr; }

// The LOD list is read only when the flag says there is one; otherwise the count is 0.
uint32 GetLODEntryCount(const GFXMeshSubset& subset) { return (subset.GetFlags() & GFXMeshSubset::kFlagLODs) ? subset.GetLODs().GetCount() : 0; }

// Level 0 is the subset's own index buffer and level n is entry n - 1 of the LOD list. With two
// entries, levels 0 to 2 are valid and 3 gives null.
GFXIndexBuffer* GetLevelBuffer(const GFXMeshSubset& subset, uint32 level)
{
    if (level == 0)
        return subset.GetIndexBuffer();
    return level <= GetLODEntryCount(subset) ? subset.GetLODs()[level - 1].pIndexBuffer : nullptr;
}

// Call it after the mesh has been altered. With one subset, only the instances' vertices for that
// subset are reported; with kAllSubsets the whole instance is told and the object's bounding
// volumes are invalidated too. A caller that moves bounds therefore has to pass kAllSubsets.
void MeshChanged(const GFXMesh& mesh, uint32 subset)
{
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    // The game and scene tests sit in the loop conditions, so without a game, or for a player
    // without a scene, the loop simply does not run. Two players in one scene have its objects
    // visited twice.
    for (uint32 p = 0; game && p < game->GetPlayerCount(); ++p)
    {
        const Scene* scene = game->GetPlayerAt(p)->GetScene();
        for (uint32 i = 0; scene && i < scene->GetObjectCount(); ++i)
        {
            Object* object = scene->GetObjectAt(i);
            const ObjectShapeAttributes* shape = object->GetShapeAttributes();
            GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr;
            // Meshes are compared by address, so another mesh with equal contents is not affected.
            if (!instance || instance->GetMesh() != &mesh)
                continue;
            if (subset != kAllSubsets)
            {
                instance->SubsetVerticesChanged(subset);
                // Skips the whole-mesh work below, which leaves the object's bounding volumes as
                // they are.
                continue;
            }
            instance->MeshVerticesChanged();
            object->InvalidateBoundingVolumesInternal(true, false);
        }
    }
}
}

namespace
{
namespace MeshRows
{
using namespace MeshPackage;
using OptionalMesh = ScriptOptionalHandle<ScriptHandleTable::kKindMesh, GFXMesh>;

uint32 GetSubsetCount(MeshHandle mesh) { return mesh->GetSubsetCount(); }
bool AddSubset(MeshHandle mesh) { return mesh->AddSubset() != nullptr; }

// The subsets after it move down: what shapes merged per subset is made again.
void RemoveSubset(MeshHandle mesh, uint32 subset)
{
    // Checked before removal so that a bad index leaves the mesh alone and notifies nobody.
    if (subset >= mesh->GetSubsetCount())
        return;
    mesh->RemoveSubset(subset);
    MeshChanged(*mesh.pTarget, kAllSubsets);
}

void SetSubsetBoundingBox(MeshHandle mesh, uint32 subset, float xmin, float ymin, float zmin, float xmax, float ymax, float zmax)
{
    GFXMeshSubset* found = SubsetOf(mesh, subset);
    if (!found)
        return;
    // The order counts: the subset's box is set, the mesh's volumes are rebuilt from its subsets,
    // and only then are the instances told.
    found->SetBoundingBox(Vector3(xmin, ymin, zmin), Vector3(xmax, ymax, zmax));
    mesh->UpdateBoundingVolumesFromSubsets();
    // kAllSubsets although one subset was edited, because only that form invalidates the objects'
    // bounding volumes.
    MeshChanged(*mesh.pTarget, kAllSubsets);
}

void UpdateBoundingVolumes(MeshHandle mesh)
{
    mesh->UpdateBoundingVolumes();
    MeshChanged(*mesh.pTarget, kAllSubsets);
}

// The angle rounds to whole degrees, an exact half down: from 179 the normals are smooth, below 1
// they stay per face.
void ComputeSubsetVertexNormals(MeshHandle mesh, uint32 subset, float angle)
{
    GFXMeshSubset* found = SubsetOf(mesh, subset);
    if (!found)
        return;
    // Rounds by hand so that an exact half goes down: 178.5 gives 178 and smooths by angle, while
    // 178.6 gives 179 and smooths fully. In the same way 0.5 gives 0 and 0.6 gives 1.
    float degrees = std::floor(angle);
    if (angle - degrees > 0.5f)
        degrees += 1.0f;
    if (degrees >= 179.0f)
        found->ComputeSmoothNormals();
    else
    {
        // Face normals come first as the starting point for smoothing by angle, which takes
        // radians; an angle rounded to 0 or less stops here.
        found->ComputeFaceNormals();
        if (degrees >= 1.0f)
            found->SmoothNormalsByAngle(degrees * 0.017453292f);
    }
    // Normals do not move vertices, so reporting the one subset is enough and no bounds are
    // touched.
    MeshChanged(*mesh.pTarget, subset);
}

void ComputeSubsetVertexTangents(MeshHandle mesh, uint32 subset)
{
    // Instances are told only when the tangents were really computed.
    if (GFXMeshSubset* found = SubsetOf(mesh, subset); found && found->ComputeTangents())
        MeshChanged(*mesh.pTarget, subset);
}

// The three subsets of a morph, each of its own mesh; none when any is missing.
struct MorphSubsets
{
    GFXMeshSubset* pTarget;
    const GFXMeshSubset* pFrom;
    const GFXMeshSubset* pTo;
};
MorphSubsets FindMorph(const MeshHandle& mesh, uint32 subset, OptionalMesh base, uint32 baseSubset, OptionalMesh target, uint32 targetSubset)
{
    // A nil base or target handle leaves all three pointers null, which the callers test before
    // morphing. An index out of range nulls just its own pointer.
    if (!base.pTarget || !target.pTarget)
        return {};
    return {SubsetOf(mesh, subset), SubsetOf(MeshHandle{base.pTarget}, baseSubset), SubsetOf(MeshHandle{target.pTarget}, targetSubset)};
}

// The three flags choose at compile time which vertex data is blended, so one body serves three
// script functions. The last argument of the subset's Morph, the distance, is 0 here because
// factor drives the blend.
template <bool Positions, bool Normals, bool Tangents>
void Morph(MeshHandle mesh, uint32 subset, OptionalMesh base, uint32 baseSubset, OptionalMesh target, uint32 targetSubset, float factor)
{
    const MorphSubsets found = FindMorph(mesh, subset, base, baseSubset, target, targetSubset);
    // Only this subset is reported, so the objects' bounding volumes are not invalidated even when
    // positions move; a script that needs new bounds calls updateBoundingVolumes afterwards.
    if (found.pTarget && found.pFrom && found.pTo && found.pTarget->Morph(found.pFrom, found.pTo, factor, Positions, Normals, Tangents, 0.0f))
        MeshChanged(*mesh.pTarget, subset);
}

void MorphPositionsAbsolute(MeshHandle mesh, uint32 subset, OptionalMesh base, uint32 baseSubset, OptionalMesh target, uint32 targetSubset,
                            float maxDistance)
{
    const MorphSubsets found = FindMorph(mesh, subset, base, baseSubset, target, targetSubset);
    // The counterpart of the template above: the factor is 0 and maxDistance takes its place, for
    // positions alone.
    if (found.pTarget && found.pFrom && found.pTo && found.pTarget->Morph(found.pFrom, found.pTo, 0.0f, true, false, false, maxDistance))
        MeshChanged(*mesh.pTarget, subset);
}

void SortSubsetIndexBuffersFromAxis(MeshHandle mesh, uint32 subset, float x, float y, float z)
{
    // Changes the order of indices and no vertex, so MeshChanged is not called.
    if (GFXMeshSubset* found = SubsetOf(mesh, subset))
        found->SortIndicesAlongAxis(Vector3(x, y, z));
}

// Only a mesh already loaded, by its exact name: nothing is loaded here.
ScriptNewHandle<ScriptHandleTable::kKindMesh> GetResourceHandle(ScriptText name)
{
    ResourceFactory* factory = Resource::GetFactory();
    const String full = name.ToString();
    // Asking first keeps GetResource from being reached for a name that is not loaded; such a name
    // gives an empty handle.
    if (!factory || !factory->IsResourceLoaded(GFXMesh::kResourceType, full, String()))
        return {};
    Resource* mesh = factory->GetResource(GFXMesh::kResourceType, full, String(), false);
    if (!mesh)
        return {};
    // Gives back the reference taken by GetResource, so the returned handle does not keep the mesh
    // alive by itself.
    mesh->Release();
    return {mesh};
}

// Faces says which callers may use a row. It defaults to both, so only the exceptions in the
// tables name it.
template <auto Function, ScriptRowFaces Faces = ScriptRowFaces::kBoth>
consteval ScriptAPIFunction Row(const char* name, const char* results, const char* arguments)
{
    return ScriptAPIRow<Function, Faces>("mesh", name, results, arguments);
}

constexpr const char* kMorph = "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor";

constexpr ScriptAPIFunction kFunctions[] = {
    Row<&GetSubsetCount>("getSubsetCount", "nCount", "hMesh"),
    Row<&GetSubsetVertexCount>("getSubsetVertexCount", "nCount", "hMesh, nSubset"),
    Row<&GetSubsetIndexCount>("getSubsetIndexCount", "nCount", "hMesh, nSubset, nLOD"),
    Row<&GetSubsetLODCount>("getSubsetLODCount", "nCount", "hMesh, nSubset"),
    Row<&AddSubset>("addSubset", "bOK", "hMesh"),
    Row<&RemoveSubset>("removeSubset", "", "hMesh, nSubset"),
    Row<&CreateSubsetVertexBuffer>("createSubsetVertexBuffer", "bOK", "hMesh, nSubset, nVertexCount"),
    Row<&DestroySubsetVertexBuffer>("destroySubsetVertexBuffer", "", "hMesh, nSubset"),
    Row<&CreateSubsetIndexBuffer>("createSubsetIndexBuffer", "bOK", "hMesh, nSubset, nLOD, nIndexCount, b32bpi = false, nLODThreshold = 1/(1+nLOD)"),
    Row<&DestroySubsetIndexBuffer>("destroySubsetIndexBuffer", "", "hMesh, nSubset, nLOD"),
    Row<&DestroySubsetIndexBuffers>("destroySubsetIndexBuffers", "", "hMesh, nSubset, bRebuildVertexBuffer"),
    Row<&LockSubsetVertexBuffer>("lockSubsetVertexBuffer", "bOK", "hMesh, nSubset, kLockMode"),
    Row<&UnlockSubsetVertexBuffer>("unlockSubsetVertexBuffer", "", "hMesh, nSubset"),
    Row<&LockSubsetIndexBuffer>("lockSubsetIndexBuffer", "bOK", "hMesh, nSubset, nLOD, kLockMode"),
    Row<&UnlockSubsetIndexBuffer>("unlockSubsetIndexBuffer", "", "hMesh, nSubset, nLOD"),
    Row<&SetSubsetVertexBufferDynamic>("setSubsetVertexBufferDynamic", "", "hMesh, nSubset, bDynamic"),
    Row<&IsSubsetVertexBufferDynamic>("isSubsetVertexBufferDynamic", "bDynamic", "hMesh, nSubset"),
    Row<&SetSubsetIndexBufferDynamic>("setSubsetIndexBufferDynamic", "", "hMesh, nSubset, nLOD, bDynamic"),
    Row<&IsSubsetIndexBufferDynamic>("isSubsetIndexBufferDynamic", "bDynamic", "hMesh, nSubset, nLOD"),
    Row<&SetSubsetVertexPosition>("setSubsetVertexPosition", "", "hMesh, nSubset, nVertex, x, y, z"),
    Row<&GetSubsetVertexPosition>("getSubsetVertexPosition", "x, y, z", "hMesh, nSubset, nVertex"),
    Row<&SetSubsetVertexNormal>("setSubsetVertexNormal", "", "hMesh, nSubset, nVertex, i, j, k"),
    Row<&GetSubsetVertexNormal>("getSubsetVertexNormal", "i, j, k", "hMesh, nSubset, nVertex"),
    Row<&SetSubsetVertexTexCoord>("setSubsetVertexTexCoord", "", "hMesh, nSubset, nVertex, nSet, u, v"),
    Row<&GetSubsetVertexTexCoord>("getSubsetVertexTexCoord", "u, v", "hMesh, nSubset, nVertex, nSet"),
    Row<&SetSubsetIndexValue>("setSubsetIndexValue", "", "hMesh, nSubset, nLOD, nIndex, nValue"),
    Row<&GetSubsetIndexValue>("getSubsetIndexValue", "nValue", "hMesh, nSubset, nLOD, nIndex"),
    Row<&SetSubsetValidIndexCount, ScriptRowFaces::kLuaOnly>("setSubsetValidIndexCount", "", "hMesh, nSubset, nLOD, nIndexCount"),
    Row<&SetSubsetBoundingBox>("setSubsetBoundingBox", "", "hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax"),
    Row<&UpdateBoundingVolumes>("updateBoundingVolumes", "", "hMesh"),
    Row<&ComputeSubsetVertexNormals>("computeSubsetVertexNormals", "", "hMesh, nSubset, nAngle"),
    Row<&ComputeSubsetVertexTangents>("computeSubsetVertexTangents", "", "hMesh, nSubset"),
    Row<&Morph<true, false, false>>("morphSubsetVertexPositions", "", kMorph),
    Row<&MorphPositionsAbsolute>("morphSubsetVertexPositionsAbsolute", "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nMaxDistance"),
    Row<&Morph<false, true, false>>("morphSubsetVertexNormals", "", kMorph),
    Row<&Morph<false, false, true>>("morphSubsetVertexTangents", "", kMorph),
    Row<&SortSubsetIndexBuffersFromAxis>("sortSubsetIndexBuffersFromAxis", "", "hMesh, nSubset, nAxisX, nAxisY, nAxisZ"),
    Row<&GetResourceHandle>("getResourceHandle", "hMesh", "sName"),
};

// These rows are offered to native callers only, and their result and argument texts are left
// empty.
constexpr ScriptAPIFunction kNativeOnly[] = {
    Row<&SetSubsetVertexPositions, ScriptRowFaces::kNativeOnly>("setSubsetVertexPositions", "", ""),
    Row<&SetSubsetVertexNormals, ScriptRowFaces::kNativeOnly>("setSubsetVertexNormals", "", ""),
    Row<&SetSubsetVertexTexCoords, ScriptRowFaces::kNativeOnly>("setSubsetVertexTexCoords", "", ""),
};

constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kLockModeRead", GFXBufferData::kLockRead),
                                            ScriptAPINumber("kLockModeWrite", GFXBufferData::kLockWrite),
                                            ScriptAPINumber("kLockModeReadWrite", GFXBufferData::kLockReadWrite)};
// An older name with the same value as kLockModeReadWrite, held in a list apart from the current
// constants.
constexpr ScriptAPIConstant kDeprecatedConstants[] = {ScriptAPINumber("kLockReadWrite", GFXBufferData::kLockReadWrite, 1)};

// The deprecated list is written out by hand with no functions and a count of 1, so that count has
// to follow the size of kDeprecatedConstants; MakeList takes the arrays themselves.
constinit const ScriptAPIPackage oPackage("mesh", ScriptAPIPackage::MakeList(kFunctions, kConstants), {},
                                          ScriptAPIPackage::List{nullptr, 0, kDeprecatedConstants, 1}, ScriptAPIPackage::MakeList(kNativeOnly));
}
}

const ScriptAPIPackage& AIScriptAPI_Mesh::GetInstance() { return MeshRows::oPackage; }
}
