#pragma once

#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/SceneTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Scenes read from given bytes as their files, and saved back to bytes.
class SceneFileTest : public SceneTest
{
protected:
    // The scene of that name read from `bytes` as its file; held by the test.
    Scene* LoadScene(const char* name, const std::string& bytes, bool expectLoaded = true)
    {
        Testing::GameFiles::Files()[std::string("Scenes/") + name + ".scn"] = bytes;
        Scene* scene = pKernel->GetSceneFactory()->GetScene(name, "");
        EXPECT_NE(scene, nullptr);
        aScenes.push_back(scene);
        EXPECT_EQ(scene->Load(), expectLoaded);
        return scene;
    }

    std::string SavedBytes(Scene* scene)
    {
        const std::string path = oFolder / "saved.scn";
        EXPECT_TRUE(scene->Save(String(path.c_str())));
        return Quorin::Testing::TempFolder::Read(path);
    }

    Quorin::Testing::TempFolder oFolder;
};
}
