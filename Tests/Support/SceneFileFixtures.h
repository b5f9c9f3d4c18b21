#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore::Testing
{
// The bytes of the scene file the tools' writer makes of `scene`.
inline std::string SceneFileBytes(const Tools::SceneDescription& scene)
{
    Buffer bytes;
    EXPECT_TRUE(Tools::SceneFileWriter::WriteToBuffer(scene, bytes));
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize());
}

// A scene file at `path` under `root` holding one plain object, ID 3, tagged "Crate".
inline bool WriteCrateScene(Quorin::Testing::TempFolder& root, const std::string& path)
{
    Tools::SceneDescription scene;
    scene.aObjects.Add(Tools::ObjectRecordDescription());
    scene.aObjects[0].iID = 3;
    scene.aTags.Add({String("Crate"), 3});
    root.Write(path, "");
    return Tools::SceneFileWriter::WriteToFile(scene, (root / path).c_str());
}
}
