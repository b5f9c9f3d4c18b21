#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"

namespace Quorin::EngineCore
{
class Frustum;
class GFXIndexBuffer;
class GFXVertexBuffer;
class Matrix44;

// The triangles of a subset sorted into a binary tree of boxes, so that a frame draws only those of the
// boxes the view sees. Keeps its own copy of the indices (16-bit: at most 65535 vertices).
class GFXCullingTree
{
public:
    // Nodes with fewer indices stay leaves.
    static constexpr uint32 kMinSplitIndices = 385;

    struct Node
    {
        float fSplitValue;
        uint8 iSplitAxis;
        int32 iUpperChild;
        int32 iLowerChild;
        int32 iParent;
        uint32 iFirstIndex;
        uint32 iIndexCount;
        Box oBox;
    };

    // False, with an empty tree, without vertices, past 65535 vertices, with an empty index buffer or
    // a box of no size.
    bool Build(const GFXVertexBuffer* vertices, const GFXIndexBuffer* indices, uint32 maxDepth);
    // Fills `output` with the triangles of the boxes the frustum sees (carried into the mesh's space
    // through `transform` when given) and sets its draw count.
    bool Cull(GFXIndexBuffer* output, const Frustum& frustum, const Matrix44* transform) const;

    [[nodiscard]] const Array<Node, kMemoryTagMeshes>& GetNodes() const { return aNodes; }
    [[nodiscard]] const Array<uint16, kMemoryTagMeshes>& GetIndices() const { return aIndices; }
    [[nodiscard]] uint32 GetLevelCount() const { return iLevelCount; }

private:
    using WorkList = Array<uint16, kMemoryTagMeshes>;

    void Clear();
    [[nodiscard]] static uint8 ChooseSplitAxis(const Box& box);
    void SplitNode(const GFXVertexBuffer& vertices, uint32 node, uint32 depth, WorkList& work, uint32 first, uint32 count);
    void CullNode(uint32 node, const Frustum& frustum, uint8* output, uint32 capacity, uint32 indexSize, uint32& written) const;

    Array<Node, kMemoryTagMeshes> aNodes;
    Array<uint16, kMemoryTagMeshes> aIndices;
    uint32 iLevelCount = 0;
    uint32 iSmallestSplitDepth = 0;
};
}
