/*
 * Reduces a grid to the floor nodes worth keeping and groups them into connected clusters. Heights
 * are gathered cell by cell into one flat array, with a table of where each cell starts; links are
 * computed from these two whenever they are needed and are not stored. A depth-first fill over the
 * links numbers the clusters, and nodes of clusters that are too small are then squeezed out.
 * Since that renumbers the nodes, the fill has to run again before the cluster data can be read.
 */
#include "Tools/Navigation/NavigationGridNodes.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Quorin::Tools
{
namespace
{
using Mesh = NavigationGrid::Mesh;

// As the engine's build: a node less than this many spacings under another of its cell is a duplicate.
constexpr float kFloorGap = 1.6f;
// Marks a node that the fill has not reached yet.
constexpr uint32 kNoCluster = ~0u;
// The grid offset (dx, dz) of each neighbour slot, as the engine links them.
constexpr int32 kSlotOffsets[Mesh::kNeighbourCount][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
}

bool NavigationGridNodes::Build(const NavigationGrid& grid)
{
    // Only the pointer is kept, so the grid must outlive this object's use of it.
    pGrid = &grid;
    if (!GatherCells() || !FindClusters())
        return false;
    const uint32 before = GetNodeCount();
    bool removed = false;
    if (!RemoveSmallClusters(removed) || (removed && !FindClusters()))
        return false;
    if (removed)
        EngineCore::Log::WarningF(EngineCore::LogCategory::kExport, "The build removed %u node(s), in clusters of fewer than %u", before - GetNodeCount(),
                                  grid.iMinimumClusterSize);
    return true;
}

bool NavigationGridNodes::GatherCells()
{
    const NavigationGrid& grid = *pGrid;
    const uint32 cells = grid.iWidth * grid.iDepth;
    aCellStarts.RemoveAll();
    aHeights.RemoveAll();
    // The extra entry closes the last cell, so a cell's end can be read as the next one's start.
    // The reserve assumes one node a cell, and more floors make the array grow.
    if (aCellStarts.AddEmpty(cells + 1, false) == kNotFound || !aHeights.Reserve(cells))
        return false;
    EngineCore::Array<float, EngineCore::kMemoryTagNavigation> heights;
    uint32 cell = 0;
    for (uint32 x = 0; x < grid.iWidth; ++x)
        for (uint32 z = 0; z < grid.iDepth; ++z)
        {
            // Recorded before the cell's nodes are added, so a blocked cell has the same start as
            // the next and an empty range.
            aCellStarts[cell++] = aHeights.GetCount();
            heights.RemoveAll(false);
            if (grid.fnCellHeights)
                grid.fnCellHeights(x, z, heights);
            else
                heights.Add(grid.oOrigin.y);
            KeepFloors(heights, grid.fSpacing);
            for (const float height : heights)
                if (aHeights.Add(height) == kNotFound)
                    return false;
        }
    aCellStarts[cell] = aHeights.GetCount();
    return true;
}

uint32 NavigationGridNodes::Link(uint32 cell, float height, uint32 slot) const
{
    const NavigationGrid& grid = *pGrid;
    const int32 dx = kSlotOffsets[slot][0], dz = kSlotOffsets[slot][1];
    // Signed 64-bit, so that a step off the low edge gives -1 and fails the range test instead of
    // wrapping. With a depth of 4, cell 5 is (1, 1), and the offset (1, -1) leads to (2, 0), cell
    // 8.
    const int64 x = int64(cell / grid.iDepth) + dx, z = int64(cell % grid.iDepth) + dz;
    if (x < 0 || x >= grid.iWidth || z < 0 || z >= grid.iDepth)
        return kNoLink;
    const uint32 other = uint32(x * grid.iDepth + z);
    const uint32 first = aCellStarts[other], count = aCellStarts[other + 1] - first;
    // A cell comes after this one when its number is higher, and x outweighs z in that: (1, -1) is
    // after, (-1, 1) before.
    const uint32 picked = PickLink(aHeights.GetData() + first, count, height, grid.fSpacing, dx > 0 || (dx == 0 && dz > 0));
    return picked == kNoLink ? kNoLink : first + picked;
}

void NavigationGridNodes::KeepFloors(EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights, float spacing)
{
    const float gap = kFloorGap * spacing;
    std::stable_sort(heights.GetData(), heights.GetData() + heights.GetCount(), std::greater<float>());
    uint32 kept = 0;
    // Compares with the last height kept, not the last one seen. At spacing 1, heights 5, 4 and 3
    // keep 5 and 3: 4 is too near 5, while 3 is 2 below it. Writing in place works because `kept`
    // never passes `i`.
    for (uint32 i = 0; i < heights.GetCount(); ++i)
        if (kept == 0 || heights[kept - 1] >= heights[i] + gap)
            heights[kept++] = heights[i];
    heights.RemoveAt(kept, heights.GetCount() - kept);
}

uint32 NavigationGridNodes::PickLink(const float* heights, uint32 count, float height, float spacing, bool after)
{
    for (uint32 i = 0; i < count; ++i)
    {
        // The heights run from highest to lowest, so the direction decides between floors both in
        // reach. For height 1.1 at spacing 1, floors 2.0 and 0.2 are each 0.9 away: forwards picks
        // 2.0, backwards 0.2.
        const uint32 node = after ? i : count - 1 - i;
        if (!(std::fabs(height - heights[node]) >= spacing))
            return node;
    }
    return kNoLink;
}

bool NavigationGridNodes::FindClusters()
{
    const uint32 count = GetNodeCount();
    aClusters.RemoveAll();
    aClusterNodes.RemoveAll();
    aClusterSizes.RemoveAll();
    // Depth-first in slot order from each node not yet reached, as the engine fills its clusters.
    struct Frame
    {
        uint32 iNode;
        uint32 iCell;
        uint32 iSlot;
    };
    EngineCore::Array<Frame, EngineCore::kMemoryTagNavigation> stack;
    // A node is marked before it is pushed, so it enters the node list and the stack at most once.
    // Room for `count` entries is therefore enough, and the adds to both go unchecked.
    if (aClusters.AddEmpty(count, false) == kNotFound || !aClusterNodes.Reserve(count) || !stack.Reserve(count))
        return false;
    std::fill(aClusters.GetData(), aClusters.GetData() + count, kNoCluster);
    const uint32 depth = pGrid->iDepth;
    uint32 cell = 0;
    for (uint32 start = 0; start < count; ++start)
    {
        // Node numbers rise with cells, so the search only moves forward, stepping over empty
        // cells.
        while (aCellStarts[cell + 1] <= start)
            ++cell;
        if (aClusters[start] != kNoCluster)
            continue;
        const uint32 cluster = aClusterSizes.GetCount(), first = aClusterNodes.GetCount();
        aClusters[start] = cluster;
        aClusterNodes.Add(start);
        stack.Add({start, cell, 0});
        while (stack.GetCount())
        {
            Frame& frame = stack.GetLast();
            if (frame.iSlot == Mesh::kNeighbourCount)
            {
                stack.RemoveLast();
                continue;
            }
            // Advanced before going deeper, so that this frame resumes at its next slot when the
            // neighbour's is done.
            const uint32 slot = frame.iSlot++;
            const uint32 next = Link(frame.iCell, aHeights[frame.iNode], slot);
            // A link into a cluster filled earlier is passed over; it does not merge the two.
            if (next == kNoLink || aClusters[next] != kNoCluster)
                continue;
            aClusters[next] = cluster;
            aClusterNodes.Add(next);
            // The link has passed the bounds test, so the cell exists. A negative offset works
            // through unsigned wrap: at depth 4, slot 3 adds -4 and gives the cell one x lower.
            const uint32 nextCell = frame.iCell + uint32(int32(kSlotOffsets[slot][0]) * int32(depth) + kSlotOffsets[slot][1]);
            stack.Add({next, nextCell, 0});
        }
        if (aClusterSizes.Add(aClusterNodes.GetCount() - first) == kNotFound)
            return false;
    }
    return true;
}

bool NavigationGridNodes::RemoveSmallClusters(bool& removed)
{
    const uint32 minimum = pGrid->iMinimumClusterSize;
    // A minimum of 0 or 1 removes nothing, since a cluster has at least its starting node.
    removed = std::any_of(aClusterSizes.GetData(), aClusterSizes.GetData() + aClusterSizes.GetCount(), [minimum](uint32 size) { return size < minimum; });
    if (!removed)
        return true;
    // The kept nodes move down in their order, each cell's start with them.
    const uint32 cells = aCellStarts.GetCount() - 1;
    uint32 kept = 0, from = aCellStarts[0];
    for (uint32 cell = 0; cell < cells; ++cell)
    {
        // The old end is read before any start at that place is overwritten, and serves as the
        // next cell's old start. Starts 0, 2, 5 with node 1 removed become 0, 1, 4.
        const uint32 to = aCellStarts[cell + 1];
        aCellStarts[cell] = kept;
        for (uint32 node = from; node < to; ++node)
            if (aClusterSizes[aClusters[node]] >= minimum)
                aHeights[kept++] = aHeights[node];
        from = to;
    }
    aCellStarts[cells] = kept;
    aHeights.RemoveAt(kept, aHeights.GetCount() - kept);
    return true;
}
}
