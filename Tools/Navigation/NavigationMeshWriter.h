#pragma once

#include "Tools/Navigation/NavigationMeshDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes the content of a scene's navigation section, of any version from 0 to 8, that
// `EngineCore::SceneNavigationManager::Load` reads.
class NavigationMeshWriter
{
public:
    static void Write(const NavigationMeshDescription& mesh, EngineCore::File& file);
    static bool WriteToBuffer(const NavigationMeshDescription& mesh, EngineCore::Buffer& bytes);
    static bool WriteToFile(const NavigationMeshDescription& mesh, const char* path);
};
}
