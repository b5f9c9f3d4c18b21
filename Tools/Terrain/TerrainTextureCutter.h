#pragma once

#include "Tools/Terrain/TerrainDescription.h"
#include "Tools/Texture/TextureImage.h"

#include <string>
#include <vector>

namespace Quorin::Tools
{
// Cuts an image laid over a whole terrain (as its height image is: the left column at the least x,
// the bottom row at the least z) into the colour textures, slot 0, of every chunk and of every
// interior node of the chunk tree, so that each level of the tree shows the same picture at its own
// resolution. A node mesh's u runs along z and its v along x, so each texture holds its part of the
// image turned that way.
class TerrainTextureCutter
{
public:
    struct Texture
    {
        std::string sName;
        TextureImage oImage;
    };

    // The textures of `side` by `side` texels, named `prefix` + "Chunk" + chunk index and `prefix` +
    // "Node" + node index; the terrain's names of slot 0 are set to them. The image must not be empty.
    static std::vector<Texture> Cut(const TextureImage& image, uint32 side, const std::string& prefix, TerrainDescription& terrain);
};
}
