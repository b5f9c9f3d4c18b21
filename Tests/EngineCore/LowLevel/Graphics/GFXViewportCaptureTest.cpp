/*
 * Exercises viewport capture on small pixel blocks built in memory, going from the choice of file
 * format through row reading, rotation and resampling to the encoded bytes. BMP output is checked
 * at fixed byte offsets, while TGA and JPEG output is decoded again with ImageUtils and compared
 * with the source pixels. Rows run bottom to top throughout. One test installs a memory gate that
 * outlives a single call, so it has to remove the gate before it ends.
 */
#include "Tests/Support/ImageFixtures.h"
#include "Tests/Support/LogRecorder.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXViewportCapture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Pixels;

// Reads a little-endian 32-bit value byte by byte, so it works at unaligned offsets such as 2 or
// 10. There is no bounds check: callers first assert that the file was produced.
uint32 U32(const Buffer& file, uint32 offset)
{
    const uint8* p = file.GetData() + offset;
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// A read-back block whose pixel (x, y) is (x, y, 7, 200), rows `stride` bytes apart.
struct GeneratedBlock
{
    // Every byte starts as 0xEE, so the gap between a row's last pixel and the next row stays
    // recognisable. At width 5 and stride 32, bytes 20 to 31 of each row are such filler, and a
    // reader that ignored the stride would return them as pixels.
    GeneratedBlock(uint32 width, uint32 height, uint32 stride) : aBytes(size_t(stride) * height, 0xEE)
    {
        for (uint32 y = 0; y < height; ++y)
            for (uint32 x = 0; x < width; ++x)
            {
                uint8* p = &aBytes[size_t(y) * stride + x * 4];
                p[0] = uint8(x), p[1] = uint8(y), p[2] = 7, p[3] = 200;
            }
        // The block is built on the address of aBytes' storage, so the vector must not be resized
        // after this point.
        oBlock = {aBytes.data(), width, height, stride};
    }
    Pixels aBytes;
    GFXPixelBlock oBlock;
};

// The extension is matched without regard to case and comes back in lower case. A name without a
// known extension falls back to tga when it goes to the cache and is refused otherwise; "jpeg"
// counts as unknown, so "shot.jpeg" becomes tga.
TEST(GFXViewportCapture, TheNameChoosesTheFileFormat)
{
    struct
    {
        const char* pName;
        bool bToCache;
        const char* pFormat;
    } const cases[] = {
        {"shot.BMP", false, "bmp"}, {"a/b/shot.Jpg", true, "jpg"}, {"shot.tga", false, "tga"}, {"shot.PNG", true, "png"},
        {"shot", true, "tga"},      {"shot", false, nullptr},     {"shot.jpeg", true, "tga"},  {"", false, nullptr},
    };
    for (const auto& c : cases)
    {
        // Room for three letters and the terminator, the longest answer expected here.
        char format[4] = {};
        EXPECT_EQ(GFXViewportCapture::GetFileFormat(c.pName, c.bToCache, format), c.pFormat != nullptr) << c.pName;
        if (c.pFormat)
        {
            EXPECT_STREQ(format, c.pFormat) << c.pName;
        }
    }
}

TEST(GFXViewportCapture, BMPRowsArePaddedToFourBytes)
{
    // Three RGB pixels take 9 bytes a row, padded to 12, so two rows give 24 bytes after the 54
    // bytes of headers: 78 in all.
    const Pixels rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    Buffer file;
    ASSERT_TRUE(GFXViewportCapture::EncodeBMP(3, 2, GFXViewportCapture::kPixelFormatRGB, rgb.data(), file));
    ASSERT_EQ(file.GetDataSize(), 54u + 24u);
    EXPECT_EQ(file.GetData()[0], 'B');
    EXPECT_EQ(file.GetData()[1], 'M');
    EXPECT_EQ(U32(file, 2), 78u);
    EXPECT_EQ(U32(file, 10), 54u);
    EXPECT_EQ(U32(file, 14), 40u);
    EXPECT_EQ(U32(file, 18), 3u);
    EXPECT_EQ(U32(file, 22), 2u);
    // Two 16-bit fields read as one: 1 plane in the low half and 24 bits per pixel in the high
    // half.
    EXPECT_EQ(U32(file, 26), 1u | 24u << 16);
    EXPECT_EQ(U32(file, 34), 24u);
    const Pixels rows(file.GetData() + 54, file.GetData() + 78);
    // Red and blue swap places within each pixel, but the rows keep their order, since a BMP of
    // positive height is also stored bottom row first.
    EXPECT_EQ(rows, (Pixels{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0}));

    // B,G,R,A pixels go as they are, four bytes each: no padding.
    const Pixels bgra = {1, 2, 3, 4};
    Buffer four;
    ASSERT_TRUE(GFXViewportCapture::EncodeBMP(1, 1, GFXViewportCapture::kPixelFormatBGRA, bgra.data(), four));
    EXPECT_EQ(four.GetDataSize(), 58u);
    EXPECT_EQ(Pixels(four.GetData() + 54, four.GetData() + 58), bgra);
}

TEST(GFXViewportCapture, TheBlockIsReadAcrossItsStrideAndEncoded)
{
    const GeneratedBlock generated(5, 3, 32);
    Buffer file;
    // A requested size of 0 x 0 keeps the block's own size, and rotation 0 leaves its orientation
    // alone.
    ASSERT_TRUE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatRGBA, 0, 0, 0, "tga", file));
    Pixels pixels(5 * 3 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(file.GetData(), file.GetDataSize(), 5, 3, pixels.data()));
    for (uint32 y = 0; y < 3; ++y)
        for (uint32 x = 0; x < 5; ++x)
            EXPECT_EQ(Pixels(&pixels[(y * 5 + x) * 4], &pixels[(y * 5 + x) * 4 + 4]), (Pixels{uint8(x), uint8(y), 7, 200}));

    // Three bytes a pixel: the opacity is dropped.
    ASSERT_TRUE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatRGB, 0, 0, 0, "bmp", file));
    EXPECT_EQ(file.GetData()[28], 24);
    // Five 3-byte pixels make 15 bytes, padded to 16, so 54 + 16 is the start of row 1 and 3 * 4
    // more reaches x = 4. That pixel is (4, 1, 7), stored as 7, 1, 4.
    EXPECT_EQ(Pixels(file.GetData() + 54 + 16 + 3 * 4, file.GetData() + 54 + 16 + 3 * 5), (Pixels{7, 1, 4}));
}

