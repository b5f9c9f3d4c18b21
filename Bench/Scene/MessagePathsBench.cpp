// The three ways one object's handler reaches another's, side by side: games of 1,000 objects whose
// onEnterFrame messages the peer with `object.sendEvent` (queued, delivered at the next frame's
// flush), `object.postEvent` with a delay of 0 (delayed, joining the queue at the next frame) and
// `object.sendEventImmediate` (run at once), each peer's onPing counting them. The baseline is bare
// Lua 5.1 running the same handler text over plain tables, its `object.sendEvent` a plain Lua queue
// that a Lua loop delivers.
//
// All four sides run in alternating blocks of frames in one benchmark, each timed by its thread's
// processor time, so that a loaded machine weighs on all alike. The game sides run the game's whole
// frame (`Game::Update`). The counters are each side's time per frame, each path over bare Lua, and
// "send_over_post", the queued path over the delayed one.
#include "PeerPingsBench.h"

#include <array>

namespace MessagePathsBench
{
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
constexpr int kBlock = 8;

// The game of each path (0 sendEvent, 1 postEvent, 2 sendEventImmediate), made on first use.
const Bench::PingerGame& PathGame(size_t path)
{
    if (path == 0)
    {
        static const Bench::PingerGame send("sendEvent", kObjects, "Send");
        return send;
    }
    if (path == 1)
    {
        static const Bench::PingerGame post("postEvent", kObjects, "Post", "0, ");
        return post;
    }
    static const Bench::PingerGame immediate("sendEventImmediate", kObjects, "Immediate");
    return immediate;
}
const std::array<const char*, 3> kNames = {"send", "post", "immediate"};

Bench::BarePeerScene& Bare() { return Bench::BarePeers(Bench::PingHandlers("sendEvent"), Bench::kBareEventQueue, kObjects); }

void BM_MessagePaths(benchmark::State& state)
{
    const std::array<const Bench::PingerGame*, 3> games = {&PathGame(0), &PathGame(1), &PathGame(2)};
    Bench::BarePeerScene& bare = Bare();
    std::array<float, 3> before{};
    for (size_t i = 0; i < games.size(); ++i)
        before[i] = games[i]->GetNumberVariable(0, "pings");
    const double bareBefore = bare.GetField(0, "pings");

    std::array<double, 4> seconds{};
    bool failed = false;
    for (auto _ : state)
    {
        for (size_t side = 0; side < games.size(); ++side)
        {
            const double start = Bench::ThreadSeconds();
            for (int i = 0; i < kBlock; ++i)
                failed = !games[side]->GameFrame() || failed;
            seconds[side] += Bench::ThreadSeconds() - start;
        }
        const double start = Bench::ThreadSeconds();
        for (int i = 0; i < kBlock; ++i)
            failed = bare.CallEach() != 0 || !bare.Call("flush") || failed;
        seconds[3] += Bench::ThreadSeconds() - start;
    }
    if (failed || !bare.bLoaded)
        state.SkipWithError("a frame failed");

    // Every object counted one message a frame on every side.
    const double frames = double(state.iterations()) * kBlock;
    for (size_t i = 0; i < games.size(); ++i)
        if (games[i]->GetNumberVariable(0, "pings") != before[i] + float(frames))
            state.SkipWithError("the messages were not all counted");
    if (bare.GetField(0, "pings") != bareBefore + frames)
        state.SkipWithError("the bare messages were not all counted");

    for (size_t i = 0; i < games.size(); ++i)
    {
        state.counters[std::string(kNames[i]) + "_us"] = seconds[i] * 1e6 / frames;
        state.counters[std::string(kNames[i]) + "_over_lua"] = seconds[3] > 0.0 ? seconds[i] / seconds[3] : 0.0;
    }
    state.counters["lua_us"] = seconds[3] * 1e6 / frames;
    state.counters["send_over_post"] = seconds[1] > 0.0 ? seconds[0] / seconds[1] : 0.0;
    state.SetItemsProcessed(int64_t(frames) * kObjects * 4);
}
BENCHMARK(BM_MessagePaths)->Unit(benchmark::kMicrosecond);

// One path alone, for a profiler to look at.
void BM_OnePath(benchmark::State& state)
{
    const Bench::PingerGame& game = PathGame(size_t(state.range(0)));
    const float before = game.GetNumberVariable(0, "pings");
    for (auto _ : state)
        if (!game.GameFrame())
            state.SkipWithError("a frame failed");
    if (game.GetNumberVariable(0, "pings") != before + float(state.iterations()))
        state.SkipWithError("the messages were not all counted");
    state.SetLabel(kNames[size_t(state.range(0))]);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_OnePath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
}
