/*
 * Decodes PVRTC images, whose pixels mix two low-resolution colours by a per-pixel weight, and
 * reads the PVR container around them. DecodePVR checks the header against the expected
 * dimensions, locates the top level and runs DecompressPVRTC, which for each pixel blends both
 * colours from four neighbouring blocks, derives a weight and combines them. Coordinates wrap at
 * the image edges through bit masks, so sides and block counts must be powers of two. The decoder
 * writes RGBA; images without alpha go through a scratch buffer and a conversion to RGB.
 */
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <algorithm>
#include <bit>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBlockBytes = 8;
constexpr uint32 kBlockHeight = 4;
constexpr uint32 kLegacyHeaderSize = 52;
constexpr uint32 kVersion3 = 0x03525650;
constexpr uint32 kVersion3Swapped = 0x50565203;

// The decoder's view of the block grid of one image.
struct PVRTCImage
{
    const uint8* pBlocks;
    uint32 iWidth;
    uint32 iHeight;
    uint32 iBlockWidth;
    uint32 iColumns;
    uint32 iRows;
    bool bTwoBit;

    // Interleaved block order: bits of the row and the column alternate up to the smaller count.
    const uint8* Block(uint32 bx, uint32 by) const
    {
        // For a power of two the trailing zeros give its logarithm. In a 4 by 4 grid, column 3 of
        // row 1 interleaves to 1 + 2 + 8 = 11. In an 8 by 2 grid only one bit of each is shared,
        // so column 5 of row 1 gives 3, plus 2 << 2 from the remaining column bits, again 11.
        const uint32 shared = uint32(std::countr_zero(std::min(iColumns, iRows)));
        uint32 index = 0;
        for (uint32 k = 0; k < shared; ++k)
            index |= ((by >> k) & 1) << (2 * k) | ((bx >> k) & 1) << (2 * k + 1);
        index |= (iColumns > iRows ? bx : by) >> shared << (2 * shared);
        return pBlocks + uint64(index) * kBlockBytes;
    }
};

// R, G, B, A of colour A (the high half) or B (the low half).
void UnpackColour(uint32 colourWord, bool colourA, int32 out[4])
{
    // Colour B drops its lowest bit because that bit of the word is the block's mode flag, which
    // Weight and ModulationValue read.
    const uint32 v = colourA ? colourWord >> 16 : colourWord & 0xFFFE;
    if (v & 0x8000)
    {
        out[0] = (v >> 10) & 31;
        out[1] = (v >> 5) & 31;
        out[2] = v & 31;
        if (!colourA)
            out[2] |= out[2] >> 4;
        out[3] = 15;
        return;
    }
    // Translucent colours store fewer bits, so top bits are copied into the gaps to reach 5 per
    // channel: a 3-bit blue of 5 in colour B becomes 20, then 20 | 2 = 22. Alpha has 3 bits and is
    // doubled, so it ends at 14, against 15 for opaque colours.
    out[0] = ((v >> 7) & 0x1E) | ((v >> 11) & 1);
    out[1] = ((v >> 3) & 0x1E) | ((v >> 7) & 1);
    out[2] = (v << 1) & 0x1E;
    out[2] |= out[2] >> (colourA ? 4 : 3);
    out[3] = (v >> 11) & 0xE;
}

// The stored modulation value of pixel (c, r) of a block, and whether it carries one.
int32 ModulationValue(const PVRTCImage& image, const uint8* block, uint32 c, uint32 r)
{
    const uint32 modulation = ImageBytes::ReadU32(block);
    const bool flag = ImageBytes::ReadU32(block + 4) & 1;
    if (!image.bTwoBit)
        return (modulation >> (2 * (4 * r + c))) & 3;
    if (!flag)
        return (modulation >> (8 * r + c)) & 1 ? 3 : 0;
    // Only the pixels of even parity carry values, packed in row order.
    const uint32 slot = (8 * r + c) / 2;
    return (modulation >> (2 * slot)) & 3;
}

// Weights count eighths of colour B: 0 is pure A and 8 pure B. Blending 200 in A with 100 in B at
// weight 3 gives (1600 - 300) >> 3 = 162.
constexpr int32 kWeights[4] = {0, 3, 5, 8};
constexpr int32 kPunchThroughWeights[4] = {0, 4, 4, 8};

