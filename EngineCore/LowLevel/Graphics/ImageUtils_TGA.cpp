/*
 * Reads and writes TGA images of 24 or 32 bits a pixel, raw or run-length packed; decoded pixels
 * come out bottom row first with red before blue. Decoding checks the header, then feeds the
 * file's pixels in order to a PixelSink, straight from raw data or through DecodePackets. Encoding
 * appends a file to a Buffer: room for the worst case is claimed first, EncodeTGARLE plans a row's
 * packets in a scratch array, WriteTGA emits them, and the buffer is then cut to the length really
 * written.
 */
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kHeaderSize = 18;
constexpr uint8 kTypeRaw = 2;
constexpr uint8 kTypeRunLength = 10;
constexpr uint8 kDescriptorTopFirst = 0x20;
constexpr uint32 kMaxPacketPixels = 128;

// File B,G,R(,A) to R,G,B(,A), or back: the same exchange.
void CopyPixel(uint8* to, const uint8* from, uint32 bytesPerPixel, bool swap)
{
    // The two pixels must not overlap, so this cannot exchange a pixel in place; green and alpha
    // keep the values copied here.
    std::memcpy(to, from, bytesPerPixel);
    if (swap)
    {
        to[0] = from[2];
        to[2] = from[0];
    }
}

// Fills the destination pixel by pixel in file order; the file's row k lands on row k, or on row
// height-1-k for a top-first file, so the image always holds its bottom row first.
class PixelSink
{
public:
    PixelSink(uint8* destination, uint32 width, uint32 height, uint32 bytesPerPixel, bool topFirst)
        : pDestination(destination), iWidth(width), iHeight(height), iBytesPerPixel(bytesPerPixel), bTopFirst(topFirst)
    {
    }
    bool IsFull() const { return iPixel == uint64(iWidth) * iHeight; }
    // Callers test IsFull first, as a further pixel would land outside the destination. The width
    // must not be 0, because the position is found by dividing by it.
    void Put(const uint8* filePixel)
    {
        const uint64 fileRow = iPixel / iWidth, column = iPixel % iWidth;
        // In a top-first image 2 wide and 3 high, pixel 1 is file row 0, column 1: it goes to row
        // 2, slot 5, byte 15 at 3 bytes a pixel.
        const uint64 row = bTopFirst ? iHeight - 1 - fileRow : fileRow;
        CopyPixel(pDestination + (row * iWidth + column) * iBytesPerPixel, filePixel, iBytesPerPixel, true);
        ++iPixel;
    }

private:
    uint8* pDestination;
    uint32 iWidth;
    uint32 iHeight;
    uint32 iBytesPerPixel;
    bool bTopFirst;
    uint64 iPixel = 0;
};

// Packets may run across row ends, because the sink counts pixels over the whole image. When the
// data ends too early this returns false with the pixels so far already written, which the caller
// has to clear.
bool DecodePackets(const uint8* data, const uint8* end, PixelSink& sink, uint32 bytesPerPixel)
{
    while (!sink.IsFull())
    {
        if (data >= end)
            return false;
        const uint8 header = *data++;
        // The low seven bits hold the count less one: 0x85 repeats one pixel 6 times, 0x05 is
        // followed by 6 separate pixels.
        const uint32 count = (header & 0x7F) + 1u;
        const bool repeat = header & 0x80;
        if (uint64(end - data) < uint64(repeat ? 1 : count) * bytesPerPixel)
            return false;
        // A packet longer than what the image still needs is cut at the image's end without
        // failing, though its bytes must all be present.
        for (uint32 i = 0; i < count && !sink.IsFull(); ++i)
            sink.Put(repeat ? data : data + i * bytesPerPixel);
        data += uint64(repeat ? 1 : count) * bytesPerPixel;
    }
    return true;
}
}

// Sets the three outputs only on success. It accepts more than DecodeTGA does: a depth of 8 or 16
// bits passes here and is refused there.
bool ImageUtils::ReadTGAHeader(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel)
{
    // TGA has no magic: what the header's codes allow is all that tells an image from other bytes.
    constexpr uint8 kColourMapped = 1, kRunLengthColourMapped = 9;
    constexpr uint8 kImageTypes[] = {kColourMapped, kTypeRaw, 3, kRunLengthColourMapped, kTypeRunLength, 11};
    constexpr uint8 kPixelDepths[] = {8, 15, 16, 24, 32};
    if (!data || size < kHeaderSize)
        return false;
    const uint8 mapType = data[1], imageType = data[2];
    const bool mapped = imageType == kColourMapped || imageType == kRunLengthColourMapped;
    if (mapType > 1 || (mapped && mapType != 1) || std::find(std::begin(kImageTypes), std::end(kImageTypes), imageType) == std::end(kImageTypes) ||
        std::find(std::begin(kPixelDepths), std::end(kPixelDepths), data[16]) == std::end(kPixelDepths))
        return false;
    width = ImageBytes::ReadU16(data + 12);
    height = ImageBytes::ReadU16(data + 14);
    bytesPerPixel = data[16] / 8u;
    return true;
}

