// What a store of a small file costs a game (a 1 x 1 capture, as a game storing hundreds a frame makes)
// into a cache already holding 2,000 files: counted through the count file the folder's players share,
// and without it (a folder in the count file's place), against the same file written by the engine's
// folder writer alone, in the same run. The folder is in memory (/dev/shm), where flushing a file costs
// nothing: what is left is the store's own work, the count's included.
#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
using namespace Quorin;

constexpr int kFilesHeld = 2000;
// A frame's captures, each under its own name; the names come round again, so the folder stays the same.
constexpr int kNames = 400;
constexpr uint32 kCapture = 22;

// A data folder whose cache holds `kFilesHeld` files that earlier runs left.
class HeldCache
{
public:
    HeldCache()
    {
        char pattern[] = "/dev/shm/quorin-bench-XXXXXX";
        sData = mkdtemp(pattern);
        sCache = sData + "/Cache/";
        std::filesystem::create_directories(sCache);
        for (int i = 0; i < kFilesHeld; ++i)
            std::ofstream(sCache + "Held" + std::to_string(i) + ".bin", std::ios::binary) << std::string(100, 'h');
    }
    ~HeldCache() { std::filesystem::remove_all(sData); }

    std::string sData, sCache;
};

std::string CaptureName(int64_t i) { return "Capture" + std::to_string(i % kNames) + ".tga"; }

void StoreCaptures(benchmark::State& state, bool shared)
{
    const HeldCache held;
    if (!shared)
        std::filesystem::create_directory(held.sData + "/Cache.space");
    ClientCore::CacheManager player;
    player.SetCacheFolder(EngineCore::String((held.sData + "/Cache").c_str()));
    player.SetCurrentGame(EngineCore::String("http://game.test/Bench.kpk"));
    player.SetMaxStoredSize(1ull << 30);
    EngineCore::Buffer capture;
    capture.AddData(kCapture, std::string(kCapture, 'c').data());
    int64_t i = 0;
    for (auto _ : state)
        if (!player.StoreBuffer(EngineCore::String(CaptureName(i++).c_str()), capture))
            state.SkipWithError("a store was refused");
    state.counters["stores"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StoreSharedCount(benchmark::State& state) { StoreCaptures(state, true); }
BENCHMARK(BM_StoreSharedCount)->UseRealTime();

void BM_StoreWithoutCountFile(benchmark::State& state) { StoreCaptures(state, false); }
BENCHMARK(BM_StoreWithoutCountFile)->UseRealTime();

// The baseline: the same files written as a store writes them, with no count at all.
void BM_FileWrittenAlone(benchmark::State& state)
{
    const HeldCache held;
    const EngineCore::String folder(held.sCache.c_str());
    const std::string capture(kCapture + 4, 'c');
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCore::FolderWriter::WriteFile(folder, EngineCore::String(CaptureName(i++).c_str()),
                                                                     reinterpret_cast<const uint8*>(capture.data()), capture.size()));
    state.counters["stores"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileWrittenAlone)->UseRealTime();
}
