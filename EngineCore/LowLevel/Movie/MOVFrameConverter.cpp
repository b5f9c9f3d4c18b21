/*
 * Converts planar luma and chroma to packed pixels with integer arithmetic, flipping the rows on
 * the way. Convert picks a byte layout from the format number and passes it on as a template
 * argument, together with whether a key applies, so the pixel loop has no branches on either.
 * ConvertRows works out the chroma terms once for two neighbouring pixels, and PutPixel adds each
 * luma value to them. Without a key the alpha byte is not written, so the caller has to fill it
 * beforehand.
 */
#include "EngineCore/LowLevel/Movie/MOVFrameConverter.h"

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
namespace
{
// Factors scaled by 65536, so 91881 stands for about 1.402. With luma 100, Cb 128 and Cr 178, v is
// 50: red gains 70, green loses 35, and the pixel is 170, 65, 100.
constexpr int32 kCrToR = 91881;
constexpr int32 kCbToG = 22553;
constexpr int32 kCrToG = 46801;
constexpr int32 kCbToB = 116129;

inline uint8 ClampByte(int32 value) { return uint8(value < 0 ? 0 : value > 255 ? 255 : value); }

// The channels' byte offsets in a pixel of `Bytes` bytes, and where the alpha byte is (-1: none).
template <int R, int G, int B, int A, int Bytes>
struct Layout
{
    static constexpr int kR = R, kG = G, kB = B, kA = A, kBytes = Bytes;
};

// A channel matches the key when it lies within the tolerance, clipped at 0 and 255.
struct KeyRange
{
    uint8 aLow[3];
    uint8 aHigh[3];

    // For the key 0xFF00FF10 the tolerance is 16: red and blue match from 239 to 255, green from 0
    // to 16. Clipping before the cast keeps the bounds from wrapping round.
    explicit KeyRange(uint32 key)
    {
        const uint32 tolerance = key & 0xFF;
        for (uint32 channel = 0; channel < 3; ++channel)
        {
            // Red, green, blue from the top byte down.
            const uint32 value = (key >> (24 - 8 * channel)) & 0xFF;
            aLow[channel] = uint8(value - (value < tolerance ? value : tolerance));
            aHigh[channel] = uint8(value + (255 - value < tolerance ? 255 - value : tolerance));
        }
    }
    bool Matches(uint8 r, uint8 g, uint8 b) const
    {
        return r >= aLow[0] && r <= aHigh[0] && g >= aLow[1] && g <= aHigh[1] && b >= aLow[2] && b <= aHigh[2];
    }
};

template <typename L, bool Keyed>
inline void PutPixel(uint8* out, int32 y, int32 red, int32 green, int32 blue, const KeyRange& range)
{
    const uint8 r = ClampByte(y + red), g = ClampByte(y - green), b = ClampByte(y + blue);
    out[L::kR] = r;
    out[L::kG] = g;
    out[L::kB] = b;
    // The key is compared with the clamped colour as it is written, not with the picture's luma
    // and chroma; a match becomes fully transparent.
    if constexpr (Keyed)
        out[L::kA] = range.Matches(r, g, b) ? 0 : 255;
}

template <typename L, bool Keyed>
void ConvertRows(const MOVFrameConverter::Picture& picture, uint32 columns, uint32 rows, uint8* output, uint32 outputStride, uint32 key)
{
    const KeyRange range(key);
    for (uint32 row = 0; row < rows; ++row)
    {
        // Bottom row first.
        uint8* out = output + uint64(rows - 1 - row) * outputStride;
        const uint8* luma = picture.pY + int64(row) * picture.iYStride;
        // Two luma rows share a chroma row: rows 6 and 7 both read chroma row 3. The 64-bit signed
        // products also allow negative strides.
        const uint8* cb = picture.pCb + int64(row / 2) * picture.iChromaStride;
        const uint8* cr = picture.pCr + int64(row / 2) * picture.iChromaStride;
        for (uint32 pair = 0; pair < columns / 2; ++pair)
        {
            const int32 u = int32(cb[pair]) - 128, v = int32(cr[pair]) - 128;
            const int32 red = (v * kCrToR) >> 16;
            const int32 green = ((u * kCbToG) >> 16) + ((v * kCrToG) >> 16);
            const int32 blue = (u * kCbToB) >> 16;
            PutPixel<L, Keyed>(out, luma[2 * pair], red, green, blue, range);
            PutPixel<L, Keyed>(out + L::kBytes, luma[2 * pair + 1], red, green, blue, range);
            out += 2 * L::kBytes;
        }
    }
}

template <typename L>
void ConvertKeyed(const MOVFrameConverter::Picture& picture, uint32 columns, uint32 rows, uint8* output, uint32 outputStride, bool colorKey,
                  uint32 key)
{
    // The keyed variant is not instantiated for a layout without alpha, where kA is -1 and the
    // write would fall before the pixel.
    if constexpr (L::kA >= 0)
        if (colorKey)
            return ConvertRows<L, true>(picture, columns, rows, output, outputStride, key);
    ConvertRows<L, false>(picture, columns, rows, output, outputStride, key);
}
}

bool MOVFrameConverter::Convert(const Picture& picture, uint32 columns, uint32 rows, uint8* output, uint32 outputStride, uint8 format, bool colorKey,
                                uint32 key)
{
    const uint8 bytes = GFXTexture::GetBytesPerPixel(format);
    const bool bgr = format == 2 || format == 5 || format == 6 || format == 9 || format == 10;
    const bool alphaFirst = format >= 7 && format <= 10;
    // Pixels are converted in pairs, so an odd last column is dropped: 101 becomes 100, and the
    // output's last column stays as it was.
    columns &= ~1u;
    if (bytes == 3)
    {
        if (bgr)
            ConvertRows<Layout<2, 1, 0, -1, 3>, false>(picture, columns, rows, output, outputStride, key);
        else
            ConvertRows<Layout<0, 1, 2, -1, 3>, false>(picture, columns, rows, output, outputStride, key);
        return true;
    }
    // Refused before anything is written to the output.
    if (bytes != 4)
        return false;
    if (alphaFirst && bgr)
        ConvertKeyed<Layout<3, 2, 1, 0, 4>>(picture, columns, rows, output, outputStride, colorKey, key);
    else if (alphaFirst)
        ConvertKeyed<Layout<1, 2, 3, 0, 4>>(picture, columns, rows, output, outputStride, colorKey, key);
    else if (bgr)
        ConvertKeyed<Layout<2, 1, 0, 3, 4>>(picture, columns, rows, output, outputStride, colorKey, key);
    else
        ConvertKeyed<Layout<0, 1, 2, 3, 4>>(picture, columns, rows, output, outputStride, colorKey, key);
    return true;
}
}
