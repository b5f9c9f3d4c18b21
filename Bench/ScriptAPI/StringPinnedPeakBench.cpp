// The resident peak of a game that keeps a scattered few of the texts it made, then fills its scripts'
// memory with texts of another size. It fills the memory with texts of 300 bytes and keeps one in every
// 12 (Lua's blocks past the pools' largest class: C allocator blocks of about 370 bytes, so one kept on
// about every page), and with texts of 200 bytes and keeps one in every 256 (four blocks in each pool of
// 1,024); then fills the memory again with texts of 30 bytes, kept until the fill ends. The budget counts
// each kept block; the system gets back only pages and pools that no live block holds.
//
// One case a run: 0 both halves in turn, 1 the 300-byte half alone, 2 the 200-byte half alone. Counters,
// in MiB: "peak" (VmHWM less what the process held before its script state opened), "counted" (the most
// the budget counted), "bound" (the scripts' limit plus the 16 MB the script reference allows past it
// and what the player holds without scripts), "over_bound" (peak less bound), "kept_after" (what the
// process held once the kept texts alone were left, before the fill).
// FILL_MIB in the environment sets what each fill takes (190 MiB by default), for a quick look.
#include "Bench/ScriptAPI/ScriptPeakChild.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <vector>

namespace StringPinnedPeakBench
{
using namespace Quorin::Bench::ScriptPeak;

const size_t kFillBytes = GetFillBytes();

struct Kept
{
    int iLength;
    int iEvery;
};
constexpr Kept kLong = {300, 12};
constexpr Kept kPooled = {200, 256};
constexpr int kFillLength = 30;

std::vector<Call> KeepThenFill(std::vector<Kept> kept)
{
    std::vector<Call> calls;
    for (const Kept& k : kept)
        calls.push_back({kFillChunk, {double(k.iLength), double(kFillBytes), double(k.iEvery)}});
    calls.push_back({kFillChunk, {double(kFillLength), double(kFillBytes), 0}});
    return calls;
}

void PinnedThenFilled(benchmark::State& state)
{
    const std::vector<Kept> cases[] = {{kLong, kPooled}, {kLong}, {kPooled}};
    const std::vector<Kept>& kept = cases[state.range(0)];
    Outcome outcome;
    for (auto _ : state)
        outcome = PlayInChild(KeepThenFill(kept));
    if (!outcome.bPlayed)
    {
        state.SkipWithError("a script did not play through");
        return;
    }
    const double bound = outcome.fLimit + kSlackBytes;
    state.counters["peak"] = outcome.fPeak / kMiB;
    state.counters["counted"] = outcome.fCounted / kMiB;
    state.counters["bound"] = bound / kMiB;
    state.counters["over_bound"] = (outcome.fPeak - bound) / kMiB;
    state.counters["kept_after"] = outcome.aResidentAfter[kept.size() - 1] / kMiB;
    state.counters["seconds"] = outcome.fSeconds;
}
BENCHMARK(PinnedThenFilled)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);
}
