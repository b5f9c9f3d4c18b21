/*
 * Turns DXT1, DXT3 and DXT5 blocks into plain pixels, and reads and decodes the DDS container
 * around them. The three public decompressors share one block walker and differ in the block size
 * and alpha decoder they pass to it. DecodeDDS parses the header first, then either reorders the
 * channels of uncompressed pixels or hands the bytes after the header to the matching
 * decompressor. No destination comes with its capacity, so callers must size it beforehand.
 */
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{

// Splits a 5:6:5 value, red in the top bits, by moving each channel to the top of a byte. The low
// bits stay zero, so 0xFFFF becomes 248, 252, 248.
void ExpandColour(uint16 value, uint32 colour[3])
{
    colour[0] = (value >> 8) & 0xF8;
    colour[1] = (value >> 3) & 0xFC;
    colour[2] = (value << 3) & 0xF8;
}

// The four colours of an 8-byte colour block; `threeColour` lets colour 0 <= colour 1 choose the
// three-colour-and-black table.
void DecodeColours(const uint8* block, bool threeColour, uint32 colours[4][3])
{
    const uint16 c0 = ImageBytes::ReadU16(block), c1 = ImageBytes::ReadU16(block + 2);
    ExpandColour(c0, colours[0]);
    ExpandColour(c1, colours[1]);
    // The raw 16-bit values are compared, so the order in which a block stores its two colours
    // selects the table. For 80 and 32 in a channel, the four-colour table adds 193 / 3 = 64 and
    // 145 / 3 = 48; the other adds the mean, 56, and black.
    const bool four = !threeColour || c0 > c1;
    for (uint32 c = 0; c < 3; ++c)
    {
        const uint32 a = colours[0][c], b = colours[1][c];
        colours[2][c] = four ? (2 * a + b + 1) / 3 : (a + b) / 2;
        colours[3][c] = four ? (a + 2 * b + 1) / 3 : 0;
    }
}

// The 16 alpha values of a block, row by row.
using AlphaDecoder = void (*)(const uint8* block, uint8 alpha[16]);

void OpaqueAlpha(const uint8*, uint8 alpha[16])
{
    for (uint32 i = 0; i < 16; ++i)
        alpha[i] = 255;
}

// Each texel has its own 4 bits, lowest first within a 16-bit row. Multiplying by 17 spreads 0 to
// 15 exactly over 0 to 255: 8 becomes 136.
void ExplicitAlpha(const uint8* block, uint8 alpha[16])
{
    for (uint32 r = 0; r < 4; ++r)
    {
        const uint16 row = ImageBytes::ReadU16(block + 2 * r);
        for (uint32 c = 0; c < 4; ++c)
            alpha[4 * r + c] = uint8(((row >> (4 * c)) & 0xF) * 17);
    }
}

void InterpolatedAlpha(const uint8* block, uint8 alpha[16])
{
    const uint32 a0 = block[0], a1 = block[1];
    uint32 table[8] = {a0, a1};
    // The order of the end points picks the table. With 70 and 0, entries 2 to 7 step down from 60
    // to 10; with 0 and 50, entries 2 to 5 are 10, 20, 30 and 40, and the last two are fixed.
    if (a0 > a1)
        for (uint32 i = 2; i < 8; ++i)
            table[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    else
    {
        for (uint32 i = 2; i < 6; ++i)
            table[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    // The six bytes form one 48-bit little-endian number because 3-bit indices cross byte borders:
    // texel 5 takes bits 15 to 17.
    uint64 indices = 0;
    for (uint32 i = 0; i < 6; ++i)
        indices |= uint64(block[2 + i]) << (8 * i);
    for (uint32 i = 0; i < 16; ++i)
        alpha[i] = uint8(table[(indices >> (3 * i)) & 7]);
}

// Blocks left to right, block rows bottom up in memory order; texels outside the image are skipped.
bool Decompress(uint32 width, uint32 height, const uint8* blocks, uint32 size, uint8* destination, uint8 destinationFormat, uint32 blockBytes,
                AlphaDecoder decodeAlpha)
{
    int32 offsets[4];
    const uint32 bytesPerPixel = ImageUtils::GetChannelOffsets(destinationFormat, offsets);
    if (!bytesPerPixel || !blocks || !destination)
        return false;
    // Partial blocks count as whole ones: a width of 5 gives (5 + 3) / 4 = 2 columns. Widening
    // first keeps the + 3 from wrapping.
    const uint64 columns = (uint64(width) + 3) / 4, rows = (uint64(height) + 3) / 4;
    if (columns * rows * blockBytes > size)
        return false;
    // The colour half is the last 8 bytes, so an offset of zero means there is no alpha half; only
    // then may the colour order choose the three-colour table.
    const uint32 colourOffset = blockBytes - 8;
    for (uint64 by = 0; by < rows; ++by)
        for (uint64 bx = 0; bx < columns; ++bx, blocks += blockBytes)
        {
            uint32 colours[4][3];
            DecodeColours(blocks + colourOffset, colourOffset == 0, colours);
            uint8 alpha[16];
            decodeAlpha(blocks, alpha);
            const uint32 indices = ImageBytes::ReadU32(blocks + colourOffset + 4);
            for (uint32 r = 0; r < 4; ++r)
            {
                const uint64 y = by * 4 + r;
                if (y >= height)
                    break;
                for (uint32 c = 0; c < 4; ++c)
                {
                    const uint64 x = bx * 4 + c;
                    if (x >= width)
                        break;
                    const uint32 texel = 4 * r + c;
                    const uint32* colour = colours[(indices >> (2 * texel)) & 3];
                    uint8* out = destination + (y * width + x) * bytesPerPixel;
                    for (uint32 k = 0; k < 3; ++k)
                        out[offsets[k]] = uint8(colour[k]);
                    // A negative offset marks a destination format without alpha.
                    if (offsets[3] >= 0)
                        out[offsets[3]] = alpha[texel];
                }
            }
        }
    return true;
}
}

bool ImageUtils::DecompressDXT1(uint32 width, uint32 height, const uint8* blocks, uint32 size, uint8* destination, uint8 destinationFormat)
{
    return Decompress(width, height, blocks, size, destination, destinationFormat, 8, &OpaqueAlpha);
}

bool ImageUtils::DecompressDXT3(uint32 width, uint32 height, const uint8* blocks, uint32 size, uint8* destination, uint8 destinationFormat)
{
    return Decompress(width, height, blocks, size, destination, destinationFormat, 16, &ExplicitAlpha);
}

bool ImageUtils::DecompressDXT5(uint32 width, uint32 height, const uint8* blocks, uint32 size, uint8* destination, uint8 destinationFormat)
{
    return Decompress(width, height, blocks, size, destination, destinationFormat, 16, &InterpolatedAlpha);
}
}

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kDDSMinimumSize = 125;
constexpr uint32 kDDSDataOffset = 128;
constexpr uint32 kDDSFlagAlphaPixels = 0x1;
constexpr uint32 kDDSFlagFourCC = 0x4;
constexpr uint32 kDDSFlagRGB = 0x40;
}

// Leaves the outputs untouched on failure, since the rejections come before the first assignment.
// For compressed formats bytesPerPixel is that of the decoded image, not the stored size. A stored
// mip count of zero is reported as 1, while zero dimensions pass and are left to the caller.
bool ImageUtils::ReadDDSHeader(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel, uint8& format, uint32& mipCount)
{
    if (!data || size < kDDSMinimumSize || std::memcmp(data, "DDS ", 4) != 0)
        return false;
    const uint32 flags = ImageBytes::ReadU32(data + 80);
    const uint32 bits = ImageBytes::ReadU32(data + 88);
    if (flags & kDDSFlagRGB)
    {
        const bool alpha = flags & kDDSFlagAlphaPixels;
        if (bits != (alpha ? 32u : 24u))
            return false;
        format = alpha ? kFormatARGB : kFormatRGB;
        bytesPerPixel = alpha ? 4 : 3;
    }
    else if (flags & kDDSFlagFourCC)
    {
        static constexpr struct
        {
            char aFourCC[5];
            uint8 iFormat;
            uint32 iBytesPerPixel;
        } kFourCCs[] = {{"DXT1", kFormatDXT1, 3}, {"DXT3", kFormatDXT3, 4}, {"DXT5", kFormatDXT5, 4}};
        const auto* match = std::find_if(std::begin(kFourCCs), std::end(kFourCCs), [data](const auto& k) { return std::memcmp(data + 84, k.aFourCC, 4) == 0; });
        if (match == std::end(kFourCCs))
            return false;
        format = match->iFormat;
        bytesPerPixel = match->iBytesPerPixel;
    }
    else
        return false;
    height = ImageBytes::ReadU32(data + 12);
    width = ImageBytes::ReadU32(data + 16);
    mipCount = std::max(1u, ImageBytes::ReadU32(data + 28));
    return true;
}

bool ImageUtils::DecodeDDS(const uint8* data, uint32 size, uint8* destination)
{
    uint32 width, height, bytesPerPixel, mipCount;
    uint8 format;
    // The header parser accepts 125 bytes, fewer than the 128 before the pixels, so the second
    // size test keeps the subtraction below from wrapping. The dimensions are set only once the
    // parser has returned true, hence the order.
    if (!destination || !ReadDDSHeader(data, size, width, height, bytesPerPixel, format, mipCount) || size < kDDSDataOffset ||
        !GetImageSize(width, height, bytesPerPixel))
        return false;
    const uint8* pixels = data + kDDSDataOffset;
    const uint32 available = size - kDDSDataOffset;
    if (format == kFormatRGB || format == kFormatARGB)
    {
        const uint64 count = uint64(width) * height;
        if (count * bytesPerPixel > available)
            return false;
        for (uint64 i = 0; i < count; ++i, pixels += bytesPerPixel, destination += bytesPerPixel)
        {
            destination[0] = pixels[2];
            destination[1] = pixels[1];
            destination[2] = pixels[0];
            if (bytesPerPixel == 4)
                destination[3] = pixels[3];
        }
        return true;
    }
    // The decoders read the caller's bytes in place: they never pass the size they are given.
    const uint8 decodedFormat = format == kFormatDXT1 ? kFormatRGB : kFormatRGBA;
    switch (format)
    {
    case kFormatDXT1:
        return DecompressDXT1(width, height, pixels, available, destination, decodedFormat);
    case kFormatDXT3:
        return DecompressDXT3(width, height, pixels, available, destination, decodedFormat);
    // Only DXT5 gets here: the header parser yields five formats and the other four are handled
    // above.
    default:
        return DecompressDXT5(width, height, pixels, available, destination, decodedFormat);
    }
}
}
