/*
 * Exercises the TGA writer, its run table, the decoder and the header probes on small images whose
 * bytes can be worked out by hand. Most cases write an image into a Buffer, then inspect the raw
 * bytes or decode them again and compare with the source. Others cut or alter a written file and
 * expect a refusal. The last case goes through files on disk and temporarily installs global
 * warning and file-open callbacks, which it removes again before it ends.
 */
#include "Tests/Support/ImageFixtures.h"

#include "Tests/Support/TempFolder.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Pixels;

Pixels Bytes(const Buffer& buffer) { return Pixels(buffer.GetData(), buffer.GetData() + buffer.GetDataSize()); }

// The 22 bytes are an 18-byte header, one packet byte and one pixel. The packet byte is 128 + (3 -
// 1) = 130, and the pixel 1, 2, 3 is stored as 3, 2, 1. In the header, byte 2 is 10 for run-length
// true colour, bytes 12 and 14 start the little-endian width and height, and byte 16 holds 24 bits
// a pixel.
TEST(ImageUtilsTGA, AThreePixelRunIsOnePacket)
{
    const Pixels row = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    Buffer file;
    uint32 size = 0;
    ASSERT_TRUE(ImageUtils::WriteTGA(3, 1, 3, row.data(), file, size, true, false));
    EXPECT_EQ(size, 22u);
    const Pixels bytes = Bytes(file);
    ASSERT_EQ(bytes.size(), 22u);
    const Pixels header = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 24, 0};
    EXPECT_EQ(Pixels(bytes.begin(), bytes.begin() + 18), header);
    EXPECT_EQ(Pixels(bytes.begin() + 18, bytes.end()), (Pixels{130, 3, 2, 1}));
}

// The size is 18 + 2 * 2 * 4 = 34. Byte 2 is 2 for uncompressed true colour, and a zero byte 17
// marks the rows as bottom-first. Swapping exchanges the first and third channel only, so alpha
// stays fourth.
TEST(ImageUtilsTGA, RawPixelsFollowTheHeaderSwappedUnlessKeptInOrder)
{
    const Pixels image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const bool keep : {false, true})
    {
        Buffer file;
        uint32 size = 0;
        ASSERT_TRUE(ImageUtils::WriteTGA(2, 2, 4, image.data(), file, size, false, keep));
        EXPECT_EQ(size, 34u);
        const Pixels bytes = Bytes(file);
        EXPECT_EQ(bytes[2], 2);
        EXPECT_EQ(bytes[16], 32);
        EXPECT_EQ(bytes[17], 0);
        EXPECT_EQ(Pixels(bytes.begin() + 18, bytes.begin() + 22), keep ? (Pixels{1, 2, 3, 4}) : (Pixels{3, 2, 1, 4}));
    }
}

