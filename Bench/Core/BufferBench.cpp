// A block built by small appends (one and three bytes in turn, as form encoding writes them) with
// Buffer::AddData against std::vector<uint8_t> and std::string appends. The cost per byte stays flat as
// the block grows from 64 KB to 8 MB when appends are amortised.
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Quorin::EngineCore;

namespace
{
constexpr char kEscape[3] = {'%', '4', '1'};

template <typename Append>
void AppendPieces(int64_t total, Append append)
{
    for (int64_t written = 0; written < total; written += 4)
    {
        append("a", 1);
        append(kEscape, 3);
    }
}
}

static void BM_BufferSmallAppends(benchmark::State& state)
{
    for (auto _ : state)
    {
        Buffer buffer;
        AppendPieces(state.range(0), [&buffer](const char* bytes, uint32_t count) { buffer.AddData(count, bytes); });
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BufferSmallAppends)->Arg(1 << 16)->Arg(1 << 20)->Arg(8 << 20);

static void BM_VectorSmallAppends(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<uint8_t> bytes;
        AppendPieces(state.range(0), [&bytes](const char* data, uint32_t count) { bytes.insert(bytes.end(), data, data + count); });
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_VectorSmallAppends)->Arg(1 << 16)->Arg(1 << 20)->Arg(8 << 20);

static void BM_StringSmallAppends(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string text;
        AppendPieces(state.range(0), [&text](const char* data, uint32_t count) { text.append(data, count); });
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StringSmallAppends)->Arg(1 << 16)->Arg(1 << 20)->Arg(8 << 20);
