/*
 * Pins down the pixel operations on raw image buffers: format conversion, resizing, flipping,
 * quarter turns, 565 expansion, size arithmetic, mip chains and scratch memory. Each case feeds a
 * tiny image with known bytes and compares the whole result, so the expected values double as a
 * definition of rounding, channel order and row order. Several operations work in place on the
 * caller's buffer, which must then be large enough for the result.
 */
#include "Tests/Support/ImageFixtures.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Pixels;

// One row of the conversion table. The length of aExpected also sets the size of the output
// buffer, so it has to match the destination's bytes per pixel.
struct ConvertCase
{
    Pixels aSource;
    uint8 iSourceFormat;
    uint8 iDestinationFormat;
    Pixels aExpected;
};

// One pixel each; formats by their byte orders.
const ConvertCase kConversions[] = {
    {{10, 20, 30}, 1, 1, {10, 20, 30}},
    {{10, 20, 30}, 1, 2, {30, 20, 10}},
    {{10, 20, 30}, 1, 3, {10, 20, 30, 255}},
    {{10, 20, 30}, 1, 4, {10, 20, 30, 255}},
    {{10, 20, 30}, 1, 5, {30, 20, 10, 255}},
    {{10, 20, 30}, 1, 7, {255, 10, 20, 30}},
    {{10, 20, 30}, 1, 9, {255, 30, 20, 10}},
    {{10, 20, 30}, 1, 32, {10}},
    {{30, 20, 10}, 2, 3, {10, 20, 30, 255}},
    {{10, 20, 30, 40}, 3, 1, {10, 20, 30}},
    {{10, 20, 30, 40}, 3, 4, {10, 20, 30, 40}},
    {{10, 20, 30, 40}, 3, 6, {30, 20, 10, 40}},
    {{10, 20, 30, 40}, 3, 8, {40, 10, 20, 30}},
    {{40, 10, 20, 30}, 7, 3, {10, 20, 30, 40}},
    {{40, 10, 20, 30}, 7, 10, {40, 30, 20, 10}},
    {{40, 30, 20, 10}, 9, 2, {30, 20, 10}},
    {{30, 20, 10, 40}, 5, 32, {30}},
    {{200}, 32, 1, {200, 200, 200}},
    {{200}, 32, 6, {200, 200, 200, 255}},
    {{200}, 32, 22, {0x59, 0xCE}},
    {{200}, 32, 32, {200}},
};

// Where the source has no alpha, the destination gets 255. Converting to 32 keeps the source's
// first byte whatever channel it is: format 5 stores 30, 20, 10, 40 and yields 30. Converting 200
// to format 22 packs 200 >> 3 = 25, 200 >> 2 = 50 and 25 into 0xCE59, stored low byte first as
// 0x59, 0xCE.
TEST(ImageUtils, ConvertPlacesEachChannelInTheDestinationOrder)
{
    for (const ConvertCase& c : kConversions)
    {
        Pixels out(c.aExpected.size(), 0xEE);
        EXPECT_TRUE(ImageUtils::Convert(1, 1, c.aSource.data(), c.iSourceFormat, out.data(), c.iDestinationFormat))
            << int(c.iSourceFormat) << " to " << int(c.iDestinationFormat);
        EXPECT_EQ(out, c.aExpected) << int(c.iSourceFormat) << " to " << int(c.iDestinationFormat);
    }
}

// Support belongs to the pair and not to the single format: 4 is accepted as a destination above
// but refused as a source here, and 5 converts to 32 but not to 1. An empty image and a null
// source are refused too.
TEST(ImageUtils, ConvertRefusesFormatsItHasNoRuleFor)
{
    const uint8 pixel[4] = {1, 2, 3, 4};
    uint8 out[8] = {};
    const uint8 refused[][2] = {{4, 1}, {5, 1}, {6, 3}, {7, 5}, {10, 6}, {11, 1}, {22, 1}, {1, 22}, {1, 11}, {32, 7}, {32, 13}};
    for (const auto& pair : refused)
        EXPECT_FALSE(ImageUtils::Convert(1, 1, pixel, pair[0], out, pair[1])) << int(pair[0]) << " to " << int(pair[1]);
    EXPECT_FALSE(ImageUtils::Convert(0, 1, pixel, 1, out, 3));
    EXPECT_FALSE(ImageUtils::Convert(1, 1, nullptr, 1, out, 3));
}