bool ImageUtils::DecodeTGA(const uint8* data, uint32 size, uint32 width, uint32 height, uint8* destination)
{
    uint32 headerWidth, headerHeight, bytesPerPixel;
    // The order of the tests matters: ReadTGAHeader makes sure that 18 bytes exist before data[16]
    // is read. The sizes must agree because the destination is filled by the caller's width and
    // height.
    if (!destination || !width || !height || !ReadTGAHeader(data, size, headerWidth, headerHeight, bytesPerPixel) || width != headerWidth ||
        height != headerHeight || (data[16] != 24 && data[16] != 32))
        return false;
    // The first header byte gives the length of a field, up to 255 bytes, that sits between header
    // and pixels.
    const uint64 start = kHeaderSize + uint64(data[0]);
    if (start > size)
        return false;
    PixelSink sink(destination, width, height, bytesPerPixel, data[17] & kDescriptorTopFirst);
    const uint8* pixels = data + start;
    const uint8* end = data + size;
    if (data[2] == kTypeRaw)
    {
        // Checked once for the whole image, in 64 bits, since 65535 × 65535 pixels of 4 bytes pass
        // 32 bits. A failure here leaves the destination untouched.
        if (uint64(end - pixels) < uint64(width) * height * bytesPerPixel)
            return false;
        for (; !sink.IsFull(); pixels += bytesPerPixel)
            sink.Put(pixels);
        return true;
    }
    if (DecodePackets(pixels, end, sink, bytesPerPixel))
        return true;
    // No half-decoded image reaches the caller.
    std::memset(destination, 0, uint64(width) * height * bytesPerPixel);
    return false;
}

// Plans one row in `runs`, which needs `count` entries. The entry of a packet's first pixel holds
// its length, positive for a repeat and negative for separate pixels; the others are 0. Pixels A A
// A B C C give 3 0 0 1 2 0 after the first loop and 3 0 0 -1 2 0 at the end.
void ImageUtils::EncodeTGARLE(uint32 count, uint32 bytesPerPixel, const uint8* row, int32* runs)
{
    std::memset(runs, 0, uint64(count) * sizeof(int32));
    for (uint32 i = 0; i < count;)
    {
        uint32 length = 1;
        while (i + length < count && length < kMaxPacketPixels &&
               std::memcmp(row + uint64(i) * bytesPerPixel, row + uint64(i + length) * bytesPerPixel, bytesPerPixel) == 0)
            ++length;
        runs[i] = int32(length);
        i += length;
    }
    // Consecutive single pixels become one literal stretch.
    for (uint32 i = 0; i < count;)
    {
        // Here i is at the first pixel of a run, so the entry is at least 1 and the loop moves on.
        if (runs[i] != 1)
        {
            i += uint32(runs[i]);
            continue;
        }
        const uint32 first = i;
        // 300 single pixels become stretches of -128, -128 and -44.
        while (i < count && runs[i] == 1 && i - first < kMaxPacketPixels)
            runs[i++] = 0;
        runs[first] = -int32(i - first);
    }
}

// Appends behind the data already in the buffer; `size` counts the new file alone. Rows go out in
// source order under a zero descriptor, so the source must hold its bottom row first.
bool ImageUtils::WriteTGA(uint32 width, uint32 height, uint32 bytesPerPixel, const uint8* source, Buffer& destination, uint32& size,
                          bool runLength, bool keepOrder)
{
    if (!source || (bytesPerPixel != 3 && bytesPerPixel != 4) || width > 0xFFFF || height > 0xFFFF)
        return false;
    // The most a row can take: one literal packet header per 128 pixels.
    const uint64 rowBytes = uint64(width) * bytesPerPixel;
    // A row of 300 pixels at 3 bytes takes at most 900 + 3 bytes. Repeats stay within this, as
    // each saves more than the extra header it can cause.
    const uint64 worstRow = rowBytes + (runLength ? (uint64(width) + kMaxPacketPixels - 1) / kMaxPacketPixels : 0);
    const uint64 start = destination.GetDataSize();
    const uint64 worst = start + kHeaderSize + worstRow * height;
    if (worst > kMaxImageBytes * 2 || !destination.Reserve(uint32(worst)) || !destination.SetDataSize(uint32(worst)))
        return false;
    int32* runs = nullptr;
    const uint64 runsSize = uint64(width) * sizeof(int32);
    if (runLength && width && !(runs = reinterpret_cast<int32*>(AllocateScratch(runsSize))))
    {
        // The buffer gets its former length back, so a failed call adds nothing to it.
        destination.SetDataSize(uint32(start));
        return false;
    }

    uint8* out = destination.GetData() + start;
    std::memset(out, 0, kHeaderSize);
    out[2] = runLength ? kTypeRunLength : kTypeRaw;
    ImageBytes::WriteU16(out + 12, width);
    ImageBytes::WriteU16(out + 14, height);
    out[16] = uint8(bytesPerPixel * 8);
    out += kHeaderSize;
    for (uint32 y = 0; y < height; ++y)
    {
        const uint8* row = source + y * rowBytes;
        if (!runLength)
        {
            for (uint32 x = 0; x < width; ++x, out += bytesPerPixel)
                CopyPixel(out, row + uint64(x) * bytesPerPixel, bytesPerPixel, !keepOrder);
            continue;
        }
        EncodeTGARLE(width, bytesPerPixel, row, runs);
        for (uint32 x = 0; x < width;)
        {
            // A repeat of 6 gets the header 133 (0x85) and a stretch of 6 gets 5; DecodePackets
            // reads both as 6.
            const bool repeat = runs[x] > 0;
            const uint32 count = uint32(repeat ? runs[x] : -runs[x]);
            *out++ = uint8(repeat ? count + 127 : count - 1);
            for (uint32 i = 0; i < (repeat ? 1 : count); ++i, out += bytesPerPixel)
                CopyPixel(out, row + uint64(x + i) * bytesPerPixel, bytesPerPixel, !keepOrder);
            x += count;
        }
    }
    FreeScratch(reinterpret_cast<uint8*>(runs), runsSize);
    size = uint32(out - (destination.GetData() + start));
    destination.SetDataSize(uint32(start + size));
    return true;
}
}
