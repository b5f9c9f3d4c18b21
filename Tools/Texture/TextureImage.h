#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <vector>

namespace Quorin::Tools
{
// An image the texture writers encode: R,G,B,A bytes, rows packed, the bottom row first (the
// engine's order; every file kind stores its first row as the bottom one).
struct TextureImage
{
    uint32 iWidth = 0;
    uint32 iHeight = 0;
    std::vector<uint8> aPixels;

    TextureImage() = default;
    TextureImage(uint32 width, uint32 height) : iWidth(width), iHeight(height), aPixels(size_t(width) * height * 4) {}

    uint8* At(uint32 x, uint32 y) { return &aPixels[(size_t(y) * iWidth + x) * 4]; }
    const uint8* At(uint32 x, uint32 y) const { return &aPixels[(size_t(y) * iWidth + x) * 4]; }
    // The next level of a mip chain: each side halved (never below 1), 2 by 2 pixels averaged.
    TextureImage Halve() const;
};
}
