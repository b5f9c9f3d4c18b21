#include "Tools/Terrain/TerrainTextureFiles.h"

#include "Tools/Texture/TextureFileWriter.h"

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Quorin::Tools
{
bool TerrainTextureFiles::Encode(const std::vector<TerrainTextureCutter::Texture>& textures, uint32 levels, std::vector<std::vector<uint8>>& files)
{
    files.clear();
    files.reserve(textures.size());
    // Each picture's unpadded bytes and its file; the sizes taken; for each unpadded size, the padding
    // below which every size is taken, so that no size is tried twice.
    // Keyed by text: g++ 12 warns of a bound that cannot happen when it compares byte vectors.
    std::map<std::string, size_t> pictures;
    std::unordered_set<size_t> taken;
    std::unordered_map<size_t, uint32> paddings;
    for (const TerrainTextureCutter::Texture& texture : textures)
    {
        std::vector<uint8> bytes;
        if (!TextureFileWriter::WritePlainPVR(texture.oImage, TextureFileWriter::kPVRVersion3, levels, bytes))
            return false;
        const auto [picture, added] = pictures.emplace(std::string(bytes.begin(), bytes.end()), files.size());
        if (!added)
        {
            files.push_back(files[picture->second]);
            continue;
        }
        uint32& padding = paddings[bytes.size()];
        while (taken.count(bytes.size() + padding))
            ++padding;
        taken.insert(bytes.size() + padding);
        if (!TextureFileWriter::PadPVRMetadata(bytes, padding))
            return false;
        files.push_back(std::move(bytes));
    }
    return true;
}
}
