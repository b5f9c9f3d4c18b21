#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;
struct GFXPixelBlock;

// Turns pixels read back from a render target into an image file in memory: optionally resampled,
// turned upright for the screen rotation, and encoded as BMP, TGA (run-length) or JPEG (quality 90).
class GFXViewportCapture
{
public:
    // Pixel buffer formats: 1 R,G,B; 2 R,G,B,A; 3 B,G,R; 4 B,G,R,A.
    static constexpr uint8 kPixelFormatRGB = 1;
    static constexpr uint8 kPixelFormatRGBA = 2;
    static constexpr uint8 kPixelFormatBGR = 3;
    static constexpr uint8 kPixelFormatBGRA = 4;
    static constexpr int32 kJPGQuality = 90;

    // The file format a capture name asks for: its last three characters lower-cased when the
    // fourth from the end is '.', else "tga" for the cache, else none (false).
    [[nodiscard]] static bool GetFileFormat(const char* name, bool toCache, char format[4]);
    // Copies the block into `pixelFormat` (1 or 2), resamples it when `width` and `height` both
    // differ from the block's (and neither is 0), turns it upright for a screen turned by `rotation`
    // degrees (90, -90 or 180), and encodes it as `format` ("bmp", "jpg" or "tga") into `file`.
    // False for other formats and on any failure, with `file` empty.
    static bool Capture(const GFXPixelBlock& block, uint8 pixelFormat, uint32 width, uint32 height, int32 rotation, const char* format,
                        Buffer& file);
    // Bottom-up rows padded to 4 bytes, B,G,R(,A); formats 1 and 2 are swapped on the way.
    static bool EncodeBMP(uint32 width, uint32 height, uint8 pixelFormat, const uint8* pixels, Buffer& file);
};
}
