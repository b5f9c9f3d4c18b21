#pragma once

#include "Tools/Scene/SceneDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes scene files that `EngineCore::Scene::Load` reads, of any version.
class SceneFileWriter
{
public:
    static void Write(const SceneDescription& scene, EngineCore::File& file);
    static bool WriteToBuffer(const SceneDescription& scene, EngineCore::Buffer& bytes);
    static bool WriteToFile(const SceneDescription& scene, const char* path);
};
}
