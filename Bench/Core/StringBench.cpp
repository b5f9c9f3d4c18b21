// String formatting against snprintf into std::string, in the same run.
#include "EngineCore/LowLevel/Foundation/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace Quorin::EngineCore;

// The rising counter gives each pass a new text: Objects/crate_0.mdo, then Objects/crate_1.mdo.
// The String is made inside the loop, so its construction and destruction are timed along with the
// formatting.
static void BM_StringFormat(benchmark::State& state)
{
    uint32_t i = 0;
    for (auto _ : state)
    {
        String text;
        text.Format("Objects/%s_%u.mdo", "crate", i++);
        benchmark::DoNotOptimize(text.GetBuffer());
    }
}
BENCHMARK(BM_StringFormat);

static void BM_SnprintfStdString(benchmark::State& state)
{
    uint32_t i = 0;
    for (auto _ : state)
    {
        // The longest text, with i at 4294967295, has 28 characters, so snprintf cuts nothing off
        // before the copy into the string.
        char buffer[2048];
        std::snprintf(buffer, sizeof buffer, "Objects/%s_%u.mdo", "crate", i++);
        std::string text(buffer);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_SnprintfStdString);

static void BM_StringAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        String text("Resources/");
        text += "Models/";
        text += "crate.mdo";
        benchmark::DoNotOptimize(text.GetBuffer());
    }
}
BENCHMARK(BM_StringAppend);

static void BM_StdStringAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The finished path has 26 characters, more than std::string commonly stores inline, so
        // heap growth is part of the time.
        std::string text("Resources/");
        text += "Models/";
        text += "crate.mdo";
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StdStringAppend);
