#include "Tests/Support/DejaVuFont.h"
#include "Tools/Font/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Quorin::Tools
{
namespace
{
// Every glyph's alpha stays inside its own cell, a clear pixel short of each edge, so that filtering
// never shows a neighbour's edge: on small sides, where glyphs reach the cell's bottom, and in the last
// row of cells, whose bottom is the texture's.
TEST(GlyphAtlas, EveryGlyphStaysInsideItsCellWithAClearEdge)
{
    struct Row
    {
        bool bDigits;
        uint32 iSide;
    };
    for (const Row& row : {Row{false, 64}, Row{false, 128}, Row{false, 256}, Row{true, 64}, Row{true, 128}})
    {
        SCOPED_TRACE(std::string(row.bDigits ? "digits " : "texture ") + std::to_string(row.iSide));
        GlyphAtlas atlas;
        std::string error;
        ASSERT_TRUE(atlas.Build(EngineCore::Testing::kDejaVuSans, row.bDigits, 0, row.iSide, error)) << error;
        const uint32 grid = row.bDigits ? 4 : 16, cell = row.iSide / grid;
        uint32 edgePixels = 0, inside = 0, reachingBottom = 0, inLastRow = 0;
        // Rows counted from the top; the image's run from the bottom.
        for (uint32 y = 0; y < row.iSide; ++y)
            for (uint32 x = 0; x < row.iSide; ++x)
            {
                if (!atlas.oImage.At(x, row.iSide - 1 - y)[3])
                    continue;
                const uint32 cx = x % cell, cy = y % cell;
                const bool edge = cx == 0 || cx == cell - 1 || cy == 0 || cy == cell - 1;
                edgePixels += edge ? 1 : 0;
                inside += edge ? 0 : 1;
                reachingBottom += cy == cell - 2 ? 1 : 0;
                inLastRow += y / cell == grid - 1 ? 1 : 0;
            }
        EXPECT_EQ(edgePixels, 0u);
        EXPECT_GT(inside, 0u);
        // The descenders of a texture font's letters reach the last row they may take, the last row
        // of cells among them, so the bottom clip is what keeps them in (digits stand on the baseline).
        if (!row.bDigits)
        {
            EXPECT_GT(reachingBottom, 0u);
            EXPECT_GT(inLastRow, 0u);
        }
    }
}

// A texture whose cells would be under 4 pixels, a file that is missing or no regular file, is refused
// with the reason; the bytes of a real font file read, others do not.
TEST(GlyphAtlas, RefusesWhatItCannotDraw)
{
    GlyphAtlas atlas;
    std::string error;
    EXPECT_FALSE(atlas.Build(EngineCore::Testing::kDejaVuSans, false, 0, 32, error));
    EXPECT_NE(error.find("cells under 4 pixels"), std::string::npos) << error;
    EXPECT_TRUE(atlas.Build(EngineCore::Testing::kDejaVuSans, true, 0, 16, error)) << error;
    EXPECT_FALSE(atlas.Build("/nonexistent/font.ttf", false, 0, 64, error));
    EXPECT_NE(error.find("cannot read '/nonexistent/font.ttf': No such file or directory"), std::string::npos) << error;
    // A device is refused at once, never read (a pipe would hold the tool).
    EXPECT_FALSE(atlas.Build("/dev/zero", false, 0, 64, error));
    EXPECT_NE(error.find("'/dev/zero' is not a regular file"), std::string::npos) << error;

    std::ifstream in(EngineCore::Testing::kDejaVuSans, std::ios::binary);
    const std::vector<uint8> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(font.empty());
    EXPECT_TRUE(GlyphAtlas::CanRead(font.data(), font.size()));
    std::vector<uint8> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8(i * 2654435761u >> 13);
    EXPECT_FALSE(GlyphAtlas::CanRead(noise.data(), noise.size()));
    EXPECT_FALSE(GlyphAtlas::CanRead(font.data(), 64));
    EXPECT_FALSE(GlyphAtlas::CanRead(nullptr, 0));
}
}
}