TEST(GFXViewportCapture, RotationTurnsTheImageUpright)
{
    // 6 wide, 4 high; one marked pixel at (1, 0), bottom left. Seen upright, a screen turned by 90
    // is turned back counter-clockwise, one turned by -90 clockwise.
    struct
    {
        int32 iRotation;
        // For a source W x H, 90 sends (x, y) to (H - 1 - y, x), so (1, 0) lands on (3, 1); -90
        // sends it to (y, W - 1 - x), which is (0, 4); 180 gives (W - 1 - x, H - 1 - y), which is
        // (4, 3). Quarter turns also swap width and height.
        uint32 iWidth, iHeight, iX, iY;
    } const cases[] = {{0, 6, 4, 1, 0}, {90, 4, 6, 3, 1}, {-90, 4, 6, 0, 4}, {180, 6, 4, 4, 3}};
    for (const auto& c : cases)
    {
        Pixels bytes(6 * 4 * 4, 0);
        // Only the first channel of the marked pixel is set, which is why the loop below compares
        // one byte per pixel.
        bytes[(0 * 6 + 1) * 4] = 255;
        const GFXPixelBlock block{bytes.data(), 6, 4, 24};
        Buffer file;
        ASSERT_TRUE(GFXViewportCapture::Capture(block, GFXViewportCapture::kPixelFormatRGBA, 0, 0, c.iRotation, "tga", file));
        uint32 width, height, bytesPerPixel;
        // The header is read first because the buffer for the decoded pixels depends on the
        // rotated size.
        ASSERT_TRUE(ImageUtils::ReadTGAHeader(file.GetData(), file.GetDataSize(), width, height, bytesPerPixel));
        EXPECT_EQ(width, c.iWidth) << c.iRotation;
        EXPECT_EQ(height, c.iHeight) << c.iRotation;
        Pixels pixels(width * height * 4);
        ASSERT_TRUE(ImageUtils::DecodeTGA(file.GetData(), file.GetDataSize(), width, height, pixels.data()));
        for (uint32 y = 0; y < height; ++y)
            for (uint32 x = 0; x < width; ++x)
                EXPECT_EQ(pixels[(y * width + x) * 4], x == c.iX && y == c.iY ? 255 : 0) << c.iRotation << " at " << x << "," << y;
    }
}

TEST(GFXViewportCapture, ASizeIsResampledOnlyWhenBothSidesDiffer)
{
    const GeneratedBlock generated(8, 6, 32);
    struct
    {
        // The size asked for, then the size the file must have. 8x3 and 4x6 each share one side
        // with the 8x6 block, so they leave it unscaled; 16x2 shows that one side may grow while
        // the other shrinks.
        uint32 iWidth, iHeight, iFileWidth, iFileHeight;
    } const cases[] = {{4, 3, 4, 3}, {8, 3, 8, 6}, {4, 6, 8, 6}, {0, 0, 8, 6}, {16, 2, 16, 2}};
    for (const auto& c : cases)
    {
        Buffer file;
        ASSERT_TRUE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatRGBA, c.iWidth, c.iHeight, 0, "bmp", file));
        EXPECT_EQ(U32(file, 18), c.iFileWidth) << c.iWidth << "x" << c.iHeight;
        EXPECT_EQ(U32(file, 22), c.iFileHeight) << c.iWidth << "x" << c.iHeight;
    }
    // An exact halving averages 2x2 blocks: pixel (1, 1) of the half is the mean of (2..3, 2..3).
    Buffer half;
    ASSERT_TRUE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatRGBA, 4, 3, 0, "bmp", half));
    // Four 4-byte pixels fill a 16-byte row without padding, so pixel (1, 1) starts 20 bytes after
    // the headers. Bytes 2 and 1 are red and green, which held x and y; the mean of 2 and 3 is 2.5
    // and comes out as 2.
    const uint8* pixel = half.GetData() + 54 + (1 * 4 + 1) * 4;
    EXPECT_EQ(pixel[2], 2);
    EXPECT_EQ(pixel[1], 2);
}

