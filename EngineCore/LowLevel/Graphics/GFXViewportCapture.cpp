/*
 * Makes an image file in memory from a block of four-byte pixels. Capture works in a fixed order:
 * copy into a packed scratch image, resample, turn, encode. Each step takes the pixels and sizes
 * left by the one before, so the encoder sees the final sizes. A ScratchImage owns the pixels
 * between the steps, which lets early returns release them. The output Buffer is emptied at the
 * start and again when encoding fails. GetFileFormat yields the lower-case name that Capture
 * compares with, but may also yield one that has no encoder here.
 */
#include "EngineCore/LowLevel/Graphics/GFXViewportCapture.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/ScriptBlockCharge.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// The 14-byte file header plus the kBMPInfoSize bytes of the info header; the pixels start right
// behind both.
constexpr uint32 kBMPHeaderSize = 54;
constexpr uint32 kBMPInfoSize = 40;
// Room for the encoders: more than any run-length or JPEG coding of the pixels takes.
constexpr uint64 kEncodedRoomPerPixel = 6;
constexpr uint64 kEncodedRoomExtra = 1024;

uint32 BytesPerPixel(uint8 pixelFormat) { return pixelFormat == GFXViewportCapture::kPixelFormatRGB || pixelFormat == GFXViewportCapture::kPixelFormatBGR ? 3 : 4; }

// A scratch image that frees itself.
class ScratchImage
{
public:
    // iSize has to stay declared before pPixels: members are initialised in declaration order and
    // the allocation reads it. An empty or too large image gets size 0, for which AllocateScratch
    // returns null, so users test pPixels.
    ScratchImage(uint32 width, uint32 height, uint32 bytesPerPixel)
        : iWidth(width), iHeight(height), iSize(ImageUtils::GetImageSize(width, height, bytesPerPixel)), pPixels(ImageUtils::AllocateScratch(iSize))
    {
    }
    ~ScratchImage() { ImageUtils::FreeScratch(pPixels, iSize); }
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;
    // The size travels with the block because the destructor hands iSize to FreeScratch.
    void Swap(ScratchImage& other)
    {
        std::swap(iWidth, other.iWidth);
        std::swap(iHeight, other.iHeight);
        std::swap(iSize, other.iSize);
        std::swap(pPixels, other.pPixels);
    }

    uint32 iWidth;
    uint32 iHeight;
    uint64 iSize;
    uint8* pPixels;
};

bool EncodeTGA(const ScratchImage& image, uint32 bytesPerPixel, Buffer& file)
{
    uint32 size = 0;
    // Dividing iSize by the pixel size gives the pixel count, so 100 x 100 pixels reserve 10000 *
    // 6 + 1024 = 61024 bytes in either pixel format.
    return file.Reserve(uint32(image.iSize * kEncodedRoomPerPixel / bytesPerPixel + kEncodedRoomExtra)) &&
           ImageUtils::WriteTGA(image.iWidth, image.iHeight, bytesPerPixel, image.pPixels, file, size, true, false);
}

bool EncodeJPG(ScratchImage& image, uint32 bytesPerPixel, Buffer& file)
{
    // The encoder takes three bytes a pixel: shrunk in place.
    if (bytesPerPixel == 4 && !ImageUtils::Convert(image.iWidth, image.iHeight, image.pPixels, ImageUtils::kFormatRGBA, image.pPixels, ImageUtils::kFormatRGB))
        return false;
    // The encoder writes to raw memory, so the data size is first raised to the full room and
    // afterwards cut to the bytes written. The image's iSize stays as it was after the shrink
    // above, since the block must be freed with the size it was allocated with.
    const uint64 room = uint64(image.iWidth) * image.iHeight * kEncodedRoomPerPixel + kEncodedRoomExtra;
    if (room > ImageUtils::kMaxImageBytes || !file.Reserve(uint32(room)) || !file.SetDataSize(uint32(room)))
        return false;
    uint32 size = uint32(room);
    if (!ImageUtils::EncodeJPG(image.iWidth, image.iHeight, 3, image.pPixels, file.GetData(), size, GFXViewportCapture::kJPGQuality))
        return false;
    return file.SetDataSize(size);
}
}

bool GFXViewportCapture::GetFileFormat(const char* name, bool toCache, char format[4])
{
    const size_t length = name ? std::strlen(name) : 0;
    if (length >= 4 && name[length - 4] == '.')
    {
        // The cast matters because tolower is undefined for negative values other than EOF.
        // "shot.JPG" gives "jpg", while "shot.jpeg" has a 'j' in the tested place and counts as
        // having no extension.
        for (uint32 i = 0; i < 3; ++i)
            format[i] = char(std::tolower(static_cast<unsigned char>(name[length - 3 + i])));
        format[3] = 0;
        return true;
    }
    if (!toCache)
        return false;
    std::memcpy(format, "tga", 4);
    return true;
}

