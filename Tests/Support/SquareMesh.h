/*
 * Builds a four-vertex test mesh directly from engine buffers: positions and normals go in under a
 * write lock, then the caller's indices, and a new subset receives both buffers before the bounds
 * are updated. A failed ASSERT returns only from this helper, so the caller has to check for a
 * fatal failure itself before it uses the mesh.
 */
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore::Testing
{
// A square of side 4 in the xy plane facing +z, its corners counter-clockwise from the lower left, drawn
// through `indices` as `kind`.
inline void FillSquare(GFXMesh& mesh, uint32 kind, const std::vector<uint32>& indices)
{
    GFXMeshSubset* subset = mesh.AddSubset();
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 4, vertices, nullptr));
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, uint32(indices.size()), buffer, nullptr));
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    // As a triangle list, the indices 0, 1, 2, 0, 2, 3 cover the square with two counter-clockwise
    // triangles.
    const Vector3 corners[4] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    for (uint32 v = 0; v < 4; ++v)
    {
        *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) = corners[v];
        *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal) = Vector3(0, 0, 1);
    }
    vertices->Unlock();
    ASSERT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    for (uint32 i = 0; i < indices.size(); ++i)
        buffer->WriteIndex(i, indices[i]);
    buffer->Unlock();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(buffer);
    subset->SetPrimitiveType(kind);
    // The local references are given up only once the subset has been handed both buffers.
    vertices->Release();
    buffer->Release();
    mesh.UpdateBoundingVolumes();
}
}
