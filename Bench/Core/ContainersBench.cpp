// StringHashTable lookup, insert and removal against std::unordered_map<std::string>, Array append against
// std::vector.
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace Quorin::EngineCore;

namespace
{
// The names depend only on `count`, so both tables in a pair get the same strings in the same
// order.
std::vector<std::string> MakeNames(int count)
{
    std::vector<std::string> names;
    // The product wraps at 32 bits before the remainder is taken, which scatters the numbers
    // instead of counting up: i = 1 gives 35761 and i = 2 gives 4226.
    for (int i = 0; i < count; ++i)
        names.push_back("Objects/Model_" + std::to_string(i * 2654435761u % 100000u) + ".mdo");
    return names;
}
}

static void BM_StringHashTableLookup(benchmark::State& state)
{
    // The names and the String keys are built before the timed loop, so a pass measures the lookup
    // alone and not the conversion from std::string.
    const auto names = MakeNames(int(state.range(0)));
    StringHashTable<int> table;
    std::vector<String> keys;
    for (size_t i = 0; i < names.size(); ++i)
    {
        table.Add(String(names[i].c_str()), int(i));
        keys.emplace_back(names[i].c_str());
    }
    // The lookups go through the keys in insertion order and ask only for names that were added,
    // so misses are not measured.
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table.Get(keys[i]));
        // Wraps by comparison, which spares the timed loop a division: with 64 keys, index 63 is
        // followed by 0.
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_StringHashTableLookup)->Arg(64)->Arg(1024)->Arg(16384);

static void BM_UnorderedMapLookup(benchmark::State& state)
{
    const auto names = MakeNames(int(state.range(0)));
    std::unordered_map<std::string, int> table;
    for (size_t i = 0; i < names.size(); ++i)
        table.emplace(names[i], int(i));
    size_t i = 0;
    for (auto _ : state)
    {
        // The names are already std::string, so `find` builds no temporary key.
        benchmark::DoNotOptimize(table.find(names[i]));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(64)->Arg(1024)->Arg(16384);

// Building a table key by key in a scattered order, then emptying it key by key: each insert and removal
// moves the entries behind it.
static void BM_StringHashTableInsertRemove(benchmark::State& state)
{
    const auto names = MakeNames(int(state.range(0)));
    std::vector<String> keys;
    for (const std::string& name : names)
        keys.emplace_back(name.c_str());
    for (auto _ : state)
    {
        // The table is created and destroyed inside the iteration, so its allocations and its
        // growth from empty are part of the time.
        StringHashTable<int> table;
        for (size_t i = 0; i < keys.size(); ++i)
            table.Add(keys[i], int(i));
        // Keys leave in the order they came in, which is not sorted order.
        for (const String& key : keys)
            table.Remove(key);
        benchmark::DoNotOptimize(table.GetCount());
    }
    // One item is a key both inserted and removed: 64 keys count as 64 items per iteration, though
    // 128 table calls are made.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(BM_StringHashTableInsertRemove)->Arg(64)->Arg(1024)->Arg(16384);

static void BM_UnorderedMapInsertRemove(benchmark::State& state)
{
    const auto names = MakeNames(int(state.range(0)));
    for (auto _ : state)
    {
        std::unordered_map<std::string, int> table;
        for (size_t i = 0; i < names.size(); ++i)
            table.emplace(names[i], int(i));
        for (const std::string& name : names)
            table.erase(name);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_UnorderedMapInsertRemove)->Arg(64)->Arg(1024)->Arg(16384);

// Nothing is reserved up front, so regrowth is measured along with the appends. No item rate is
// set: compare the time per iteration with the vector's at the same count.
static void BM_ArrayAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        Array<int> array;
        for (int i = 0; i < state.range(0); ++i)
            array.Add(i);
        benchmark::DoNotOptimize(array.GetData());
    }
}
BENCHMARK(BM_ArrayAppend)->Arg(1000)->Arg(100000);

static void BM_VectorAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> array;
        for (int i = 0; i < state.range(0); ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
    }
}
BENCHMARK(BM_VectorAppend)->Arg(1000)->Arg(100000);
