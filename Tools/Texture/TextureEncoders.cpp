/*
 * Compresses four-channel images into the fixed-size blocks of DXT, ATC, ETC1 and PVRTC. The first
 * three walk the image in 4 by 4 blocks, row by row, gather each block's texels and append its
 * bytes in that order; PVRTC averages each block straight from the image and stores it at an
 * interleaved position. DXT and ATC take the two texels farthest apart as the ends of a colour
 * line, rebuild the palette from the ends as stored, and pick the nearest entry for each texel. No
 * state is kept between blocks or calls.
 */
#include "Tools/Texture/TextureEncoders.h"

#include <algorithm>
#include <bit>

namespace Quorin::Tools
{
namespace
{
// The 16 texels of the 4 by 4 block at (bx, by), the image's edge repeated past it.
void GatherBlock(const TextureImage& image, uint32 bx, uint32 by, uint8 texels[16][4])
{
    for (uint32 r = 0; r < 4; ++r)
        for (uint32 c = 0; c < 4; ++c)
        {
            // In an image 5 texels wide, the second block covers columns 4 to 7, and all four read
            // column 4.
            const uint8* pixel = image.At(std::min(bx * 4 + c, image.iWidth - 1), std::min(by * 4 + r, image.iHeight - 1));
            std::copy(pixel, pixel + 4, texels[4 * r + c]);
        }
}

// Drops the low bits without rounding.
uint16 To565(const uint8* rgb) { return uint16((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | (rgb[2] >> 3)); }

// The dropped bits come back as zeros: a full 5-bit channel, 31, becomes 248.
void From565(uint16 value, int32 colour[3])
{
    colour[0] = (value >> 8) & 0xF8;
    colour[1] = (value >> 3) & 0xFC;
    colour[2] = (value << 3) & 0xF8;
}

// Squared, with no root taken, as callers only compare distances. Three channels give at most 3 *
// 255 * 255 = 195075, well within an int32.
int32 Distance(const int32* a, const uint8* b, uint32 channels)
{
    int32 sum = 0;
    for (uint32 i = 0; i < channels; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// Low byte first, whatever the machine's own byte order.
void PutU16(uint8* out, uint32 value)
{
    out[0] = uint8(value);
    out[1] = uint8(value >> 8);
}

void PutU32(uint8* out, uint32 value)
{
    PutU16(out, value);
    PutU16(out + 2, value >> 16);
}

// The two texels of a block farthest apart, the ends of its colour line; `dark` the one of the two
// with the smaller sum of channels.
void FindEnds(const uint8 texels[16][4], uint32& bright, uint32& dark)
{
    // In a block of one colour no distance exceeds 0, so both stay at texel 0 and the ends are
    // equal.
    bright = 0, dark = 0;
    int32 farthest = 0;
    for (uint32 i = 0; i < 16; ++i)
    {
        const int32 a[3] = {texels[i][0], texels[i][1], texels[i][2]};
        // Tries each of the 120 pairs once; of pairs equally far apart the first found stays.
        for (uint32 j = i + 1; j < 16; ++j)
            if (const int32 distance = Distance(a, texels[j], 3); distance > farthest)
                farthest = distance, bright = i, dark = j;
    }
    const auto sum = [&](uint32 k) { return texels[k][0] + texels[k][1] + texels[k][2]; };
    if (sum(bright) < sum(dark))
        std::swap(bright, dark);
}

// The colours a third and two thirds of the way from `from` to `to`, rounded.
void Thirds(const int32 from[3], const int32 to[3], int32 near[3], int32 far[3])
{
    for (uint32 c = 0; c < 3; ++c)
    {
        // The + 1 rounds to nearest: from 0 to 255 gives 256 / 3 = 85 and 511 / 3 = 170.
        near[c] = (2 * from[c] + to[c] + 1) / 3;
        far[c] = (from[c] + 2 * to[c] + 1) / 3;
    }
}

// Two bits a texel, texel i at bit 2i: the nearest of the four palette colours.
uint32 ChooseIndices(const uint8 texels[16][4], const int32 palette[4][3])
{
    uint32 indices = 0;
    for (uint32 i = 0; i < 16; ++i)
    {
        uint32 best = 0;
        // A strict comparison, so the lower index wins a tie.
        for (uint32 k = 1; k < 4; ++k)
            if (Distance(palette[k], texels[i], 3) < Distance(palette[best], texels[i], 3))
                best = k;
        indices |= best << (2 * i);
    }
    return indices;
}

// Four-colour DXT colour block: the two texels farthest apart as ends.
void EncodeColourBlock(const uint8 texels[16][4], uint8* out)
{
    uint32 bright = 0, dark = 0;
    FindEnds(texels, bright, dark);
    uint16 c0 = To565(texels[bright]), c1 = To565(texels[dark]);
    // DXT1 uses four colours only when the first value is the larger, and brightness does not
    // settle that: (0, 255, 255) has the larger sum but packs to 0x07FF, below the 0xF800 of (255,
    // 0, 0). The palette is made after the swap, so the indices match the stored order.
    if (c0 < c1)
        std::swap(c0, c1);
    PutU16(out, c0);
    PutU16(out + 2, c1);
    int32 palette[4][3];
    From565(c0, palette[0]);
    From565(c1, palette[1]);
    Thirds(palette[0], palette[1], palette[2], palette[3]);
    // Equal ends would select DXT1's three-colour mode, where index 3 is not a point on the line.
    // Index 0 means the first colour in both modes.
    PutU32(out + 4, c0 != c1 ? ChooseIndices(texels, palette) : 0);
}

// ATC colour block: the darker end as the first colour (5:5:5, its top bit clear for the
// interpolating mode), the brighter as the second (5:6:5); indices 0 and 3 are the ends, 1 and 2 a
// third and two thirds of the way.
void EncodeATCColourBlock(const uint8 texels[16][4], uint8* out)
{
    uint32 bright = 0, dark = 0;
    FindEnds(texels, bright, dark);
    const uint8* low = texels[dark];
    // The top bit selects the mode, not the order of the two values, so unlike DXT no swap and no
    // case for equal ends is needed.
    const uint16 c0 = uint16((low[0] >> 3) << 10 | (low[1] >> 3) << 5 | (low[2] >> 3));
    const uint16 c1 = To565(texels[bright]);
    PutU16(out, c0);
    PutU16(out + 2, c1);
    int32 palette[4][3];
    // The palette comes from the packed values, so texels are matched against the reduced colours
    // and not the original ends.
    TextureEncoders::ExpandATCColours(c0, c1, palette);
    PutU32(out + 4, ChooseIndices(texels, palette));
}

// The largest alpha goes first and the smallest second; that order selects the mode with six steps
// between them.
void EncodeInterpolatedAlpha(const uint8 texels[16][4], uint8* out)
{
    uint32 a0 = 0, a1 = 255;
    for (uint32 i = 0; i < 16; ++i)
    {
        a0 = std::max<uint32>(a0, texels[i][3]);
        a1 = std::min<uint32>(a1, texels[i][3]);
    }
    out[0] = uint8(a0);
    out[1] = uint8(a1);
    int32 table[8] = {int32(a0), int32(a1)};
    // Entries 2 to 7 run from a0 towards a1, the + 3 rounding to nearest: for 255 and 0, entry 2
    // is 1533 / 7 = 219 and entry 7 is 258 / 7 = 36.
    for (uint32 i = 2; i < 8; ++i)
        table[i] = int32(((8 - i) * a0 + (i - 1) * a1 + 3) / 7);
    uint64 indices = 0;
    // With one alpha throughout, the loop is skipped and the indices stay 0, which means a0 in
    // either mode.
    for (uint32 i = 0; a0 != a1 && i < 16; ++i)
    {
        uint64 best = 0;
        for (uint32 k = 1; k < 8; ++k)
            if (std::abs(table[k] - texels[i][3]) < std::abs(table[best] - texels[i][3]))
                best = k;
        // Sixteen indices of 3 bits make 48 bits, the six bytes written below, low byte first.
        indices |= best << (3 * i);
    }
    for (uint32 i = 0; i < 6; ++i)
        out[2 + i] = uint8(indices >> (8 * i));
}

// Four bits a texel, two bytes a row, the leftmost texel in the lowest bits. Adding 8 before
// dividing by 17 rounds to the nearest of 16 levels: 255 gives 15, 128 gives 8, and 8 gives 0.
void EncodeExplicitAlpha(const uint8 texels[16][4], uint8* out)
{
    for (uint32 r = 0; r < 4; ++r)
    {
        uint32 row = 0;
        for (uint32 c = 0; c < 4; ++c)
            row |= uint32((texels[4 * r + c][3] + 8) / 17) << (4 * c);
        PutU16(out + 2 * r, row);
    }
}
}

// blockBytes is 8 for colour alone or 16 for alpha followed by colour; at 8, interpolatedAlpha has
// no effect. Sides round up to whole blocks, so a width of 5 takes 2 columns.
std::vector<uint8> TextureEncoders::EncodeDXT(const TextureImage& image, uint32 blockBytes, bool interpolatedAlpha)
{
    const uint32 columns = (image.iWidth + 3) / 4, rows = (image.iHeight + 3) / 4;
    std::vector<uint8> blocks(size_t(columns) * rows * blockBytes);
    uint8* out = blocks.data();
    for (uint32 by = 0; by < rows; ++by)
        for (uint32 bx = 0; bx < columns; ++bx, out += blockBytes)
        {
            uint8 texels[16][4];
            GatherBlock(image, bx, by, texels);
            if (blockBytes == 16)
                (interpolatedAlpha ? EncodeInterpolatedAlpha : EncodeExplicitAlpha)(texels, out);
            // The colour fills the last 8 bytes: offset 0 in a block of 8, offset 8 in a block of
            // 16.
            EncodeColourBlock(texels, out + blockBytes - 8);
        }
    return blocks;
}

void TextureEncoders::ExpandATCColours(uint16 c0, uint16 c1, int32 palette[4][3])
{
    // Fills the low bits with a copy of the high ones, so that full range is reached: 5-bit 31
    // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
    const auto expand = [](uint32 value, uint32 bits) { return int32(value << (8 - bits) | value >> (2 * bits - 8)); };
    const int32 first[3] = {expand((c0 >> 10) & 0x1F, 5), expand((c0 >> 5) & 0x1F, 5), expand(c0 & 0x1F, 5)};
    const int32 second[3] = {expand(c1 >> 11, 5), expand((c1 >> 5) & 0x3F, 6), expand(c1 & 0x1F, 5)};
    std::copy(first, first + 3, palette[0]);
    std::copy(second, second + 3, palette[3]);
    // Entry 1 lies nearer the first colour and entry 2 nearer the second, so indices 0 to 3 run
    // evenly along the line.
    Thirds(first, second, palette[1], palette[2]);
}

std::vector<uint8> TextureEncoders::EncodeATC(const TextureImage& image, bool explicitAlpha)
{
    const uint32 blockBytes = explicitAlpha ? 16 : 8;
    const uint32 columns = (image.iWidth + 3) / 4, rows = (image.iHeight + 3) / 4;
    std::vector<uint8> blocks(size_t(columns) * rows * blockBytes);
    uint8* out = blocks.data();
    for (uint32 by = 0; by < rows; ++by)
        for (uint32 bx = 0; bx < columns; ++bx, out += blockBytes)
        {
            uint8 texels[16][4];
            GatherBlock(image, bx, by, texels);
            if (explicitAlpha)
                EncodeExplicitAlpha(texels, out);
            EncodeATCColourBlock(texels, out + blockBytes - 8);
        }
    return blocks;
}

std::vector<uint8> TextureEncoders::EncodeETC1(const TextureImage& image)
{
    // Listed by index value: the low bit picks the larger step, the high bit the negative sign.
    // The packing of `best` below depends on this order.
    static constexpr int32 kModifiers[4] = {2, 8, -2, -8};
    const uint32 columns = (image.iWidth + 3) / 4, rows = (image.iHeight + 3) / 4;
    std::vector<uint8> blocks(size_t(columns) * rows * 8);
    uint8* out = blocks.data();
    for (uint32 by = 0; by < rows; ++by)
        for (uint32 bx = 0; bx < columns; ++bx, out += 8)
        {
            uint8 texels[16][4];
            GatherBlock(image, bx, by, texels);
            // Halves: columns 0 and 1, then 2 and 3 (the flip bit clear).
            int32 base[2][3];
            uint32 base4[2][3];
            for (uint32 half = 0; half < 2; ++half)
                for (uint32 ch = 0; ch < 3; ++ch)
                {
                    uint32 sum = 0;
                    for (uint32 r = 0; r < 4; ++r)
                        for (uint32 c = half * 2; c < half * 2 + 2; ++c)
                            sum += texels[4 * r + c][ch];
                    // The mean of the half's 8 texels, rounded, then scaled to 4 bits: a sum of
                    // 1600 gives 200, then 3127 / 255 = 12.
                    base4[half][ch] = ((sum + 4) / 8 * 15 + 127) / 255;
                    // Repeating the 4 bits gives the 8-bit value a decoder sees: 12 becomes 204.
                    // Errors are measured against this and not the true mean.
                    base[half][ch] = int32(base4[half][ch] << 4 | base4[half][ch]);
                }
            // The base colours fill bits 40 to 63, the halves alternating within each channel.
            // Bits 32 to 39 stay 0, which selects separate 4-bit bases and the smallest modifier
            // table, the one in kModifiers, for both halves.
            uint64 word = uint64(base4[0][0]) << 60 | uint64(base4[1][0]) << 56 | uint64(base4[0][1]) << 52 | uint64(base4[1][1]) << 48 |
                          uint64(base4[0][2]) << 44 | uint64(base4[1][2]) << 40;
            for (uint32 c = 0; c < 4; ++c)
                for (uint32 r = 0; r < 4; ++r)
                {
                    uint32 best = 0;
                    int32 bestError = -1;
                    for (uint32 k = 0; k < 4; ++k)
                    {
                        int32 error = 0;
                        for (uint32 ch = 0; ch < 3; ++ch)
                        {
                            // One step is added to all three channels and clamped before
                            // comparing, as a decoder does.
                            const int32 value = std::clamp(base[c / 2][ch] + kModifiers[k], 0, 255) - texels[4 * r + c][ch];
                            error += value * value;
                        }
                        if (bestError < 0 || error < bestError)
                            best = k, bestError = error;
                    }
                    // ETC1 numbers texels down the columns, not along the rows: column 2, row 1 is
                    // bit 9, with the index's low bit there and its high bit at 25.
                    const uint32 bit = c * 4 + r;
                    word |= uint64(best & 1) << bit | uint64(best >> 1) << (16 + bit);
                }
            // High byte first, unlike the other formats here.
            for (uint32 i = 0; i < 8; ++i)
                out[i] = uint8(word >> (56 - 8 * i));
        }
    return blocks;
}

std::vector<uint8> TextureEncoders::EncodePVRTC(const TextureImage& image, bool twoBit)
{
    const uint32 blockWidth = twoBit ? 8 : 4;
    // At least 2 blocks each way, so a small image gets blocks that lie wholly outside it.
    const uint32 columns = std::max(image.iWidth / blockWidth, 2u), rows = std::max(image.iHeight / 4, 2u);
    // The number of block coordinate bits both sides have, given a shorter side that is a power of
    // two; the interleaving below relies on that.
    const uint32 shared = uint32(std::countr_zero(std::min(columns, rows)));
    std::vector<uint8> blocks(size_t(columns) * rows * 8);
    for (uint32 by = 0; by < rows; ++by)
        for (uint32 bx = 0; bx < columns; ++bx)
        {
            uint32 sum[4] = {}, count = 0;
            bool opaque = true;
            for (uint32 y = by * 4; y < by * 4 + 4 && y < image.iHeight; ++y)
                for (uint32 x = bx * blockWidth; x < (bx + 1) * blockWidth && x < image.iWidth; ++x, ++count)
                    for (uint32 ch = 0; ch < 4; ++ch)
                    {
                        sum[ch] += image.At(x, y)[ch];
                        // A single texel below 255 puts the whole block in the layout with alpha:
                        // 3 bits of alpha and 4 for each colour channel, the top bit clear.
                        opaque = opaque && image.At(x, y)[3] == 255;
                    }
            uint32 mean[4];
            // A block wholly outside the image has no texels; the test avoids dividing by zero and
            // leaves it at 0.
            for (uint32 ch = 0; ch < 4; ++ch)
                mean[ch] = count ? (sum[ch] + count / 2) / count : 0;
            // Colour A carries the block; colour B repeats it with the mode flag clear.
            const uint32 colour = opaque ? 0x8000 | (mean[0] >> 3) << 10 | (mean[1] >> 3) << 5 | (mean[2] >> 3)
                                         : (mean[3] >> 5) << 12 | (mean[0] >> 4) << 8 | (mean[1] >> 4) << 4 | (mean[2] >> 4);
            // Interleaves the coordinates, y in the even bits and x in the odd ones: x = 3, y = 2
            // gives 2 + 4 + 8 = 14 when two bits are shared.
            uint32 index = 0;
            for (uint32 k = 0; k < shared; ++k)
                index |= ((by >> k) & 1) << (2 * k) | ((bx >> k) & 1) << (2 * k + 1);
            // The longer side's remaining bits go on top: with 8 columns and 2 rows, x = 5, y = 0
            // gives 2 from the shared bit and 2 << 2 = 8 from the rest, block 10. On a square grid
            // nothing remains.
            index |= (columns > rows ? bx : by) >> shared << (2 * shared);
            uint8* out = &blocks[size_t(index) * 8];
            PutU32(out, 0);
            // The flag is bit 0 of this word, where colour A's lowest blue bit would be, so A
            // loses that bit and B, in the upper half, keeps it.
            PutU32(out + 4, colour << 16 | (colour & 0xFFFE));
        }
    return blocks;
}
}