bool GFXViewportCapture::EncodeBMP(uint32 width, uint32 height, uint8 pixelFormat, const uint8* pixels, Buffer& file)
{
    const uint32 bytesPerPixel = BytesPerPixel(pixelFormat);
    const uint64 rowBytes = uint64(width) * bytesPerPixel;
    // Rounds up to a multiple of 4: five R,G,B pixels take 15 bytes and are stored in 16.
    const uint64 paddedRow = (rowBytes + 3) / 4 * 4;
    const uint64 imageSize = paddedRow * height;
    if (!pixels || !width || !height || imageSize > ImageUtils::kMaxImageBytes)
        return false;
    const uint32 start = file.GetDataSize();
    const uint64 end = start + kBMPHeaderSize + imageSize;
    if (end > 0xFFFFFFFFu || !file.Reserve(uint32(end)) || !file.SetDataSize(uint32(end)))
        return false;
    uint8* out = file.GetData() + start;
    // Clears the row padding and the header fields not set below, among them the compression
    // field, where 0 means plain pixels.
    std::memset(out, 0, kBMPHeaderSize + imageSize);
    out[0] = 'B';
    out[1] = 'M';
    ImageBytes::WriteU32(out + 2, uint32(imageSize + kBMPHeaderSize));
    ImageBytes::WriteU32(out + 10, kBMPHeaderSize);
    ImageBytes::WriteU32(out + 14, kBMPInfoSize);
    ImageBytes::WriteU32(out + 18, width);
    // A positive height marks the file as bottom row first, which is how the source rows already
    // lie, so no flip is needed.
    ImageBytes::WriteU32(out + 22, height);
    ImageBytes::WriteU16(out + 26, 1);
    ImageBytes::WriteU16(out + 28, bytesPerPixel * 8);
    ImageBytes::WriteU32(out + 34, uint32(imageSize));
    out += kBMPHeaderSize;
    const bool swap = pixelFormat == kPixelFormatRGB || pixelFormat == kPixelFormatRGBA;
    for (uint32 y = 0; y < height; ++y, out += paddedRow, pixels += rowBytes)
    {
        std::memcpy(out, pixels, rowBytes);
        // Bytes 0 and 2 trade places; green and alpha keep theirs.
        if (swap)
            for (uint64 x = 0; x < rowBytes; x += bytesPerPixel)
                std::swap(out[x], out[x + 2]);
    }
    return true;
}

bool GFXViewportCapture::Capture(const GFXPixelBlock& block, uint8 pixelFormat, uint32 width, uint32 height, int32 rotation, const char* format,
                                 Buffer& file)
{
    file.SetDataSize(0);
    // The block has four bytes a pixel, so a shorter stride would make its rows overlap.
    if (!block.pPixels || !format || (pixelFormat != kPixelFormatRGB && pixelFormat != kPixelFormatRGBA) || block.iStride < uint64(block.iWidth) * 4)
        return false;
    const uint32 bytesPerPixel = BytesPerPixel(pixelFormat);
    ScratchImage image(block.iWidth, block.iHeight, bytesPerPixel);
    if (!image.pPixels)
        return false;
    // Goes row by row because the block's rows may be padded up to iStride while the scratch rows
    // are packed. The format codes are mapped by name, as the two classes number them differently:
    // R,G,B,A is 2 here and 3 in ImageUtils.
    for (uint32 y = 0; y < block.iHeight; ++y)
        ImageUtils::Convert(block.iWidth, 1, block.pPixels + uint64(y) * block.iStride, ImageUtils::kFormatRGBA,
                            image.pPixels + uint64(y) * block.iWidth * bytesPerPixel, pixelFormat == kPixelFormatRGB ? ImageUtils::kFormatRGB : ImageUtils::kFormatRGBA);

    // The resampled size is a script's choice: counted against its memory budget while the image lives.
    ScriptBlockCharge charge;
    if (width && height && width != image.iWidth && height != image.iHeight)
    {
        const uint64 bytes = uint64(width) * height * bytesPerPixel;
        // Asked before the allocation, so a refused size costs no memory.
        if (!charge.Set(bytes))
        {
            ScriptBlockCharge::LogRefused("a viewport image", bytes);
            return false;
        }
        ScratchImage resampled(width, height, bytesPerPixel);
        if (!resampled.pPixels)
            return false;
        ImageUtils::Resize(image.iWidth, image.iHeight, bytesPerPixel, image.pPixels, width, height, resampled.pPixels);
        // After the swap `resampled` holds the old block and frees it at the end of this scope.
        image.Swap(resampled);
    }

    // A half turn is made of two mirrorings, rows and then columns. Values other than 90, -90 and
    // 180 leave the picture as it is.
    if (rotation == 90 || rotation == -90)
    {
        // The quarter turns are told with the rows in their stored order, the bottom row first at the
        // top: seen upright, 90 turns the picture counter-clockwise and -90 clockwise.
        ImageUtils::Rotate90(image.iWidth, image.iHeight, bytesPerPixel, image.pPixels, rotation == 90 ? -1 : 1);
        // Turned rows are as long as the old columns: 640 x 480 becomes 480 x 640. The byte count
        // is unchanged, so iSize still holds.
        std::swap(image.iWidth, image.iHeight);
    }
    else if (rotation == 180 && !(ImageUtils::Flip(image.iWidth, image.iHeight, bytesPerPixel, image.pPixels, true) &&
                                  ImageUtils::Flip(image.iWidth, image.iHeight, bytesPerPixel, image.pPixels, false)))
        return false;

    bool encoded = false;
    if (std::strcmp(format, "bmp") == 0)
        encoded = EncodeBMP(image.iWidth, image.iHeight, pixelFormat, image.pPixels, file);
    else if (std::strcmp(format, "tga") == 0)
        encoded = EncodeTGA(image, bytesPerPixel, file);
    else if (std::strcmp(format, "jpg") == 0)
        encoded = EncodeJPG(image, bytesPerPixel, file);
    // Needed because EncodeJPG may fail after it has raised the data size to its full room.
    if (!encoded)
        file.SetDataSize(0);
    return encoded;
}
}
