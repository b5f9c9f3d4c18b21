#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::PostImage;

constexpr uint8 kBackground[3] = {0x20, 0x30, 0x40};

// The sample's camera looks at one of its walkers under a white sun, in a scene without ambient
// light: unlit, the walker is black. Both are written by the scene writer without state bits, so as
// the tool writes them by default. The user's script hides and shows them with keys and logs what
// `object.isVisible` says and how many triangles the last frame drew.
class VisibleBitGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        Tools::SceneDescription scene;
        ASSERT_NO_FATAL_FAILURE(WalkerUnderSun(scene, 0x203040FF, 0x000000FF, "FFFFFFFF"));
        scene.aTags.Add({EngineCore::String("Walker"), 1});
        scene.aTags.Add({EngineCore::String("Sun"), 2});
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("SeenUser", "",
                                                "    local hScene = user.getScene ( this.getUser ( ) )\n"
                                                "    local hWalker = scene.getTaggedObject ( hScene, \"Walker\" )\n"
                                                "    local hSun = scene.getTaggedObject ( hScene, \"Sun\" )\n"
                                                "    if nKey == 1 then object.setVisible ( hSun, false ) end\n"
                                                "    if nKey == 2 then object.setVisible ( hWalker, false ) end\n"
                                                "    if nKey == 3 then object.setVisible ( hWalker, true ) object.setVisible ( hSun, true ) end\n"
                                                "    log.message ( \"Seen \", object.isVisible ( hWalker ), \" \", object.isVisible ( hSun ), \" \", "
                                                "debug.getLastFrameTotalTriangles ( ) )\n",
                                                scene, "Seen"));
    }

    // What the script logs for a key pressed and let go.
    std::vector<std::string> Press(uint8 key) { return Frame({Key(true, key), Key(false, key)}, {"Seen "}); }

    // How many pixels are the background, how many black, and how many neither.
    struct Census
    {
        uint32 iBackground = 0;
        uint32 iBlack = 0;
        uint32 iOther = 0;
    };
    static Census Count(const PostImage& image)
    {
        Census census;
        const std::vector<uint8> bytes = image.Bytes();
        const auto near = [](const uint8* pixel, const uint8* colour)
        {
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(pixel[c]) - int(colour[c])) > 3)
                    return false;
            return true;
        };
        constexpr uint8 kBlack[3] = {0, 0, 0};
        for (size_t i = 0; i < bytes.size(); i += 4)
            (near(&bytes[i], kBackground) ? census.iBackground : near(&bytes[i], kBlack) ? census.iBlack : census.iOther)++;
        return census;
    }
};

TEST_P(VisibleBitGameTest, AScriptHidesAndShowsObjectsWithTheirVisibleBit)
{
    // Written without state bits, both are visible, and the sun lights the walker.
    const std::vector<std::string> shown = Press(0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Seen true true ", 0), 0u) << shown[0];
    const Census lit = Count(FrameAfter({}));
    EXPECT_GT(lit.iOther, 40u);

    // The sun hidden: the walker stands unlit, black against the background.
    EXPECT_EQ(Press(1)[0].rfind("Seen true false ", 0), 0u);
    const Census unlit = Count(FrameAfter({}));
    EXPECT_EQ(unlit.iOther, 0u);
    EXPECT_GT(unlit.iBlack, 40u);

    // The walker hidden: nothing is drawn.
    EXPECT_EQ(Press(2)[0].rfind("Seen false false ", 0), 0u);
    const Census empty = Count(FrameAfter({}));
    EXPECT_EQ(empty.iBackground, uint32(kSize * kSize));
    EXPECT_EQ(Press(0), std::vector<std::string>{"Seen false false 0"});

    // Both shown again: the first frame once more.
    Press(3);
    const Census again = Count(FrameAfter({}));
    EXPECT_EQ(again.iOther, lit.iOther);
    EXPECT_EQ(Press(0), shown);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, VisibleBitGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
