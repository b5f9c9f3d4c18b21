#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tests/Support/PostPassReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::PostImage;

// The sample's camera looks at one of the sample's walkers under a sun, and the user's script turns
// the scene's bloom and colour levels on and off with a key.
class PostEffectsGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        Tools::SceneDescription scene;
        ASSERT_NO_FATAL_FAILURE(WalkerUnderSun(scene, 0x203040FF, 0x406080FF, "FFF4E0FF"));
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("PostUser", "variable on boolean false",
                                                "    local hScene = user.getScene ( this.getUser ( ) )\n"
                                                "    this.on ( not this.on ( ) )\n"
                                                "    local nOn = 0\n"
                                                "    if this.on ( ) then nOn = 1 end\n"
                                                "    scene.setBloomIntensity ( hScene, 0.8 * nOn )\n"
                                                "    scene.setBloomThreshold ( hScene, 0.5 )\n"
                                                "    scene.setBloomColoring ( hScene, 1 )\n"
                                                "    scene.setBloomMotionBlurFactor ( hScene, 0 )\n"
                                                "    scene.setColorLevels ( hScene, 1, 0.5, 0, 0.5 * nOn )\n"
                                                "    log.message ( \"PostUser effects \", this.on ( ) )\n",
                                                scene, "Post"));
    }
};

TEST_P(PostEffectsGameTest, TheUsersScriptTurnsBloomAndColourLevelsOnTheFrameAsTheChainSays)
{
    // The scene stands still.
    const PostImage plain = FrameAfter({});
    ASSERT_EQ(plain.aTexels, FrameAfter({}).aTexels) << "the scene moves between frames";

    const std::vector<std::string> on = Frame({Key(true), Key(false)}, {"PostUser ", "Post effect "});
    // Read a frame later, where bloom's previous image would count were its motion factor not 0.
    const PostImage shown = FrameAfter({});
    const EngineCore::GFXRenderTarget* target = pKernel->GetMainRenderTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->IsEffectEnabled(1));
    const auto leveled = [](const PostImage& image)
    {
        return PostImage::Render(kSize, kSize,
                                 [&](float u, float v)
                                 {
                                     const PostImage::Colour c = image.Nearest(u, v);
                                     return EngineCore::Testing::Pixel(std::min(c[0], 1.0f) * 254 / 255, std::min(c[1], 1.0f) * 190 / 255,
                                                                       std::min(c[2], 1.0f) * 126 / 255);
                                 });
    };
    if (GetParam())
    {
        // Bloom needs OpenGL ES 2.0, and says so: the levels alone change the frame.
        EXPECT_EQ(on, (std::vector<std::string>{"PostUser effects true", "Post effect 0 needs OpenGL ES 2.0 : not drawn"}));
        EXPECT_FALSE(target->IsEffectEnabled(0));
        EXPECT_LE(EngineCore::Testing::WorstChannelDifference(shown.Bytes(), leveled(plain)), 3);
    }
    else
    {
        EXPECT_EQ(on, std::vector<std::string>{"PostUser effects true"});
        ASSERT_TRUE(target->IsEffectEnabled(0));
        // Bloom over the plain frame, then the levels 1, 0.5 and 0 at factor 0.5 multiply it by twice
        // 127, 95 and 63 of 255.
        const PostImage expected = leveled(EngineCore::Testing::BloomReference(plain, 0.8f, 0.5f, 1.0f, int(target->GetEffectParameter(2))));
        EXPECT_LE(EngineCore::Testing::WorstChannelDifference(shown.Bytes(), expected), 3);
        // The walker glows into the dark background around it, which the levels alone only darken.
        const PostImage levelsOnly = leveled(plain);
        uint32 glowing = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const PostImage::Colour before = levelsOnly.Texel(x, y), after = shown.Texel(x, y);
                glowing += EngineCore::Testing::Luminance(before) < 0.3f && after[0] > before[0] + 8.0f / 255.0f ? 1 : 0;
            }
        EXPECT_GT(glowing, 0u);
    }

    // Off again: the plain frame.
    EXPECT_EQ(Frame({Key(true), Key(false)}, {"PostUser "}), std::vector<std::string>{"PostUser effects false"});
    EXPECT_LE(EngineCore::Testing::WorstChannelDifference(FrameAfter({}).Bytes(), plain), 3);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PostEffectsGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
