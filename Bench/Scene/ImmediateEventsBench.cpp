// A frame of 1,000 handlers called at once: each object's onEnterFrame runs its peer's handler with
// itself as argument (`object.sendEventImmediate`), which counts the calls in a model variable of the
// peer. Raced against the same handler text in a bare Lua state, whose `object.sendEventImmediate`
// makes the peer's table the current one and calls the handler protected, in the same run.
#include "PeerPingsBench.h"

namespace ImmediateEventsBench
{
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
const std::vector<Bench::ScriptedHandler> kHandlers = Bench::PingHandlers("sendEventImmediate");

const char* const kBareCall = "object = { }\n"
                              "function object.sendEventImmediate ( o, model, event, sender )\n"
                              "  local caller = current\n"
                              "  current = o\n"
                              "  local ok = pcall ( Pinger[event], sender )\n"
                              "  current = caller\n"
                              "end\n";

void BM_BareImmediateCalls(benchmark::State& state)
{
    Bench::RunBarePings(state, Bench::BarePeers(kHandlers, kBareCall, kObjects), nullptr);
}
BENCHMARK(BM_BareImmediateCalls)->Unit(benchmark::kMicrosecond);

void BM_EngineImmediateFrame(benchmark::State& state)
{
    Bench::RunEnginePings(state, Bench::EnginePeers(kHandlers, kObjects));
}
BENCHMARK(BM_EngineImmediateFrame)->Unit(benchmark::kMicrosecond);

void BM_InterleavedImmediateFrame(benchmark::State& state)
{
    Bench::RunInterleavedPings(state, Bench::EnginePeers(kHandlers, kObjects), Bench::BarePeers(kHandlers, kBareCall, kObjects), nullptr);
}
BENCHMARK(BM_InterleavedImmediateFrame)->Unit(benchmark::kMicrosecond);
}
