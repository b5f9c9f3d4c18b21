#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXIndexBuffer;
class GFXMaterial;
class GFXMeshInstance;
class GFXMeshSubset;
class GFXVertexBuffer;
class Matrix44;

// Bakes the meshes of several instances, each carried into the target's space by its own matrix, into
// one mesh with as few subsets as possible: a subset is shared while the vertex format, the indexing,
// the material and the presence of vertex colours agree and the 16-bit index range allows. Buffers
// are built in client memory and made static once, at `Finish`. Only triangle lists are baked.
class GFXMeshCombiner
{
public:
    // Vertices a shared subset stays below.
    static constexpr uint32 kMaxSubsetVertices = 0xFFFF;

    // Whether an instance can be baked: a mesh without a skeleton, no lightmap, and no override but
    // effect map 0's additional coordinate transform (which is baked in).
    [[nodiscard]] static bool CanCombine(const GFXMeshInstance& instance);

    // `target` holds the mesh that receives the subsets, and receives their materials and colours.
    explicit GFXMeshCombiner(GFXMeshInstance& target) : oTarget(target) {}

    // Appends every subset of `source`'s mesh, its positions and normals carried by `transform` (row
    // vectors). Subsets that cannot be added are skipped; a buffer that cannot be grown leaves that
    // subset's copy incomplete.
    void Add(const GFXMeshInstance& source, const Matrix44& transform);
    // Makes every buffer static and updates the mesh's bounding volumes.
    void Finish();

private:
    struct Part;
    // The target subset `part` goes to: a compatible one, or a new one (none when it cannot be added).
    [[nodiscard]] int32 ChooseSubset(const Part& part) const;
    void AddSubset(const Part& part, const Matrix44& transform, float determinant);

    GFXMeshInstance& oTarget;
};
}