// Source and destination are the same block, sized for the larger format. Growing from 3 to 4
// bytes front to back would destroy unread input, as pixel 0 fills bytes 0 to 3 and byte 3 is the
// first channel of pixel 1. Shrinking has the opposite need.
TEST(ImageUtils, ConvertExpandsAndShrinksInPlace)
{
    const Pixels rgb = Testing::GradientImage(7, 5, 3);
    Pixels block(7 * 5 * 4);
    std::copy(rgb.begin(), rgb.end(), block.begin());
    ASSERT_TRUE(ImageUtils::Convert(7, 5, block.data(), 1, block.data(), 3));
    for (size_t i = 0; i < 35; ++i)
    {
        EXPECT_EQ(block[i * 4 + 0], rgb[i * 3 + 0]);
        EXPECT_EQ(block[i * 4 + 2], rgb[i * 3 + 2]);
        EXPECT_EQ(block[i * 4 + 3], 255);
    }
    ASSERT_TRUE(ImageUtils::Convert(7, 5, block.data(), 3, block.data(), 1));
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), block.begin()));

    // Only the first three bytes are input; the rest is room for three bytes a pixel.
    Pixels luminance = {0, 100, 200, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ImageUtils::Convert(3, 1, luminance.data(), 32, luminance.data(), 1));
    EXPECT_EQ(luminance, (Pixels{0, 0, 0, 100, 100, 100, 200, 200, 200}));
}

// The top left block is 1 + 2 + 3 + 3 = 9, and 9 / 4 gives 2. The bottom right one is 255 + 255 +
// 255 + 254 = 1019, giving 254. The sums need more than eight bits.
TEST(ImageUtils, ResizeHalvesWithATruncatingBoxFilter)
{
    // 4x4, one byte a pixel.
    const Pixels source = {1, 2, 10, 10, 3, 3, 10, 11, 0, 0, 255, 255, 0, 1, 255, 254};
    Pixels out(4);
    ImageUtils::Resize(4, 4, 1, source.data(), 2, 2, out.data());
    EXPECT_EQ(out, (Pixels{2, 10, 0, 254}));
}

// Every pixel size the chains use, widths around the two-pixel steps of the R,G,B halving, with a
// row length longer than the width: each channel of each output pixel is its 2x2 block's sum shifted
// down by two, and nothing past the output is touched.
TEST(ImageUtils, ResizeHalvesEveryPixelSizeChannelByChannel)
{
    for (uint32 bytes : {1u, 2u, 3u, 4u, 5u})
        for (uint32 width : {2u, 4u, 6u, 8u, 10u, 14u, 34u})
        {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, width " << width);
            constexpr uint32 kHeight = 4;
            // The extra pixel at the end of each row belongs to no block, so a resize that ignored
            // the row length would drift by one pixel a row.
            const uint32 rowLength = width + 1;
            std::vector<uint8> source(rowLength * kHeight * bytes);
            // The scattered 255s push block sums towards 1020, while the other values wrap around
            // in eight bits to vary between neighbours.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = i % 11 == 0 ? 255 : uint8(i * 37 + 11);
            constexpr uint8 kGuard = 0xA5;
            // The 16 guard bytes after the output catch a vectorised or multi-byte store that runs
            // over the end.
            std::vector<uint8> out(width / 2 * kHeight / 2 * bytes + 16, kGuard);
            ImageUtils::Resize(width, kHeight, bytes, source.data(), width / 2, kHeight / 2, out.data(), rowLength);
            auto at = [&](uint32 x, uint32 y, uint32 c) { return uint32(source[(y * rowLength + x) * bytes + c]); };
            for (uint32 y = 0; y < kHeight / 2; ++y)
                for (uint32 x = 0; x < width / 2; ++x)
                    for (uint32 c = 0; c < bytes; ++c)
                        EXPECT_EQ(out[(y * width / 2 + x) * bytes + c],
                                  (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) >> 2)
                            << x << "," << y << " channel " << c;
            for (size_t i = width / 2 * kHeight / 2 * bytes; i < out.size(); ++i)
                EXPECT_EQ(out[i], kGuard) << "byte " << i;
        }
}

