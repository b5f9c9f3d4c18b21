#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;

// Free functions over raw images in memory: rows packed one after the other, the bottom row first.
// Pixel formats are the texture format codes (1 R,G,B; 2 B,G,R; 3/4 R,G,B,A; 5/6 B,G,R,A;
// 7/8 A,R,G,B; 9/10 A,B,G,R; 22 R5G6B5; 32 luminance). Scratch blocks use the "Textures" tag.
//
// Decoders of outside data check every size against the bytes they are given and refuse images
// past `kMaxImageBytes`; the callers size their destinations from the matching header reader.
class ImageUtils
{
public:
    class ImageDecompressor;
    class JPGDecompressor;

    static constexpr uint8 kFormatRGB = 1;
    static constexpr uint8 kFormatBGR = 2;
    static constexpr uint8 kFormatRGBA = 3;
    static constexpr uint8 kFormatBGRA = 5;
    static constexpr uint8 kFormatARGB = 7;
    static constexpr uint8 kFormatABGR = 9;
    static constexpr uint8 kFormatDXT1 = 11;
    static constexpr uint8 kFormatDXT3 = 12;
    static constexpr uint8 kFormatDXT5 = 13;
    static constexpr uint8 kFormatPVRTC2RGB = 18;
    static constexpr uint8 kFormatPVRTC4RGB = 19;
    static constexpr uint8 kFormatPVRTC2RGBA = 20;
    static constexpr uint8 kFormatPVRTC4RGBA = 21;
    static constexpr uint8 kFormatRGB565 = 22;
    static constexpr uint8 kFormatLuminance = 32;

    // The formats, among all a texture may hold, that carry alpha.
    [[nodiscard]] static constexpr bool HasAlphaChannel(uint8 format)
    {
        constexpr uint8 kAlphaFormats[] = {3, 5, 7, 9, 12, 13, 20, 21, 26, 27, 28, 30, 31, 33, 36, 37};
        for (const uint8 alpha : kAlphaFormats)
            if (alpha == format)
                return true;
        return false;
    }

    // The largest decoded image any decoder produces: 256 MB.
    static constexpr uint64 kMaxImageBytes = uint64(1) << 28;
    // width x height x bytes per pixel in 64 bits; 0 when a factor is 0 or the product passes the cap.
    [[nodiscard]] static uint64 GetImageSize(uint32 width, uint32 height, uint32 bytesPerPixel);

    static bool Convert(uint32 width, uint32 height, const uint8* source, uint8 sourceFormat, uint8* destination, uint8 destinationFormat);
    // Each destination channel averages a 2x2 neighbourhood; `sourceRowLength` 0 means the width.
    static void Resize(uint32 sourceWidth, uint32 sourceHeight, uint32 bytesPerPixel, const uint8* source, uint32 destinationWidth,
                       uint32 destinationHeight, uint8* destination, uint32 sourceRowLength = 0);
    // A full mip chain of plain pixels: level 0 of width x height, then every level halved (never
    // below 1) down to 1 x 1, without gaps. The size is 0 when level 0 passes the cap.
    [[nodiscard]] static uint64 GetMipChainSize(uint32 width, uint32 height, uint32 bytesPerPixel);
    // Writes the levels below level 0 behind it, each the 2x2 box average of the one above.
    static void MakeMipChain(uint32 width, uint32 height, uint32 bytesPerPixel, uint8* pixels);
    // `vertical` reverses the rows, otherwise the columns are mirrored.
    static bool Flip(uint32 width, uint32 height, uint32 bytesPerPixel, uint8* pixels, bool vertical);
    // A quarter turn, as seen with the bottom row first: direction 1 clockwise, any other
    // counter-clockwise. Width and height change places.
    static void Rotate90(uint32 width, uint32 height, uint32 bytesPerPixel, uint8* pixels, int32 direction);
    static bool ExpandRGB565(uint32 width, uint32 height, uint32 destinationStride, const uint16* source, uint8* destination);

