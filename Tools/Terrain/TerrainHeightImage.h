#pragma once

#include "Tools/Terrain/TerrainDescription.h"
#include "Tools/Texture/TextureImage.h"

#include <string>

namespace Quorin::Tools
{
// A height map image laid over the whole terrain: its left column at the least x, its bottom row at
// the least z, black at height 0 and white at `heightScale`, read between pixels bilinearly.
class TerrainHeightImage
{
public:
    // False for an empty image.
    static bool Apply(const TextureImage& image, float heightScale, TerrainDescription& terrain);
    // The image file at `path` (PNG, TGA or plain-text PPM); false, with a line naming the tool, when
    // it cannot be read or decoded.
    static bool Read(const char* tool, const std::string& path, TextureImage& image);
    // The pixel's level, 0 for black to 1 for white: its red channel.
    static float Level(const TextureImage& image, uint32 x, uint32 y) { return float(image.At(x, y)[0]) / 255.0f; }
    // The image's R, G, B and A levels (0 to 1) at fractions of its width and height (clamped to 0..1),
    // read between pixels bilinearly; the image must not be empty.
    static void Sample(const TextureImage& image, float fractionX, float fractionZ, float (&rgba)[4]);
};
}
