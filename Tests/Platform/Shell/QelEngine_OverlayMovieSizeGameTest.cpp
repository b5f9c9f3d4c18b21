#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
constexpr uint32_t kWideColour = 0xE01010, kFramedLowerColour = 0x1010E0;

// Key 1 plays the movie "Wide" over the game, key 2 "Framed". Both pictures are 32 x 18, which Theora
// codes as frames of 32 x 32: 14 rows of padding that are no part of the picture. "Wide" is red and
// lies at the top of its frame; "Framed" is red over blue and lies 8 rows down.
class OverlayMovieSizeGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        Tools::MovieSpec movie;
        movie.iWidth = 32;
        movie.iHeight = 18;
        movie.iFrameCount = 40;
        oRoot.Write("Resources/Movies/Wide.ogg",
                    Tools::EncodeOggTheora(movie, Tools::PaintSolidColours(std::vector<uint32_t>(movie.iFrameCount, kWideColour))));
        movie.iPictureY = 8;
        oRoot.Write("Resources/Movies/Framed.ogg", Tools::EncodeOggTheora(movie, [](uint32_t, std::vector<uint8_t>& rgb) {
                        // The picture's rows run from its top: the first nine red, the rest blue.
                        for (size_t i = 0; i < rgb.size(); i += 3)
                        {
                            const uint32_t colour = i / 3 / 32 < 9 ? kWideColour : kFramedLowerColour;
                            rgb[i] = uint8_t(colour >> 16);
                            rgb[i + 1] = uint8_t(colour >> 8);
                            rgb[i + 2] = uint8_t(colour);
                        }
                    }));
        Tools::SceneDescription scene;
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kBackgroundColor, 0x000000FF);
        // One plain object: a scene holds at least one.
        ASSERT_NO_FATAL_FAILURE(AddObjects(scene, {{{"--translation", "0,0,-50"}}}));
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("Viewer", "", "    local sName = \"Wide\"\n"
                                                                "    if nKey == 2 then sName = \"Framed\" end\n"
                                                                "    log.message ( \"Movie \", application.playOverlayMovie ( sName ) )\n", scene, "Hall"));
    }

    // The middle texel of each row from the bottom: 'r' red, 'b' blue, '.' black, '?' anything else.
    static std::string Rows(const EngineCore::Testing::PostImage& image)
    {
        std::string rows;
        for (int y = 0; y < kSize; ++y)
        {
            const EngineCore::Testing::PostImage::Colour c = image.Texel(kSize / 2, y);
            rows += c[0] > 0.5f && c[1] < 0.3f && c[2] < 0.3f   ? 'r'
                    : c[2] > 0.5f && c[0] < 0.3f && c[1] < 0.3f ? 'b'
                    : c[0] < 0.1f && c[1] < 0.1f && c[2] < 0.1f ? '.'
                                                                : '?';
        }
        return rows;
    }

    // The view once the movie `key` plays shows its frames.
    std::string Play(uint8 key)
    {
        EXPECT_EQ(Frame({Key(true, key), Key(false, key)}, {"Movie "}), std::vector<std::string>{"Movie true"});
        std::string rows;
        EXPECT_TRUE(WaitUntil([&] {
            rows = Rows(FrameAfter({}));
            return rows[kSize / 2] != '.';
        }));
        return rows;
    }
};

// The picture keeps its own aspect, 16:9, across the square view: rows 14 to 49 of 64, the rest
// black. The coded frame's padding would stretch it over all of them.
TEST_P(OverlayMovieSizeGameTest, TheMovieIsDrawnAtItsPicturesSizeWithoutItsPadding)
{
    EXPECT_EQ(Play(1), std::string(14, '.') + std::string(36, 'r') + std::string(14, '.'));
}

// A picture that lies inside its coded frame is taken from where it lies: its top half red above its
// lower half blue, nothing of the padding around it.
TEST_P(OverlayMovieSizeGameTest, APictureInsideItsCodedFrameIsTakenFromItsPlace)
{
    const std::string rows = Play(2);
    // The two halves meet in the middle rows, where the chroma and the filtering blend them.
    EXPECT_EQ(rows.substr(0, 30), std::string(14, '.') + std::string(16, 'b')) << rows;
    EXPECT_EQ(rows.substr(34), std::string(16, 'r') + std::string(14, '.')) << rows;
}

INSTANTIATE_TEST_SUITE_P(BackEnds, OverlayMovieSizeGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