TEST(ImageUtils, ResizeSamplesTwoByTwoNeighbourhoodsAtScaledPositions)
{
    // 3x3 to 2x2: columns 0 and 1 for x = 0, columns 1 and 2 for x = 1; rows likewise.
    const Pixels source = {0, 4, 8, 40, 44, 48, 80, 84, 88};
    Pixels out(4);
    // The scale is 1.5, so x = 1 lands on 1.5 and starts at column 1. The first output is (0 + 4 +
    // 40 + 44) / 4 = 22, the last (44 + 48 + 84 + 88) / 4 = 66.
    ImageUtils::Resize(3, 3, 1, source.data(), 2, 2, out.data());
    EXPECT_EQ(out, (Pixels{22, 26, 62, 66}));

    // Enlarging 2x1 to 4x1: positions 0, 0.5, 1, 1.5.
    const Pixels pair = {10, 21};
    Pixels wide(4);
    // The fraction only selects the starting column and does not weight the samples. Positions 0
    // and 0.5 both give (10 + 21) * 2 / 4 = 15; positions 1 and 1.5 have no right neighbour, so
    // column 1 is used twice and gives 21.
    ImageUtils::Resize(2, 1, 1, pair.data(), 4, 1, wide.data());
    EXPECT_EQ(wide, (Pixels{15, 15, 21, 21}));

    // A row length wider than the image skips the padding.
    const Pixels padded = {4, 8, 99, 12, 16, 99};
    Pixels one(1);
    // (4 + 8 + 12 + 16) / 4 = 10, with both 99s left out.
    ImageUtils::Resize(2, 2, 1, padded.data(), 1, 1, one.data(), 3);
    EXPECT_EQ(one, (Pixels{10}));
}

