#include "Tools/Texture/TextureImageReader.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <png.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Quorin::Tools
{
namespace
{
using EngineCore::ImageUtils;

constexpr uint8 kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Images past this many pixels are refused before anything is allocated.
constexpr uint64 kMaxPixels = uint64(1) << 26;

// The most pixels a byte of each compressed kind can stand for (a zlib stream inflates at most about
// 1032 to 1, eight 1-bit pixels a byte; a run-length TGA packet gives 128 pixels for two bytes and
// more; a JPEG spends bits on every 8 by 8 block): larger claims are refused before their pixels are
// allocated.
constexpr uint64 kPNGPixelsPerByte = 1032 * 8;
constexpr uint64 kTGAPixelsPerByte = 128;
constexpr uint64 kJPGPixelsPerByte = 1024;

// R,G,B or R,G,B,A rows, bottom row first, into the image.
void FromPacked(const uint8* pixels, uint32 bytesPerPixel, TextureImage& image)
{
    for (size_t i = 0, n = size_t(image.iWidth) * image.iHeight; i < n; ++i)
    {
        std::memcpy(&image.aPixels[i * 4], pixels + i * bytesPerPixel, 3);
        image.aPixels[i * 4 + 3] = bytesPerPixel == 4 ? pixels[i * bytesPerPixel + 3] : 255;
    }
}

// The next decimal number of a plain PPM, past blanks and '#' comments; false at the end or on
// anything else.
bool NextPPMNumber(const std::vector<uint8>& bytes, size_t& at, uint32 limit, uint32& number)
{
    while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#'))
        if (bytes[at++] == '#')
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
    if (at >= bytes.size() || !std::isdigit(bytes[at]))
        return false;
    uint64 value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) && value <= limit)
        value = value * 10 + (bytes[at++] - '0');
    number = uint32(value);
    return value <= limit && (at >= bytes.size() || std::isspace(bytes[at]) || bytes[at] == '#');
}
}

bool TextureImageReader::ReadPNG(const std::vector<uint8>& bytes, TextureImage& image, std::string& error)
{
    error = "not a PNG image this tool reads";
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kPNGSignature, 8) != 0)
        return false;
    // The library expands every kind (palette, grey, 1 to 16 bits, interlaced, a transparent colour) to
    // 8-bit RGBA, and reports its errors through the image, never unwinding through the tool.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return error = std::string("the PNG image cannot be read: ") + png.message, false;
    const uint64 pixels = uint64(png.width) * png.height;
    if (!pixels || pixels > kMaxPixels || pixels > bytes.size() * kPNGPixelsPerByte)
    {
        png_image_free(&png);
        return error = "the PNG image has no size this tool takes", false;
    }
    png.format = PNG_FORMAT_RGBA;
    TextureImage read(png.width, png.height);
    // PNG rows run from the top, the image's from the bottom: a negative stride turns them.
    const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(png));
    if (!png_image_finish_read(&png, nullptr, read.At(0, 0), stride, nullptr))
    {
        error = std::string("the PNG image cannot be decoded: ") + png.message;
        png_image_free(&png);
        return false;
    }
    image = std::move(read);
    return true;
}

bool TextureImageReader::ReadPlainPPM(const std::vector<uint8>& bytes, TextureImage& image, std::string& error)
{
    error = "not a plain PPM image (P3, levels up to 255)";
    size_t at = 2;
    uint32 width = 0, height = 0, levels = 0;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '3' || !NextPPMNumber(bytes, at, 0xFFFF, width) ||
        !NextPPMNumber(bytes, at, 0xFFFF, height) || !NextPPMNumber(bytes, at, 255, levels) || !width || !height || !levels)
        return false;
    // Each value takes a digit and a blank at least: a count the text cannot hold is refused unread.
    const uint64 values = uint64(width) * height * 3;
    if (uint64(width) * height > kMaxPixels || values > (bytes.size() - at) / 2 + 1)
        return false;
    TextureImage read(width, height);
    for (uint32 row = 0; row < height; ++row)
        for (uint32 x = 0; x < width; ++x)
        {
            // The file's first row is the top one.
            uint8* pixel = read.At(x, height - 1 - row);
            for (uint32 channel = 0; channel < 3; ++channel)
            {
                uint32 value = 0;
                if (!NextPPMNumber(bytes, at, levels, value))
                    return false;
                pixel[channel] = uint8(value * 255 / levels);
            }
            pixel[3] = 255;
        }
    image = std::move(read);
    return true;
}

bool TextureImageReader::Read(const std::vector<uint8>& bytes, TextureImage& image, std::string& error)
{
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPNGSignature, 8) == 0)
        return ReadPNG(bytes, image, error);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '3')
        return ReadPlainPPM(bytes, image, error);
    uint32 width = 0, height = 0, bytesPerPixel = 0;
    const uint32 size = uint32(bytes.size());
    std::vector<uint8> pixels;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
    {
        error = "the JPEG image cannot be decoded";
        if (!ImageUtils::ReadJPGHeader(bytes.data(), size, width, height) || uint64(width) * height > kMaxPixels ||
            uint64(width) * height > uint64(size) * kJPGPixelsPerByte)
            return false;
        pixels.resize(size_t(width) * height * 3);
        if (!ImageUtils::DecodeJPG(bytes.data(), size, width, height, pixels.data()))
            return false;
        bytesPerPixel = 3;
    }
    else
    {
        error = "not a PNG, JPEG or 24- or 32-bit TGA image";
        if (!ImageUtils::ReadTGAHeader(bytes.data(), size, width, height, bytesPerPixel) || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
            uint64(width) * height > kMaxPixels || uint64(width) * height > uint64(size) * kTGAPixelsPerByte)
            return false;
        pixels.resize(size_t(width) * height * bytesPerPixel);
        if (!ImageUtils::DecodeTGA(bytes.data(), size, width, height, pixels.data()))
            return false;
    }
    image = TextureImage(width, height);
    FromPacked(pixels.data(), bytesPerPixel, image);
    return true;
}
}
