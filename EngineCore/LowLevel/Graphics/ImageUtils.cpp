/*
 * Converts, resamples, flips and turns raw pixel blocks, and hands out the scratch memory for it.
 * Conversion goes through a table of channel offsets, with separate paths for luminance. Resize
 * sends exact halvings to loops specialised by pixel size and the rest to a general loop with the
 * same 2x2 average; MakeMipChain calls it level by level. GetMipChainSize and MakeMipChain follow
 * the same halving rule and have to change together, since one sizes the block that the other
 * fills. The functions keep no state between calls.
 */
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"
// For its SIMD switch.
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// R, G, B, A offsets of formats 1 to 10.
constexpr int8 kChannelOffsets[10][4] = {
    {0, 1, 2, -1}, {2, 1, 0, -1}, {0, 1, 2, 3}, {0, 1, 2, 3}, {2, 1, 0, 3},
    {2, 1, 0, 3},  {1, 2, 3, 0},  {1, 2, 3, 0}, {3, 2, 1, 0}, {3, 2, 1, 0},
};

// Runs `convert(source pixel, destination pixel)` over `count` pixels. Growing pixels go from the
// last one backwards so that a block can be converted in place.
template <typename Convert>
void ForEachPixel(uint64 count, const uint8* source, uint32 sourceBytes, uint8* destination, uint32 destinationBytes, Convert convert)
{
    // In place from 3 to 4 bytes, pixel 0 writes bytes 0 to 3 and would destroy byte 3, the start
    // of source pixel 1, if it went first. Shrinking has the opposite danger and so runs forwards.
    if (destinationBytes > sourceBytes)
    {
        for (uint64 i = count; i-- > 0;)
            convert(source + i * sourceBytes, destination + i * destinationBytes);
    }
    else
    {
        for (uint64 i = 0; i < count; ++i)
            convert(source + i * sourceBytes, destination + i * destinationBytes);
    }
}

// The two source columns (or rows) that destination column (or row) `index` averages.
void SourcePair(uint32 index, bool halving, float step, uint32 sourceSize, uint64& first, uint64& second)
{
    // Whole numbers keep the pair exact at large indices, where a float would round: index 3 takes
    // 6 and 7.
    if (halving)
    {
        first = 2 * uint64(index);
        second = first + 1;
        return;
    }
    // From 5 columns to 2 the step is 2.5, so index 1 averages columns 2 and 3. The clamp matters
    // at the far edge: from 2 to 4 the step is 0.5, index 3 lands on 1.5, and both columns become
    // 1.
    const float position = float(index) * step;
    first = uint64(std::min(position, float(sourceSize - 1)));
    second = uint64(std::min(position + 1.0f, float(sourceSize - 1)));
}

// Destination pixels [from, width) of one row of an exact halving: the sums of the 2x2 blocks of the
// two source rows, shifted down by two.
template <uint32 Bytes>
void HalveColumns(const uint8* row0, const uint8* row1, uint8* out, uint32 from, uint32 width)
{
    // Two source pixels are passed for each destination pixel already done, so the loop can take
    // over where the SIMD pairs stopped.
    row0 += 2 * uint64(from) * Bytes;
    row1 += 2 * uint64(from) * Bytes;
    out += uint64(from) * Bytes;
    for (uint32 x = from; x < width; ++x, row0 += 2 * Bytes, row1 += 2 * Bytes, out += Bytes)
        for (uint32 c = 0; c < Bytes; ++c)
            out[c] = uint8((row0[c] + row0[Bytes + c] + row1[c] + row1[Bytes + c]) >> 2);
}

#if QUORIN_MATH_SSE
// The same sums for R,G,B pixels two at a time, each channel in a 16-bit lane. Reads 16 bytes of
// each source row and writes 8, the last two of them zeros that the next pixel overwrites; so it
// runs while a third pixel follows, which keeps every read and write inside its row. Answers the
// pixels done.
uint32 HalveRGBPairs(const uint8* row0, const uint8* row1, uint8* out, uint32 width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstThree = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    uint32 x = 0;
    // For a width of 5 the loop runs at x = 0 and 2 and answers 4, leaving the last pixel to
    // HalveColumns. Its second round reads source bytes 12 to 27 of 30 and writes bytes 6 to 13 of
    // 15.
    for (; x + 3 <= width; x += 2, row0 += 12, row1 += 12, out += 6)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1));
        // Column sums of bytes 0-7 and 8-15.
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // Each source pixel's sums with its right neighbour's, three lanes on: bytes 0-5, then 6-11.
        const __m128i first = _mm_add_epi16(low, _mm_srli_si128(low, 6));
        // Source pixels 2 and 3 straddle the two halves: bytes 6 and 7 come from the end of `low`,
        // bytes 8 to 11 from the start of `high`.
        const __m128i middle = _mm_or_si128(_mm_srli_si128(low, 12), _mm_slli_si128(high, 4));
        const __m128i second = _mm_add_epi16(middle, _mm_srli_si128(middle, 6));
        // The mask drops the leftover lanes above the three wanted sums, so the second pixel can
        // be placed in lanes 3 to 5. A sum is at most 4 * 255 = 1020, which fits its lane and is
        // at most 255 after the shift, so the packing does not clip.
        const __m128i both = _mm_or_si128(_mm_and_si128(first, firstThree), _mm_slli_si128(_mm_and_si128(second, firstThree), 6));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_srli_epi16(both, 2), zero));
    }
    return x;
}
#endif