// The table has one entry per pixel. The first pixel of a run holds its length, the first of a
// literal stretch holds its length negated, and the other pixels hold 0. Filling with 99
// beforehand shows that each entry is written, zeros included.
TEST(ImageUtilsTGA, RunTableMarksRunsAndLiteralStretches)
{
    // a a a b c d d e: a run of 3, a stretch of 2, a run of 2, a stretch of 1.
    const Pixels row = {'a', 'a', 'a', 'b', 'c', 'd', 'd', 'e'};
    std::vector<int32> runs(row.size(), 99);
    ImageUtils::EncodeTGARLE(uint32(row.size()), 1, row.data(), runs.data());
    EXPECT_EQ(runs, (std::vector<int32>{3, 0, 0, -2, 0, 2, 0, -1}));

    // Runs and stretches stop at 128 pixels.
    Pixels same(300, 7);
    // 300 equal pixels split into 128 + 128 + 44, so the entries that count sit at 0, 128 and 256.
    runs.assign(300, 99);
    ImageUtils::EncodeTGARLE(300, 1, same.data(), runs.data());
    EXPECT_EQ(runs[0], 128);
    EXPECT_EQ(runs[128], 128);
    EXPECT_EQ(runs[256], 44);
    Pixels distinct(200);
    for (size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = uint8(i);
    // 200 different pixels split the same way, into stretches of 128 and 72.
    runs.assign(200, 99);
    ImageUtils::EncodeTGARLE(200, 1, distinct.data(), runs.data());
    EXPECT_EQ(runs[0], -128);
    EXPECT_EQ(runs[128], -72);
    EXPECT_EQ(runs[1], 0);
}

TEST(ImageUtilsTGA, WrittenImagesReadBackTheSame)
{
    // The sizes cover both depths, rows longer than the 128-pixel packet limit, a raw file and a
    // single pixel.
    struct
    {
        uint32 iWidth, iHeight, iBytesPerPixel;
        bool bRunLength;
    } const cases[] = {{37, 5, 3, true}, {37, 5, 4, true}, {300, 2, 3, true}, {16, 9, 4, false}, {1, 1, 3, true}};
    for (const auto& c : cases)
    {
        const Pixels image = Testing::PatchyImage(c.iWidth, c.iHeight, c.iBytesPerPixel, c.iWidth);
        Buffer file;
        uint32 size = 0;
        ASSERT_TRUE(ImageUtils::WriteTGA(c.iWidth, c.iHeight, c.iBytesPerPixel, image.data(), file, size, c.bRunLength, false));
        uint32 width, height, bytesPerPixel;
        ASSERT_TRUE(ImageUtils::ReadTGAHeader(file.GetData(), size, width, height, bytesPerPixel));
        EXPECT_EQ(width, c.iWidth);
        EXPECT_EQ(height, c.iHeight);
        EXPECT_EQ(bytesPerPixel, c.iBytesPerPixel);
        Pixels decoded(image.size());
        ASSERT_TRUE(ImageUtils::DecodeTGA(file.GetData(), size, width, height, decoded.data()));
        EXPECT_EQ(decoded, image) << c.iWidth << "x" << c.iHeight << "x" << c.iBytesPerPixel;
    }
}

// Bit 0x20 of byte 17 marks the file as top-first, and byte 0 gives the length of the identifier,
// which lies between header and pixels. The decoder has to skip those two bytes and swap the rows,
// so 40, 50, 60 comes out first. The channels return to their source order because writing and
// decoding both swap them.
TEST(ImageUtilsTGA, TopFirstFilesAreTurnedBottomFirst)
{
    // Rows 0 and 1 of a 1x2 image, written raw with an identifier and then marked top-first.
    const Pixels image = {10, 20, 30, 40, 50, 60};
    Buffer file;
    uint32 size = 0;
    ASSERT_TRUE(ImageUtils::WriteTGA(1, 2, 3, image.data(), file, size, false, false));
    Pixels bytes = Bytes(file);
    bytes[17] = 0x20;
    bytes[0] = 2;
    bytes.insert(bytes.begin() + 18, {'i', 'd'});
    Pixels decoded(6);
    ASSERT_TRUE(ImageUtils::DecodeTGA(bytes.data(), uint32(bytes.size()), 1, 2, decoded.data()));
    EXPECT_EQ(decoded, (Pixels{40, 50, 60, 10, 20, 30}));
}

TEST(ImageUtilsTGA, DamagedFilesAreRefusedWithoutLeftovers)
{
    const Pixels image = Testing::PatchyImage(20, 6, 4, 3);
    Buffer file;
    uint32 size = 0;
    ASSERT_TRUE(ImageUtils::WriteTGA(20, 6, 4, image.data(), file, size, true, false));
    const Pixels whole = Bytes(file);
    // The 0xAB fill lets the first cut show that a failed decode zeroes the output instead of
    // leaving it untouched or half written.
    Pixels decoded(image.size(), 0xAB);
    // 19 bytes leave the header and a single byte of packet data, while size - 1 loses only the
    // last byte.
    for (const uint32 cut : {19u, size / 2, size - 1})
    {
        EXPECT_FALSE(ImageUtils::DecodeTGA(whole.data(), cut, 20, 6, decoded.data())) << cut;
        EXPECT_EQ(decoded, Pixels(image.size(), 0)) << cut;
    }
    Pixels raw(image.size());
    Buffer rawFile;
    // This call overwrites size with the raw file's length, 18 + 20 * 6 * 4 = 498, so the decode
    // below is one byte short.
    ASSERT_TRUE(ImageUtils::WriteTGA(20, 6, 4, image.data(), rawFile, size, false, false));
    EXPECT_FALSE(ImageUtils::DecodeTGA(rawFile.GetData(), size - 1, 20, 6, raw.data()));

    // A size other than the header's, and depths that do not make 3 or 4 bytes a pixel.
    EXPECT_FALSE(ImageUtils::DecodeTGA(whole.data(), uint32(whole.size()), 20, 5, decoded.data()));
    for (const uint8 depth : {8, 16, 0})
    {
        Pixels other = whole;
        other[16] = depth;
        EXPECT_FALSE(ImageUtils::DecodeTGA(other.data(), uint32(other.size()), 20, 6, decoded.data())) << int(depth);
    }
    uint32 width, height, bytesPerPixel;
    // One byte less than the 18-byte header.
    EXPECT_FALSE(ImageUtils::ReadTGAHeader(whole.data(), 17, width, height, bytesPerPixel));
}

// Refused are two bytes a pixel, a null image, and a width of 0x10000, one more than the header's
// 16-bit field can hold. That last refusal has to come before any pixel is read, as the image has
// only 16 bytes. A refused write leaves the buffer empty.
TEST(ImageUtilsTGA, WriterRefusesWhatItCannotWrite)
{
    const Pixels image(16, 1);
    Buffer file;
    uint32 size = 0;
    EXPECT_FALSE(ImageUtils::WriteTGA(2, 2, 2, image.data(), file, size, true, false));
    EXPECT_FALSE(ImageUtils::WriteTGA(2, 2, 4, nullptr, file, size, true, false));
    EXPECT_FALSE(ImageUtils::WriteTGA(0x10000, 1, 4, image.data(), file, size, false, false));
    EXPECT_EQ(file.GetDataSize(), 0u);
    // Appends after what the buffer holds.
    ASSERT_TRUE(file.AddData(3, "abc"));
    ASSERT_TRUE(ImageUtils::WriteTGA(2, 2, 4, image.data(), file, size, false, false));
    EXPECT_EQ(file.GetDataSize(), 3u + 34u);
    EXPECT_EQ(file.GetData()[0], 'a');
}

TEST(ImageUtilsTGA, FileProbesReadHeadersAndWarnAboutEmptyFiles)
{
    Quorin::Testing::TempFolder folder;
    const Pixels image = Testing::GradientImage(5, 3, 4);
    Buffer tga;
    uint32 size = 0;
    ASSERT_TRUE(ImageUtils::WriteTGA(5, 3, 4, image.data(), tga, size, true, false));
    const std::string tgaPath = folder.Write("shot.tga", std::string(tga.GetData(), tga.GetData() + size));
    uint32 width = 0, height = 0, bytesPerPixel = 0;
    ASSERT_TRUE(ImageUtils::ReadTGAHeaderFromFile(tgaPath.c_str(), width, height, bytesPerPixel));
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 3u);
    EXPECT_EQ(bytesPerPixel, 4u);

    // After the four-character mark come four 32-bit values, of which the third is read as the
    // height and the fourth as the width.
    std::string ddz("DDZ ", 4);
    for (const uint32 field : {20u, 0u, 64u, 128u})
        ddz.append(reinterpret_cast<const char*>(&field), 4);
    const std::string ddzPath = folder.Write("map.ddz", ddz);
    ASSERT_TRUE(ImageUtils::ReadDDZHeaderFromFile(ddzPath.c_str(), width, height));
    EXPECT_EQ(height, 64u);
    EXPECT_EQ(width, 128u);

    // Being static, the list can be used by the lambda below without a capture. It is cleared
    // because it would keep its contents if the test ran again in the same process.
    static std::vector<std::string> warnings;
    warnings.clear();
    Log::SetWarningCallback([](uint32, const char* text) { warnings.push_back(text); });
    // The download cache can serve a file of no bytes.
    File::SetOpenFileCallback(
        [](String& path, Buffer&, float& progress, uint32&, uint32&, void*) {
            // The callback claims the one cached path and leaves the Buffer untouched, so the
            // probe gets a file that opened but has no bytes.
            progress = 1.0f;
            return path == String("cache/empty.tga");
        },
        nullptr);
    const std::string empty = "cache/empty.tga";
    EXPECT_FALSE(ImageUtils::ReadTGAHeaderFromFile(empty.c_str(), width, height, bytesPerPixel));
    // Removed before the next probes, which are meant to go to the disk.
    File::SetOpenFileCallback(nullptr, nullptr);
    EXPECT_FALSE(ImageUtils::ReadDDZHeaderFromFile(tgaPath.c_str(), width, height));
    EXPECT_FALSE(ImageUtils::ReadDDSHeaderFromFile((folder / "missing.dds").c_str(), width, height, bytesPerPixel));
    Log::SetWarningCallback(nullptr);
    // Three probes failed but only two warned: a file that does not exist is refused silently.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Null size image file : '" + empty + "'");
    EXPECT_EQ(warnings[1], "The file \"" + tgaPath + "\" doesn't appear to be a valid .ddz file !");
}
}
}
