// The texture files of a terrain textured from one image: its textures cut over a square grid of
// chunks, each a picture of its own, encoded into files of sizes of their own, against one plain encode
// of each of the same textures in the same run. The figure that matters is the ratio of the two times
// and that it stays flat as the number of textures grows (21, 85, 341, 1365 textures).
#include "Tools/Terrain/TerrainTextureCutter.h"
#include "Tools/Terrain/TerrainTextureFiles.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
using namespace Quorin;
using Quorin::Tools::TerrainTextureCutter;

constexpr uint32 kSide = 16, kLevels = 2;

// An image of a texel a chunk whose every texel differs, cut over `chunks` by `chunks` chunks.
std::vector<TerrainTextureCutter::Texture> Cut(uint32 chunks)
{
    Tools::TextureImage image(chunks * 4, chunks * 4);
    for (size_t i = 0; i < image.aPixels.size(); i += 4)
    {
        const uint32 texel = uint32(i / 4);
        image.aPixels[i] = uint8(texel * 37);
        image.aPixels[i + 1] = uint8(texel * 11 + texel / 256);
        image.aPixels[i + 2] = uint8(texel / 7);
        image.aPixels[i + 3] = 255;
    }
    Tools::TerrainDescription terrain;
    terrain.iChunksX = terrain.iChunksZ = uint16(chunks);
    return TerrainTextureCutter::Cut(image, kSide, "Bench", terrain);
}

void BM_TerrainTextureFiles(benchmark::State& state)
{
    const std::vector<TerrainTextureCutter::Texture> textures = Cut(uint32(state.range(0)));
    std::vector<std::vector<uint8>> files;
    for (auto _ : state)
    {
        if (!Tools::TerrainTextureFiles::Encode(textures, kLevels, files))
            std::abort();
        benchmark::DoNotOptimize(files.data());
    }
    state.counters["textures"] = double(textures.size());
}

void BM_PlainEncodes(benchmark::State& state)
{
    const std::vector<TerrainTextureCutter::Texture> textures = Cut(uint32(state.range(0)));
    for (auto _ : state)
        for (const TerrainTextureCutter::Texture& texture : textures)
        {
            std::vector<uint8> bytes;
            if (!Tools::TextureFileWriter::WritePlainPVR(texture.oImage, Tools::TextureFileWriter::kPVRVersion3, kLevels, bytes))
                std::abort();
            benchmark::DoNotOptimize(bytes.data());
        }
    state.counters["textures"] = double(textures.size());
}
}

BENCHMARK(BM_TerrainTextureFiles)->RangeMultiplier(2)->Range(4, 32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEncodes)->RangeMultiplier(2)->Range(4, 32)->Unit(benchmark::kMillisecond);
