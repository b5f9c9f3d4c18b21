#pragma once

#include "Tools/Navigation/NavigationGridNodes.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes the navigation section of a grid, of any version from 0 to 8, with the very bytes the engine's
// build pipeline (SceneNavigationManager::Rebuild) gives for the grid's nodes, in time and memory
// linear in the nodes (see NavigationGridNodes).
class NavigationGridWriter
{
public:
    static void Write(const NavigationGridNodes& nodes, EngineCore::File& file);
    // False when memory runs out or the file cannot be written.
    static bool WriteToBuffer(const NavigationGrid& grid, EngineCore::Buffer& bytes);
    static bool WriteToFile(const NavigationGrid& grid, const char* path);
};
}
