#pragma once

#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore::Testing
{
// Two triangles over the unit square's left `width` that sample it mirrored (u = 1 - x): the vertex
// buffer of the full-screen mesh passes, with one reference for the caller; null when it cannot be made.
inline GFXVertexBuffer* CreateMirrorVertices(float width)
{
    GFXVertexBuffer* vertices = nullptr;
    if (!GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 6, vertices, GFXBufferData::GetDefaultHost()))
        return nullptr;
    if (!vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        vertices->Release();
        return nullptr;
    }
    const float corners[6][2] = {{0.0f, 0.0f}, {width, 0.0f}, {width, 1.0f}, {0.0f, 0.0f}, {width, 1.0f}, {0.0f, 1.0f}};
    for (uint32 v = 0; v < 6; ++v)
    {
        *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) = Vector3(corners[v][0], corners[v][1], 0.0f);
        *vertices->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = Vector2(1.0f - corners[v][0], corners[v][1]);
    }
    vertices->Unlock();
    return vertices;
}

// The same as a mesh: its first subset, with sequential indices.
inline bool FillMirrorMesh(GFXMesh& mesh, float width)
{
    GFXVertexBuffer* vertices = CreateMirrorVertices(width);
    if (!vertices)
        return false;
    GFXMeshSubset* subset = mesh.AddSubset();
    subset->SetVertexBuffer(vertices);
    subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
    vertices->Release();
    return subset->CreateSequentialIndexBuffer();
}
}
