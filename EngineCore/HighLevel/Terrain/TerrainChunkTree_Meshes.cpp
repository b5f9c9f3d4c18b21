/*
 * Gives tree nodes their grid meshes by sampling the terrain's surface into vertex and index
 * buffers, and keeps the latest ones in a bounded queue. kFlagMeshDue drives it: BuildNodeMesh
 * acts only while the flag is set, takes the mesh from the queue or makes and fills a new one,
 * puts it on the node's object and clears the flag. Releasing a node's mesh sets the flag again
 * but leaves the queue alone, so a node that returns soon can get the same mesh back. The queue
 * holds its own reference on each mesh.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Position, normal and one texture-coordinate pair.
constexpr uint8 kNodeVertexFormat = 1;
constexpr uint32 kNodeInstanceFlag = 0x1;
// Past this many vertices 16-bit indices would wrap onto the wrong vertices.
constexpr uint32 kShortIndexLimit = 0x10000;

// Writes indices of either width into a locked buffer, in order.
class IndexWriter
{
public:
    // The buffer must already be locked, as its pointer is taken once, here. Put does no bounds
    // check, so the caller has to write no more indices than the buffer was created with.
    explicit IndexWriter(GFXIndexBuffer& buffer) : pData(buffer.GetLockedPointer()), bWide(buffer.GetIndexSize() == 4) {}
    void Put(uint32 index)
    {
        if (bWide)
            static_cast<uint32*>(pData)[iAt++] = index;
        else
            static_cast<uint16*>(pData)[iAt++] = uint16(index);
    }
    void Put(std::initializer_list<uint32> indices)
    {
        for (uint32 index : indices)
            Put(index);
    }

private:
    void* pData;
    bool bWide;
    uint32 iAt = 0;
};

// Either pointer may be null, because the second buffer is not created when the first one fails.
void ReleaseBuffers(GFXVertexBuffer* vertices, GFXIndexBuffer* indices)
{
    if (vertices)
        vertices->Release();
    if (indices)
        indices->Release();
}
}

GFXMesh* TerrainChunkTree::FindNodeMesh(uint32 node) const
{
    // A linear search over at most kMeshCacheSize entries. The mesh comes back without a new
    // reference, so a caller that holds on to it must add one.
    for (uint32 k = 0; k < oNodeMeshes.GetCount(); ++k)
        if (oNodeMeshes[k].iNode == node)
            return oNodeMeshes[k].pMesh;
    return nullptr;
}

void TerrainChunkTree::KeepNodeMesh(uint32 node, GFXMesh* mesh)
{
    if (!mesh)
        return;
    CachedMesh oldest{};
    // The entry that goes is the one pushed first, not the one used least recently: finding a mesh
    // does not move it in the queue.
    if (oNodeMeshes.IsFull() && oNodeMeshes.Pop(oldest))
        oldest.pMesh->Release();
    // The reference is taken only once the push has succeeded, so each queued entry stands for
    // exactly one.
    if (oNodeMeshes.Push({node, mesh}))
        mesh->AddRef();
}

void TerrainChunkTree::ClearCaches()
{
    // Only the queue's references go; nodes are not marked due, and their objects are not touched.
    CachedMesh entry{};
    while (oNodeMeshes.Pop(entry))
        entry.pMesh->Release();
}

void TerrainChunkTree::ReleaseNodeMesh(uint32 index)
{
    Node& node = *aNodes[index];
    const ObjectShapeAttributes* shape = node.pObject ? node.pObject->GetShapeAttributes() : nullptr;
    GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr;
    if (instance && instance->GetMesh())
    {
        instance->SetMesh(nullptr);
        // The object's bounds were derived from the mesh that has just been taken off.
        node.pObject->InvalidateBoundingVolumesInternal(true, false);
    }
    // Set even when there was no mesh to take off, because BuildNodeMesh returns at once without
    // it.
    node.iFlags |= kFlagMeshDue;
}

void TerrainChunkTree::ReleaseSubtree(uint32 index)
{
    // Textures go along with the mesh, for this node and then for those below it. A leaf ends the
    // descent.
    ReleaseNodeMesh(index);
    for (uint32 slot = 0; slot < kTextureCount; ++slot)
        ReleaseNodeTexture(index, slot);
    const Node& node = *aNodes[index];
    if (node.IsLeaf())
        return;
    for (int32 child : node.aChildren)
        if (child >= 0)
            ReleaseSubtree(uint32(child));
}

bool TerrainChunkTree::FillNodeMesh(const Node& node, GFXMesh& mesh) const
{
    // Added before the resolution is looked at, so even a mesh without a grid has the subset 0
    // that BuildNodeMesh gives a material to.
    GFXMeshSubset* subset = mesh.AddSubset();
    const uint32 n = pTerrain ? pTerrain->GetNodeMeshResolution() : 0;
    if (!subset)
        return false;
    // A resolution of 0 asks for no grid at all.
    if (!n)
        return true;
    const Vector3 origin = node.pObject ? node.pObject->GetTransform().QueryGlobalTranslation() : Vector3();
    // Whole units, so that neighbouring nodes of one level sample the same points. Each axis steps
    // over its own side: a node over a range that is not square (a grid whose side is not a power of
    // two) is covered whole, not by a square as wide as its x side.
    const float stepX = std::floor(std::fabs(node.oBox.oMax.x - node.oBox.oMin.x) / float(n));
    const float stepZ = std::floor(std::fabs(node.oBox.oMax.z - node.oBox.oMin.z) / float(n));
    // `n / 2` is an integer division: 16 steps of 8 run from -64 to 64, but 5 steps of 4 run from
    // -8 to 12.
    const float halfX = stepX * float(n / 2), halfZ = stepZ * float(n / 2);
    const uint32 b = n + 1, grid = b * b;
    const bool interior = !node.IsLeaf();
    // Interior nodes get a skirt, a strip hanging from each side to cover cracks against
    // neighbours of another level. For n = 16 that makes 289 + 68 = 357 vertices and 1536 + 384 =
    // 1920 indices.
    const uint32 vertexCount = grid + (interior ? 4 * b : 0), indexCount = 6 * n * n + (interior ? 24 * n : 0);
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    // Exactly 65536 vertices still fit 16-bit indices, the last being 65535, hence the strict
    // comparison.
    if (!GFXVertexBuffer::Create(kNodeVertexFormat, GFXBufferData::kDynamicStatic, 0, vertexCount, vertices, GFXBufferData::GetDefaultHost()) ||
        !GFXIndexBuffer::Create(vertexCount > kShortIndexLimit ? 4 : 2, GFXBufferData::kDynamicStatic, 0, indexCount, indices,
                                GFXBufferData::GetDefaultHost()))
    {
        ReleaseBuffers(vertices, indices);
        return false;
    }
    const bool locked = vertices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart);
    if (locked)
    {
        const float floor = pTerrain->GetBox().oMin.y;
        const auto put = [&](uint32 k, float x, float z, bool skirt, const Vector2& uv) {
            const float height = GetNearestHeightAt(origin.x + x, origin.z + z);
            // A skirt vertex hangs kSkirtDepth under the surface but not below the terrain's box:
            // with the floor at 0, a height of 25 gives 15 and a height of 4 gives 0.
            const float y = skirt ? std::fmax(floor, height - kSkirtDepth) : height;
            *vertices->GetLockedComponent<Vector3>(k, GFXVertexBuffer::kPosition) = Vector3(x, y, z);
            *vertices->GetLockedComponent<Vector3>(k, GFXVertexBuffer::kNormal) = GetNearestNormalAt(origin.x + x, origin.z + z);
            *vertices->GetLockedComponent<Vector2>(k, GFXVertexBuffer::kTexCoord0) = uv;
        };
        // The far edges are computed, not taken as +halfX and +halfZ, since an odd n is not
        // centred.
        const float edgeX = -halfX + float(n) * stepX, edgeZ = -halfZ + float(n) * stepZ;
        // Vertex j + i * b lies i steps along x and j along z. The texture's u follows z and its v
        // follows x.
        for (uint32 i = 0; i <= n; ++i)
            for (uint32 j = 0; j <= n; ++j)
                put(j + i * b, -halfX + float(i) * stepX, -halfZ + float(j) * stepZ, false, Vector2(float(j) / float(n), float(i) / float(n)));
        for (uint32 k = 0; interior && k <= n; ++k)
        {
            // Each skirt vertex repeats the x, z and texture coordinates of the edge vertex above
            // it, so the edge's texels stretch down the strip.
            const float alongX = -halfX + float(k) * stepX, alongZ = -halfZ + float(k) * stepZ, t = float(k) / float(n);
            put(grid + k, alongX, -halfZ, true, Vector2(0.0f, t));
            put(grid + b + k, alongX, edgeZ, true, Vector2(1.0f, t));
            put(grid + 2 * b + k, -halfX, alongZ, true, Vector2(t, 0.0f));
            put(grid + 3 * b + k, edgeX, alongZ, true, Vector2(t, 1.0f));
        }
        vertices->Unlock();
    }
    if (locked && indices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart))
    {
        IndexWriter out(*indices);
        for (uint32 j = 0; j < n; ++j)
            for (uint32 i = 0; i < n; ++i)
            {
                const uint32 v = j + i * b;
                // Two triangles per cell: with n = 16 the first cell writes 0, 1, 18 and 18, 17,
                // 0.
                out.Put({v, v + 1, v + b + 1, v + b + 1, v + b, v});
            }
        const auto at = [b](uint32 i, uint32 j) { return j + i * b; };
        // First skirt vertex of each side; the order must match the one in which the vertex loop
        // wrote them.
        const uint32 z0 = grid, z1 = grid + b, x0 = grid + 2 * b, x1 = grid + 3 * b;
        // The index order differs from side to side so that every strip faces outwards under the
        // same winding that makes the grid face up.
        for (uint32 k = 0; interior && k < n; ++k)
            out.Put({at(k, 0), z0 + k + 1, z0 + k, z0 + k + 1, at(k, 0), at(k + 1, 0)});
        for (uint32 k = 0; interior && k < n; ++k)
            out.Put({at(k, n), z1 + k, z1 + k + 1, z1 + k + 1, at(k + 1, n), at(k, n)});
        for (uint32 k = 0; interior && k < n; ++k)
            out.Put({at(0, k), x0 + k, x0 + k + 1, x0 + k + 1, at(0, k + 1), at(0, k)});
        for (uint32 k = 0; interior && k < n; ++k)
            out.Put({at(n, k), x1 + k + 1, x1 + k, at(n, k + 1), x1 + k + 1, at(n, k)});
        indices->Unlock();
    }
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
    // Comes after the buffers are attached, so that the bounds can take in the new vertices.
    mesh.UpdateBoundingVolumes();
    // Gives up the references from creation; the subset now has the buffers.
    ReleaseBuffers(vertices, indices);
    return true;
}

void TerrainChunkTree::BuildNodeMesh(uint32 index)
{
    Node& node = *aNodes[index];
    if (!(node.iFlags & kFlagMeshDue))
        return;
    GFXMesh* mesh = FindNodeMesh(index);
    // A new mesh starts with a reference of ours and a queued one does not, so one is added to
    // balance the Release at the end.
    if (mesh)
        mesh->AddRef();
    else
    {
        ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
        mesh = factory ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(GFXMesh::kResourceType)) : nullptr;
        if (!mesh)
        {
            // Cleared although nothing was built, so that the node is not tried again until its
            // mesh is released.
            node.iFlags &= ~kFlagMeshDue;
            return;
        }
        // A mesh left empty is shown for now but not kept: the node builds it again when shown again.
        if (FillNodeMesh(node, *mesh))
            KeepNodeMesh(index, mesh);
        else
            Log::WarningF(LogCategory::kRendering, "Terrain node %u: its mesh could not be made, it is drawn empty", index);
    }
    // A node without an object has nothing to show the mesh on, yet a filled mesh stays in the
    // queue.
    if (ObjectShapeAttributes* shape = node.pObject ? node.pObject->GetShapeAttributes() : nullptr)
    {
        GFXMeshInstance* instance = shape->GetMeshInstance();
        if (instance)
        {
            instance->SetMesh(mesh);
            node.pObject->InvalidateBoundingVolumesInternal(true, false);
        }
        else if (shape->SetMesh(mesh))
            instance = shape->GetMeshInstance();
        // Applied after the mesh is set, and on both paths: the instance may have existed before
        // or come from SetMesh just now.
        if (instance)
        {
            instance->SetSubsetMaterial(0, pNodeMaterial);
            instance->SetOptions(instance->GetOptions() | kNodeInstanceFlag);
        }
        node.pObject->Update(true);
    }
    mesh->Release();
    node.iFlags &= ~kFlagMeshDue;
}
}
