/*
 * Checks the decoders for DXT and PVRTC blocks, and for the DDS and PVR files that carry them,
 * against exact pixel values. The helpers at the top assemble blocks and headers byte by byte in
 * little-endian order, so each expected colour can be worked out by hand from the bits put in.
 * Block tests come first, then files made by placing the same blocks after a header. Alongside
 * them, short data, unsupported layouts and impossible sizes must be refused.
 */
#include "Tests/Support/ImageFixtures.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Pixels;
using Colour = std::array<uint8, 4>;

// Appends the low byte first and drops anything above 16 bits.
void Put16(Pixels& bytes, uint32 value)
{
    bytes.push_back(uint8(value));
    bytes.push_back(uint8(value >> 8));
}

// The low half goes first, which keeps the whole value little-endian.
void Put32(Pixels& bytes, uint32 value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// An 8-byte colour block whose texel t uses index `indices[t]`.
void PutColourBlock(Pixels& bytes, uint16 c0, uint16 c1, const std::array<uint8, 16>& indices)
{
    // The order of the two colours carries meaning: in DXT1, colour 0 greater than colour 1
    // selects four colours, and otherwise three plus black. The index word follows, with texel 0
    // in its lowest two bits.
    Put16(bytes, c0);
    Put16(bytes, c1);
    uint32 word = 0;
    for (uint32 t = 0; t < 16; ++t)
        word |= uint32(indices[t]) << (2 * t);
    Put32(bytes, word);
}

// Column x uses index x in each row, so a single row shows all four palette entries in order.
constexpr std::array<uint8, 16> kColumnIndices = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

// Assumes four bytes per pixel; three-channel output has to be compared directly instead.
Colour PixelAt(const Pixels& image, uint32 width, uint32 x, uint32 y)
{
    const uint8* p = &image[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(ImageUtilsBlocks, DXT1FourColourBlockInterpolatesThirds)
{
    // Colour 0 red (0xF800), colour 1 blue (0x001F): colour 0 > colour 1.
    Pixels block;
    PutColourBlock(block, 0xF800, 0x001F, kColumnIndices);
    Pixels out(4 * 4 * 4);
    ASSERT_TRUE(ImageUtils::DecompressDXT1(4, 4, block.data(), uint32(block.size()), out.data(), ImageUtils::kFormatRGBA));
    // Five-bit 31 expands by shifting to 248, not to 255. Index 2 is two thirds colour 0 and one
    // third colour 1: 2 * 248 / 3 = 165.3 gives 165, and 248 / 3 = 82.7 gives 83. Index 3 mirrors
    // it.
    const Colour expected[4] = {{248, 0, 0, 255}, {0, 0, 248, 255}, {165, 0, 83, 255}, {83, 0, 165, 255}};
    for (uint32 y = 0; y < 4; ++y)
        for (uint32 x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(out, 4, x, y), expected[x]) << x << "," << y;
}

TEST(ImageUtilsBlocks, DXT1EqualColoursGiveAHalfwayColourAndBlack)
{
    Pixels block;
    // Equal colours count as "not greater", so index 2 is the halfway colour and index 3 is black.
    // White reads 248, 252, 248 because green has six bits and the others five.
    PutColourBlock(block, 0xFFFF, 0xFFFF, kColumnIndices);
    // B,G,R order, three bytes: no alpha.
    Pixels out(4 * 4 * 3);
    ASSERT_TRUE(ImageUtils::DecompressDXT1(4, 4, block.data(), uint32(block.size()), out.data(), ImageUtils::kFormatBGR));
    EXPECT_EQ(Pixels(out.begin(), out.begin() + 12), (Pixels{248, 252, 248, 248, 252, 248, 248, 252, 248, 0, 0, 0}));
}

TEST(ImageUtilsBlocks, DXT1BlocksFillRowsOfFourAndSkipTexelsOutsideTheImage)
{
    // A 6x5 image takes 2x2 blocks: white, black, red, blue, each all index 0.
    Pixels blocks;
    const uint16 colours[4] = {0xFFFF, 0x0000, 0xF800, 0x001F};
    for (uint16 colour : colours)
        PutColourBlock(blocks, colour, colour, {});
    // The four blocks cover 8x8 texels, of which columns 6 and 7 and rows 5 to 7 fall outside the
    // image. The buffer is exactly 6x5, so writing those texels would spill into the next row or
    // past the end.
    Pixels out(6 * 5 * 4, 0x55);
    ASSERT_TRUE(ImageUtils::DecompressDXT1(6, 5, blocks.data(), uint32(blocks.size()), out.data(), ImageUtils::kFormatRGBA));
    // One pixel from each block: the last texel of the first, then the block to its right, the one
    // below, and the image's last corner.
    EXPECT_EQ(PixelAt(out, 6, 3, 3), (Colour{248, 252, 248, 255}));
    EXPECT_EQ(PixelAt(out, 6, 4, 0), (Colour{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(out, 6, 0, 4), (Colour{248, 0, 0, 255}));
    EXPECT_EQ(PixelAt(out, 6, 5, 4), (Colour{0, 0, 248, 255}));
    // The last three blocks' bytes are missing: refused before anything is written.
    Pixels untouched(6 * 5 * 4, 0x55);
    // Only 8 of the 32 bytes needed are declared. The prefilled buffer shows that the size is
    // checked before the first block is decoded.
    EXPECT_FALSE(ImageUtils::DecompressDXT1(6, 5, blocks.data(), 8, untouched.data(), ImageUtils::kFormatRGBA));
    EXPECT_EQ(untouched, Pixels(6 * 5 * 4, 0x55));
    // The data is complete here; it is the 16-bit output format that is refused.
    EXPECT_FALSE(ImageUtils::DecompressDXT1(6, 5, blocks.data(), uint32(blocks.size()), out.data(), ImageUtils::kFormatRGB565));
}

TEST(ImageUtilsBlocks, DXT3UsesFourBitAlphaAndAlwaysFourColours)
{
    Pixels block;
    // One 16-bit word per row, with the leftmost texel in the lowest four bits: 0x3210 gives 0, 1,
    // 2, 3.
    Put16(block, 0x3210);
    Put16(block, 0xFEDC);
    Put16(block, 0x0000);
    Put16(block, 0xFFFF);
    // Colour 0 < colour 1 would mean black in DXT1; here it still interpolates.
    PutColourBlock(block, 0x001F, 0xF800, kColumnIndices);
    Pixels out(4 * 4 * 4);
    ASSERT_TRUE(ImageUtils::DecompressDXT3(4, 4, block.data(), uint32(block.size()), out.data(), ImageUtils::kFormatRGBA));
    // A 4-bit value v becomes v * 17, so that 15 reaches 255 exactly. Row 1 holds 0xC to 0xF,
    // which gives 204 to 255.
    const uint8 alpha[2][4] = {{0, 17, 34, 51}, {204, 221, 238, 255}};
    for (uint32 x = 0; x < 4; ++x)
    {
        EXPECT_EQ(PixelAt(out, 4, x, 0)[3], alpha[0][x]);
        EXPECT_EQ(PixelAt(out, 4, x, 1)[3], alpha[1][x]);
        EXPECT_EQ(PixelAt(out, 4, x, 2)[3], 0);
        EXPECT_EQ(PixelAt(out, 4, x, 3)[3], 255);
    }
    // Index 2 is two thirds of blue colour 0 and one third of red colour 1, although colour 0 is
    // the smaller value.
    EXPECT_EQ(PixelAt(out, 4, 2, 0), (Colour{83, 0, 165, 0x22}));
    EXPECT_EQ(PixelAt(out, 4, 3, 3), (Colour{165, 0, 83, 255}));
}

// A DXT5 block whose texel t has alpha index t % 8.
Pixels DXT5Block(uint8 a0, uint8 a1)
{
    // The two alpha endpoints come first, then sixteen 3-bit indices. Those take 48 bits, which is
    // why they are gathered in a 64-bit word and written as six bytes, lowest first.
    Pixels block = {a0, a1};
    uint64 bits = 0;
    for (uint32 t = 0; t < 16; ++t)
        bits |= uint64(t % 8) << (3 * t);
    for (uint32 i = 0; i < 6; ++i)
        block.push_back(uint8(bits >> (8 * i)));
    // Plain white in all texels, so the colour half of the block has a known value that does not
    // depend on the alpha case.
    PutColourBlock(block, 0xFFFF, 0x0000, {});
    return block;
}

TEST(ImageUtilsBlocks, DXT5InterpolatesEightOrSixAlphaSteps)
{
    struct
    {
        uint8 iA0, iA1;
        // Alpha 0 greater than alpha 1 gives six steps between them: index 2 is 6 * 255 / 7 =
        // 218.6, so 219. Otherwise, equality included, there are four steps and indices 6 and 7
        // mean 0 and 255: for 0 and 100, index 2 is 100 / 5 = 20.
        uint8 aAlpha[8];
    } const cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {10, 10, {10, 10, 10, 10, 10, 10, 0, 255}},
        {0, 100, {0, 100, 20, 40, 60, 80, 0, 255}},
    };
    for (const auto& c : cases)
    {
        const Pixels block = DXT5Block(c.iA0, c.iA1);
        Pixels out(4 * 4 * 4);
        // Output in A,R,G,B order puts alpha at byte 0 of each pixel and red, 248 for white, at
        // byte 1.
        ASSERT_TRUE(ImageUtils::DecompressDXT5(4, 4, block.data(), uint32(block.size()), out.data(), ImageUtils::kFormatARGB));
        for (uint32 t = 0; t < 16; ++t)
        {
            EXPECT_EQ(out[t * 4], c.aAlpha[t % 8]) << int(c.iA0) << "/" << int(c.iA1) << " texel " << t;
            EXPECT_EQ(out[t * 4 + 1], 248);
        }
    }
}

// PVRTC colour words: colour A in the high half, colour B in the low half, bit 0 the mode flag.
constexpr uint32 ColourWord(uint16 a, uint16 b, bool flag) { return uint32(a) << 16 | (b & 0xFFFE) | (flag ? 1 : 0); }
// The top bit marks the colour as opaque, followed by five bits each for red, green and blue.
// These constants all have bit 0 clear, so ColourWord loses nothing when it puts the mode flag
// there.
constexpr uint16 kOpaqueRed = 0x8000 | 31 << 10;
constexpr uint16 kOpaqueGreen = 0x8000 | 31 << 5;
constexpr uint16 kOpaqueBlack = 0x8000;

// An 8x8 image in the 4-bit mode: 2x2 blocks, stored in the order (0,0), (0,1), (1,0), (1,1).
Pixels PVRTCImage(const uint32 modulation[4], const uint32 colour[4])
{
    // Each 8-byte block is its modulation word followed by its colour word. The vertical position
    // varies fastest, so entries 0 and 1 of the arrays are the left column of blocks and 2 and 3
    // the right one.
    Pixels bytes;
    for (uint32 i = 0; i < 4; ++i)
    {
        Put32(bytes, modulation[i]);
        Put32(bytes, colour[i]);
    }
    return bytes;
}

TEST(ImageUtilsBlocks, PVRTCModulationBlendsColourAToColourB)
{
    // Every block alike, so each pixel's colours are the blocks' own; modulation value v at column v.
    uint32 columns = 0;
    // Two bits per pixel: pixel (c, r) of the 4x4 block sits at bit 2 * (4r + c) and holds its own
    // column number.
    for (uint32 r = 0; r < 4; ++r)
        for (uint32 c = 0; c < 4; ++c)
            columns |= c << (2 * (4 * r + c));
    struct
    {
        bool bFlag;
        // Without the flag the four values weight colour B by 0, 3/8, 5/8 and 1: 255 * 5 / 8 =
        // 159.4 gives 159, and 255 * 3 / 8 = 95.6 gives 95. With it, both middle values are the
        // half, 127.5 cut to 127, and differ only in alpha.
        Colour aByValue[4];
    } const cases[] = {
        {false, {{{255, 0, 0, 255}}, {{159, 95, 0, 255}}, {{95, 159, 0, 255}}, {{0, 255, 0, 255}}}},
        // The flag in the 4-bit mode: value 2 is half way and transparent.
        {true, {{{255, 0, 0, 255}}, {{127, 127, 0, 255}}, {{127, 127, 0, 0}}, {{0, 255, 0, 255}}}},
    };
    for (const auto& c : cases)
    {
        const uint32 modulation[4] = {columns, columns, columns, columns};
        const uint32 word = ColourWord(kOpaqueRed, kOpaqueGreen, c.bFlag);
        const uint32 colour[4] = {word, word, word, word};
        const Pixels blocks = PVRTCImage(modulation, colour);
        Pixels out(8 * 8 * 4);
        ASSERT_TRUE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()), false, 8, 8, out.data()));
        for (uint32 y = 0; y < 8; ++y)
            for (uint32 x = 0; x < 8; ++x)
                EXPECT_EQ(PixelAt(out, 8, x, y), c.aByValue[x % 4]) << "flag " << c.bFlag << " at " << x << "," << y;
    }
}

TEST(ImageUtilsBlocks, PVRTCBlendsNeighbouringBlocksAcrossAndAroundTheImage)
{
    // Left blocks red, right blocks black, modulation 0: colour A alone, blended between block centres.
    const uint32 modulation[4] = {};
    const uint32 red = ColourWord(kOpaqueRed, kOpaqueBlack, false), black = ColourWord(kOpaqueBlack, kOpaqueBlack, false);
    const uint32 colour[4] = {red, red, black, black};
    const Pixels blocks = PVRTCImage(modulation, colour);
    Pixels out(8 * 8 * 4);
    ASSERT_TRUE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()), false, 8, 8, out.data()));
    // The colour centres lie at x = 2 for red and x = 6 for black, with a quarter step per pixel
    // between them: 255, 191, 127, 63, 0. Past the edge the blend wraps, so x = 7 is a quarter of
    // the way back to red, and x = 0 is half way between the black centre at -2 and the red one at
    // 2.
    const uint8 expected[8] = {127, 191, 255, 191, 127, 63, 0, 63};
    for (uint32 y = 0; y < 8; ++y)
        for (uint32 x = 0; x < 8; ++x)
            EXPECT_EQ(PixelAt(out, 8, x, y), (Colour{expected[x], 0, 0, 255})) << x << "," << y;
}

