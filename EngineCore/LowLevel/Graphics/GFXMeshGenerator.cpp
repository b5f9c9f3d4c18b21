/*
 * Turns constant corner tables into triangle-list subsets of a box. Both public builders go
 * through `FillSubset`, which scales the tables' corner signs by half the box size, writes
 * positions and texture coordinates into a new vertex buffer and lets the subset derive normals
 * and indices. The generator keeps no data of its own between calls. The winding in the tables
 * decides which way the normals face, so the corner order matters as much as the signs.
 */
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"

#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
// z-, x+, z+, x-, y+, y-: wound so that the face normals point into the box.
constexpr GFXMeshGenerator::Face kInwardFaces[6] = {
    {{{1, 1, -1}, {1, 1}}, {{-1, 1, -1}, {0, 1}}, {{-1, -1, -1}, {0, 0}}, {{-1, -1, -1}, {0, 0}}, {{1, -1, -1}, {1, 0}}, {{1, 1, -1}, {1, 1}}},
    {{{1, 1, 1}, {1, 1}}, {{1, 1, -1}, {0, 1}}, {{1, -1, -1}, {0, 0}}, {{1, -1, -1}, {0, 0}}, {{1, -1, 1}, {1, 0}}, {{1, 1, 1}, {1, 1}}},
    {{{1, 1, 1}, {0, 1}}, {{1, -1, 1}, {0, 0}}, {{-1, -1, 1}, {1, 0}}, {{-1, -1, 1}, {1, 0}}, {{-1, 1, 1}, {1, 1}}, {{1, 1, 1}, {0, 1}}},
    {{{-1, 1, 1}, {0, 1}}, {{-1, -1, 1}, {0, 0}}, {{-1, -1, -1}, {1, 0}}, {{-1, -1, -1}, {1, 0}}, {{-1, 1, -1}, {1, 1}}, {{-1, 1, 1}, {0, 1}}},
    {{{1, 1, 1}, {1, 1}}, {{-1, 1, 1}, {0, 1}}, {{-1, 1, -1}, {0, 0}}, {{-1, 1, -1}, {0, 0}}, {{1, 1, -1}, {1, 0}}, {{1, 1, 1}, {1, 1}}},
    {{{1, -1, 1}, {1, 0}}, {{1, -1, -1}, {1, 1}}, {{-1, -1, -1}, {0, 1}}, {{-1, -1, -1}, {0, 1}}, {{-1, -1, 1}, {0, 0}}, {{1, -1, 1}, {1, 0}}}};

// y+, y-, x-, x+, z+, z-: wound so that the face normals point out.
constexpr GFXMeshGenerator::Face kOutwardFaces[6] = {
    {{{1, 1, 1}, {1, 0}}, {{1, 1, -1}, {1, 1}}, {{-1, 1, -1}, {0, 1}}, {{-1, 1, -1}, {0, 1}}, {{-1, 1, 1}, {0, 0}}, {{1, 1, 1}, {1, 0}}},
    {{{1, -1, 1}, {1, 1}}, {{-1, -1, -1}, {0, 0}}, {{1, -1, -1}, {1, 0}}, {{-1, -1, -1}, {0, 0}}, {{1, -1, 1}, {1, 1}}, {{-1, -1, 1}, {0, 1}}},
    {{{-1, 1, 1}, {1, 1}}, {{-1, 1, -1}, {0, 1}}, {{-1, -1, -1}, {0, 0}}, {{-1, -1, -1}, {0, 0}}, {{-1, -1, 1}, {1, 0}}, {{-1, 1, 1}, {1, 1}}},
    {{{1, 1, 1}, {0, 1}}, {{1, -1, -1}, {1, 0}}, {{1, 1, -1}, {1, 1}}, {{1, -1, -1}, {1, 0}}, {{1, 1, 1}, {0, 1}}, {{1, -1, 1}, {0, 0}}},
    {{{1, 1, 1}, {1, 1}}, {{-1, -1, 1}, {0, 0}}, {{1, -1, 1}, {1, 0}}, {{-1, -1, 1}, {0, 0}}, {{1, 1, 1}, {1, 1}}, {{-1, 1, 1}, {0, 1}}},
    {{{1, 1, -1}, {0, 1}}, {{1, -1, -1}, {0, 0}}, {{-1, -1, -1}, {1, 0}}, {{-1, -1, -1}, {1, 0}}, {{-1, 1, -1}, {1, 1}}, {{1, 1, -1}, {0, 1}}}};
}

// The instance is built on the first call and shared by all callers after it.
GFXMeshGenerator& GFXMeshGenerator::GetInstance()
{
    static GFXMeshGenerator instance;
    return instance;
}

// `faces` points to `faceCount` whole faces of six vertices, two triangles that repeat their two
// shared corners. Size components should be positive: a single negative one mirrors the box and
// reverses its winding.
bool GFXMeshGenerator::FillSubset(GFXMeshSubset* subset, const Face* faces, uint32 faceCount, const Vector3& size, const Vector3& center)
{
    GFXVertexBuffer* vertices = nullptr;
    // The subset is tested first, so no buffer is created when there is nothing to receive it.
    if (!subset || !GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, faceCount * 6, vertices, GFXBufferData::GetDefaultHost()))
        return false;
    if (vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        // Signs are 1 or -1, so half the size takes the centre to a side: size (2, 4, 6) and signs
        // (1, -1, 1) give the offset (1, -2, 3).
        const Vector3 half = size * 0.5f;
        for (uint32 f = 0; f < faceCount; ++f)
            for (uint32 c = 0; c < 6; ++c)
            {
                const FaceVertex& corner = faces[f][c];
                // Faces lie one after another in the buffer: corner 3 of face 2 is vertex 15.
                const uint32 v = f * 6 + c;
                *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) =
                    center + MultiplyComponents(half, Vector3(corner.aSign[0], corner.aSign[1], corner.aSign[2]));
                *vertices->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = Vector2(corner.aUV[0], corner.aUV[1]);
            }
        vertices->Unlock();
    }
    subset->SetVertexBuffer(vertices);
    subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
    vertices->Release();
    // The vertices and the primitive type must be set before this, since normals are worked out
    // from the triangles. Optimizing comes last, once normals and indices exist.
    subset->ComputeFaceNormals();
    subset->CreateSequentialIndexBuffer();
    subset->Optimize();
    return true;
}

bool GFXMeshGenerator::CreateBoxFaces(GFXMesh* mesh, const Vector3& size)
{
    if (!mesh)
        return false;
    // Each face goes in as an array of one, into a subset of its own. A failure returns at once
    // and leaves the subsets added so far in the mesh.
    for (const Face& face : kInwardFaces)
        if (!FillSubset(mesh->AddSubset(), &face, 1, size, Vector3()))
            return false;
    return true;
}

bool GFXMeshGenerator::CreateBox(GFXMeshSubset* subset, const Vector3& size, const Vector3& center)
{
    return FillSubset(subset, kOutwardFaces, 6, size, center);
}
}