// The exact halving of mip chains, with the pixel size known to the compiler so that its loops
// have fixed strides: the same 2x2 sums as the general loop below.
template <uint32 Bytes>
void Halve(const uint8* source, uint64 pitch, uint32 width, uint32 height, uint8* destination)
{
    for (uint32 y = 0; y < height; ++y)
    {
        // `pitch` may exceed the row's own bytes, so source rows are found through it; destination
        // rows are packed.
        const uint8* row0 = source + 2 * uint64(y) * pitch;
        const uint8* row1 = row0 + pitch;
        uint8* out = destination + uint64(y) * width * Bytes;
        uint32 from = 0;
#if QUORIN_MATH_SSE
        if constexpr (Bytes == 3)
            from = HalveRGBPairs(row0, row1, out, width);
#endif
        HalveColumns<Bytes>(row0, row1, out, from, width);
    }
}

bool HalveWithFixedPixel(uint32 bytesPerPixel, const uint8* source, uint64 pitch, uint32 width, uint32 height, uint8* destination)
{
    using Halver = void (*)(const uint8*, uint64, uint32, uint32, uint8*);
    // Indexed by bytes per pixel. Entry 0 is a filler, and sizes above 4 answer false so that
    // Resize falls through to its general loop.
    constexpr Halver kHalvers[] = {nullptr, &Halve<1>, &Halve<2>, &Halve<3>, &Halve<4>};
    if (bytesPerPixel >= std::size(kHalvers) || !kHalvers[bytesPerPixel])
        return false;
    kHalvers[bytesPerPixel](source, pitch, width, height, destination);
    return true;
}

bool ConvertFromLuminance(uint64 count, const uint8* source, uint8* destination, uint8 destinationFormat)
{
    int32 offsets[4];
    const uint32 bytes = ImageUtils::GetChannelOffsets(destinationFormat, offsets);
    // Formats 1 to 6 keep their colours in the first three bytes, and grey is the same in whatever
    // order they come. The alpha-first formats 7 to 10 are refused.
    if (bytes && destinationFormat <= ImageUtils::kFormatBGRA + 1)
    {
        ForEachPixel(count, source, 1, destination, bytes, [bytes](const uint8* in, uint8* out) {
            const uint8 value = *in;
            out[0] = out[1] = out[2] = value;
            if (bytes == 4)
                out[3] = 255;
        });
        return true;
    }
    if (destinationFormat == ImageUtils::kFormatRGB565)
    {
        ForEachPixel(count, source, 1, destination, 2, [](const uint8* in, uint8* out) {
            // Red and blue keep five bits, green six: 128 gives 16, 32 and 16, packed as 0x8410
            // and stored low byte first.
            const uint16 value = uint16((*in >> 3) << 11 | (*in >> 2) << 5 | (*in >> 3));
            out[0] = uint8(value);
            out[1] = uint8(value >> 8);
        });
        return true;
    }
    if (destinationFormat == ImageUtils::kFormatLuminance)
    {
        // memmove, unlike memcpy, allows source and destination to overlap.
        std::memmove(destination, source, count);
        return true;
    }
    return false;
}
}

uint64 ImageUtils::GetImageSize(uint32 width, uint32 height, uint32 bytesPerPixel)
{
    const uint64 size = uint64(width) * height * bytesPerPixel;
    // A size of exactly kMaxImageBytes still passes.
    return size <= kMaxImageBytes ? size : 0;
}

uint32 ImageUtils::GetChannelOffsets(uint8 format, int32 offsets[4])
{
    if (format < 1 || format > 10)
        return 0;
    for (uint32 i = 0; i < 4; ++i)
        offsets[i] = kChannelOffsets[format - 1][i];
    return offsets[3] < 0 ? 3 : 4;
}