    // `size` is the byte count of the blocks; too few blocks for the image: false, nothing written.
    static bool DecompressDXT1(uint32 width, uint32 height, const uint8* blocks, uint32 size, uint8* destination, uint8 destinationFormat);
    static bool DecompressDXT3(uint32 width, uint32 height, const uint8* blocks, uint32 size, uint8* destination, uint8 destinationFormat);
    static bool DecompressDXT5(uint32 width, uint32 height, const uint8* blocks, uint32 size, uint8* destination, uint8 destinationFormat);
    // R,G,B,A out. Sides must be powers of two; false when they are not or the blocks are too few.
    static bool DecompressPVRTC(const uint8* blocks, uint32 size, bool twoBit, uint32 width, uint32 height, uint8* destination);

    static bool ReadDDSHeader(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel, uint8& format, uint32& mipCount);
    static bool DecodeDDS(const uint8* data, uint32 size, uint8* destination);
    static bool ReadPVRHeader(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel, uint8& format, uint32& mipCount);
    static bool DecodePVR(const uint8* data, uint32 size, uint32 width, uint32 height, uint8* destination);
    static bool ReadTGAHeader(const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel);
    // Only 24- and 32-bit images; R,G,B(,A) out.
    static bool DecodeTGA(const uint8* data, uint32 size, uint32 width, uint32 height, uint8* destination);

    // Appends a TGA file to `destination` (`size` receives its byte count). Without `keepOrder` the
    // source is R,G,B(,A) and the file gets B,G,R(,A). False, with `destination` as it was, when the
    // pixels could not be written.
    static bool WriteTGA(uint32 width, uint32 height, uint32 bytesPerPixel, const uint8* source, Buffer& destination, uint32& size,
                         bool runLength, bool keepOrder);
    // For each pixel of a row: the length of the run starting there, or minus the length of a stretch
    // of single pixels starting there, or 0 inside either.
    static void EncodeTGARLE(uint32 count, uint32 bytesPerPixel, const uint8* row, int32* runs);

    // The header readers of files read the start of a file only, as much as these say (a JPEG header
    // runs up to the frame's marker, after whatever metadata the writer put first), through packs or
    // from a regular file on disk reached without links.
    static constexpr uint32 kTGAHeaderReadSize = 18;
    static constexpr uint32 kDDSHeaderReadSize = 128;
    static constexpr uint32 kDDZHeaderReadSize = 20;
    static constexpr uint32 kJPGHeaderReadSize = 256 * 1024;
    static bool ReadDDSHeaderFromFile(const char* path, uint32& width, uint32& height, uint32& bytesPerPixel);
    static bool ReadDDZHeaderFromFile(const char* path, uint32& width, uint32& height);
    static bool ReadTGAHeaderFromFile(const char* path, uint32& width, uint32& height, uint32& bytesPerPixel);

    // JPEG over memory, R,G,B images. True only for RGB or YCbCr images.
    static bool ReadJPGHeader(const uint8* data, uint32 size, uint32& width, uint32& height);
    static bool ReadJPGHeaderFromFile(const char* path, uint32& width, uint32& height);
    // Decodes into target width x target height x 3 bytes, resampling when the image differs in size.
    // False for damaged or cut data.
    static bool DecodeJPG(const uint8* data, uint32 size, uint32 targetWidth, uint32 targetHeight, uint8* destination);
    // `size`: in, the capacity of `destination`; out, the bytes written. False (nothing usable
    // written) when the capacity is too small.
    static bool EncodeJPG(uint32 width, uint32 height, uint32 bytesPerPixel, const uint8* source, uint8* destination, uint32& size, int32 quality);

    // Where R, G, B and A sit in a pixel of formats 1 to 10 (-1: no alpha); the bytes per pixel, 0
    // for other formats.
    [[nodiscard]] static uint32 GetChannelOffsets(uint8 format, int32 offsets[4]);

    // Scratch blocks of the image code.
    static uint8* AllocateScratch(uint64 size);
    static void FreeScratch(uint8* block, uint64 size);
};
}
