// The resident peak of a game that fills its scripts' memory with distinct texts of one length, drops
// them and collects, then does the same with texts of other lengths, each in a size class of its own
// (7, 30, 90 and 200 bytes: pools of 32, 64, 128 and 256). The baseline is each length played alone in
// a process of its own: what the sizes in turn cost past the largest of them is what the pools kept
// of the sizes a game stopped using. Each side runs in a child process, so every peak starts from the
// same process; the peak is the kernel's high-water mark of resident memory (VmHWM), less what the
// process held before its script state opened.
//
// Counters, in MiB: "peak" (the sizes in turn), "alone" (the largest length alone), "over_alone"
// (peak less alone), "counted" (the most the budget counted in any step, Lua's blocks at the pools'
// rounding), "over_counted" (peak less counted: the bound the script reference states allows 16);
// "peak_to_<length>" and "resident_after_<length>" follow the sizes in turn: the peak once that
// length was played, and what the process held after its texts were dropped and collected.
// FILL_MIB in the environment sets what each length fills (190 MiB by default), for a quick look.
#include "Bench/ScriptAPI/ScriptPeakChild.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace StringPoolPeakBench
{
using namespace Quorin::Bench::ScriptPeak;

const size_t kFillBytes = GetFillBytes();
constexpr int kLengths[] = {7, 30, 90, 200};

constexpr size_t kLengthCount = std::size(kLengths);
static_assert(kLengthCount <= kMaxCalls);

// The lengths in turn, each filling `kFillBytes`.
std::vector<Call> Fills(const std::vector<int>& lengths)
{
    std::vector<Call> calls;
    for (int length : lengths)
        calls.push_back({kFillChunk, {double(length), double(kFillBytes), 0}});
    return calls;
}

void SizesInTurn(benchmark::State& state)
{
    Outcome shape, alone;
    for (auto _ : state)
    {
        shape = PlayInChild(Fills(std::vector<int>(std::begin(kLengths), std::end(kLengths))));
        alone = Outcome();
        for (int length : kLengths)
        {
            const Outcome one = PlayInChild(Fills({length}));
            alone.bPlayed = one.bPlayed;
            alone.fPeak = std::max(alone.fPeak, one.fPeak);
            alone.fCounted = std::max(alone.fCounted, one.fCounted);
            alone.fSeconds += one.fSeconds;
            if (!one.bPlayed)
                break;
        }
    }
    if (!shape.bPlayed || !alone.bPlayed)
    {
        state.SkipWithError("a script did not play through");
        return;
    }
    state.counters["peak"] = shape.fPeak / kMiB;
    state.counters["alone"] = alone.fPeak / kMiB;
    state.counters["over_alone"] = (shape.fPeak - alone.fPeak) / kMiB;
    state.counters["counted"] = shape.fCounted / kMiB;
    state.counters["over_counted"] = (shape.fPeak - shape.fCounted) / kMiB;
    state.counters["seconds"] = shape.fSeconds;
    for (size_t i = 0; i < kLengthCount; ++i)
    {
        const std::string length = std::to_string(kLengths[i]);
        state.counters["peak_to_" + length] = shape.aPeakAfter[i] / kMiB;
        state.counters["resident_after_" + length] = shape.aResidentAfter[i] / kMiB;
    }
    state.counters["alone_seconds"] = alone.fSeconds;
}
BENCHMARK(SizesInTurn)->Iterations(1)->Unit(benchmark::kSecond);
}
