/*
 * Checks JPEG encoding, decoding and header reading, mostly by round trips whose error must stay
 * within fixed bounds. To keep the engine's encoder and decoder from merely agreeing with each
 * other, some tests read a file through the JPEG library directly or decode files written by its
 * command-line encoder. Pixels are three-channel with the bottom row first, while JPEG and PPM
 * store the top row first. The rest covers damaged input, refused arguments and the memory tag the
 * library's allocations are counted under.
 */
#include "Tests/Support/ImageFixtures.h"

#include "Tests/Support/TempFolder.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/JPGMemoryWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Pixels;

// Quality 90 over smooth content: no channel strays further than this, and the mean much less.
constexpr int kMaxJPGError = 12;
constexpr double kMeanJPGError = 2.0;

// The size goes in as the buffer's capacity and comes back as the bytes written. The extra 4096
// bytes leave room for headers and tables, which outweigh the pixels of a tiny image. EXPECT is
// used because ASSERT works only in functions that return void.
Pixels Encode(uint32 width, uint32 height, const Pixels& image, int32 quality = 90)
{
    Pixels out(size_t(width) * height * 3 + 4096);
    uint32 size = uint32(out.size());
    EXPECT_TRUE(ImageUtils::EncodeJPG(width, height, 3, image.data(), out.data(), size, quality));
    out.resize(size);
    return out;
}

// The 0xAB fill tells pixels the decoder never touched from zeros it wrote, which the damaged-file
// test relies on.
Pixels Decode(const Pixels& file, uint32 width, uint32 height, bool& decoded)
{
    Pixels out(size_t(width) * height * 3, 0xAB);
    decoded = ImageUtils::DecodeJPG(file.data(), uint32(file.size()), width, height, out.data());
    return out;
}

TEST(ImageUtilsJPG, EncodedImagesDecodeWithinTheStatedError)
{
    // 33x17 and 1x1 are not multiples of the 8x8 JPEG block, so they cover partly filled blocks at
    // the edges.
    for (const auto& [width, height] : {std::pair{64u, 48u}, {33u, 17u}, {1u, 1u}})
    {
        const Pixels image = Testing::GradientImage(width, height, 3);
        const Pixels file = Encode(width, height, image);
        uint32 headerWidth = 0, headerHeight = 0;
        ASSERT_TRUE(ImageUtils::ReadJPGHeader(file.data(), uint32(file.size()), headerWidth, headerHeight));
        EXPECT_EQ(headerWidth, width);
        EXPECT_EQ(headerHeight, height);
        bool decoded = false;
        const Testing::ImageError error = Testing::CompareImages(Decode(file, width, height, decoded), image);
        EXPECT_TRUE(decoded);
        EXPECT_LE(error.iMax, kMaxJPGError) << width << "x" << height;
        EXPECT_LE(error.fMean, kMeanJPGError) << width << "x" << height;
    }
}

TEST(ImageUtilsJPG, TheLastRowInMemoryIsTheFirstRowOfTheFile)
{
    // Bottom half black, top half white, as stored: black rows first.
    Pixels image(16 * 16 * 3, 0);
    // Row 8 onwards is the upper half of the picture, because memory holds the bottom row first.
    std::fill(image.begin() + 16 * 8 * 3, image.end(), 255);
    const Pixels file = Encode(16, 16, image);

    // The library's own reading, top row first.
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the decompressor is created, since creation can
    // already report errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&info);
    Pixels first(16 * 3);
    JSAMPROW row = first.data();
    jpeg_read_scanlines(&info, &row, 1);
    // Only one of the sixteen rows was read, and the library's normal finish call treats missing
    // rows as an error, so the run is aborted instead.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    EXPECT_GE(first[0], 250);
    // Byte 45 is the red of pixel 15, the last in the row. Both ends must be nearly white, with a
    // little room for compression loss.
    EXPECT_GE(first[45], 250);
}

