#pragma once

#include "Tools/Terrain/TerrainDescription.h"
#include "Tools/Texture/TextureImage.h"

namespace Quorin::Tools
{
// A height map image laid over the whole terrain: its left column at the least x, its bottom row at
// the least z, black at height 0 and white at `heightScale`, read between pixels bilinearly.
class TerrainHeightImage
{
public:
    // False for an empty image.
    static bool Apply(const TextureImage& image, float heightScale, TerrainDescription& terrain);
};
}
