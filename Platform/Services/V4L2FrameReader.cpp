/*
 * Turns one captured buffer into RGBA pixels. Read sizes the frame to the agreed layout and picks
 * a converter by pixel format; each converter checks the buffer before it writes a pixel and
 * reports false on a mismatch. YUYV is converted straight into the frame, while a JPEG is decoded
 * into the scratch buffer first and then copied with its rows turned over.
 */
#include "Platform/Services/V4L2FrameReader.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <linux/videodev2.h>

namespace Quorin::Platform
{
namespace
{
uint8 Clamped(int32 value) { return uint8(value < 0 ? 0 : value > 255 ? 255 : value); }

// One pixel from its luma and the chroma its pair shares, in fixed point.
void StoreYUV(uint8* pixel, int32 y, int32 u, int32 v)
{
    // The added 128 is half of 256, so the shift rounds to nearest. With neutral chroma, luma 16
    // gives 128 >> 8 = 0 and luma 235 gives 65390 >> 8 = 255; brighter luma goes past 255 and is
    // clamped.
    const int32 c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
    pixel[0] = Clamped((c + 409 * e) >> 8);
    pixel[1] = Clamped((c - 100 * d - 208 * e) >> 8);
    pixel[2] = Clamped((c + 516 * d) >> 8);
    pixel[3] = 255;
}
}

bool V4L2FrameReader::IsReadable(uint32 pixelFormat) { return pixelFormat == V4L2_PIX_FMT_YUYV || pixelFormat == V4L2_PIX_FMT_MJPEG; }

bool V4L2FrameReader::Read(const Layout& layout, const uint8* bytes, uint64 size, EngineCore::VIDCaptureFrame& frame)
{
    if ((frame.GetWidth() != layout.iWidth || frame.GetHeight() != layout.iHeight) && !frame.SetSize(layout.iWidth, layout.iHeight))
        return false;
    // Null bytes or an unknown format reach neither converter and count as a failed read.
    const bool read = bytes && (layout.iPixelFormat == V4L2_PIX_FMT_YUYV   ? ReadYUYV(layout, bytes, size, frame.GetPixels())
                                : layout.iPixelFormat == V4L2_PIX_FMT_MJPEG ? ReadMJPEG(layout, bytes, size, frame.GetPixels())
                                                                            : false);
    if (!read)
        frame.Clear();
    return read;
}

bool V4L2FrameReader::ReadYUYV(const Layout& layout, const uint8* bytes, uint64 size, uint8* pixels)
{
    // Four bytes carry two pixels; an odd last pixel still comes with its pair's bytes.
    const uint64 rowBytes = (uint64(layout.iWidth) + 1) / 2 * 4;
    // The last row may come without its padding, so only its pixel bytes are required.
    if (layout.iBytesPerLine < rowBytes || size < uint64(layout.iBytesPerLine) * (layout.iHeight - 1) + rowBytes)
        return false;
    for (uint32 y = 0; y < layout.iHeight; ++y)
    {
        const uint8* row = bytes + uint64(y) * layout.iBytesPerLine;
        for (uint32 x = 0; x < layout.iWidth; ++x, pixels += 4)
        {
            // Pixel 5 belongs to the pair at byte 8: its luma is byte 10, U byte 9 and V byte 11.
            const uint8* pair = row + x / 2 * 4;
            StoreYUV(pixels, pair[(x & 1) * 2], pair[1], pair[3]);
        }
    }
    return true;
}

bool V4L2FrameReader::ReadMJPEG(const Layout& layout, const uint8* bytes, uint64 size, uint8* pixels)
{
    using EngineCore::ImageUtils;
    uint32 width = 0, height = 0;
    // A picture of another size than agreed is refused rather than scaled.
    if (size > 0xFFFFFFFFu || !ImageUtils::ReadJPGHeader(bytes, uint32(size), width, height) || width != layout.iWidth ||
        height != layout.iHeight || !oScratch.Reserve(width * height * 3) || !oScratch.SetDataSize(width * height * 3) ||
        !ImageUtils::DecodeJPG(bytes, uint32(size), width, height, oScratch.GetData()))
        return false;
    for (uint32 y = 0; y < height; ++y)
    {
        // In a picture 480 rows high, output row 0 comes from decoded row 479.
        const uint8* row = oScratch.GetData() + uint64(height - 1 - y) * width * 3;
        for (uint32 x = 0; x < width; ++x, pixels += 4, row += 3)
        {
            pixels[0] = row[0];
            pixels[1] = row[1];
            pixels[2] = row[2];
            pixels[3] = 255;
        }
    }
    return true;
}
}