bool ImageUtils::Convert(uint32 width, uint32 height, const uint8* source, uint8 sourceFormat, uint8* destination, uint8 destinationFormat)
{
    if (!source || !destination || !width || !height)
        return false;
    const uint64 count = uint64(width) * height;
    // Luminance has to be handled before the offset lookup, which knows formats 1 to 10 and would
    // refuse it.
    if (sourceFormat == kFormatLuminance)
        return ConvertFromLuminance(count, source, destination, destinationFormat);

    int32 in[4], out[4];
    const uint32 sourceBytes = GetChannelOffsets(sourceFormat, in);
    if (!sourceBytes)
        return false;
    if (destinationFormat == kFormatLuminance)
    {
        // Takes the first byte of the pixel without weighting the colours: red from R,G,B, blue
        // from B,G,R.
        ForEachPixel(count, source, sourceBytes, destination, 1, [](const uint8* from, uint8* to) { *to = *from; });
        return true;
    }
    // Alpha-first sources do not go to B,G,R,A, and the B,G,R,A and second R,G,B,A codes are no sources.
    const bool alphaFirst = sourceFormat >= kFormatARGB;
    if (sourceFormat >= 4 && sourceFormat <= 6)
        return false;
    const uint32 destinationBytes = GetChannelOffsets(destinationFormat, out);
    if (!destinationBytes || (alphaFirst && (destinationFormat == 5 || destinationFormat == 6)))
        return false;
    ForEachPixel(count, source, sourceBytes, destination, destinationBytes, [&in, &out](const uint8* from, uint8* to) {
        // The whole pixel is read before a byte of it is written, so R,G,B can become B,G,R in the
        // same block. A source without alpha counts as opaque, and alpha is dropped when the
        // destination has no place for it.
        const uint8 channels[4] = {from[in[0]], from[in[1]], from[in[2]], in[3] < 0 ? uint8(255) : from[in[3]]};
        for (uint32 c = 0; c < 4; ++c)
            if (out[c] >= 0)
                to[out[c]] = channels[c];
    });
    return true;
}

void ImageUtils::Resize(uint32 sourceWidth, uint32 sourceHeight, uint32 bytesPerPixel, const uint8* source, uint32 destinationWidth,
                        uint32 destinationHeight, uint8* destination, uint32 sourceRowLength)
{
    if (!source || !destination || !sourceWidth || !sourceHeight || !destinationWidth || !destinationHeight)
        return;
    const uint64 pitch = uint64(std::max(sourceWidth, sourceRowLength)) * bytesPerPixel;
    // Both sides must be exactly double. 8 x 8 to 4 x 4 qualifies; 5 x 4 to 2 x 2 does not, and
    // neither does 8 x 1 to 4 x 1, whose single row is paired with itself in the loop below.
    const bool halving = sourceWidth == 2 * uint64(destinationWidth) && sourceHeight == 2 * uint64(destinationHeight);
    if (halving && HalveWithFixedPixel(bytesPerPixel, source, pitch, destinationWidth, destinationHeight, destination))
        return;
    const float stepX = float(sourceWidth) / float(destinationWidth);
    const float stepY = float(sourceHeight) / float(destinationHeight);
    for (uint32 y = 0; y < destinationHeight; ++y)
    {
        uint64 y0, y1;
        SourcePair(y, halving, stepY, sourceHeight, y0, y1);
        const uint8* row0 = source + y0 * pitch;
        const uint8* row1 = source + y1 * pitch;
        uint8* out = destination + uint64(y) * destinationWidth * bytesPerPixel;
        for (uint32 x = 0; x < destinationWidth; ++x)
        {
            uint64 x0, x1;
            SourcePair(x, halving, stepX, sourceWidth, x0, x1);
            x0 *= bytesPerPixel;
            x1 *= bytesPerPixel;
            // The shift divides by four and rounds down: 1, 2, 2 and 2 add up to 7 and give 1.
            for (uint32 c = 0; c < bytesPerPixel; ++c)
                *out++ = uint8((row0[x0 + c] + row0[x1 + c] + row1[x0 + c] + row1[x1 + c]) >> 2);
        }
    }
}

uint64 ImageUtils::GetMipChainSize(uint32 width, uint32 height, uint32 bytesPerPixel)
{
    // The cap is tested on level 0 alone. A chain that grows past it still gets its true size
    // here, and AllocateScratch then refuses it.
    if (!GetImageSize(width, height, bytesPerPixel))
        return 0;
    uint64 size = 0;
    // A side that reaches 1 stays there while the other goes on halving: 4 x 2 at four bytes takes
    // 32 + 8 + 4 = 44 bytes.
    for (;; width = width > 1 ? width / 2 : 1, height = height > 1 ? height / 2 : 1)
    {
        size += uint64(width) * height * bytesPerPixel;
        if (width == 1 && height == 1)
            return size;
    }
}

