// Pattern search against hand-written scans of the same text, in the same run: what the step and
// depth accounting and the pattern interpretation cost over a direct search.
#include "EngineCore/LowLevel/Foundation/String.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace Quorin::EngineCore;

namespace
{
// A header-like text with the searched item near its end.
const std::string& Text()
{
    // Built on the first call and kept until the program ends, so the benchmarks can hold a
    // reference to one shared text. The 200 lines take 6090 characters, 28 each plus the digits of
    // i, which puts Content-Length at offset 6090.
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 200; ++i)
            t += "X-Header-" + std::to_string(i) + ": some value here\r\n";
        return t + "Content-Length: 48213\r\n\r\n";
    }();
    return text;
}
}

static void BM_PatternLiteral(benchmark::State& state)
{
    const String text(Text().c_str());
    for (auto _ : state)
    {
        int start, end;
        benchmark::DoNotOptimize(text.FindFirstMatching("Content%-Length", start, end));
        benchmark::DoNotOptimize(start);
    }
}
BENCHMARK(BM_PatternLiteral);

static void BM_StrstrLiteral(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::strstr(text.c_str(), "Content-Length"));
}
BENCHMARK(BM_StrstrLiteral);

static void BM_PatternNumberAfterName(benchmark::State& state)
{
    const String text(Text().c_str());
    for (auto _ : state)
    {
        int start, end;
        benchmark::DoNotOptimize(text.FindFirstMatching("Length: %d+", start, end));
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(BM_PatternNumberAfterName);

static void BM_HandScanNumberAfterName(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
    {
        const char* at = std::strstr(text.c_str(), "Length: ");
        // Steps over the 8 characters of "Length: ". A failed search leaves end null and the loop
        // below does not run; on this text end stops at the carriage return after 48213.
        const char* end = at ? at + 8 : nullptr;
        while (end && *end >= '0' && *end <= '9')
            ++end;
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(BM_HandScanNumberAfterName);

// A class-led pattern: every position is tried.
static void BM_PatternDigitRun(benchmark::State& state)
{
    const String text(Text().c_str());
    for (auto _ : state)
    {
        int start, end;
        // The header numbers have at most three digits in a row, so the first run of five is
        // 48213, near the end of the text.
        benchmark::DoNotOptimize(text.FindFirstMatching("%d%d%d%d%d", start, end));
        benchmark::DoNotOptimize(start);
    }
}
BENCHMARK(BM_PatternDigitRun);

static void BM_HandScanDigitRun(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
    {
        int run = 0;
        const char* p = text.c_str();
        // run counts the digits just passed and falls to 0 at any other character. As p advances
        // before run is tested, the loop ends with p one past the fifth digit, or at the
        // terminator when there is no such run.
        for (; *p && run < 5; ++p)
            run = *p >= '0' && *p <= '9' ? run + 1 : 0;
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_HandScanDigitRun);
