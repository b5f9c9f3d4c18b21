// What the engine costs the processor beside its scripts' own work. "IdleGame": a started game whose one
// object's onEnterFrame only counts its calls, its whole frame (`Game::Update`) run twice a second, the
// thread sleeping between frames as a player capped at 0.5 s a frame does; raced against a bare loop
// sleeping the same frame time. "PlayingGame": the same game with a handler that runs a Lua loop, its
// frames back to back, so that a script's call is open nearly all the time; raced against the same
// handler text called in a bare Lua state.
//
// Each side runs in a child process of its own (the idle ones side by side) over a window of
// WINDOW_SECONDS (60 by default; shorten it for a quick look). The threads' running time and their
// times put on a core (their wakes) come from /proc/self/task/*/schedstat. Counters: "engine_core_pct"
// and "bare_core_pct", the process's processor time as a share of a core, "over_bare_pct" their
// difference; "clock_core_pct" and "clock_wakes_s", the script clock's ticker thread (by its name);
// "others_wakes_s", every thread but the main one, "busiest_wakes_s" and "busiest_core_pct", the one
// of them woken most (a ticker without a name shows there); for the playing game "engine_frame_ms", "bare_frame_ms" and
// "ratio", the main thread's processor time a frame, and "bare_clock_core_pct" and "bare_clock_wakes_s",
// a bare thread beside the bare Lua that reads the coarse clock at each of its steps, as a ticker would.
#include "Bench/ScriptAPI/ChildProcess.h"
#include "Bench/ScriptAPI/ClockSeconds.h"
#include "ScriptedSceneBench.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace IdlePlayerBench
{
using namespace Quorin::EngineCore;

const double kWindowSeconds = std::getenv("WINDOW_SECONDS") ? std::atof(std::getenv("WINDOW_SECONDS")) : 60.0;
constexpr double kIdleFrameSeconds = 0.5;
constexpr const char* kTickerName = "QuorinClock";

const std::vector<Bench::ScriptedHandler> kIdleHandlers = {{"onEnterFrame", "function Idle.onEnterFrame ( )\n"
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
    bool bTicker = false;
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
        char path[96], name[32] = {};
        ThreadSample sample;
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", thread);
        if (FILE* file = std::fopen(path, "r"))
        {
            if (std::fscanf(file, "%lf %*f %lf", &sample.fRunning, &sample.fSlices) != 2)
                sample = ThreadSample();
            std::fclose(file);
        }
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", thread);
        if (FILE* file = std::fopen(path, "r"))
        {
            if (std::fgets(name, sizeof name, file))
                name[std::strcspn(name, "\n")] = 0;
            std::fclose(file);
        }
        sample.bTicker = !std::strcmp(name, kTickerName);
        threads[thread] = sample;
    }
    closedir(folder);
    return threads;
}

double Now() { return Quorin::Bench::ClockSeconds(CLOCK_MONOTONIC); }

struct Outcome
{
    double fWall = 0, fProcess = 0, fMain = 0;
    double fTicker = 0, fTickerWakes = 0, fOthersWakes = 0, fBusiestWakes = 0, fBusiest = 0;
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
        const double wakes = sample.fSlices - first.fSlices;
        outcome.fOthersWakes += wakes;
        if (wakes > outcome.fBusiestWakes)
        {
            outcome.fBusiestWakes = wakes;
            outcome.fBusiest = (sample.fRunning - first.fRunning) * 1e-9;
        }
        if (sample.bTicker)
        {
            outcome.fTicker += (sample.fRunning - first.fRunning) * 1e-9;
            outcome.fTickerWakes += wakes;
        }
    }
    return outcome;
}

