// A frame of 1,000 object-to-object messages: each object's onEnterFrame sends its peer an event
// with itself as argument (`object.sendEvent`), and the peer's handler counts the events in a model
// variable; the queue is flushed as the game's frame flushes it. Raced against the same handler text
// in a bare Lua state, whose `object.sendEvent` appends to a plain Lua queue that a Lua loop then
// delivers, in the same run.
#include "ScriptedSceneBench.h"

#include <benchmark/benchmark.h>

namespace ObjectEventsBench
{
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
const std::vector<Bench::ScriptedHandler> kHandlers = {
    {"onEnterFrame", "function Pinger.onEnterFrame ( )\n"
                     "  object.sendEvent ( this.peer ( ), \"Pinger\", \"onPing\", this.getObject ( ) )\n"
                     "end\n"},
    {"onPing", "function Pinger.onPing ( hSender )\n"
               "  if hSender then this.pings ( this.pings ( ) + 1 ) end\n"
               "end\n"}};

struct EngineFixture : Bench::ScriptedScene
{
    EngineFixture() : ScriptedScene("Pinger", kHandlers, {{"pings", 0.0f}}, {"peer"}, kObjects)
    {
        for (int i = 0; i < kObjects; ++i)
            SetObjectVariable(i, "peer", aObjects[size_t((i + 1) % kObjects)]);
        // The first frame initialises the instances; every later one sends and delivers.
        Frame();
        Frame();
    }
};

struct BareFixture : Bench::BareScene
{
    BareFixture()
        : BareScene("Pinger", kHandlers,
                    "local targets, events, senders, count = { }, { }, { }, 0\n"
                    "object = { }\n"
                    "function object.sendEvent ( o, model, event, sender )\n"
                    "  count = count + 1 targets[count] = o events[count] = event senders[count] = sender\n"
                    "end\n"
                    "function flush ( )\n"
                    "  local i = 1\n"
                    "  while i <= count do\n"
                    "    current = targets[i]\n"
                    "    local handler = Pinger[events[i]]\n"
                    "    local ok = pcall ( handler, senders[i] )\n"
                    "    i = i + 1\n"
                    "  end\n"
                    "  count = 0\n"
                    "end\n"
                    "local function variable ( name ) return function ( v ) if v ~= nil then current[name] = v end return current[name] end end\n"
                    "this = { getObject = function ( ) return current end, peer = variable ( 'peer' ), pings = variable ( 'pings' ) }\n"
                    "local all = { }\n"
                    "function newObject ( i ) all[i] = { pings = 0 } if i > 0 then all[i - 1].peer = all[i] end all[i].peer = all[0] return all[i] end\n",
                    kObjects)
    {
    }
};

void BM_BareEventQueue(benchmark::State& state)
{
    static BareFixture fixture;
    const double before = fixture.GetField(0, "pings");
    for (auto _ : state)
        if (fixture.CallEach() || !fixture.Call("flush"))
            state.SkipWithError("a handler failed");
    if (!fixture.bLoaded || fixture.GetField(0, "pings") != before + double(state.iterations()))
        state.SkipWithError("the events were not all counted");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareEventQueue)->Unit(benchmark::kMicrosecond);

void BM_EngineEventFrame(benchmark::State& state)
{
    static EngineFixture fixture;
    const float before = fixture.GetNumberVariable(0, "pings");
    for (auto _ : state)
        fixture.Frame();
    if (fixture.GetNumberVariable(0, "pings") != before + float(state.iterations()))
        state.SkipWithError("the events were not all counted");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_EngineEventFrame)->Unit(benchmark::kMicrosecond);
}
