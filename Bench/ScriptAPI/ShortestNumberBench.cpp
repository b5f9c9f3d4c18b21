// The double that Lua is given for a float (its shortest decimal), found with integer arithmetic,
// against the library's shortest round trip (`std::to_chars` then `std::from_chars`) that gave it
// before, over the same floats in the same run. The sweep runs both over all 2^32 float patterns
// and fails on the first pattern where their doubles differ in a bit.
#include "Tests/Support/ShortestNumberReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace ShortestNumberBench
{
using namespace Quorin::EngineCore;
using namespace Quorin::EngineCore::Testing;

// Coordinates and velocities as handlers see them: all of a float's digits, within +-100.
std::vector<float> SceneFloats()
{
    std::mt19937 generator(98);
    std::uniform_real_distribution<float> distribution(-100.0f, 100.0f);
    std::vector<float> values(4096);
    for (float& value : values)
        value = distribution(generator);
    return values;
}

template <double (*Convert)(float)>
void RunConversions(benchmark::State& state)
{
    static const std::vector<float> values = SceneFloats();
    for (auto _ : state)
        for (const float value : values)
            benchmark::DoNotOptimize(Convert(value));
    state.SetItemsProcessed(state.iterations() * int64_t(values.size()));
}

void BM_LibraryRoundTrip(benchmark::State& state) { RunConversions<&LibraryReference>(state); }
BENCHMARK(BM_LibraryRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_ShortestNumber(benchmark::State& state) { RunConversions<&ScriptValues::ShortestNumber>(state); }
BENCHMARK(BM_ShortestNumber)->Unit(benchmark::kMicrosecond);

void BM_EveryFloatMatchesTheLibrary(benchmark::State& state)
{
    constexpr uint64_t kAll = uint64_t(1) << 32;
    const uint64_t threads = std::max(1u, std::thread::hardware_concurrency() / 2);
    uint64_t mismatches = 0;
    std::vector<uint32_t> first;
    for (auto _ : state)
    {
        std::vector<uint64_t> counts(threads);
        std::vector<std::vector<uint32_t>> found(threads);
        std::vector<std::thread> workers;
        for (uint64_t t = 0; t < threads; ++t)
            workers.emplace_back([&, t] { counts[t] = CountNumberMismatches(kAll * t / threads, kAll * (t + 1) / threads, &LibraryReference, found[t]); });
        for (std::thread& worker : workers)
            worker.join();
        for (uint64_t t = 0; t < threads; ++t)
        {
            mismatches += counts[t];
            first.insert(first.end(), found[t].begin(), found[t].end());
        }
    }
    state.counters["mismatches"] = double(mismatches);
    if (mismatches)
        state.SkipWithError(DescribeNumberMismatches(first, &LibraryReference).c_str());
    state.SetItemsProcessed(int64_t(kAll));
}
BENCHMARK(BM_EveryFloatMatchesTheLibrary)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}
