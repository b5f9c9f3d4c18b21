/*
 * Rebuilds the engine's chunk tree as a flat list of nodes that refer to each other by index. The
 * constructor walks the root ranges and builds each root's whole subtree before the next root,
 * while Build splits a range and works out a node's covered cells from its children on the way
 * back up. Node numbers follow from the order of the Add calls, so changing that order changes
 * which node a texture name belongs to.
 */
#include "Tools/Terrain/TerrainTreeLayout.h"

#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"

#include <algorithm>

namespace Quorin::Tools
{
using EngineCore::TerrainChunkTree;

TerrainTreeLayout::TerrainTreeLayout(uint32 chunksX, uint32 chunksZ) : iChunksX(chunksX)
{
    TerrainChunkTree::Range range;
    for (uint32 r = 0; TerrainChunkTree::GetRootRange(chunksX, chunksZ, r, range); ++r)
    {
        aRoots.push_back(uint32(aNodes.size()));
        Build(Add(kNone), range);
    }
}

// May move the whole list in memory, so a reference to a node must not be kept across a call.
uint32 TerrainTreeLayout::Add(uint32 parent)
{
    Node node;
    node.iParent = parent;
    aNodes.push_back(node);
    return uint32(aNodes.size() - 1);
}

void TerrainTreeLayout::Build(uint32 node, const uint32 (&range)[4])
{
    if (TerrainChunkTree::IsSingleChunk(range))
    {
        // A range empty along one axis repeats the chunk at its begin, as the engine's does.
        Node& leaf = aNodes[node];
        // Chunks are numbered row by row: in a grid 8 wide, row 2 and column 3 give 3 + 2 × 8 =
        // 19.
        leaf.iChunk = range[2] + range[0] * iChunksX;
        leaf.iColumnBegin = range[2];
        leaf.iColumnEnd = range[2] + 1;
        leaf.iRowBegin = range[0];
        leaf.iRowEnd = range[0] + 1;
        return;
    }
    TerrainChunkTree::Range ranges[4];
    TerrainChunkTree::GetQuarterRanges(range, ranges);
    // The four children first, then each built, as the engine orders its nodes.
    for (uint32 c = 0; c < 4; ++c)
        aNodes[node].aChildren[c] = Add(node);
    for (uint32 c = 0; c < 4; ++c)
    {
        // The index is copied because Build grows aNodes; the references below are taken only once
        // it has returned.
        const uint32 child = aNodes[node].aChildren[c];
        Build(child, ranges[c]);
        const Node& built = aNodes[child];
        Node& parent = aNodes[node];
        // The first child's bounds are copied, not merged: the parent's begin values start at 0,
        // and a minimum taken with them would stay 0.
        const bool first = c == 0;
        parent.iColumnBegin = first ? built.iColumnBegin : std::min(parent.iColumnBegin, built.iColumnBegin);
        parent.iColumnEnd = first ? built.iColumnEnd : std::max(parent.iColumnEnd, built.iColumnEnd);
        parent.iRowBegin = first ? built.iRowBegin : std::min(parent.iRowBegin, built.iRowBegin);
        parent.iRowEnd = first ? built.iRowEnd : std::max(parent.iRowEnd, built.iRowEnd);
    }
}
}
