// A frame of 1,000 object-to-object messages: each object's onEnterFrame sends its peer an event
// with itself as argument (`object.sendEvent`), and the peer's handler counts the events in a model
// variable; the queue is flushed as the game's frame flushes it. Raced against the same handler text
// in a bare Lua state, whose `object.sendEvent` appends to a plain Lua queue that a Lua loop then
// delivers, in the same run.
#include "PeerPingsBench.h"

namespace ObjectEventsBench
{
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
const std::vector<Bench::ScriptedHandler> kHandlers = Bench::PingHandlers("sendEvent");

void BM_BareEventQueue(benchmark::State& state)
{
    Bench::RunBarePings(state, Bench::BarePeers(kHandlers, Bench::kBareEventQueue, kObjects), "flush");
}
BENCHMARK(BM_BareEventQueue)->Unit(benchmark::kMicrosecond);

void BM_EngineEventFrame(benchmark::State& state)
{
    Bench::RunEnginePings(state, Bench::EnginePeers(kHandlers, kObjects));
}
BENCHMARK(BM_EngineEventFrame)->Unit(benchmark::kMicrosecond);

void BM_InterleavedEventFrame(benchmark::State& state)
{
    Bench::RunInterleavedPings(state, Bench::EnginePeers(kHandlers, kObjects), Bench::BarePeers(kHandlers, Bench::kBareEventQueue, kObjects), "flush");
}
BENCHMARK(BM_InterleavedEventFrame)->Unit(benchmark::kMicrosecond);
}
