/*
 * Decodes PNG pictures built in memory or written to a temporary folder, and compares size, pixels
 * and log lines with what went in. The bad inputs start from one good picture that is cut short,
 * has a byte flipped or gets another size written into its header. An image object is used again
 * after a successful decode, so pixels left over from the earlier picture would show.
 */
#include "Platform/Image/PNGImage.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PNGFixtures.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::LogRecorder;
using Platform::PNGImage;

// Passes the length along with the pointer, because PNG data holds zero bytes and cannot be
// treated as null-ended text.
bool Decode(PNGImage& image, const std::string& bytes) { return image.Decode(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size())); }

// The IHDR chunk's width or height (at 16 or 20) rewritten, its CRC made right again: a well-formed
// file that claims another size.
std::string WithSize(std::string bytes, uint32_t width, uint32_t height)
{
    auto put = [&bytes](size_t at, uint32_t value) {
        // PNG numbers are big-endian, so the highest byte goes first: 5 is written as 00 00 00 05.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // Has to follow both writes. The CRC covers the chunk's 4 type bytes and 13 data bytes, 17
    // from offset 12, and is stored right behind them at 29. With a stale CRC the picture would be
    // bad for that reason and say nothing about its size.
    put(29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17)));
    return bytes;
}

TEST(PNGImageTest, DecodesEveryFormToRGBARowsTopFirst)
{
    const std::vector<uint8_t> rgba = GradientPixels(5, 3);
    PNGImage image;
    ASSERT_TRUE(Decode(image, WritePNG(5, 3, rgba)));
    EXPECT_EQ(image.GetWidth(), 5u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + rgba.size()), rgba);

    // Grey without alpha becomes opaque grey.
    const std::vector<uint8_t> grey = {0, 128, 255, 7};
    ASSERT_TRUE(Decode(image, WritePNG(2, 2, grey, PNG_FORMAT_GRAY)));
    const std::vector<uint8_t> expected = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 7, 7, 7, 255};
    EXPECT_EQ(std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + expected.size()), expected);
}

TEST(PNGImageTest, RefusesDamagedAndOversizedPicturesWithALogLineAndKeepsNothing)
{
    const std::string good = WritePNG(4, 4, GradientPixels(4, 4));
    ASSERT_FALSE(good.empty());
    std::string badCRC = good;
    // Byte 30 is one of the four CRC bytes at 29 to 32, so the header's own fields stay as they
    // were.
    badCRC[30] ^= 0x55;
    std::string badData = good;
    // Inside the compressed rows.
    badData[good.size() - 20] ^= 0xFF;
    struct Case
    {
        const char* sName;
        std::string sBytes;
        bool bDecodes;
    };
    // The pictures of exactly kMaxSide must decode and those one past it must not, which pins the
    // limit as inclusive for width and height separately.
    const Case cases[] = {
        {"empty", "", false},
        {"not a PNG", "GIF89a not a picture at all", false},
        {"signature only", good.substr(0, 8), false},
        {"cut in the rows", good.substr(0, good.size() - 30), false},
        {"header CRC wrong", badCRC, false},
        {"rows damaged", badData, false},
        {"zero wide", WithSize(good, 0, 4), false},
        {"widest taken", WritePNG(PNGImage::kMaxSide, 1, std::vector<uint8_t>(PNGImage::kMaxSide * 4, 9)), true},
        {"one past the widest", WithSize(good, PNGImage::kMaxSide + 1, 4), false},
        {"tallest taken", WritePNG(1, PNGImage::kMaxSide, std::vector<uint8_t>(PNGImage::kMaxSide * 4, 9)), true},
        {"one past the tallest", WithSize(good, 4, PNGImage::kMaxSide + 1), false},
        {"claims a huge size", WithSize(good, 0x7FFFFFFF, 0x7FFFFFFF), false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sName);
        LogRecorder log;
        PNGImage image;
        // A picture from before never survives a refusal.
        ASSERT_TRUE(Decode(image, good));
        EXPECT_EQ(Decode(image, test.sBytes), test.bDecodes);
        EXPECT_EQ(image.IsEmpty(), !test.bDecodes);
        // Counts both decodes of the round: the good one must add no refusal, and a bad one
        // exactly one.
        EXPECT_EQ(LogRecorder::CountBeginningWith("PNG picture refused: "), test.bDecodes ? 0u : 1u);
    }
}

TEST(PNGImageTest, LoadsAFileAndRefusesMissingOnesQuietly)
{
    TempFolder folder;
    const std::vector<uint8_t> rgba = GradientPixels(3, 2);
    const std::string path = folder.Write("Default.png", WritePNG(3, 2, rgba));
    LogRecorder log;
    PNGImage image;
    ASSERT_TRUE(image.Load(path.c_str()));
    EXPECT_EQ(std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + rgba.size()), rgba);
    EXPECT_FALSE(image.Load((folder / "Missing.png").c_str()));
    EXPECT_FALSE(image.Load(folder.Path().c_str()));
    // Checked before the empty file below is loaded, since that one does log.
    EXPECT_TRUE(LogRecorder::Lines().empty());
    EXPECT_TRUE(image.IsEmpty());
    // An empty file is damaged, not missing.
    EXPECT_FALSE(image.Load(folder.Write("Empty.png", "").c_str()));
    EXPECT_EQ(LogRecorder::CountBeginningWith("PNG picture refused: "), 1u);
}
}
}
