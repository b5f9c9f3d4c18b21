/*
 * Turns an image into terrain heights and reads images at fractional positions. Read loads and
 * decodes a file, Apply wraps an image in the terrain's height function, and that function calls
 * Sample, which blends the four nearest pixels. Sample is also what the texture cutter reads its
 * image with, so heights and cut textures line up over the terrain.
 */
#include "Tools/Terrain/TerrainHeightImage.h"

#include "Tools/Common/ToolArguments.h"
#include "Tools/Texture/TextureImageReader.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace Quorin::Tools
{
namespace
{
// The pixel grid position of a fraction of the image's side, and the weight of the next pixel.
void Axis(float fraction, uint32 size, uint32& low, uint32& high, float& t)
{
    // The comparisons also send a NaN fraction to 0. `size` must not be 0, or size - 1 wraps. With
    // 5 pixels, a fraction of 0.3 scales to 1.2: low 1, high 2, weight 0.2. At 1 it scales to 4,
    // where low and high are both the last pixel.
    const float scaled = (fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f) * float(size - 1);
    low = uint32(scaled);
    high = low + 1 < size ? low + 1 : low;
    t = scaled - float(low);
}
}

bool TerrainHeightImage::Apply(const TextureImage& image, float heightScale, TerrainDescription& terrain)
{
    if (!image.iWidth || !image.iHeight)
        return false;
    // The height function outlives this call, so it owns the image; copies of the function share
    // it instead of copying the pixels.
    const auto shared = std::make_shared<TextureImage>(image);
    const float width = float(terrain.iChunkSize) * terrain.iChunksX, depth = float(terrain.iChunkSize) * terrain.iChunksZ;
    // Captured by value: the terrain's origin, grid and chunk size must be set before this call,
    // as later changes do not move the map.
    const float originX = terrain.vOrigin.x, originZ = terrain.vOrigin.z;
    terrain.fnHeight = [shared, heightScale, width, depth, originX, originZ](float x, float z)
    {
        float rgba[4];
        Sample(*shared, (x - originX) / width, (z - originZ) / depth, rgba);
        return rgba[0] * heightScale;
    };
    return true;
}

void TerrainHeightImage::Sample(const TextureImage& image, float fractionX, float fractionZ, float (&rgba)[4])
{
    uint32 x0, x1, y0, y1;
    float tx, ty;
    Axis(fractionX, image.iWidth, x0, x1, tx);
    Axis(fractionZ, image.iHeight, y0, y1, ty);
    for (uint32 c = 0; c < 4; ++c)
    {
        const auto level = [&image, c](uint32 x, uint32 y) { return float(image.At(x, y)[c]) / 255.0f; };
        const float bottom = level(x0, y0) * (1.0f - tx) + level(x1, y0) * tx;
        const float top = level(x0, y1) * (1.0f - tx) + level(x1, y1) * tx;
        rgba[c] = bottom * (1.0f - ty) + top * ty;
    }
}

bool TerrainHeightImage::Read(const char* tool, const std::string& path, TextureImage& image)
{
    EngineCore::Array<uint8> file;
    if (!ToolArguments::ReadFileBytes(tool, path, file))
        return false;
    const std::vector<uint8> bytes(file.GetData(), file.GetData() + file.GetCount());
    std::string error;
    // An image that decodes but has no pixels is refused too, because Sample needs at least one;
    // `error` may then be empty, hence the fallback text.
    if (TextureImageReader::Read(bytes, image, error) && image.iWidth && image.iHeight)
        return true;
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), error.empty() ? "empty image" : error.c_str());
    return false;
}
}