TEST(ImageUtilsBlocks, PVRTCTwoBitModeUsesOneBitPerPixelWithoutTheFlag)
{
    // 16x8 in the 2-bit mode: 2x2 blocks of 8x4; bit (8r + c) set for odd columns.
    uint32 oddColumns = 0;
    // A set bit selects colour B and a clear one colour A, so odd columns must come out green.
    for (uint32 r = 0; r < 4; ++r)
        for (uint32 c = 1; c < 8; c += 2)
            oddColumns |= 1u << (8 * r + c);
    const uint32 modulation[4] = {oddColumns, oddColumns, oddColumns, oddColumns};
    const uint32 word = ColourWord(kOpaqueRed, kOpaqueGreen, false);
    const uint32 colour[4] = {word, word, word, word};
    const Pixels blocks = PVRTCImage(modulation, colour);
    Pixels out(16 * 8 * 4);
    ASSERT_TRUE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()), true, 16, 8, out.data()));
    // Row 5 belongs to the lower pair of blocks, so this also covers data beyond the first block
    // in each column.
    for (uint32 x = 0; x < 16; ++x)
        EXPECT_EQ(PixelAt(out, 16, x, 5), x % 2 ? (Colour{0, 255, 0, 255}) : (Colour{255, 0, 0, 255})) << x;
}

