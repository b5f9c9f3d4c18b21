#pragma once

// Races of objects that each message the next one, their "peer" (the last the first), whose handler
// counts the messages in its model variable "pings": the engine's scene of model "Pinger" against the
// same handler text over linked plain tables in bare Lua, with `sender` defining there the engine
// function the handlers send with.
#include "ScriptedSceneBench.h"

#include <benchmark/benchmark.h>

namespace Quorin::EngineCore::Bench
{
// onEnterFrame messages the peer with `send` (an object package function, `before` the arguments
// it takes between the object and the model), onPing counts.
inline std::vector<ScriptedHandler> PingHandlers(const char* send, const char* before = "")
{
    return {{"onEnterFrame", std::string("function Pinger.onEnterFrame ( )\n"
                                         "  object.") +
                                 send + " ( this.peer ( ), " + before + "\"Pinger\", \"onPing\", this.getObject ( ) )\n"
                                                                        "end\n"},
            {"onPing", "function Pinger.onPing ( hSender )\n"
                       "  if hSender then this.pings ( this.pings ( ) + 1 ) end\n"
                       "end\n"}};
}

// Each object's peer is the next one, the last's the first; then two frames of `frame`: the first
// initialises the instances, every later one sends and delivers.
template <typename Frame>
void LinkPeers(const ScriptedScene& scene, Frame&& frame)
{
    const int count = int(scene.aObjects.size());
    for (int i = 0; i < count; ++i)
        scene.SetObjectVariable(i, "peer", scene.aObjects[size_t((i + 1) % count)]);
    frame();
    frame();
}

struct PeerScene : ScriptedScene
{
    PeerScene(const std::vector<ScriptedHandler>& handlers, int count) : ScriptedScene("Pinger", handlers, {{"pings", 0.0f}}, {"peer"}, count)
    {
        LinkPeers(*this, [this] { Frame(); });
    }
};

// The same objects in a started game, run by the game's own frame; `send` and `before` as for
// `PingHandlers`.
struct PingerGame : ScriptedGame
{
    PingerGame(const char* send, int count, const char* sceneName, const char* before = "")
        : ScriptedGame("Pinger", PingHandlers(send, before), {{"pings", 0.0f}}, {"peer"}, count, sceneName)
    {
        LinkPeers(*this, [this] { GameFrame(); });
    }
};

// The baseline's `object.sendEvent`: it appends to a plain Lua queue that the global `flush` delivers
// in order, each call protected as the engine protects its own.
inline const char* const kBareEventQueue = "local targets, events, senders, count = { }, { }, { }, 0\n"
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
                                           "end\n";

struct BarePeerScene : BareScene
{
    BarePeerScene(const std::vector<ScriptedHandler>& handlers, const std::string& sender, int count)
        : BareScene("Pinger", handlers,
                    sender +
                        "local function variable ( name ) return function ( v ) if v ~= nil then current[name] = v end return current[name] end end\n"
                        "this = { getObject = function ( ) return current end, peer = variable ( 'peer' ), pings = variable ( 'pings' ) }\n"
                        "local all = { }\n"
                        "function newObject ( i ) all[i] = { pings = 0 } if i > 0 then all[i - 1].peer = all[i] end all[i].peer = all[0] return all[i] end\n",
                    count)
    {
    }
};

// Frames until the state stops; every object must have counted one message a frame.
inline void RunEnginePings(benchmark::State& state, PeerScene& scene)
{
    const float before = scene.GetNumberVariable(0, "pings");
    for (auto _ : state)
        scene.Frame();
    if (scene.GetNumberVariable(0, "pings") != before + float(state.iterations()))
        state.SkipWithError("the messages were not all counted");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.aObjects.size()));
}

// The same with the baseline: each table's first handler, then the global `flush` when one is named.
inline void RunBarePings(benchmark::State& state, BarePeerScene& scene, const char* flush)
{
    const double before = scene.GetField(0, "pings");
    for (auto _ : state)
        if (scene.CallEach() || (flush && !scene.Call(flush)))
            state.SkipWithError("a handler failed");
    if (!scene.bLoaded || scene.GetField(0, "pings") != before + double(state.iterations()))
        state.SkipWithError("the messages were not all counted");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.aTables.size()));
}

// Each program races one pair of scenes, made on first use and shared by its benchmarks.
inline PeerScene& EnginePeers(const std::vector<ScriptedHandler>& handlers, int count)
{
    static PeerScene scene(handlers, count);
    return scene;
}
inline BarePeerScene& BarePeers(const std::vector<ScriptedHandler>& handlers, const std::string& sender, int count)
{
    static BarePeerScene scene(handlers, sender, count);
    return scene;
}

// Both sides in alternating blocks of frames (see `RunInterleaved`), each object counting one message
// a frame on both.
inline void RunInterleavedPings(benchmark::State& state, PeerScene& engine, BarePeerScene& bare, const char* flush)
{
    const float engineBefore = engine.GetNumberVariable(0, "pings");
    const double bareBefore = bare.GetField(0, "pings");
    const int64_t frames = RunInterleaved(
        state, int(engine.aObjects.size()),
        [&] {
            engine.Frame();
            return true;
        },
        [&] { return bare.CallEach() == 0 && (!flush || bare.Call(flush)); });
    if (!bare.bLoaded || engine.GetNumberVariable(0, "pings") != engineBefore + float(frames) || bare.GetField(0, "pings") != bareBefore + double(frames))
        state.SkipWithError("the messages were not all counted");
}
}