// The resampled image's size is a script's: while a budget refuses script memory, a size past it is
// refused with a warning, and the charge goes with the image.
TEST(GFXViewportCapture, AResampledSizePastTheScriptBudgetIsRefused)
{
    const GeneratedBlock generated(8, 6, 32);
    // Static, so the lambda can read it without a capture while the test moves the limit between
    // calls.
    static uint64 gAllowed = 0;
    // The gate looks only at the size of the new request, not at what is already in use, so the
    // limit applies to each allocation by itself.
    Memory::SetTagGate(kMemoryTagScriptValues, [](uint64, uint64 more) { return more <= gAllowed; });
    const uint64 before = Memory::GetTagMemoryUsed(kMemoryTagScriptValues);
    Testing::LogRecorder log;
    Buffer file;
    // 64 x 64 RGBA pixels take 16384 bytes: refused one byte short, taken at the limit.
    gAllowed = 16383;
    EXPECT_FALSE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatRGBA, 64, 64, 0, "bmp", file));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Not enough script memory for a viewport image of 16384 bytes"});
    gAllowed = 16384;
    EXPECT_TRUE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatRGBA, 64, 64, 0, "bmp", file));
    EXPECT_EQ(U32(file, 18), 64u);
    // The checks above are EXPECTs rather than ASSERTs, so a failure still reaches this line and
    // the gate does not stay behind for later tests.
    Memory::SetTagGate(kMemoryTagScriptValues, nullptr);
    // Both the refused and the accepted capture must leave the tag's count where it began.
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), before);
}

TEST(GFXViewportCapture, JPEGFilesDecodeCloseToTheBlock)
{
    Pixels rgba = Testing::GradientImage(40, 24, 4);
    const GFXPixelBlock block{rgba.data(), 40, 24, 160};
    Buffer file;
    ASSERT_TRUE(GFXViewportCapture::Capture(block, GFXViewportCapture::kPixelFormatRGBA, 0, 0, 0, "jpg", file));
    Pixels decoded(40 * 24 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.GetData(), file.GetDataSize(), 40, 24, decoded.data()));
    Pixels rgb(40 * 24 * 3);
    // JPEG stores no opacity, so the source is reduced to three channels before the comparison.
    // Compression is lossy, hence a tolerance of 12 rather than equality.
    ASSERT_TRUE(ImageUtils::Convert(40, 24, rgba.data(), ImageUtils::kFormatRGBA, rgb.data(), ImageUtils::kFormatRGB));
    EXPECT_LE(Testing::CompareImages(decoded, rgb).iMax, 12);
}

TEST(GFXViewportCapture, UnsupportedFormatsAndBadBlocksGiveNothing)
{
    const GeneratedBlock generated(4, 4, 16);
    Buffer file;
    // Earlier content makes the next check meaningful: a failed capture must empty the buffer, not
    // leave the old bytes to be taken for an image.
    ASSERT_TRUE(file.AddData(3, "old"));
    // The name check accepts png as a format, but the capture itself does not encode it.
    EXPECT_FALSE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatRGBA, 0, 0, 0, "png", file));
    EXPECT_EQ(file.GetDataSize(), 0u);
    EXPECT_FALSE(GFXViewportCapture::Capture(generated.oBlock, GFXViewportCapture::kPixelFormatBGRA, 0, 0, 0, "tga", file));
    // Four RGBA pixels need 16 bytes a row, so a stride of 12 would make rows overlap.
    const GFXPixelBlock narrow{generated.aBytes.data(), 4, 4, 12};
    EXPECT_FALSE(GFXViewportCapture::Capture(narrow, GFXViewportCapture::kPixelFormatRGBA, 0, 0, 0, "tga", file));
    const GFXPixelBlock empty{nullptr, 4, 4, 16};
    EXPECT_FALSE(GFXViewportCapture::Capture(empty, GFXViewportCapture::kPixelFormatRGBA, 0, 0, 0, "tga", file));
    EXPECT_EQ(file.GetDataSize(), 0u);
}
}
}