TEST(ImageUtilsJPG, ADifferentTargetSizeIsResampled)
{
    Pixels image(32 * 16 * 3);
    // A flat colour stays the same under any correct scaling, so the small tolerance below only
    // has to absorb compression loss. The target sizes are an exact half, an exact double and an
    // uneven reduction.
    for (size_t i = 0; i < image.size(); i += 3)
        image[i] = 200, image[i + 1] = 100, image[i + 2] = 50;
    const Pixels file = Encode(32, 16, image);
    for (const auto& [width, height] : {std::pair{16u, 8u}, {64u, 32u}, {5u, 3u}})
    {
        bool decoded = false;
        const Pixels out = Decode(file, width, height, decoded);
        ASSERT_TRUE(decoded);
        Pixels expected(out.size());
        for (size_t i = 0; i < expected.size(); i += 3)
            expected[i] = 200, expected[i + 1] = 100, expected[i + 2] = 50;
        EXPECT_LE(Testing::CompareImages(out, expected).iMax, 3) << width << "x" << height;
    }
}

// Runs the library's own command-line encoder on a PPM of `image` and answers the file it wrote.
Pixels ToolEncode(const Quorin::Testing::TempFolder& folder, uint32 width, uint32 height, const Pixels& image, const std::string& options)
{
    const std::string ppm = folder / "in.ppm", jpg = folder / "out.jpg";
    {
        // The inner scope closes the stream, and so flushes the file, before the tool is started
        // on it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        // PPM rows go top first.
        for (uint32 y = height; y-- > 0;)
            out.write(reinterpret_cast<const char*>(&image[size_t(y) * width * 3]), width * 3);
    }
    const std::string command = std::string(QUORIN_CJPEG) + " " + options + " -outfile " + jpg + " " + ppm;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(jpg, std::ios::binary);
    // If the tool wrote nothing, this yields an empty vector, which the caller can test for.
    return Pixels(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ImageUtilsJPG, FilesFromTheLibrarysOwnEncoderDecode)
{
    Quorin::Testing::TempFolder folder;
    const Pixels image = Testing::GradientImage(48, 40, 3);
    // The variants cover progressive scans, restart markers with unreduced colour, and optimised
    // tables made with the floating-point transform, beside a plain baseline file.
    for (const char* options : {"-quality 95", "-quality 90 -progressive", "-quality 95 -restart 1 -sample 1x1", "-quality 90 -optimize -dct float"})
    {
        const Pixels file = ToolEncode(folder, 48, 40, image, options);
        ASSERT_FALSE(file.empty()) << options;
        bool decoded = false;
        const Testing::ImageError error = Testing::CompareImages(Decode(file, 48, 40, decoded), image);
        EXPECT_TRUE(decoded) << options;
        EXPECT_LE(error.iMax, kMaxJPGError) << options;
        EXPECT_LE(error.fMean, kMeanJPGError) << options;
    }
}

TEST(ImageUtilsJPG, GreyscaleFilesAreRefusedByTheHeaderReader)
{
    Quorin::Testing::TempFolder folder;
    const Pixels file = ToolEncode(folder, 16, 16, Testing::GradientImage(16, 16, 3), "-grayscale");
    uint32 width = 0, height = 0;
    // The header reader refuses the file although it is a valid JPEG, because it has one channel
    // and not three.
    EXPECT_FALSE(ImageUtils::ReadJPGHeader(file.data(), uint32(file.size()), width, height));
    // Decoded anyway, the grey comes out in all three channels.
    bool decoded = false;
    const Pixels out = Decode(file, 16, 16, decoded);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
}

TEST(ImageUtilsJPG, DamagedAndCutFilesFailAndLeaveNoPixels)
{
    const Pixels file = Encode(40, 24, Testing::GradientImage(40, 24, 3));
    std::vector<Pixels> damaged;
    // The cuts range from just after the start marker to shortly before the end, so the data runs
    // out in the headers in some cases and in the pixels in others.
    for (const size_t cut : {size_t(2), size_t(20), file.size() / 3, file.size() / 2, file.size() - 40})
        damaged.emplace_back(file.begin(), file.begin() + cut);
    Pixels badMarker = file;
    // Breaks the two-byte start marker, 0xFF 0xD8, so the file is no longer recognised as JPEG.
    badMarker[1] = 0x00;
    damaged.push_back(badMarker);
    Pixels badFrame = file;
    // The first frame header's precision byte: the library supports 8 bits only.
    for (size_t i = 2; i + 4 < badFrame.size(); ++i)
        if (badFrame[i] == 0xFF && badFrame[i + 1] == 0xC0)
        {
            // The marker takes two bytes and the segment length two more, which puts the precision
            // at offset 4.
            badFrame[i + 4] = 13;
            break;
        }
    damaged.push_back(badFrame);
    // Pixel bytes rather than an encoded file.
    damaged.push_back(Testing::PatchyImage(64, 1, 1, 5));
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        bool decoded = true;
        const Pixels out = Decode(damaged[i], 40, 24, decoded);
        EXPECT_FALSE(decoded) << "case " << i;
        // Decode filled the buffer with 0xAB, so all zeros proves that the decoder cleared it,
        // including rows it had already produced before a cut file ran out.
        EXPECT_EQ(out, Pixels(out.size(), 0)) << "case " << i;
    }
    uint32 width, height;
    EXPECT_FALSE(ImageUtils::ReadJPGHeader(damaged[0].data(), uint32(damaged[0].size()), width, height));
    EXPECT_FALSE(ImageUtils::ReadJPGHeader(badMarker.data(), uint32(badMarker.size()), width, height));
    Pixels out(3);
    EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), 0, 1, 1, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), uint32(file.size()), 0, 1, out.data()));
}