TEST(ImageUtilsBlocks, PVRTCDecodesImagesOneTexelWideOrHigh)
{
    // The 2-bit mode with the flag set averages a pixel's neighbours, which here include itself.
    for (const uint32 modulation : {0x00000000u, 0xFFFFFFFFu})
    {
        // With the same modulation everywhere, an average over any neighbours equals the single
        // value, so the expected colour is plain A or plain B whatever the image's shape.
        const uint32 modulations[4] = {modulation, modulation, modulation, modulation};
        const uint32 word = ColourWord(kOpaqueRed, kOpaqueGreen, true);
        const uint32 colour[4] = {word, word, word, word};
        const Pixels blocks = PVRTCImage(modulations, colour);
        const Colour expected = modulation ? Colour{0, 255, 0, 255} : Colour{255, 0, 0, 255};
        for (const auto& [width, height] : {std::pair{1u, 8u}, {8u, 1u}, {1u, 1u}})
        {
            Pixels out(size_t(width) * height * 4);
            ASSERT_TRUE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()), true, width, height, out.data()));
            // Passing a width of 1 and row 0 makes PixelAt index the buffer linearly, which suits
            // the tall and the wide image alike.
            for (uint32 i = 0; i < width * height; ++i)
                EXPECT_EQ(PixelAt(out, 1, i, 0), expected) << width << "x" << height << " pixel " << i;
        }
    }
}

