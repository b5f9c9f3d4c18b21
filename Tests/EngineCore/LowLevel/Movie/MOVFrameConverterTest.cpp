/*
 * Checks the conversion of luma and chroma planes to RGB bytes, using 2 × 2 pictures of one colour
 * so that a single pixel tells the result. ConvertFlat prefills the output with a marker byte,
 * converts, and returns the first pixel. The tests then compare byte order, clamping and colour
 * keying against values worked out by hand.
 */
#include "EngineCore/LowLevel/Movie/MOVFrameConverter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// A 2 × 2 picture of one colour: luma y and chroma cb, cr.
struct FlatPicture
{
    std::array<uint8, 4> aY;
    uint8 iCb, iCr;

    FlatPicture(uint8 y, uint8 cb, uint8 cr) : aY{y, y, y, y}, iCb(cb), iCr(cr) {}
    // The result points into this object, which must outlive the conversion.
    MOVFrameConverter::Picture Get() const { return {aY.data(), &iCb, &iCr, 2, 1}; }
};

// `bytes` must be the pixel size of `format`, as it sets both the row pitch and the buffer size: 3
// gives rows of 6 bytes and 12 in all. A 0x55 in the result marks a byte left unwritten.
std::vector<uint8> ConvertFlat(const FlatPicture& picture, uint8 format, bool keyed = false, uint32 key = 0, uint32 bytes = 4)
{
    std::vector<uint8> out(2 * 2 * bytes, 0x55);
    EXPECT_TRUE(MOVFrameConverter::Convert(picture.Get(), 2, 2, out.data(), 2 * bytes, format, keyed, key));
    return {out.begin(), out.begin() + bytes};
}

TEST(MOVFrameConverterTest, EachFormatGetsItsByteOrderAndTheAlphaByteIsLeftAlone)
{
    // Luma 100 with cb 90 and cr 200: R = 100 + (72 × 91881 >> 16) = 200, G = 100 - ((-38 × 22553 >> 16)
    // + (72 × 46801 >> 16)) = 100 - (-14 + 51) = 63, B = 100 + (-38 × 116129 >> 16) = 32.
    const FlatPicture picture(100, 90, 200);
    struct Case
    {
        uint8 iFormat;
        uint32 iBytes;
        std::vector<uint8> aExpected;
    };
    const Case cases[] = {
        {1, 3, {200, 63, 32}},       {2, 3, {32, 63, 200}},       {3, 4, {200, 63, 32, 0x55}}, {4, 4, {200, 63, 32, 0x55}},
        {5, 4, {32, 63, 200, 0x55}}, {6, 4, {32, 63, 200, 0x55}}, {7, 4, {0x55, 200, 63, 32}}, {8, 4, {0x55, 200, 63, 32}},
        {9, 4, {0x55, 32, 63, 200}}, {10, 4, {0x55, 32, 63, 200}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ConvertFlat(picture, test.iFormat, false, 0, test.iBytes), test.aExpected) << int(test.iFormat);
    // Formats of other sizes are not movie textures.
    std::vector<uint8> out(8);
    EXPECT_FALSE(MOVFrameConverter::Convert(picture.Get(), 2, 2, out.data(), 4, 22, false, 0));
}

TEST(MOVFrameConverterTest, LumaIsFullRangeAndChannelsClampAtTheirEnds)
{
    EXPECT_EQ(ConvertFlat(FlatPicture(0, 128, 128), 3), (std::vector<uint8>{0, 0, 0, 0x55}));
    EXPECT_EQ(ConvertFlat(FlatPicture(255, 128, 128), 3), (std::vector<uint8>{255, 255, 255, 0x55}));
    // Both chroma offsets are 127: red 250 + 178 and blue 250 + 225 clamp to 255, green is 250 -
    // (43 + 90) = 117.
    EXPECT_EQ(ConvertFlat(FlatPicture(250, 255, 255), 3), (std::vector<uint8>{255, 117, 255, 0x55}));
    // Shifts of negative products round down: green is 5 + 45 + 92 = 142, while red 5 - 180 and
    // blue 5 - 227 clamp to 0.
    EXPECT_EQ(ConvertFlat(FlatPicture(5, 0, 0), 3), (std::vector<uint8>{0, 142, 0, 0x55}));
}

TEST(MOVFrameConverterTest, TheColourKeyMakesPixelsWithinItsToleranceTransparent)
{
    // Grey levels: every channel equals the luma.
    const uint32 key = (200u << 24) | (200u << 16) | (200u << 8) | 10u;
    // Tolerance 10 around 200 keys 190 to 210, both ends included. Outside it alpha is written as
    // 255, not left at 0x55.
    for (const auto& [luma, alpha] : std::vector<std::pair<uint8, uint8>>{{189, 255}, {190, 0}, {200, 0}, {210, 0}, {211, 255}})
    {
        EXPECT_EQ(ConvertFlat(FlatPicture(luma, 128, 128), 3, true, key)[3], alpha) << int(luma);
        EXPECT_EQ(ConvertFlat(FlatPicture(luma, 128, 128), 7, true, key)[0], alpha) << int(luma);
    }
    // Tolerance 0 on pure green keys exactly that green; the tolerance is clipped at 0 and 255.
    const uint32 green = (0u << 24) | (255u << 16) | (0u << 8) | 0u;
    EXPECT_EQ(ConvertFlat(FlatPicture(150, 43, 21), 3, true, green), (std::vector<uint8>{0, 255, 0, 0}));
    // One step more of cr lifts red from 150 - 151, clamped to 0, to 150 - 149 = 1, enough to miss
    // the key.
    EXPECT_EQ(ConvertFlat(FlatPicture(150, 43, 22), 3, true, green)[3], 255);
    // Three-byte formats have no alpha to key.
    EXPECT_EQ(ConvertFlat(FlatPicture(200, 128, 128), 1, true, key, 3), (std::vector<uint8>{200, 200, 200}));
}
}
}
