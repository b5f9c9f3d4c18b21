#include "Tools/Texture/TextureImageReader.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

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
// 1032 to 1; a run-length TGA packet gives 128 pixels for two bytes and more; a JPEG spends bits on
// every 8 by 8 block): larger claims are refused before their pixels are allocated.
constexpr uint64 kPNGBytesPerByte = 1032;
constexpr uint64 kTGAPixelsPerByte = 128;
constexpr uint64 kJPGPixelsPerByte = 1024;

uint32 ReadBigEndian(const uint8* bytes) { return uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3]; }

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

int32 Paeth(int32 a, int32 b, int32 c)
{
    const int32 p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
}

bool TextureImageReader::ReadPNG(const std::vector<uint8>& bytes, TextureImage& image, std::string& error)
{
    error = "not a PNG image this tool reads";
    if (bytes.size() < 33 || std::memcmp(bytes.data(), kPNGSignature, 8) != 0)
        return false;
    uint32 width = 0, height = 0, channels = 0;
    std::vector<uint8> compressed;
    for (size_t at = 8; at + 12 <= bytes.size();)
    {
        const uint32 length = ReadBigEndian(&bytes[at]);
        const uint8* type = &bytes[at + 4];
        const uint8* data = &bytes[at + 8];
        if (length > bytes.size() - at - 12)
            return error = "a PNG chunk runs past the end of the file", false;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13)
        {
            width = ReadBigEndian(data);
            height = ReadBigEndian(data + 4);
            static constexpr uint32 kChannels[7] = {1, 0, 3, 0, 2, 0, 4};
            channels = data[9] < 7 ? kChannels[data[9]] : 0;
            if (data[8] != 8 || !channels || data[12] != 0)
                return error = "only 8-bit, not interlaced grey, RGB or RGBA PNG images are read", false;
        }
        else if (std::memcmp(type, "IDAT", 4) == 0)
            compressed.insert(compressed.end(), data, data + length);
        else if (std::memcmp(type, "IEND", 4) == 0)
            break;
        at += 12 + size_t(length);
    }
    const uint64 stride = uint64(width) * channels;
    if (!width || !height || !channels || uint64(width) * height > kMaxPixels || (stride + 1) * height > compressed.size() * kPNGBytesPerByte)
        return error = "the PNG image has no size this tool takes", false;
    std::vector<uint8> raw(size_t((stride + 1) * height));
    uint32 produced = uint32(raw.size());
    if (!EngineCore::Compression::ZlibUncompress(compressed.data(), uint32(compressed.size()), raw.data(), &produced) || produced != raw.size())
        return error = "the PNG image data does not inflate to its size", false;
    image = TextureImage(width, height);
    std::vector<uint8> previous(stride, 0), row(stride);
    for (uint32 y = 0; y < height; ++y)
    {
        const uint8* line = &raw[size_t(y * (stride + 1))];
        const uint8 filter = line[0];
        if (filter > 4)
            return error = "the PNG image has an unknown row filter", false;
        for (uint64 i = 0; i < stride; ++i)
        {
            const int32 a = i >= channels ? row[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
            static constexpr int32 kNone = 0;
            const int32 predictors[5] = {kNone, a, b, (a + b) / 2, Paeth(a, b, c)};
            row[i] = uint8(line[1 + i] + predictors[filter]);
        }
        // PNG rows run from the top.
        uint8* out = image.At(0, height - 1 - y);
        for (uint32 x = 0; x < width; ++x, out += 4)
        {
            const uint8* in = &row[size_t(x) * channels];
            const bool grey = channels <= 2;
            out[0] = in[0];
            out[1] = grey ? in[0] : in[1];
            out[2] = grey ? in[0] : in[2];
            out[3] = channels == 2 ? in[1] : channels == 4 ? in[3] : 255;
        }
        previous = row;
    }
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