TEST(ImageUtilsBlocks, PVRTCRefusesSizesItCannotDecode)
{
    const uint32 none[4] = {};
    const Pixels blocks = PVRTCImage(none, none);
    Pixels out(16 * 16 * 4);
    // The width 12 is not a power of two.
    EXPECT_FALSE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()), false, 12, 8, out.data()));
    // 16x8 takes 4x2 blocks, which is 64 bytes, but only 32 are given. The next call is short by a
    // single byte.
    EXPECT_FALSE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()), false, 16, 8, out.data()));
    EXPECT_FALSE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()) - 1, false, 8, 8, out.data()));
    // Below two blocks a side the image still takes 2x2 blocks.
    EXPECT_TRUE(ImageUtils::DecompressPVRTC(blocks.data(), uint32(blocks.size()), false, 4, 4, out.data()));
}

// A DDS file as the header reader expects it, with the pixel data after the 128-byte header.
Pixels DDSFile(uint32 width, uint32 height, uint32 flags, const char* fourCC, uint32 bits, const Pixels& data)
{
    // Fields that are not set below stay zero, among them the mip count.
    Pixels file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    // Offsets count from the start of the file, so they include the four magic bytes.
    auto put = [&file](uint32 offset, uint32 value) {
        for (uint32 i = 0; i < 4; ++i)
            file[offset + i] = uint8(value >> (8 * i));
    };
    put(4, 124);
    // Height comes before width in this header.
    put(12, height);
    put(16, width);
    put(80, flags);
    // Uncompressed files pass null and leave the code zero; for them the bit count at offset 88
    // describes the pixels.
    if (fourCC)
        std::memcpy(&file[84], fourCC, 4);
    put(88, bits);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST(ImageUtilsBlocks, DDSDataDecodesItsTopLevel)
{
    Pixels dxt1;
    PutColourBlock(dxt1, 0xF800, 0x001F, kColumnIndices);
    const Pixels file = DDSFile(4, 4, 0x4, "DXT1", 0, dxt1);
    uint32 width, height, bytesPerPixel, mips;
    uint8 format;
    ASSERT_TRUE(ImageUtils::ReadDDSHeader(file.data(), uint32(file.size()), width, height, bytesPerPixel, format, mips));
    EXPECT_EQ(width, 4u);
    // DXT1 is reported as three bytes per pixel, and DecodeDDS writes that layout, so the output
    // buffer has to be sized from this value.
    EXPECT_EQ(bytesPerPixel, 3u);
    EXPECT_EQ(format, ImageUtils::kFormatDXT1);
    // The header leaves the mip count at zero, which is read as a single level.
    EXPECT_EQ(mips, 1u);
    Pixels out(4 * 4 * 3);
    ASSERT_TRUE(ImageUtils::DecodeDDS(file.data(), uint32(file.size()), out.data()));
    EXPECT_EQ(Pixels(out.begin(), out.begin() + 6), (Pixels{248, 0, 0, 0, 0, 248}));

    // 32-bit B,G,R,A pixels come out R,G,B,A.
    const Pixels bgra = {1, 2, 3, 4, 5, 6, 7, 8};
    const Pixels raw = DDSFile(2, 1, 0x41, nullptr, 32, bgra);
    ASSERT_TRUE(ImageUtils::ReadDDSHeader(raw.data(), uint32(raw.size()), width, height, bytesPerPixel, format, mips));
    EXPECT_EQ(bytesPerPixel, 4u);
    Pixels rgba(8);
    ASSERT_TRUE(ImageUtils::DecodeDDS(raw.data(), uint32(raw.size()), rgba.data()));
    EXPECT_EQ(rgba, (Pixels{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(ImageUtilsBlocks, DDSHeadersThatPromiseMoreThanTheDataAreRefused)
{
    // One DXT5 block's worth of bytes, whereas 16x16 needs 4 * 4 * 16 = 256.
    Pixels dxt5(16, 0);
    uint32 width, height, bytesPerPixel, mips;
    uint8 format;
    Pixels out(64 * 64 * 4);
    // Sixteen blocks promised, one given.
    const Pixels cut = DDSFile(16, 16, 0x4, "DXT5", 0, dxt5);
    EXPECT_FALSE(ImageUtils::DecodeDDS(cut.data(), uint32(cut.size()), out.data()));
    // A size whose pixel count overflows 32 bits.
    const Pixels huge = DDSFile(0x10000, 0x10000, 0x40, nullptr, 24, {});
    EXPECT_FALSE(ImageUtils::DecodeDDS(huge.data(), uint32(huge.size()), out.data()));
    // Layouts the reader does not know.
    EXPECT_FALSE(ImageUtils::ReadDDSHeader(DDSFile(4, 4, 0x4, "ATI2", 0, {}).data(), 128, width, height, bytesPerPixel, format, mips));
    EXPECT_FALSE(ImageUtils::ReadDDSHeader(DDSFile(4, 4, 0x40, nullptr, 16, {}).data(), 128, width, height, bytesPerPixel, format, mips));
    // The whole header takes 128 bytes, magic included, so 124 is too short whatever it contains.
    EXPECT_FALSE(ImageUtils::ReadDDSHeader(cut.data(), 124, width, height, bytesPerPixel, format, mips));
}

TEST(ImageUtilsBlocks, PVRDataOfBothHeaderVersionsDecodes)
{
    const uint32 modulation[4] = {};
    const uint32 red = ColourWord(kOpaqueRed, kOpaqueBlack, false);
    const uint32 colour[4] = {red, red, red, red};
    const Pixels blocks = PVRTCImage(modulation, colour);

    // Version 3, 4-bit R,G,B (pixel format 2), four bytes of metadata.
    Pixels v3;
    // Thirteen 32-bit fields, with the version magic first. The last one gives the number of
    // metadata bytes between the header and the pixel data.
    const uint32 v3Header[13] = {0x03525650, 0, 2, 0, 0, 0, 8, 8, 1, 1, 1, 1, 4};
    for (uint32 field : v3Header)
        Put32(v3, field);
    // The metadata itself. If the decoder did not skip it, the blocks would be read four bytes off
    // and the red check below would fail.
    Put32(v3, 0xDEADBEEF);
    v3.insert(v3.end(), blocks.begin(), blocks.end());
    // Legacy, pixel type 13 (4-bit), with an alpha mask.
    Pixels legacy;
    // Here the header's own size, 52, comes first and the magic is the twelfth field. The 32 is
    // the size of the four blocks in bytes, and the non-zero alpha mask goes with the four-channel
    // format expected below.
    const uint32 legacyHeader[13] = {52, 8, 8, 0, 13, 32, 4, 0, 0, 0, 0xFF, 0x21525650, 1};
    for (uint32 field : legacyHeader)
        Put32(legacy, field);
    legacy.insert(legacy.end(), blocks.begin(), blocks.end());

    struct
    {
        const Pixels* pFile;
        uint8 iFormat;
        uint32 iBytesPerPixel;
    } const cases[] = {{&v3, ImageUtils::kFormatPVRTC4RGB, 3}, {&legacy, ImageUtils::kFormatPVRTC4RGBA, 4}};
    for (const auto& c : cases)
    {
        uint32 width, height, bytesPerPixel, mips;
        uint8 format;
        ASSERT_TRUE(ImageUtils::ReadPVRHeader(c.pFile->data(), uint32(c.pFile->size()), width, height, bytesPerPixel, format, mips));
        EXPECT_EQ(format, c.iFormat);
        EXPECT_EQ(bytesPerPixel, c.iBytesPerPixel);
        EXPECT_EQ(mips, 1u);
        // Sized from the header's answer, because the two files decode to three and four bytes per
        // pixel.
        Pixels out(8 * 8 * bytesPerPixel);
        ASSERT_TRUE(ImageUtils::DecodePVR(c.pFile->data(), uint32(c.pFile->size()), 8, 8, out.data()));
        EXPECT_EQ(Pixels(out.begin(), out.begin() + 3), (Pixels{255, 0, 0}));
        // The size passed in has to agree with the header's 8x8, and the next call cuts off the
        // last 8-byte block.
        EXPECT_FALSE(ImageUtils::DecodePVR(c.pFile->data(), uint32(c.pFile->size()), 16, 8, out.data()));
        EXPECT_FALSE(ImageUtils::DecodePVR(c.pFile->data(), uint32(c.pFile->size()) - 8, 8, 8, out.data()));
    }
}
}
}