// The modulation weight of the pixel at (x, y); `punchThrough` is set for a transparent pixel.
// Neighbours are read without averaging: in an image one pixel wide or high a pixel is its own
// neighbour.
int32 Weight(const PVRTCImage& image, uint32 x, uint32 y, bool& punchThrough, bool average = true)
{
    const uint32 c = x % image.iBlockWidth, r = y % kBlockHeight;
    const uint8* block = image.Block((x / image.iBlockWidth) & (image.iColumns - 1), (y / kBlockHeight) & (image.iRows - 1));
    const bool flag = ImageBytes::ReadU32(block + 4) & 1;
    punchThrough = false;
    if (!flag)
        return kWeights[ModulationValue(image, block, c, r)];
    if (!image.bTwoBit)
    {
        const int32 value = ModulationValue(image, block, c, r);
        // Value 2 has the same half weight as value 1 but also makes the pixel transparent.
        punchThrough = value == 2;
        return kPunchThroughWeights[value];
    }
    if ((c + r) % 2 == 0 || !average)
        return kWeights[ModulationValue(image, block, c, r)];
    // Unsigned wrap and the mask join opposite edges: with a width of 8, the left neighbour of x =
    // 0 is 7.
    const uint32 xMask = image.iWidth - 1, yMask = image.iHeight - 1;
    const uint32 neighbours[4][2] = {{x, (y + 1) & yMask}, {x, (y - 1) & yMask}, {(x - 1) & xMask, y}, {(x + 1) & xMask, y}};
    int32 sum = 0;
    bool unused;
    // Passing false stops the recursion after one step. Each neighbour is read by its own block's
    // flag. The + 2 rounds: weights 0, 3, 8 and 8 sum to 19 and give 21 / 4 = 5.
    for (const auto& n : neighbours)
        sum += Weight(image, n[0], n[1], unused, false);
    return (sum + 2) / 4;
}

// Colour A and B at a pixel: bilinear blends of the four surrounding blocks, widened to 8 bits.
void BlendColours(const PVRTCImage& image, uint32 x, uint32 y, int32 colourA[4], int32 colourB[4])
{
    const uint32 w = image.iBlockWidth, half = w / 2;
    // A block's colours apply at its centre, so coordinates shift back by half a block. With
    // 4-pixel blocks and a width of 16, x = 1 lies between block 3, across the edge, and block 0;
    // u = 3 puts it three quarters of the way to block 0.
    const uint32 bx0 = ((x - half) & (image.iWidth - 1)) / w, bx1 = (bx0 + 1) & (image.iColumns - 1);
    const uint32 by0 = ((y - 2) & (image.iHeight - 1)) / kBlockHeight, by1 = (by0 + 1) & (image.iRows - 1);
    int32 u = int32(x % w);
    u += (u < int32(half) ? int32(w) : 0) - int32(half);
    int32 v = int32(y % kBlockHeight);
    v += (v < 2 ? 4 : 0) - 2;
    const uint32 words[4] = {ImageBytes::ReadU32(image.Block(bx0, by0) + 4), ImageBytes::ReadU32(image.Block(bx1, by0) + 4),
                             ImageBytes::ReadU32(image.Block(bx0, by1) + 4), ImageBytes::ReadU32(image.Block(bx1, by1) + 4)};
    for (uint32 which = 0; which < 2; ++which)
    {
        int32 corners[4][4];
        for (uint32 k = 0; k < 4; ++k)
            UnpackColour(words[k], which == 0, corners[k]);
        int32* out = which == 0 ? colourA : colourB;
        for (uint32 ch = 0; ch < 4; ++ch)
        {
            const int32 p = corners[0][ch], q = corners[1][ch], r = corners[2][ch], s = corners[3][ch];
            const int32 top = p * int32(w) + u * (q - p);
            const int32 bottom = r * int32(w) + u * (s - r);
            // The blend scales values by 16, or by 32 for 8-pixel blocks. The shifts bring 5-bit
            // colours to at most 248 and 4-bit alpha to at most 240; adding the top bits back then
            // reaches full scale, 248 + 7 and 240 + 15 both being 255.
            int32 value = top * 4 + v * (bottom - top);
            if (ch < 3)
                value >>= image.bTwoBit ? 2 : 1;
            else if (image.bTwoBit)
                value >>= 1;
            out[ch] = ch < 3 ? value + (value >> 5) : value + (value >> 4);
        }
    }
}

bool IsPowerOfTwo(uint32 value) { return value && !(value & (value - 1)); }

// Where the top level starts and how it is coded; false for layouts that are not PVRTC.
bool LocatePVRTC(const uint8* data, uint32 size, uint32& offset, bool& twoBit, bool& alpha)
{
    // There is no size check before these reads, so ReadPVRHeader must have accepted the data
    // first. The legacy type and alpha tests repeat those made there and must stay in step.
    const uint32 version = ImageBytes::ReadU32(data);
    if (version == kVersion3 || version == kVersion3Swapped)
    {
        const uint32 format = ImageBytes::ReadU32(data + 8);
        if (format > 3 || ImageBytes::ReadU32(data + 12) != 0)
            return false;
        // Added in 64 bits so that a huge stored length cannot wrap past the test.
        const uint64 start = uint64(kLegacyHeaderSize) + ImageBytes::ReadU32(data + 48);
        if (start > size)
            return false;
        offset = uint32(start);
        twoBit = format <= 1;
        alpha = format == 1 || format == 3;
        return true;
    }
    const uint32 type = data[16];
    offset = kLegacyHeaderSize;
    twoBit = type == 12 || type == 24;
    alpha = ImageBytes::ReadU32(data + 40) != 0;
    return true;
}
}

