// The texture files of a terrain textured from one image: its textures cut over a square grid of
// chunks, each a picture of its own, encoded into files of sizes of their own, against one plain encode
// of each of the same textures in the same run. The figure that matters is the ratio of the two times
// and that it stays flat as the number of textures grows (21, 85, 341, 1365 textures).
// Then the cutter's files on disk, as qelterrain writes them (each a new file renamed over the old), with
// one flush at the end against a flush of each file and its folder (as every save did before), and
// against plain writes of the same bytes with no flush at all: "vs_plain" is the ratio of each to
// the plain writes' time in the same run.
#include "Tools/Terrain/TerrainTextureCutter.h"
#include "Tools/Terrain/TerrainTextureFiles.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// 1365 textures, the files of 32 x 32 chunks and their nodes.
constexpr uint32 kDiskChunks = 32;
double gPlainSeconds = 0;

struct DiskFiles
{
    std::vector<std::vector<uint8>> aFiles;
    std::filesystem::path oFolder;

    DiskFiles()
    {
        if (!Tools::TerrainTextureFiles::Encode(Cut(kDiskChunks), kLevels, aFiles))
            std::abort();
        char pattern[] = "/tmp/quorin-terrain-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        oFolder = pattern;
    }
    ~DiskFiles() { std::filesystem::remove_all(oFolder); }

    std::string PathOf(size_t index) const { return (oFolder / ("Texture" + std::to_string(index) + ".pvr")).string(); }
};

DiskFiles& GetDiskFiles()
{
    static DiskFiles files;
    return files;
}

void BM_PlainWrites(benchmark::State& state)
{
    DiskFiles& disk = GetDiskFiles();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < disk.aFiles.size(); ++i)
        {
            FILE* file = std::fopen(disk.PathOf(i).c_str(), "wb");
            if (!file || std::fwrite(disk.aFiles[i].data(), 1, disk.aFiles[i].size(), file) != disk.aFiles[i].size() || std::fclose(file) != 0)
                std::abort();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    gPlainSeconds = seconds / double(state.iterations());
    state.counters["textures"] = double(disk.aFiles.size());
}

// Argument 1: one flush at the end (qelterrain); 0: a flush of each file and its folder.
void BM_TerrainTexturesToDisk(benchmark::State& state)
{
    DiskFiles& disk = GetDiskFiles();
    const bool once = state.range(0) != 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (once)
            EngineCore::FileSaver::DeferFlushes();
        for (size_t i = 0; i < disk.aFiles.size(); ++i)
            if (!Tools::TextureFileWriter::SaveFile(disk.PathOf(i), disk.aFiles[i]))
                std::abort();
        if (once && !EngineCore::FileSaver::FlushDeferred())
            std::abort();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["textures"] = double(disk.aFiles.size());
    state.counters["vs_plain"] = gPlainSeconds > 0 ? seconds / double(state.iterations()) / gPlainSeconds : 0;
}
}

BENCHMARK(BM_TerrainTextureFiles)->RangeMultiplier(2)->Range(4, 32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEncodes)->RangeMultiplier(2)->Range(4, 32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TerrainTexturesToDisk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
