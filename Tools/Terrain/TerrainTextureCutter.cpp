#include "Tools/Terrain/TerrainTextureCutter.h"

#include "Tools/Terrain/TerrainHeightImage.h"
#include "Tools/Terrain/TerrainTreeLayout.h"

#include <cmath>

namespace Quorin::Tools
{
namespace
{
// The part of the image over columns [columnBegin, columnEnd) and rows [rowBegin, rowEnd) of a grid of
// `chunksX` by `chunksZ` chunks, sampled at the texel centres.
TextureImage CutCells(const TextureImage& image, uint32 side, const TerrainTreeLayout::Node& cells, uint32 chunksX, uint32 chunksZ)
{
    TextureImage texture(side, side);
    const float x0 = float(cells.iColumnBegin) / float(chunksX), x1 = float(cells.iColumnEnd) / float(chunksX);
    const float z0 = float(cells.iRowBegin) / float(chunksZ), z1 = float(cells.iRowEnd) / float(chunksZ);
    for (uint32 t = 0; t < side; ++t)
        for (uint32 s = 0; s < side; ++s)
        {
            const float u = (float(s) + 0.5f) / float(side), v = (float(t) + 0.5f) / float(side);
            float rgba[4];
            TerrainHeightImage::Sample(image, x0 + (x1 - x0) * v, z0 + (z1 - z0) * u, rgba);
            for (uint32 c = 0; c < 4; ++c)
                texture.At(s, t)[c] = uint8(std::lround(rgba[c] * 255.0f));
        }
    return texture;
}
}

std::vector<TerrainTextureCutter::Texture> TerrainTextureCutter::Cut(const TextureImage& image, uint32 side, const std::string& prefix,
                                                                     TerrainDescription& terrain)
{
    const TerrainTreeLayout layout(terrain.iChunksX, terrain.iChunksZ);
    const std::vector<TerrainTreeLayout::Node>& nodes = layout.GetNodes();
    const uint32 chunks = uint32(terrain.iChunksX) * terrain.iChunksZ;
    std::vector<Texture> textures;
    if (terrain.aChunkTextures.size() < chunks)
        terrain.aChunkTextures.resize(chunks);
    if (terrain.aNodeTextures.size() < nodes.size())
        terrain.aNodeTextures.resize(nodes.size());
    // Every chunk once, from its leaf; a leaf repeating a chunk (a grid whose side is no power of two)
    // adds nothing.
    for (uint32 index = 0; index < nodes.size(); ++index)
    {
        const TerrainTreeLayout::Node& node = nodes[index];
        const bool leaf = node.iChunk != TerrainTreeLayout::kNone;
        std::string name = prefix + (leaf ? "Chunk" + std::to_string(node.iChunk) : "Node" + std::to_string(index));
        EngineCore::String& slot = leaf ? terrain.aChunkTextures[node.iChunk][0] : terrain.aNodeTextures[index][0];
        if (leaf && slot == EngineCore::String(name.c_str()))
            continue;
        slot = name.c_str();
        textures.push_back({std::move(name), CutCells(image, side, node, terrain.iChunksX, terrain.iChunksZ)});
    }
    return textures;
}
}
