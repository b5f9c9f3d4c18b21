#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tools/Terrain/TerrainDescription.h"
#include "Tools/Terrain/TerrainWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::PostImage;

// Unlit and without textures, the terrain shows its ambient colour 0x404040 times the scene's
// 0x406080, doubled by the terrain material's combine mode: (32, 48, 64).
constexpr uint8 kUnlit[3] = {32, 48, 64};

// The sample's camera looks down at a flat terrain of 32 units around the origin that takes dynamic
// lights (terrain flag 0x10), over a black background. Two lights are written switched off: a sun
// shining straight down that is kept off boxes (0x80), and a lamp one unit above the ground that
// lights no objects (0x40) and only what lies below its parent (scope 0x10), a group, with a range of
// 8. The user's script switches them on and off with keys.
class TerrainLightsGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        Tools::SceneDescription scene;
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kBackgroundColor, 0x000000FF);
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kAmbientColor, 0x406080FF);
        ASSERT_NO_FATAL_FAILURE(AddObjects(scene, {{{"--type", "4"}, {"--light", "2:FFFFFFFF:0x81"}, {"--rotation", "-90,0,0"}},
                                                   {{"--type", "2"},
                                                    {"--child", "3"},
                                                    {"--type", "4"},
                                                    {"--light", "1:FFFFFFFF:0x51"},
                                                    {"--translation", "0,1,4"}}}));
        scene.aObjects[1].aChildren[0].oScale = EngineCore::Vector3(8.0f, 8.0f, 8.0f);
        scene.aTags.Add({EngineCore::String("Sun"), 1});
        scene.aTags.Add({EngineCore::String("Lamp"), 3});
        Tools::TerrainDescription terrain;
        terrain.vOrigin = EngineCore::Vector3(-16.0f, 0.0f, -16.0f);
        terrain.iFlags = 0x10;
        ASSERT_TRUE(Tools::TerrainWriter::WriteToContent(terrain, scene.aRawContent[Tools::SceneDescription::kRawTerrain]));
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("LitUser", "",
                                                "    local hScene = user.getScene ( this.getUser ( ) )\n"
                                                "    light.setActive ( scene.getTaggedObject ( hScene, \"Sun\" ), nKey == 1 )\n"
                                                "    light.setActive ( scene.getTaggedObject ( hScene, \"Lamp\" ), nKey == 2 )\n"
                                                "    log.message ( \"Lit \", nKey )\n",
                                                scene, "Lit"));
    }

    // The frame after the script has handled `key`.
    PostImage After(uint8 key)
    {
        EXPECT_EQ(Frame({Key(true, key), Key(false, key)}, {"Lit "}), std::vector<std::string>{"Lit " + std::to_string(key)});
        return FrameAfter({});
    }

    // How many pixels show the unlit terrain, and how many are brighter.
    struct Census
    {
        uint32 iUnlit = 0;
        uint32 iBrighter = 0;
        uint32 iBackground = 0;
    };
    static Census Count(const PostImage& image)
    {
        Census census;
        const std::vector<uint8> bytes = image.Bytes();
        for (size_t i = 0; i < bytes.size(); i += 4)
        {
            bool unlit = true, black = true;
            int sum = 0;
            for (int c = 0; c < 3; ++c)
            {
                unlit = unlit && std::abs(int(bytes[i + c]) - int(kUnlit[c])) <= 3;
                black = black && bytes[i + c] <= 3;
                sum += int(bytes[i + c]) - int(kUnlit[c]);
            }
            (unlit ? census.iUnlit : black ? census.iBackground : sum > 9 ? census.iBrighter : census.iBackground)++;
        }
        return census;
    }
};

TEST_P(TerrainLightsGameTest, TheTerrainTakesTheLightsOfABoxWhateverTheirScope)
{
    // Both off: the lower part of the view is the unlit terrain, the rest the background.
    const Census dark = Count(After(0));
    EXPECT_GT(dark.iUnlit, uint32(kSize * kSize / 4));
    EXPECT_EQ(dark.iBrighter, 0u);
    EXPECT_EQ(dark.iUnlit + dark.iBackground, uint32(kSize * kSize));

    // The sun is kept off boxes: the terrain stays unlit under it.
    const Census sun = Count(After(1));
    EXPECT_EQ(sun.iUnlit, dark.iUnlit);
    EXPECT_EQ(sun.iBrighter, 0u);

    // The lamp lights no objects and only what lies below its group, yet it lights the terrain
    // around it, and only there.
    const Census lamp = Count(After(2));
    EXPECT_GT(lamp.iBrighter, 20u);
    EXPECT_GT(lamp.iUnlit, 20u);
    EXPECT_EQ(lamp.iUnlit + lamp.iBrighter + lamp.iBackground, uint32(kSize * kSize));
}

INSTANTIATE_TEST_SUITE_P(BackEnds, TerrainLightsGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
