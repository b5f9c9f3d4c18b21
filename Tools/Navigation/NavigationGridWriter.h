#pragma once

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"

namespace Quorin::EngineCore
{
class Buffer;
}

namespace Quorin::Tools
{
// A width by depth grid of navigation nodes one spacing apart, from (0, 0, 0) along x and z.
struct NavigationGrid
{
    // The sides a grid may have: 4096 x 4096 nodes make a section of about 900 MB.
    static constexpr uint32 kMostSide = 4096;

    uint32 iWidth = 0;
    uint32 iDepth = 0;
    float fSpacing = 1.0f;
    uint8 iVersion = EngineCore::SceneNavigationManager::kVersion;
};

// Writes the navigation section of a grid, of any version from 0 to 8, with the very bytes the engine's
// build pipeline (SceneNavigationManager::Rebuild) gives for those nodes, worked out node by node: in
// time and memory linear in the grid's cells, where the pipeline's linking scans a whole column for
// each node.
class NavigationGridWriter
{
public:
    static void Write(const NavigationGrid& grid, EngineCore::File& file);
    static bool WriteToBuffer(const NavigationGrid& grid, EngineCore::Buffer& bytes);
    static bool WriteToFile(const NavigationGrid& grid, const char* path);
};
}
