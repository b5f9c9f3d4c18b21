/*
 * Adds simple shapes to a mesh, one subset each. The box comes from the engine's generator, the
 * sphere and the plane are two ways of placing the vertices of AddGrid, and the disc is written
 * directly as a centre with a rim. The grid and the disc create both buffers, fill them under a
 * lock, attach them to the subset and then release their own references. Segment and division
 * counts are checked before a subset is added, so a refused count leaves the mesh as it was.
 */
#include "Tools/Mesh/MeshShapes.h"

#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

constexpr float kPi = 3.14159265358979f;

// A grid of (columns + 1) x (rows + 1) vertices placed by `place` (u and v from 0 to 1), two
// triangles a cell.
template <typename Place>
bool AddGrid(GFXMesh& mesh, uint32 columns, uint32 rows, Place&& place)
{
    // Each row has one vertex more than it has cells: 4 columns and 2 rows make 5 x 3 = 15
    // vertices and 4 x 2 x 6 = 48 indices.
    const uint32 vertexCount = (columns + 1) * (rows + 1);
    GFXMeshSubset* subset = mesh.AddSubset();
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    if (!subset || !GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, vertexCount, vertices, nullptr) ||
        !GFXIndexBuffer::Create(vertexCount < 65536 ? 2 : 4, GFXBufferData::kDynamicStatic, 0, columns * rows * 6, indices, nullptr))
    {
        // The index buffer is tried only after the vertex buffer succeeds, so the vertex buffer is
        // the only one that can need releasing.
        if (vertices)
            vertices->Release();
        return false;
    }
    if (vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 r = 0, v = 0; r <= rows; ++r)
            for (uint32 c = 0; c <= columns; ++c, ++v)
            {
                // Both counts must be above 0. The last column and row give exactly 1.
                const Vector2 uv(float(c) / columns, float(r) / rows);
                // `place` writes straight into the locked buffer, so it must set both the position
                // and the normal.
                place(uv, *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition), *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal));
                *vertices->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = uv;
            }
        vertices->Unlock();
    }
    if (indices->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        uint32 i = 0;
        for (uint32 r = 0; r < rows; ++r)
            for (uint32 c = 0; c < columns; ++c)
            {
                // The cell's corners: a, b next to it in the row, d and e below them in the next
                // row. With 4 columns, cell r = 1, c = 2 has a = 7, b = 8, d = 12, e = 13, giving
                // triangles 7 12 8 and 8 12 13.
                const uint32 a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
                for (uint32 index : {a, d, b, b, d, e})
                    indices->WriteIndex(i++, index);
            }
        indices->Unlock();
    }
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    return subset->Optimize();
}
}

bool MeshShapes::AddBox(GFXMesh& mesh, const Vector3& size) { return GFXMeshGenerator::GetInstance().CreateBox(mesh.AddSubset(), size, Vector3()); }

bool MeshShapes::AddSphere(GFXMesh& mesh, float radius, uint32 segments)
{
    if (segments < 3)
        return false;
    // Half as many rows as segments, rounded up, since the rows span half a turn: 8 segments give
    // 4 rows, 3 give 2. The first and last columns share their positions but not their u, so the
    // texture can close at the seam.
    return AddGrid(mesh, segments, (segments + 1) / 2, [radius](const Vector2& uv, Vector3& position, Vector3& normal) {
        // Turning westwards as u grows winds the grid's triangles counter-clockwise seen from outside,
        // as the other shapes face.
        const float around = -uv.x * 2.0f * kPi, down = uv.y * kPi;
        // Already of unit length, so scaling it by the radius gives the position. At u = 0, v =
        // 0.5 it points along +x.
        normal = Vector3(std::sin(down) * std::cos(around), std::cos(down), std::sin(down) * std::sin(around));
        position = normal * radius;
    });
}

bool MeshShapes::AddPlane(GFXMesh& mesh, float width, float depth, uint32 divisions)
{
    if (!divisions)
        return false;
    return AddGrid(mesh, divisions, divisions, [width, depth](const Vector2& uv, Vector3& position, Vector3& normal) {
        // Centred on the origin. Rows advance along +z and columns along +x, so the grid's a, d, b
        // order winds the triangles to face +y, matching the normal.
        position = Vector3((uv.x - 0.5f) * width, 0.0f, (uv.y - 0.5f) * depth);
        normal = Vector3(0, 1, 0);
    });
}

bool MeshShapes::AddDisc(GFXMesh& mesh, float radius, uint32 segments)
{
    if (segments < 3)
        return false;
    GFXMeshSubset* subset = mesh.AddSubset();
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    // Vertex 0 is the centre and 1 to `segments` are the rim, which has no doubled seam vertex.
    if (!subset || !GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, segments + 1, vertices, nullptr) ||
        !GFXIndexBuffer::Create(segments + 1 < 65536 ? 2 : 4, GFXBufferData::kDynamicStatic, 0, segments * 3, indices, nullptr))
    {
        if (vertices)
            vertices->Release();
        return false;
    }
    if (vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 v = 0; v <= segments; ++v)
        {
            // The rim turns clockwise seen from above, so that the triangles face +y.
            const float angle = -2.0f * kPi * float(v ? v - 1 : 0) / float(segments), along = v ? 1.0f : 0.0f;
            // For the centre `along` is 0, which puts it at the origin with coordinates (0.5,
            // 0.5). The rim's coordinates trace the circle that fits the unit square.
            const Vector2 unit(std::cos(angle) * along, std::sin(angle) * along);
            *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) = Vector3(unit.x * radius, 0.0f, unit.y * radius);
            *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal) = Vector3(0, 1, 0);
            *vertices->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = Vector2(0.5f + 0.5f * unit.x, 0.5f + 0.5f * unit.y);
        }
        vertices->Unlock();
    }
    if (indices->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 s = 0; s < segments; ++s)
        {
            indices->WriteIndex(s * 3, 0);
            indices->WriteIndex(s * 3 + 1, s + 1);
            // Wraps the last triangle round to the first rim vertex: with 6 segments, s = 5 gives
            // 6 % 6 + 1 = 1.
            indices->WriteIndex(s * 3 + 2, (s + 1) % segments + 1);
        }
        indices->Unlock();
    }
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    return subset->ComputeBoundingBox();
}
}