// What a thread that only reads the coarse clock and sleeps a step of it costs on this machine: the
// playing game's baseline for its clock. The step is the coarse clock's resolution, 1 ms at least.
void BareTicker(std::atomic<bool>& watching)
{
    pthread_setname_np(pthread_self(), kTickerName);
    timespec resolution{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &resolution);
    const timespec step{0, std::max(resolution.tv_nsec, 1'000'000L)};
    while (watching.load(std::memory_order_relaxed))
    {
        benchmark::DoNotOptimize(Quorin::Bench::ClockSeconds(CLOCK_MONOTONIC_COARSE));
        clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
    }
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
double PerSecond(double count, double wall) { return wall > 0 ? count / wall : 0; }

void ReportThreads(benchmark::State& state, const Outcome& engine)
{
    state.counters["clock_core_pct"] = Share(engine.fTicker, engine.fWall);
    state.counters["clock_wakes_s"] = PerSecond(engine.fTickerWakes, engine.fWall);
    state.counters["others_wakes_s"] = PerSecond(engine.fOthersWakes, engine.fWall);
    state.counters["busiest_wakes_s"] = PerSecond(engine.fBusiestWakes, engine.fWall);
    state.counters["busiest_core_pct"] = Share(engine.fBusiest, engine.fWall);
    state.counters["engine_core_pct"] = Share(engine.fProcess, engine.fWall);
}

void IdleGame(benchmark::State& state)
{
    Outcome engine, bare;
    for (auto _ : state)
    {
        Quorin::Bench::ChildProcess<Outcome> game([] { return WatchGame(kIdleHandlers, kIdleFrameSeconds); });
        Quorin::Bench::ChildProcess<Outcome> loop([] { return Watch([] { return true; }, kIdleFrameSeconds); });
        engine = game.Finish();
        bare = loop.Finish();
    }
    if (!engine.bPlayed || !bare.bPlayed)
    {
        state.SkipWithError("a frame failed or a handler was not called");
        return;
    }
    ReportThreads(state, engine);
    state.counters["bare_core_pct"] = Share(bare.fProcess, bare.fWall);
    state.counters["over_bare_pct"] = Share(engine.fProcess, engine.fWall) - Share(bare.fProcess, bare.fWall);
    state.counters["frames"] = double(engine.iFrames);
}
BENCHMARK(IdleGame)->Iterations(1)->Unit(benchmark::kSecond);

void PlayingGame(benchmark::State& state)
{
    Outcome engine, bare;
    for (auto _ : state)
    {
        engine = Quorin::Bench::PlayInChild<Outcome>([] { return WatchGame(kPlayingHandlers, 0); });
        bare = Quorin::Bench::PlayInChild<Outcome>([] {
            Bench::BareScene scene("Idle", kPlayingHandlers, "calls = 0\nfunction newObject ( i ) return { } end\n", 1);
            std::atomic<bool> watching{true};
            std::thread ticker(&BareTicker, std::ref(watching));
            Outcome outcome = Watch([&] { return scene.CallEach() == 0; }, 0);
            watching = false;
            ticker.join();
            outcome.bPlayed = outcome.bPlayed && scene.bLoaded && ReadCalls(scene.pState) == double(outcome.iFrames);
            return outcome;
        });
    }
    if (!engine.bPlayed || !bare.bPlayed || !engine.iFrames || !bare.iFrames)
    {
        state.SkipWithError("a frame failed or a handler was not called");
        return;
    }
    ReportThreads(state, engine);
    const double engineFrame = engine.fMain / double(engine.iFrames), bareFrame = bare.fMain / double(bare.iFrames);
    state.counters["engine_frame_ms"] = 1e3 * engineFrame;
    state.counters["bare_frame_ms"] = 1e3 * bareFrame;
    state.counters["ratio"] = bareFrame > 0 ? engineFrame / bareFrame : 0;
    state.counters["bare_clock_core_pct"] = Share(bare.fTicker, bare.fWall);
    state.counters["bare_clock_wakes_s"] = PerSecond(bare.fTickerWakes, bare.fWall);
}
BENCHMARK(PlayingGame)->Iterations(1)->Unit(benchmark::kSecond);
}
