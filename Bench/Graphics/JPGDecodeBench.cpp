// JPEG decoding through the engine (ImageUtils::DecodeJPG over its memory source) against the JPEG
// library called directly with its own memory source, on the same file in the same run. Compare
// bytes_per_second of the pair at the same size.

#include "Bench/Graphics/JPGLibraryDecode.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>


namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// A photo-like image: smooth ramps with some noise, encoded at the quality screenshots use.
const std::vector<uint8>& File(uint32 side)
{
    static std::vector<uint8> files[3];
    std::vector<uint8>& file = files[side / 512];
    if (file.empty())
    {
        std::mt19937 generator(side);
        std::vector<uint8> pixels(size_t(side) * side * 3);
        for (uint32 y = 0; y < side; ++y)
            for (uint32 x = 0; x < side; ++x)
                for (uint32 c = 0; c < 3; ++c)
                    pixels[(size_t(y) * side + x) * 3 + c] = uint8((x * (c + 1) + y * (3 - c)) / 4 + generator() % 24);
        file.resize(pixels.size() + 4096);
        uint32 size = uint32(file.size());
        ImageUtils::EncodeJPG(side, side, 3, pixels.data(), file.data(), size, 90);
        file.resize(size);
    }
    return file;
}

void Engine(benchmark::State& state)
{
    const uint32 side = uint32(state.range(0));
    const std::vector<uint8>& file = File(side);
    std::vector<uint8> pixels(size_t(side) * side * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageUtils::DecodeJPG(file.data(), uint32(file.size()), side, side, pixels.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// The library's own reading loop, the rows written bottom first as the engine stores them.
void Library(benchmark::State& state)
{
    const uint32 side = uint32(state.range(0));
    const std::vector<uint8>& file = File(side);
    std::vector<uint8> pixels(size_t(side) * side * 3);
    for (auto _ : state)
    {
        Bench::DecodeWithLibrary(file.data(), file.size(), pixels.data(), size_t(side) * 3);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

BENCHMARK(Engine)->Arg(256)->Arg(1024);
BENCHMARK(Library)->Arg(256)->Arg(1024);
}