bool ImageUtils::DecompressPVRTC(const uint8* blocks, uint32 size, bool twoBit, uint32 width, uint32 height, uint8* destination)
{
    if (!blocks || !destination || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    PVRTCImage image{blocks, width, height, twoBit ? 8u : 4u, 0, std::max(height / kBlockHeight, 2u), twoBit};
    // The grid has at least two blocks each way, even for small images: 4 by 4 pixels at four bits
    // still need 2 * 2 * 8 = 32 bytes.
    image.iColumns = std::max(width / image.iBlockWidth, 2u);
    if (uint64(image.iColumns) * image.iRows * kBlockBytes > size || !GetImageSize(width, height, 4))
        return false;
    for (uint32 y = 0; y < height; ++y)
        for (uint32 x = 0; x < width; ++x)
        {
            int32 a[4], b[4];
            BlendColours(image, x, y, a, b);
            bool punchThrough;
            const int32 weight = Weight(image, x, y, punchThrough);
            uint8* out = destination + (uint64(y) * width + x) * 4;
            for (uint32 ch = 0; ch < 4; ++ch)
                out[ch] = uint8((a[ch] * 8 + weight * (b[ch] - a[ch])) >> 3);
            // This follows the channel loop, which would otherwise overwrite the zero.
            if (punchThrough)
                out[3] = 0;
        }
    return true;
}

bool ImageUtils::ReadPVRHeader(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel, uint8& format, uint32& mipCount)
{
    if (!data || size < kLegacyHeaderSize)
        return false;
    const uint32 version = ImageBytes::ReadU32(data);
    if (version == kVersion3 || version == kVersion3Swapped)
    {
        static constexpr uint8 kCodes[4] = {kFormatPVRTC2RGB, kFormatPVRTC2RGBA, kFormatPVRTC4RGB, kFormatPVRTC4RGBA};
        const uint32 pixelFormat = ImageBytes::ReadU32(data + 8);
        height = ImageBytes::ReadU32(data + 24);
        width = ImageBytes::ReadU32(data + 28);
        mipCount = std::max(1u, ImageBytes::ReadU32(data + 44));
        // An unknown format still succeeds here, with format 0; DecodePVR then fails in
        // LocatePVRTC, which also requires the next word to be zero.
        format = pixelFormat < 4 ? kCodes[pixelFormat] : 0;
        bytesPerPixel = pixelFormat == 0 || pixelFormat == 2 ? 3 : 4;
        return true;
    }
    height = ImageBytes::ReadU32(data + 4);
    width = ImageBytes::ReadU32(data + 8);
    mipCount = std::max(1u, ImageBytes::ReadU32(data + 12));
    const uint32 type = data[16];
    const bool alpha = ImageBytes::ReadU32(data + 40) != 0;
    const bool twoBit = type == 12 || type == 24;
    bytesPerPixel = alpha ? 4 : 3;
    format = twoBit ? (alpha ? kFormatPVRTC2RGBA : kFormatPVRTC2RGB) : (alpha ? kFormatPVRTC4RGBA : kFormatPVRTC4RGB);
    return true;
}

bool ImageUtils::DecodePVR(const uint8* data, uint32 size, uint32 width, uint32 height, uint8* destination)
{
    uint32 headerWidth, headerHeight, bytesPerPixel, mipCount;
    uint8 format;
    if (!destination || !ReadPVRHeader(data, size, headerWidth, headerHeight, bytesPerPixel, format, mipCount) || width != headerWidth ||
        height != headerHeight)
        return false;
    uint32 offset;
    bool twoBit, alpha;
    if (!LocatePVRTC(data, size, offset, twoBit, alpha))
        return false;
    if (alpha)
        return DecompressPVRTC(data + offset, size - offset, twoBit, width, height, destination);
    const uint64 scratchSize = GetImageSize(width, height, 4);
    uint8* scratch = AllocateScratch(scratchSize);
    if (!scratch)
        return false;
    // A failed decode skips the conversion, but the scratch buffer must be freed either way, so
    // the result is held until then.
    const bool decoded = DecompressPVRTC(data + offset, size - offset, twoBit, width, height, scratch) &&
                         Convert(width, height, scratch, kFormatRGBA, destination, kFormatRGB);
    FreeScratch(scratch, scratchSize);
    return decoded;
}
}