// True swaps whole rows of six bytes; false reverses the pixels within each row. The two bytes of
// a pixel keep their order in both cases.
TEST(ImageUtils, FlipReversesRowsOrMirrorsColumns)
{
    // 3x2, two bytes a pixel.
    const Pixels source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Pixels vertical = source;
    EXPECT_TRUE(ImageUtils::Flip(3, 2, 2, vertical.data(), true));
    EXPECT_EQ(vertical, (Pixels{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    Pixels horizontal = source;
    EXPECT_TRUE(ImageUtils::Flip(3, 2, 2, horizontal.data(), false));
    EXPECT_EQ(horizontal, (Pixels{5, 6, 3, 4, 1, 2, 11, 12, 9, 10, 7, 8}));
}

// The width and height passed in are those before the turn, and the result is laid out with the
// two exchanged.
TEST(ImageUtils, Rotate90TurnsAQuarterEitherWay)
{
    // 3 wide, 2 high, bottom row first: row 0 = a b c, row 1 = d e f.
    const Pixels source = {'a', 'b', 'c', 'd', 'e', 'f'};
    Pixels clockwise = source;
    ImageUtils::Rotate90(3, 2, 1, clockwise.data(), 1);
    // 2 wide, 3 high: row i is column 2-i from the bottom row up.
    EXPECT_EQ(clockwise, (Pixels{'c', 'f', 'b', 'e', 'a', 'd'}));
    Pixels counter = source;
    ImageUtils::Rotate90(3, 2, 1, counter.data(), -1);
    EXPECT_EQ(counter, (Pixels{'d', 'a', 'e', 'b', 'f', 'c'}));
    // Four turns either way give the image back.
    Pixels round = Testing::GradientImage(5, 3, 3);
    const Pixels original = round;
    // The sizes alternate between 5x3 and 3x5 because each turn exchanges the sides.
    for (uint32 turn = 0; turn < 4; ++turn)
        ImageUtils::Rotate90(turn % 2 ? 3 : 5, turn % 2 ? 5 : 3, 3, round.data(), 1);
    EXPECT_EQ(round, original);
}

// The low bits are filled with zeros, so full white becomes 0xF8, 0xFC, 0xF8 and not 255. 0x8410
// splits into 16, 32 and 16, which shift to 0x80 each. With a stride of 4 the fourth byte is not
// written and keeps 0x77.
TEST(ImageUtils, ExpandRGB565KeepsTheHighBitsAndStepsByTheStride)
{
    const uint16 source[2] = {0xFFFF, 0x8410};
    Pixels out(8, 0x77);
    EXPECT_TRUE(ImageUtils::ExpandRGB565(2, 1, 4, source, out.data()));
    EXPECT_EQ(out, (Pixels{0xF8, 0xFC, 0xF8, 0x77, 0x80, 0x80, 0x80, 0x77}));
}

// 65535 * 65535 * 4 does not fit in 32 bits, and the next product does not even fit in 64. Both
// give 0, the same answer as for an empty image, so callers have to treat 0 as a refusal.
TEST(ImageUtils, ImageSizesAreComputedWideAndCapped)
{
    EXPECT_EQ(ImageUtils::GetImageSize(1024, 512, 3), 1024u * 512 * 3);
    EXPECT_EQ(ImageUtils::GetImageSize(65535, 65535, 4), 0u);
    EXPECT_EQ(ImageUtils::GetImageSize(0xFFFFFFFFu, 0xFFFFFFFFu, 4), 0u);
    EXPECT_EQ(ImageUtils::GetImageSize(0, 16, 4), 0u);
}

// Levels halve each side down to 1 x 1, a side stuck at 1 once it gets there.
TEST(ImageUtils, MipChainsReachOneByOneBehindTheirFirstLevel)
{
    EXPECT_EQ(ImageUtils::GetMipChainSize(1, 1, 3), 3u);
    EXPECT_EQ(ImageUtils::GetMipChainSize(4, 1, 1), 4u + 2 + 1);
    EXPECT_EQ(ImageUtils::GetMipChainSize(4, 2, 3), (8u + 2 + 1) * 3);
    EXPECT_EQ(ImageUtils::GetMipChainSize(0, 16, 3), 0u);
    EXPECT_EQ(ImageUtils::GetMipChainSize(65535, 65535, 4), 0u);

    // 4x2, one byte a pixel: level 1 is 2x1, level 2 is 1x1, each the truncated 2x2 average.
    Pixels chain = {0, 4, 8, 12, 1, 5, 9, 14, 0xAA, 0xAA, 0xAA};
    // Levels follow one another without gaps, at offsets 0, 8 and 10. Level 1 is (0 + 4 + 1 + 5) /
    // 4 = 2 and (8 + 12 + 9 + 14) / 4 = 10. Level 2 is made from level 1, whose single row counts
    // twice: (2 + 10 + 2 + 10) / 4 = 6.
    ImageUtils::MakeMipChain(4, 2, 1, chain.data());
    EXPECT_EQ(chain, (Pixels{0, 4, 8, 12, 1, 5, 9, 14, 2, 10, 6}));
}

// The count rises by exactly the requested size, and FreeScratch is given that size again to bring
// it back. Flip must leave nothing allocated behind. One byte over the limit returns null.
TEST(ImageUtils, ScratchBlocksAreCountedAsTextures)
{
    const uint32 before = Memory::GetTagMemoryUsed(kMemoryTagTextures);
    Pixels image = Testing::GradientImage(16, 16, 3);
    uint8* scratch = ImageUtils::AllocateScratch(1000);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagTextures), before + 1000);
    ImageUtils::FreeScratch(scratch, 1000);
    EXPECT_TRUE(ImageUtils::Flip(16, 16, 3, image.data(), true));
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagTextures), before);
    EXPECT_EQ(ImageUtils::AllocateScratch(ImageUtils::kMaxImageBytes + 1), nullptr);
}
}
}
