#pragma once

#include "Tools/Navigation/NavigationGrid.h"

namespace Quorin::Tools
{
// The nodes the engine's build pipeline (SceneNavigationManager::Rebuild) keeps of a grid, found cell
// by cell in time and memory linear in the nodes: where the pipeline's linking scans a whole column for
// each node, a node's neighbours here are in the eight cells around its own. Nodes stand in the
// engine's order (cell by cell, x first, then z; in a cell the highest first); links are worked out
// when asked for.
class NavigationGridNodes
{
public:
    static constexpr uint32 kNoLink = ~0u;

    // Drops the nodes of a cell that stand too near one above (as duplicates), links and clusters the
    // rest, removes clusters smaller than the grid's minimum and clusters again; logs a warning naming
    // how many nodes that removed. False when memory runs out.
    bool Build(const NavigationGrid& grid);

    [[nodiscard]] const NavigationGrid& GetGrid() const { return *pGrid; }
    [[nodiscard]] uint32 GetNodeCount() const { return aHeights.GetCount(); }
    // Cell x * depth + z holds the nodes from GetCellStart(cell) up to GetCellStart(cell + 1).
    [[nodiscard]] uint32 GetCellStart(uint32 cell) const { return aCellStarts[cell]; }
    [[nodiscard]] float GetHeight(uint32 node) const { return aHeights[node]; }
    // The node `slot` links `node` (of `cell`) to, kNoLink for none.
    [[nodiscard]] uint32 GetLink(uint32 cell, uint32 node, uint32 slot) const { return Link(cell, aHeights[node], slot); }
    [[nodiscard]] uint32 GetCluster(uint32 node) const { return aClusters[node]; }
    // Every cluster's nodes one after another, in the order the engine's fill reaches them, and each
    // cluster's node count.
    [[nodiscard]] const EngineCore::Array<uint32, EngineCore::kMemoryTagNavigation>& GetClusterNodes() const { return aClusterNodes; }
    [[nodiscard]] const EngineCore::Array<uint32, EngineCore::kMemoryTagNavigation>& GetClusterSizes() const { return aClusterSizes; }

    // A cell's node heights as the engine's build keeps them: highest first (equal ones in the order
    // given, as its stable sort leaves them), each kept node dropping those under it nearer than 1.6
    // spacings as duplicates.
    static void KeepFloors(EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights, float spacing);
    // Of a neighbour cell's kept heights, the one the engine links a node at `height` to: it scans the
    // nodes after a node's own forwards and those before it backwards, taking the first within a
    // spacing in height, so in a cell after (`after`), the highest such; in one before, the lowest.
    // kNoLink for none.
    static uint32 PickLink(const float* heights, uint32 count, float height, float spacing, bool after);

private:
    bool GatherCells();
    uint32 Link(uint32 cell, float height, uint32 slot) const;
    bool FindClusters();
    bool RemoveSmallClusters(bool& removed);

    const NavigationGrid* pGrid = nullptr;
    EngineCore::Array<uint32, EngineCore::kMemoryTagNavigation> aCellStarts;
    EngineCore::Array<float, EngineCore::kMemoryTagNavigation> aHeights;
    EngineCore::Array<uint32, EngineCore::kMemoryTagNavigation> aClusters;
    EngineCore::Array<uint32, EngineCore::kMemoryTagNavigation> aClusterNodes;
    EngineCore::Array<uint32, EngineCore::kMemoryTagNavigation> aClusterSizes;
};
}
