#pragma once

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Foundation/Array.h"

#include <functional>

namespace Quorin::Tools
{
// A width by depth grid of navigation cells one spacing apart along x and z from an origin: each cell
// holds nodes at some heights (a ground and floors above it), or none where it is blocked.
struct NavigationGrid
{
    using Mesh = EngineCore::SceneNavigationManager;
    // The sides a grid may have, and the most nodes it holds: 4096 x 4096 nodes make a section of
    // about 900 MB.
    static constexpr uint32 kMostSide = 4096;
    static constexpr uint32 kMostNodes = kMostSide * kMostSide;

    uint32 iWidth = 0;
    uint32 iDepth = 0;
    float fSpacing = 1.0f;
    uint8 iVersion = Mesh::kVersion;
    EngineCore::Vector3 oOrigin;
    // What the section stores, the engine's defaults unless given; the build removes clusters of fewer
    // nodes than the minimum.
    float fSettingA = 0.25f;
    uint32 iMinimumClusterSize = 5;
    uint32 iSettingB = 0;
    // Adds the heights of cell (x, z)'s nodes in any order, none for a blocked cell; unset, every cell
    // has one node at the origin's height.
    std::function<void(uint32 x, uint32 z, EngineCore::Array<float, EngineCore::kMemoryTagNavigation>& heights)> fnCellHeights;

    // The x and z of a cell's nodes.
    [[nodiscard]] float GetCellX(uint32 x) const { return oOrigin.x + float(x) * fSpacing; }
    [[nodiscard]] float GetCellZ(uint32 z) const { return oOrigin.z + float(z) * fSpacing; }
};
}
