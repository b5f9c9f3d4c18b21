#include "Tools/Terrain/TerrainHeightImage.h"

#include <cmath>
#include <memory>

namespace Quorin::Tools
{
namespace
{
float Level(const TextureImage& image, uint32 x, uint32 y) { return float(image.At(x, y)[0]) / 255.0f; }

// The pixel grid position of a fraction of the image's side, and the weight of the next pixel.
void Axis(float fraction, uint32 size, uint32& low, uint32& high, float& t)
{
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
    const auto shared = std::make_shared<TextureImage>(image);
    const float width = float(terrain.iChunkSize) * terrain.iChunksX, depth = float(terrain.iChunkSize) * terrain.iChunksZ;
    const float originX = terrain.vOrigin.x, originZ = terrain.vOrigin.z;
    terrain.fnHeight = [shared, heightScale, width, depth, originX, originZ](float x, float z)
    {
        uint32 x0, x1, y0, y1;
        float tx, ty;
        Axis((x - originX) / width, shared->iWidth, x0, x1, tx);
        Axis((z - originZ) / depth, shared->iHeight, y0, y1, ty);
        const float bottom = Level(*shared, x0, y0) * (1.0f - tx) + Level(*shared, x1, y0) * tx;
        const float top = Level(*shared, x0, y1) * (1.0f - tx) + Level(*shared, x1, y1) * tx;
        return (bottom * (1.0f - ty) + top * ty) * heightScale;
    };
    return true;
}
}
