// What the engine costs the processor beside its scripts' own work. "PacedGame/<rate>": a started game
// whose one object's onEnterFrame only counts its calls, its whole frame (`Game::Update`) run 2, 22 or
// 60 times a second, the thread sleeping between frames as a player capped at that rate does; raced
// against a bare loop sleeping the same frame time, side by side. "PlayingGame": the same game with a
// handler that runs a Lua loop, its frames back to back, so that a script's call is open nearly all the
// time; raced against the same handler text called in a bare Lua state.
//
// Each side runs in a child process of its own over a window of WINDOW_SECONDS (60 by default;
// shorten it for a quick look). The threads' running time and their times put on a core (their wakes)
// come from /proc/self/task/*/schedstat. Counters: "engine_core_pct" and "bare_core_pct", the
// process's processor time as a share of a core, "over_bare_pct" their difference; "others_wakes_s"
// and "others_core_pct", every thread but the main one (whatever the engine wakes beside the game's
// own thread); for the playing game "engine_frame_ms", "bare_frame_ms" and "ratio", the main thread's
// processor time a frame.
#include "Bench/ScriptAPI/ChildProcess.h"
#include "Bench/ScriptAPI/ClockSeconds.h"
#include "ScriptedSceneBench.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace IdlePlayerBench
{
using namespace Quorin::EngineCore;

const double kWindowSeconds = std::getenv("WINDOW_SECONDS") ? std::atof(std::getenv("WINDOW_SECONDS")) : 60.0;

const std::vector<Bench::ScriptedHandler> kPacedHandlers = {{"onEnterFrame", "function Idle.onEnterFrame ( )\n"
                                                                             "  calls = calls + 1\n"
                                                                             "end\n"}};
const std::vector<Bench::ScriptedHandler> kPlayingHandlers = {{"onEnterFrame", "function Idle.onEnterFrame ( )\n"
                                                                               "  local x = 0\n"
                                                                               "  for i = 1, 2000000 do x = x + i % 7 end\n"
                                                                               "  calls = calls + 1\n"
                                                                               "end\n"}};

// A thread's running time (ns) and the times it was put on a core.
struct ThreadSample
{
    double fRunning = 0, fSlices = 0;
};

std::map<long, ThreadSample> SampleThreads()
{
    std::map<long, ThreadSample> threads;
    DIR* folder = opendir("/proc/self/task");
    if (!folder)
        return threads;
    while (const dirent* entry = readdir(folder))
    {
        const long thread = std::atol(entry->d_name);
        if (thread <= 0)
            continue;
        char path[96];
        ThreadSample sample;
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", thread);
        if (FILE* file = std::fopen(path, "r"))
        {
            if (std::fscanf(file, "%lf %*f %lf", &sample.fRunning, &sample.fSlices) != 2)
                sample = ThreadSample();
            std::fclose(file);
        }
        threads[thread] = sample;
    }
    closedir(folder);
    return threads;
}

double Now() { return Quorin::Bench::ClockSeconds(CLOCK_MONOTONIC); }

struct Outcome
{
    double fWall = 0, fProcess = 0, fMain = 0;
    double fOthers = 0, fOthersWakes = 0;
    int64_t iFrames = 0;
    bool bPlayed = false;
};

// Frames over the window: each `frame`, then, when `frameSeconds` is set, a sleep until the next
// frame is due.
template <typename Frame>
Outcome Watch(Frame&& frame, double frameSeconds)
{
    Outcome outcome;
    const std::map<long, ThreadSample> before = SampleThreads();
    const double start = Now(), process = Quorin::Bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID), main = Bench::ThreadSeconds();
    outcome.bPlayed = true;
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (Now() - start < kWindowSeconds)
    {
        outcome.bPlayed = frame() && outcome.bPlayed;
        ++outcome.iFrames;
        if (frameSeconds > 0)
        {
            const long step = long(frameSeconds * 1e9);
            due.tv_nsec += step;
            due.tv_sec += due.tv_nsec / 1'000'000'000;
            due.tv_nsec %= 1'000'000'000;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        }
    }
    outcome.fWall = Now() - start;
    outcome.fProcess = Quorin::Bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
    outcome.fMain = Bench::ThreadSeconds() - main;
    const long mainThread = long(getpid());
    for (const auto& [thread, sample] : SampleThreads())
    {
        if (thread == mainThread)
            continue;
        const auto earlier = before.find(thread);
        const ThreadSample first = earlier == before.end() ? ThreadSample() : earlier->second;
        outcome.fOthersWakes += sample.fSlices - first.fSlices;
        outcome.fOthers += (sample.fRunning - first.fRunning) * 1e-9;
    }
    return outcome;
}

double ReadCalls(lua_State* state)
{
    lua_getglobal(state, "calls");
    const double calls = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return calls;
}

// The game's side: its frames counted by its handler.
Outcome WatchGame(const std::vector<Bench::ScriptedHandler>& handlers, double frameSeconds)
{
    const Bench::ScriptedGame game("Idle", handlers, {}, {}, 1, "Idle");
    lua_State* state = game.pGame->GetAIRuntime()->GetLuaState();
    lua_pushnumber(state, 0);
    lua_setglobal(state, "calls");
    // The first frame initialises the instance; every later one calls onEnterFrame.
    game.GameFrame();
    const double calls = ReadCalls(state);
    Outcome outcome = Watch([&] { return game.GameFrame(); }, frameSeconds);
    outcome.bPlayed = outcome.bPlayed && ReadCalls(state) - calls == double(outcome.iFrames);
    return outcome;
}

double Share(double seconds, double wall) { return wall > 0 ? 100.0 * seconds / wall : 0; }

void ReportGame(benchmark::State& state, const Outcome& engine)
{
    state.counters["engine_core_pct"] = Share(engine.fProcess, engine.fWall);
    state.counters["others_core_pct"] = Share(engine.fOthers, engine.fWall);
    state.counters["others_wakes_s"] = engine.fWall > 0 ? engine.fOthersWakes / engine.fWall : 0;
    state.counters["frames"] = double(engine.iFrames);
}

void PacedGame(benchmark::State& state)
{
    const double frameSeconds = 1.0 / double(state.range(0));
    Outcome engine, bare;
    for (auto _ : state)
    {
        Quorin::Bench::ChildProcess<Outcome> game([&] { return WatchGame(kPacedHandlers, frameSeconds); });
        Quorin::Bench::ChildProcess<Outcome> loop([&] { return Watch([] { return true; }, frameSeconds); });
        engine = game.Finish();
        bare = loop.Finish();
    }
    if (!engine.bPlayed || !bare.bPlayed)
    {
        state.SkipWithError("a frame failed or a handler was not called");
        return;
    }
    ReportGame(state, engine);
    state.counters["bare_core_pct"] = Share(bare.fProcess, bare.fWall);
    state.counters["over_bare_pct"] = Share(engine.fProcess, engine.fWall) - Share(bare.fProcess, bare.fWall);
}
BENCHMARK(PacedGame)->Arg(2)->Arg(22)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

void PlayingGame(benchmark::State& state)
{
    Outcome engine, bare;
    for (auto _ : state)
    {
        engine = Quorin::Bench::PlayInChild<Outcome>([] { return WatchGame(kPlayingHandlers, 0); });
        bare = Quorin::Bench::PlayInChild<Outcome>([] {
            Bench::BareScene scene("Idle", kPlayingHandlers, "calls = 0\nfunction newObject ( i ) return { } end\n", 1);
            Outcome outcome = Watch([&] { return scene.CallEach() == 0; }, 0);
            outcome.bPlayed = outcome.bPlayed && scene.bLoaded && ReadCalls(scene.pState) == double(outcome.iFrames);
            return outcome;
        });
    }
    if (!engine.bPlayed || !bare.bPlayed || !engine.iFrames || !bare.iFrames)
    {
        state.SkipWithError("a frame failed or a handler was not called");
        return;
    }
    ReportGame(state, engine);
    const double engineFrame = engine.fMain / double(engine.iFrames), bareFrame = bare.fMain / double(bare.iFrames);
    state.counters["engine_frame_ms"] = 1e3 * engineFrame;
    state.counters["bare_frame_ms"] = 1e3 * bareFrame;
    state.counters["ratio"] = bareFrame > 0 ? engineFrame / bareFrame : 0;
}
BENCHMARK(PlayingGame)->Iterations(1)->Unit(benchmark::kSecond);
}
