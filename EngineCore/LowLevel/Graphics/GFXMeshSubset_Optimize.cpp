#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSorting.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Quorin::EngineCore
{
namespace
{
// Rewrites every index through `map`.
bool Remap(GFXIndexBuffer* buffer, const Array<uint32, kMemoryTagMeshes>& map)
{
    if (!buffer || !buffer->GetIndexCount())
        return true;
    if (!buffer->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
        return false;
    for (uint32 i = 0; i < buffer->GetIndexCount(); ++i)
    {
        const uint32 index = buffer->ReadIndex(i);
        buffer->WriteIndex(i, index < map.GetCount() ? map[index] : index);
    }
    buffer->Unlock();
    return true;
}
}

bool GFXMeshSubset::Optimize()
{
    if (!pIndexBuffer || !pVertexBuffer)
        return false;
    if (pIndexBuffer->GetIndexCount() < 3)
        return true;
    GFXVertexBuffer& vertices = *pVertexBuffer;
    const uint32 count = vertices.GetVertexCount();
    if (!vertices.HasComponent(GFXVertexBuffer::kPosition) || !CheckIndices(pIndexBuffer, "Optimized index buffer"))
        return false;
    ComputeBoundingBox();
    GFXMeshSorting sorted;
    // Each vertex maps to the first equal one; one table serves the indices of every LOD alike.
    Array<uint32, kMemoryTagMeshes> map;
    Array<uint8, kMemoryTagMeshes> used;
    if (!sorted.Build(count, [&](uint32 v) { return (*vertices.GetComponent<Vector3>(v, GFXVertexBuffer::kPosition) - oBox.oMin).GetLength(); }) ||
        map.AddEmpty(count, false) == kNotFound || used.AddEmpty(count) == kNotFound)
        return false;
    for (uint32 v = 0; v < count; ++v)
        map[v] = v;
    for (uint32 i = 0; i + 1 < count; ++i)
        if (map[i] == i)
            sorted.ForEachNear(i, [&](uint32 j) {
                if (j > i && map[j] == j && vertices.Compare(i, j))
                    map[j] = i;
            });
    if (!Remap(pIndexBuffer, map))
        return false;
    for (GFXLODInfo& lod : aLODs)
        if (CheckIndices(lod.pIndexBuffer, "LOD index buffer"))
            Remap(lod.pIndexBuffer, map);
    // Vertices no index uses go, and the others move down over them.
    for (uint32 i = 0; i < pIndexBuffer->GetIndexCount(); ++i)
        used[pIndexBuffer->ReadIndex(i)] = 1;
    for (GFXLODInfo& lod : aLODs)
        if (lod.pIndexBuffer)
            for (uint32 i = 0; i < lod.pIndexBuffer->GetIndexCount(); ++i)
                if (lod.pIndexBuffer->ReadIndex(i) < count)
                    used[lod.pIndexBuffer->ReadIndex(i)] = 1;
    uint32 kept = 0;
    for (uint32 v = 0; v < count; ++v)
        map[v] = used[v] ? kept++ : v;
    if (kept != count)
    {
        if (!vertices.Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
            return false;
        uint8* data = static_cast<uint8*>(vertices.GetLockedPointer());
        for (uint32 v = 0; v < count; ++v)
            if (used[v] && map[v] != v)
                std::memcpy(data + uint64(map[v]) * vertices.GetStride(), data + uint64(v) * vertices.GetStride(), vertices.GetStride());
        vertices.Unlock();
        vertices.Resize(kept);
        Remap(pIndexBuffer, map);
        for (GFXLODInfo& lod : aLODs)
            Remap(lod.pIndexBuffer, map);
        // Tangents and the tree followed the old vertex order.
        DestroyTangentBuffer();
        DestroyCullingTree();
    }
    pIndexBuffer->Optimize(iPrimitiveType == kTriangleList);
    return true;
}

bool GFXMeshSubset::SortIndicesAlongAxis(const Vector3& axis)
{
    if (!pIndexBuffer || !pVertexBuffer || iPrimitiveType != kTriangleList || !pVertexBuffer->HasComponent(GFXVertexBuffer::kPosition) ||
        !CheckIndices(pIndexBuffer, "Sorted index buffer"))
        return false;
    struct Triangle
    {
        float fKey;
        uint32 aCorners[3];
    };
    const uint32 count = pIndexBuffer->GetIndexCount() / 3;
    Array<Triangle, kMemoryTagMeshes> triangles;
    if (triangles.AddEmpty(count, false) == kNotFound)
        return false;
    for (uint32 t = 0; t < count; ++t)
    {
        Triangle& triangle = triangles[t];
        triangle.fKey = std::numeric_limits<float>::infinity();
        for (uint32 c = 0; c < 3; ++c)
        {
            const uint32 index = pIndexBuffer->ReadIndex(3 * t + c);
            triangle.aCorners[c] = index;
            // The distance from the box minimum to the point whose coordinates are all the corner's
            // step along the axis.
            const float along = Dot(axis, *pVertexBuffer->GetComponent<Vector3>(index, GFXVertexBuffer::kPosition) - oBox.oMin);
            triangle.fKey = std::min(triangle.fKey, (oBox.oMin - Vector3(along, along, along)).GetLength());
        }
    }
    std::sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) { return a.fKey < b.fKey; });
    if (count && !pIndexBuffer->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
        return false;
    for (uint32 t = 0; t < count; ++t)
        for (uint32 c = 0; c < 3; ++c)
            pIndexBuffer->WriteIndex(3 * t + c, triangles[t].aCorners[c]);
    if (count)
        pIndexBuffer->Unlock();
    return true;
}
}
