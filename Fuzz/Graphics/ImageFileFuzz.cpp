// Decodes arbitrary bytes as a DDS, TGA or PVR file, or as raw DXT or PVRTC blocks, the way the
// texture readers and pixel maps do: header first, then the pixels into a block of the size the
// header gives. Input: one selector byte, then the data.

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/GuardedBuffer.h"

#include <cstdlib>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Testing::GuardedBuffer;

// Limits decoded output to 4194304 bytes, so a few header bytes claiming a huge image cannot force
// a huge allocation. An image of 1024 by 1024 at 4 bytes per pixel is exactly at the limit and
// still runs.
constexpr uint64 kMaxBytes = uint64(1) << 22;

using HeaderReader = bool (*)(const uint8*, uint32, uint32&, uint32&, uint32&);
using FileDecoder = bool (*)(const uint8*, uint32, uint32, uint32, uint8*);

bool ReadDDS(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel)
{
    uint8 format;
    uint32 mips;
    return ImageUtils::ReadDDSHeader(data, size, width, height, bytesPerPixel, format, mips);
}

// Drops the width and height to fit FileDecoder; the destination must already be sized from the
// same header.
bool DecodeDDS(const uint8* data, uint32 size, uint32, uint32, uint8* destination) { return ImageUtils::DecodeDDS(data, size, destination); }

bool ReadPVR(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel)
{
    uint8 format;
    uint32 mips;
    return ImageUtils::ReadPVRHeader(data, size, width, height, bytesPerPixel, format, mips);
}

// A written TGA of the decoded pixels decodes to the same pixels.
void CheckTGARoundTrip(uint32 width, uint32 height, uint32 bytesPerPixel, const uint8* pixels, bool runLength)
{
    Buffer file;
    uint32 written = 0;
    const uint64 size = uint64(width) * height * bytesPerPixel;
    // A refused write is no failure: only a file that was written has to decode to the same
    // pixels.
    if (!ImageUtils::WriteTGA(width, height, bytesPerPixel, pixels, file, written, runLength, false))
        return;
    const GuardedBuffer again(size);
    if (!ImageUtils::DecodeTGA(file.GetData(), written, width, height, again.Data()) || std::memcmp(again.Data(), pixels, size) != 0)
        std::abort();
}

// Sizes the pixel block from the header alone, then decodes into it, so a decoder that writes more
// than its header announced overruns the block.
void DecodeFile(const uint8* data, uint32 size, HeaderReader readHeader, FileDecoder decode, bool tga)
{
    uint32 width = 0, height = 0, bytesPerPixel = 0;
    if (!readHeader(data, size, width, height, bytesPerPixel))
        return;
    // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits.
    const uint64 bytes = uint64(width) * height * bytesPerPixel;
    if (bytes == 0 || bytes > kMaxBytes)
        return;
    const GuardedBuffer pixels(bytes);
    // Byte 2 of a TGA header is the image type, and 2 means uncompressed true colour. Such a file
    // is written back plain and others with run lengths, so the input steers which writer runs.
    if (decode(data, size, width, height, pixels.Data()) && tga && width > 0 && (bytesPerPixel == 3 || bytesPerPixel == 4))
        CheckTGARoundTrip(width, height, bytesPerPixel, pixels.Data(), data[2] != 2);
}

// Raw blocks: a 16-bit width and height from the data, then the blocks.
void DecodeBlocks(const uint8* data, uint32 size, uint8 selector)
{
    if (size < 4)
        return;
    // The mask keeps each side within 0 to 1023: bytes 0x34 0x12 give 0x1234, which becomes 0x234,
    // or 564.
    const uint32 width = uint32(data[0] | data[1] << 8) & 0x3FF, height = uint32(data[2] | data[3] << 8) & 0x3FF;
    // A zero side counts as one here, so the buffer is never empty, while the decompressors still
    // receive the zero itself.
    const GuardedBuffer pixels(uint64(width ? width : 1) * (height ? height : 1) * 4);
    // The selector is at least 0xC0 here. For example 0xC5 (197) gives format 8 and, as 197 % 4 is
    // 1, the DXT3 path.
    const uint8 format = uint8(1 + selector % 10);
    switch (selector % 4)
    {
    case 0:
        ImageUtils::DecompressDXT1(width, height, data + 4, size - 4, pixels.Data(), format);
        break;
    case 1:
        ImageUtils::DecompressDXT3(width, height, data + 4, size - 4, pixels.Data(), format);
        break;
    case 2:
        ImageUtils::DecompressDXT5(width, height, data + 4, size - 4, pixels.Data(), format);
        break;
    default:
        ImageUtils::DecompressPVRTC(data + 4, size - 4, selector & 0x10, width, height, pixels.Data());
        break;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size < 1 || size > 0xFFFFFF)
        return 0;
    const uint8 selector = data[0];
    // The selector byte is left out, so offsets in the decoders count from the file's own first
    // byte.
    const GuardedBuffer source(data + 1, size - 1);
    const uint32 length = uint32(size - 1);
    // The top two bits choose the reader: below 0x40 DDS, below 0x80 TGA, below 0xC0 PVR, and the
    // rest raw blocks, the one path that also uses the lower bits.
    switch (selector >> 6)
    {
    case 0:
        DecodeFile(source.Data(), length, &ReadDDS, &DecodeDDS, false);
        break;
    case 1:
        DecodeFile(source.Data(), length, &ImageUtils::ReadTGAHeader, &ImageUtils::DecodeTGA, true);
        break;
    case 2:
        DecodeFile(source.Data(), length, &ReadPVR, &ImageUtils::DecodePVR, false);
        break;
    default:
        DecodeBlocks(source.Data(), length, selector);
        break;
    }
    return 0;
}