TEST(ImageUtilsJPG, EncoderRefusesWhatItCannotWrite)
{
    const Pixels image = Testing::GradientImage(64, 64, 3);
    Pixels small(200, 0xCD);
    uint32 size = uint32(small.size());
    // 200 bytes cannot hold the file, and on failure the size must stay at the capacity, not
    // become a partial count.
    EXPECT_FALSE(ImageUtils::EncodeJPG(64, 64, 3, image.data(), small.data(), size, 90));
    EXPECT_EQ(size, 200u);
    size = uint32(small.size());
    // Four bytes per pixel are refused, and so is a null image in the next call.
    EXPECT_FALSE(ImageUtils::EncodeJPG(64, 64, 4, image.data(), small.data(), size, 90));
    EXPECT_FALSE(ImageUtils::EncodeJPG(64, 64, 3, nullptr, small.data(), size, 90));
    // Lower quality, smaller file.
    EXPECT_LT(Encode(64, 64, image, 30).size(), Encode(64, 64, image, 95).size());
}

TEST(ImageUtilsJPG, TheLibrarysMemoryComesFromTheEngineAsTextures)
{
    const uint32 before = Memory::GetTagMemoryUsed(kMemoryTagTextures);
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // Creating the decompressor already allocates its working state, so no file is needed to see
    // the tag's count rise.
    EXPECT_GT(Memory::GetTagMemoryUsed(kMemoryTagTextures), before);
    jpeg_destroy_decompress(&info);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagTextures), before);

    // A request for zero bytes gives null, so a caller cannot take null alone as a sign of
    // exhausted memory.
    EXPECT_EQ(JPGMemoryWrapper::Allocate(0), nullptr);
    void* block = JPGMemoryWrapper::Allocate(100);
    ASSERT_NE(block, nullptr);
    // Blocks must start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    JPGMemoryWrapper::Free(block);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagTextures), before);
}

TEST(ImageUtilsJPG, TheFileProbeReadsTheSize)
{
    Quorin::Testing::TempFolder folder;
    const Pixels file = Encode(24, 8, Testing::GradientImage(24, 8, 3));
    // The string is built from a byte range and not from a C string, so zero bytes inside the file
    // are kept.
    const std::string path = folder.Write("photo.jpg", std::string(file.begin(), file.end()));
    uint32 width = 0, height = 0;
    ASSERT_TRUE(ImageUtils::ReadJPGHeaderFromFile(path.c_str(), width, height));
    EXPECT_EQ(width, 24u);
    EXPECT_EQ(height, 8u);
}
}
}
