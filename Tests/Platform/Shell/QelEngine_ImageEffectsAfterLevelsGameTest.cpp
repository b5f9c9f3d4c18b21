#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tests/Support/PostPassReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
// The view shows the scene's flat grey background alone. Each key sets the scene's post-processing
// afresh: 1 colour levels 0.75, 2 the levels and contrast 1, 3 the levels and a white monochrome
// filter, 4 a quarter of red saturation, 5 the saturation and contrast 0.5, 6 nothing.
constexpr const char* kGraderKeyDown = R"(    local hScene = user.getScene ( this.getUser ( ) )
    scene.setColorLevels ( hScene, 1, 1, 1, 0 )
    scene.setColorSaturation ( hScene, 0, 0, 0, 0 )
    scene.setColorContrast ( hScene, 0 )
    scene.setMonochromeFilter ( hScene, 1, 1, 1, 0 )
    if nKey <= 3 then scene.setColorLevels ( hScene, 0.75, 0.75, 0.75, 1 ) end
    if nKey == 2 then scene.setColorContrast ( hScene, 1 ) end
    if nKey == 3 then scene.setMonochromeFilter ( hScene, 1, 1, 1, 1 ) end
    if nKey == 4 or nKey == 5 then scene.setColorSaturation ( hScene, 1, 0, 0, 0.25 ) end
    if nKey == 5 then scene.setColorContrast ( hScene, 0.5 ) end
    log.message ( "Effects ", nKey )
)";

class ImageEffectsAfterLevelsGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        Tools::SceneDescription scene;
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kBackgroundColor, 0x808080FF);
        // One plain object: a scene holds at least one.
        ASSERT_NO_FATAL_FAILURE(AddObjects(scene, {{{"--translation", "0,0,-50"}}}));
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("Grader", "", kGraderKeyDown, scene, "Grey"));
    }

    // The middle of the view after the key `key` set the effects.
    std::array<int, 3> ShownAfter(uint8 key)
    {
        EXPECT_EQ(Frame({Key(true, key), Key(false, key)}, {"Effects "}), std::vector<std::string>{"Effects " + std::to_string(key)});
        const EngineCore::Testing::PostImage::Colour c = FrameAfter({}).Texel(kSize / 2, kSize / 2);
        return {int(std::lround(c[0] * 255.0f)), int(std::lround(c[1] * 255.0f)), int(std::lround(c[2] * 255.0f))};
    }

    // Contrast `k` about the middle grey, on a byte.
    static int Contrasted(int channel, float k)
    {
        const float value = (float(channel) / 255.0f - 0.5f) * (1.0f + k) + 0.5f;
        return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }

    static void ExpectNear(const std::array<int, 3>& shown, const std::array<int, 3>& expected, const char* what)
    {
        for (uint32 c = 0; c < 3; ++c)
            EXPECT_NEAR(shown[c], expected[c], 3) << what << ", channel " << c;
    }
};

// Colour levels and saturation draw over the view before the image effects read it: an image effect
// beside them works on their result rather than on the scene without them.
TEST_P(ImageEffectsAfterLevelsGameTest, AnImageEffectBesideLevelsOrSaturationShowsTheirResult)
{
    ExpectNear(ShownAfter(6), {128, 128, 128}, "nothing");
    const std::array<int, 3> levels = ShownAfter(1);
    ExpectNear(levels, {96, 96, 96}, "levels alone");
    ExpectNear(ShownAfter(2), {Contrasted(levels[0], 1.0f), Contrasted(levels[1], 1.0f), Contrasted(levels[2], 1.0f)}, "levels and contrast");
    ExpectNear(ShownAfter(3), levels, "levels and a white monochrome filter");
    const std::array<int, 3> saturation = ShownAfter(4);
    ExpectNear(saturation, {191, 128, 128}, "saturation alone");
    ExpectNear(ShownAfter(5), {Contrasted(saturation[0], 0.5f), Contrasted(saturation[1], 0.5f), Contrasted(saturation[2], 0.5f)},
               "saturation and contrast");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ImageEffectsAfterLevelsGameTest, ::testing::Values(false), HeadlessBackEndName);
}
}
