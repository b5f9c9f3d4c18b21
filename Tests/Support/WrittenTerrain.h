#pragma once

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "Tools/Terrain/TerrainWriter.h"

namespace Quorin::EngineCore::Testing
{
// The terrain the project's writer makes of `description`, read in as the scene's terrain.
inline bool LoadWrittenTerrain(Scene& scene, const Tools::TerrainDescription& description)
{
    Array<uint8> content;
    if (!Tools::TerrainWriter::WriteToContent(description, content))
        return false;
    File file;
    file.OpenInMemory(true);
    file.AddData(content.GetCount(), content.GetData());
    return scene.CreateTerrain() && scene.GetTerrain()->Load(file, content.GetCount());
}
}
