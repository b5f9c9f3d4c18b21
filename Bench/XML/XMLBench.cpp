// Parsing a generated 10 MB document: the engine's parser against pugixml's, in the same run.
#include "EngineCore/HighLevel/XML/XMLDoc.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <cstdio>
#include <string>

using namespace Quorin::EngineCore;

namespace
{
// Both sides run on a warm heap: freed memory stays in the process instead of going back to the system,
// so neither side's next round pays to fault pages in again because of how the other released its own.
struct WarmHeap
{
    WarmHeap()
    {
        const bool kept = mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
        benchmark::AddCustomContext("warm_heap", kept ? "trim and mmap thresholds raised" : "not available");
    }
} oWarmHeap;

// A catalogue of records: attributes, nested elements, texts with entities, comments.
const std::string& Document()
{
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
        char record[1024];
        for (unsigned i = 0; out.size() < 10u * 1024 * 1024; ++i)
        {
            std::snprintf(record, sizeof record,
                          "  <book id=\"bk%u\" lang=\"%s\" price=\"%u.%02u\">\n"
                          "    <author>Author number %u</author>\n"
                          "    <title>Guide &amp; reference, volume %u</title>\n"
                          "    <genre>%s</genre>\n"
                          "    <description>An in-depth look at &lt;things&gt; number %u, with a longer sentence of text.</description>\n"
                          "    <tags><tag>t%u</tag><tag>t%u</tag><tag kind=\"main\">t%u</tag></tags>\n"
                          "    <!-- record %u -->\n"
                          "  </book>\n",
                          i, i % 3 ? "en" : "fr", i % 97, i % 100, i, i % 13, i % 2 ? "Computer" : "Fantasy", i, i % 5, i % 7, i % 11, i);
            out += record;
        }
        out += "</catalog>\n";
        return out;
    }();
    return text;
}

// Parse and release, as the pugixml document is built and dropped in each round.
void BM_QuorinParse(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state)
    {
        XMLDoc document;
        const char* end = document.Parse(text.c_str());
        if (!end)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(end);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_QuorinParse)->Unit(benchmark::kMillisecond);

// The same parse with the document's release left out of the timing.
void BM_QuorinParseWithoutRelease(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state)
    {
        state.PauseTiming();
        XMLDoc* document = new XMLDoc;
        state.ResumeTiming();
        benchmark::DoNotOptimize(document->Parse(text.c_str()));
        state.PauseTiming();
        delete document;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_QuorinParseWithoutRelease)->Unit(benchmark::kMillisecond);

void BM_PugixmlParse(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state)
    {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
        if (!result)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
}
