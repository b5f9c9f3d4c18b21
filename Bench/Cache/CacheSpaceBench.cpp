// What the shared cache count costs a claim: a download chunk's claim and release counted against a
// folder that other players share (its ledger locked, read and written each time) against the same
// claim counted by this process alone, and against writing the chunk itself, in the same run.
#include "ClientCore/Cache/CacheSpace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
using namespace Quorin;

constexpr uint64 kChunk = 16u << 10;

void ClaimAndRelease(benchmark::State& state, ClientCore::CacheSpace& space)
{
    uint64 wouldUse = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(space.Replace(0, kChunk, wouldUse));
        space.Release(kChunk);
    }
}

void BM_ClaimCountedAlone(benchmark::State& state)
{
    ClientCore::CacheSpace space;
    ClaimAndRelease(state, space);
}
BENCHMARK(BM_ClaimCountedAlone);

void BM_ClaimCountedWithTheFolder(benchmark::State& state)
{
    char pattern[] = "/tmp/quorin-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string cache = folder + "/Cache/";
    std::filesystem::create_directories(cache);
    {
        ClientCore::CacheSpace space;
        space.Recount(EngineCore::String(cache.c_str()));
        ClaimAndRelease(state, space);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ClaimCountedWithTheFolder);

// The work a claim goes with: the chunk written to its file.
void BM_ChunkWritten(benchmark::State& state)
{
    char pattern[] = "/tmp/quorin-bench-XXXXXX";
    const int file = mkstemp(pattern);
    const std::string chunk(kChunk, 'c');
    for (auto _ : state)
        benchmark::DoNotOptimize(pwrite(file, chunk.data(), chunk.size(), 0));
    close(file);
    unlink(pattern);
}
BENCHMARK(BM_ChunkWritten);
}
