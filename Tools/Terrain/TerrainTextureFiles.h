#pragma once

#include "Tools/Terrain/TerrainTextureCutter.h"

#include <vector>

namespace Quorin::Tools
{
// The PVR files of cut terrain textures. The engine shares one loaded texture among the files of one
// size in the packs, so a picture met before takes the same file and every other picture a size of
// its own, reached by padding the metadata that readers skip. Each picture is encoded once.
class TerrainTextureFiles
{
public:
    // One file a texture, in order, of `levels` levels each; false when a texture cannot be encoded.
    static bool Encode(const std::vector<TerrainTextureCutter::Texture>& textures, uint32 levels, std::vector<std::vector<uint8>>& files);
};
}
