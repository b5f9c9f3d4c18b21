#pragma once

#include "Tests/Support/TempFolder.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tools/Terrain/TerrainWriter.h"

#include <string>

namespace Quorin::EngineCore::Testing
{
// A scene file at `path` under `root` holding a flat terrain of one chunk and nothing else.
inline bool WriteTerrainScene(Quorin::Testing::TempFolder& root, const std::string& path)
{
    Tools::SceneDescription scene;
    if (!Tools::TerrainWriter::WriteToContent(Tools::TerrainDescription(), scene.aRawContent[Tools::SceneDescription::kRawTerrain]))
        return false;
    root.Write(path, "");
    return Tools::SceneFileWriter::WriteToFile(scene, (root / path).c_str());
}
}