void ImageUtils::MakeMipChain(uint32 width, uint32 height, uint32 bytesPerPixel, uint8* pixels)
{
    // The block needs GetMipChainSize bytes. Each level is read from the one just written and
    // starts right behind it, so source and destination do not overlap.
    for (uint8* level = pixels; width > 1 || height > 1;)
    {
        const uint32 nextWidth = width > 1 ? width / 2 : 1, nextHeight = height > 1 ? height / 2 : 1;
        uint8* next = level + uint64(width) * height * bytesPerPixel;
        Resize(width, height, bytesPerPixel, level, nextWidth, nextHeight, next);
        level = next;
        width = nextWidth;
        height = nextHeight;
    }
}

bool ImageUtils::Flip(uint32 width, uint32 height, uint32 bytesPerPixel, uint8* pixels, bool vertical)
{
    const uint64 rowBytes = uint64(width) * bytesPerPixel;
    // Nothing to flip counts as success. The test also keeps `height - 1` and `width - 1` below
    // from wrapping round.
    if (!pixels || !rowBytes || !height)
        return true;
    if (vertical)
    {
        uint8* row = AllocateScratch(rowBytes);
        if (!row)
            return false;
        // The rows meet in the middle: with five, 0 and 4 then 1 and 3 change places and row 2
        // stays.
        for (uint64 top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        {
            std::memcpy(row, pixels + top * rowBytes, rowBytes);
            std::memcpy(pixels + top * rowBytes, pixels + bottom * rowBytes, rowBytes);
            std::memcpy(pixels + bottom * rowBytes, row, rowBytes);
        }
        FreeScratch(row, rowBytes);
        return true;
    }
    for (uint64 y = 0; y < height; ++y)
    {
        uint8* row = pixels + y * rowBytes;
        // Whole pixels are exchanged, which keeps the channel order inside them. This direction
        // needs no scratch row.
        for (uint64 left = 0, right = width - 1; left < right; ++left, --right)
            std::swap_ranges(row + left * bytesPerPixel, row + (left + 1) * bytesPerPixel, row + right * bytesPerPixel);
    }
    return true;
}

void ImageUtils::Rotate90(uint32 width, uint32 height, uint32 bytesPerPixel, uint8* pixels, int32 direction)
{
    const uint64 size = uint64(width) * height * bytesPerPixel;
    uint8* copy = pixels && size ? AllocateScratch(size) : nullptr;
    if (!copy)
        return;
    // The turned rows have another length, so writing in place would overwrite pixels still to be
    // read; the source is read from a copy.
    std::memcpy(copy, pixels, size);
    const uint64 rowBytes = uint64(width) * bytesPerPixel;
    uint8* out = pixels;
    // Output row i is a source column: width rows of height pixels.
    for (uint32 i = 0; i < width; ++i)
        for (uint32 j = 0; j < height; ++j, out += bytesPerPixel)
        {
            // For 3 x 2 pixels, direction 1 fills the first output row from column 2, rows 0 and
            // 1; other directions fill it from column 0, rows 1 and 0.
            const uint64 column = direction == 1 ? width - 1 - i : i;
            const uint64 row = direction == 1 ? j : height - 1 - j;
            std::memcpy(out, copy + row * rowBytes + column * bytesPerPixel, bytesPerPixel);
        }
    FreeScratch(copy, size);
}

// `destinationStride` is the step from pixel to pixel, not from row to row. With 4 the fourth byte
// is left untouched, so the caller fills in alpha. The low bits stay zero, so full white comes out
// as 248, 252, 248.
bool ImageUtils::ExpandRGB565(uint32 width, uint32 height, uint32 destinationStride, const uint16* source, uint8* destination)
{
    const uint64 count = uint64(width) * height;
    for (uint64 i = 0; i < count; ++i, destination += destinationStride)
    {
        const uint16 value = source[i];
        destination[0] = uint8((value >> 8) & 0xF8);
        destination[1] = uint8((value >> 3) & 0xFC);
        destination[2] = uint8((value << 3) & 0xF8);
    }
    return true;
}

uint8* ImageUtils::AllocateScratch(uint64 size)
{
    // The cap also makes the narrowing to 32 bits below lossless.
    if (!size || size > kMaxImageBytes)
        return nullptr;
    return static_cast<uint8*>(QUORIN_ALLOCATE(uint32(size), kMemoryTagTextures));
}

// `size` has to be the one given to AllocateScratch, as it is passed on to the allocator; a null
// block is ignored.
void ImageUtils::FreeScratch(uint8* block, uint64 size)
{
    if (block)
        Memory::Free(block, uint32(size), kMemoryTagTextures);
}
}
