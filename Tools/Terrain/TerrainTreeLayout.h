#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <vector>

namespace Quorin::Tools
{
// The chunk tree the engine builds over a grid of chunks: square roots side by side along the longer
// axis, each split into quarters down to single chunks, the nodes in the engine's order (each root,
// then a node's four children before any of theirs).
class TerrainTreeLayout
{
public:
    static constexpr uint32 kNone = 0xFFFFFFFFu;

    struct Node
    {
        uint32 iParent = kNone;
        // The chunk a leaf shows; kNone for an interior node.
        uint32 iChunk = kNone;
        uint32 aChildren[4] = {kNone, kNone, kNone, kNone};
        // The chunks' cells the node covers, its columns (along x) and rows (along z): first, past last.
        uint32 iColumnBegin = 0, iColumnEnd = 0, iRowBegin = 0, iRowEnd = 0;
    };

    TerrainTreeLayout(uint32 chunksX, uint32 chunksZ);

    const std::vector<Node>& GetNodes() const { return aNodes; }
    const std::vector<uint32>& GetRoots() const { return aRoots; }

private:
    uint32 Add(uint32 parent);
    void Build(uint32 node, const uint32 (&range)[4]);

    uint32 iChunksX;
    std::vector<Node> aNodes;
    std::vector<uint32> aRoots;
};
}
