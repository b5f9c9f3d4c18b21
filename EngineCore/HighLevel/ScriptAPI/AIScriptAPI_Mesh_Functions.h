#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

#include <tuple>

namespace Quorin::EngineCore
{
class GFXIndexBuffer;
class GFXMesh;
class GFXMeshSubset;
class GFXVertexBuffer;

// The mesh package's functions: buffers and their data in AIScriptAPI_Mesh_Data.cpp, the rest in
// AIScriptAPI_Mesh.cpp with the rows.
namespace MeshPackage
{
using MeshHandle = ScriptHandle<ScriptHandleTable::kKindMesh, GFXMesh>;
using Nil = ScriptOptional<float>;
using Vector = std::tuple<float, float, float>;

// The subset at an index; none past the end.
[[nodiscard]] GFXMeshSubset* SubsetOf(const MeshHandle& mesh, uint32 subset);
// LOD levels as scripts number them: 0 the subset's own indices, k the k-th LOD entry.
[[nodiscard]] uint32 GetLODEntryCount(const GFXMeshSubset& subset);
[[nodiscard]] GFXIndexBuffer* GetLevelBuffer(const GFXMeshSubset& subset, uint32 level);

// The objects of the running game's scenes whose shapes show `mesh` learn that its subset's vertices
// changed, or (for `kAllSubsets`) that its subsets and bounds did.
static constexpr uint32 kAllSubsets = 0xFFFFFFFF;
void MeshChanged(const GFXMesh& mesh, uint32 subset);

[[nodiscard]] uint32 GetSubsetVertexCount(MeshHandle mesh, uint32 subset);
[[nodiscard]] uint32 GetSubsetIndexCount(MeshHandle mesh, uint32 subset, uint32 level);
[[nodiscard]] uint32 GetSubsetLODCount(MeshHandle mesh, uint32 subset);
bool CreateSubsetVertexBuffer(MeshHandle mesh, uint32 subset, uint32 count);
void DestroySubsetVertexBuffer(MeshHandle mesh, uint32 subset);
bool CreateSubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level, uint32 count, ScriptOptional<bool> wide, ScriptOptional<float> threshold);
void DestroySubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level);
void DestroySubsetIndexBuffers(MeshHandle mesh, uint32 subset, bool rebuildVertexBuffer);
bool LockSubsetVertexBuffer(MeshHandle mesh, uint32 subset, uint32 mode);
void UnlockSubsetVertexBuffer(MeshHandle mesh, uint32 subset);
bool LockSubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level, uint32 mode);
void UnlockSubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level);
void SetSubsetVertexBufferDynamic(MeshHandle mesh, uint32 subset, bool dynamic);
[[nodiscard]] bool IsSubsetVertexBufferDynamic(MeshHandle mesh, uint32 subset);
void SetSubsetIndexBufferDynamic(MeshHandle mesh, uint32 subset, uint32 level, bool dynamic);
[[nodiscard]] bool IsSubsetIndexBufferDynamic(MeshHandle mesh, uint32 subset, uint32 level);

// Vertex data through the lock; a vertex, set or component the buffer lacks is never reached.
void SetSubsetVertexPosition(MeshHandle mesh, uint32 subset, uint32 vertex, float x, float y, float z);
[[nodiscard]] std::tuple<Nil, Nil, Nil> GetSubsetVertexPosition(MeshHandle mesh, uint32 subset, uint32 vertex);
void SetSubsetVertexNormal(MeshHandle mesh, uint32 subset, uint32 vertex, float i, float j, float k);
[[nodiscard]] std::tuple<Nil, Nil, Nil> GetSubsetVertexNormal(MeshHandle mesh, uint32 subset, uint32 vertex);
// The record names the second coordinate "v", a value's letter.
void SetSubsetVertexTexCoord(MeshHandle mesh, uint32 subset, uint32 vertex, uint32 set, float u, ScriptMisnamed<float> v);
[[nodiscard]] std::tuple<Nil, Nil> GetSubsetVertexTexCoord(MeshHandle mesh, uint32 subset, uint32 vertex, uint32 set);
void SetSubsetIndexValue(MeshHandle mesh, uint32 subset, uint32 level, uint32 index, uint32 value);
[[nodiscard]] Nil GetSubsetIndexValue(MeshHandle mesh, uint32 subset, uint32 level, uint32 index);
void SetSubsetValidIndexCount(MeshHandle mesh, uint32 subset, uint32 level, uint32 count);
int SetSubsetVertexPositions(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs);
int SetSubsetVertexNormals(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs);
int SetSubsetVertexTexCoords(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs);
}
}
