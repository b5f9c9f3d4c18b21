#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// What static collision needs of a mesh: per subset, its primitive kind, its vertex positions and
// triangle indices, and the collision surface ID of the subset's material. Mesh resources answer it;
// until they exist, whoever holds the geometry does.
class CollisionMesh
{
public:
    struct Subset
    {
        bool bTriangleList = true;
        // Degenerate triangles are kept rather than dropped.
        bool bKeepsNullAreaTriangles = false;
        const Vector3* pVertices = nullptr;
        uint32 iVertexCount = 0;
        // Null: one index per vertex, in order.
        const uint32* pIndices = nullptr;
        uint32 iIndexCount = 0;
        uint8 iSurfaceID = 0;
    };

    CollisionMesh() = default;
    CollisionMesh(const CollisionMesh&) = delete;
    CollisionMesh& operator=(const CollisionMesh&) = delete;
    virtual ~CollisionMesh() = default;

    [[nodiscard]] virtual const char* GetName() const = 0;
    [[nodiscard]] virtual uint32 GetSubsetCount() const = 0;
    // False when the subset has no vertices to read.
    [[nodiscard]] virtual bool GetSubset(uint32 index, Subset& subset) const = 0;
};
}
