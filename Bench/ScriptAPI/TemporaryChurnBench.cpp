// The processor time of frames that churn temporary texts, each frame one call of script code inside
// the budget's frame as a game's frame runs its handlers: "Temporaries", 2,000 texts of 1 MiB made and
// dropped a frame; "TemporariesAmongHoles", 3,000 of them with 300,000 small holes in the heap
// (600,000 texts of 300 bytes made first, every other dropped); "PoolRounds", 400 rounds a frame of
// 2,100 texts of 200 bytes (three pools of their size class) made, dropped and collected. Over 300
// frames each, as a game plays: "FewTemporaries/3" and "/9", that many texts of 1 MiB a frame;
// "FewTemporariesAmongHoles", 9 of them among the holes; "BesidePinnedPools", 20,000 texts of 200 bytes
// made and dropped a frame beside pools that keep one text in 16, and a text of 9 MiB kept two frames.
// The baseline is the same Lua code on a plain state over the C library's allocator; run on an older
// build of the engine, the same file tells what a change costs against it.
//
// Each side runs in a child process of its own, so neither meets the heap the other left, and is
// timed by the process's processor time: what handing memory back and faulting it in again costs, on
// whichever thread, is the game's. Counters, per frame: "engine_s" and "bare_s", "ratio" of the two,
// "engine_faults" and "bare_faults" (minor page faults), and "cut", the engine's frames a bound
// stopped: none should be, unless the machine takes the bound's 20 s of processor time over a frame.
// CHURN_SCALE in the environment scales every count (1 by default), for a quick look.
#include "Bench/ScriptAPI/ChildProcess.h"
#include "Bench/ScriptAPI/ClockSeconds.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace TemporaryChurnBench
{
using namespace Quorin::EngineCore;

const double kScale = std::getenv("CHURN_SCALE") ? std::atof(std::getenv("CHURN_SCALE")) : 1.0;
int Scaled(int count) { return std::max(1, int(count * kScale)); }
constexpr int kMiB = 1 << 20;

// `count` texts of at least `length` bytes, each one allocation and copy: a text of distinct length
// cut from one long text, so that no two are the same string and each hashes apart.
constexpr const char* kTemporaries = "local count, length = ...\n"
                                     "local long = string.rep ( 'x', length + count )\n"
                                     "local made = 0\n"
                                     "for i = 1, count do\n"
                                     "  local text = string.sub ( long, i + 1 )\n"
                                     "  made = made + #text\n"
                                     "end\n"
                                     "return made\n";
// `count` distinct texts of `length` bytes kept in a global, then every other dropped and collected.
constexpr const char* kHoles = "local count, length = ...\n"
                               "holes = { }\n"
                               "for i = 1, count do\n"
                               "  holes [ i ] = string.sub ( string.rep ( string.format ( '%08d', i ), length / 8 + 1 ), 1, length )\n"
                               "end\n"
                               "for i = 2, count, 2 do holes [ i ] = nil end\n"
                               "collectgarbage ( 'collect' )\n"
                               "return count\n";
// `rounds` times: `count` distinct texts of `length` bytes kept in a table, dropped and collected.
constexpr const char* kPoolRounds = "local rounds, count, length = ...\n"
                                    "local made = 0\n"
                                    "for round = 1, rounds do\n"
                                    "  local texts = { }\n"
                                    "  for i = 1, count do\n"
                                    "    texts [ i ] = string.sub ( string.rep ( string.format ( '%08d', round * count + i ), length / 8 + 1 ), 1, length )\n"
                                    "  end\n"
                                    "  made = made + #texts\n"
                                    "  texts = nil\n"
                                    "  collectgarbage ( 'collect' )\n"
                                    "end\n"
                                    "return made\n";
// `count` distinct texts of `length` bytes, one in `every` kept in a global, the others dropped and
// collected: string pools left with few used blocks.
constexpr const char* kKeepOneIn = "local count, length, every = ...\n"
                                   "pinned = { }\n"
                                   "for i = 1, count do\n"
                                   "  local text = string.sub ( string.rep ( string.format ( '%08d', i ), length / 8 + 1 ), 1, length )\n"
                                   "  if i % every == 0 then pinned [ #pinned + 1 ] = text end\n"
                                   "end\n"
                                   "collectgarbage ( 'collect' )\n"
                                   "return count\n";
// `count` distinct texts of `length` bytes made and dropped, and a text of `mib` MiB made and kept for
// two frames.
constexpr const char* kBesidePinned = "local count, length, mib = ...\n"
                                      "frame = ( frame or 0 ) + 1\n"
                                      "local texts = { }\n"
                                      "for i = 1, count do\n"
                                      "  texts [ i ] = string.sub ( string.rep ( string.format ( '%08d', frame * count + i ), length / 8 + 1 ), 1, length )\n"
                                      "end\n"
                                      "texts = nil\n"
                                      "twoFrames = twoFrames or { }\n"
                                      "twoFrames [ frame % 2 ] = string.rep ( 'y', mib * 1048576 - 8 ) .. string.format ( '%08d', frame )\n"
                                      "return count\n";

struct Call
{
    const char* pText = nullptr;
    int aArguments[3] = {};
    int iArgumentCount = 0;
};

struct Case
{
    Call oSetup;
    Call oFrame;
    int iFrames = 3;
};

struct Outcome
{
    double fSeconds = 0, fFaults = 0;
    int iCut = 0;
    bool bPlayed = false;
    char aError[128] = {};
};

double ProcessSeconds() { return Quorin::Bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// `call` protected on `state`, with Lua's string functions; false with the error kept in `outcome`.
bool Run(lua_State* state, const Call& call, Outcome& outcome)
{
    if (!call.pText)
        return true;
    bool played = luaL_loadstring(state, call.pText) == 0;
    if (played)
    {
        for (int i = 0; i < call.iArgumentCount; ++i)
            lua_pushnumber(state, call.aArguments[i]);
        played = lua_pcall(state, call.iArgumentCount, 1, 0) == 0 && lua_tonumber(state, -1) > 0;
    }
    if (!played && !outcome.aError[0])
        std::snprintf(outcome.aError, sizeof outcome.aError, "%s", lua_isstring(state, -1) ? lua_tostring(state, -1) : "no result");
    lua_settop(state, 0);
    return played;
}

// The setup, then `kFrames` frames, each inside `enter`..`leave` (`enter(true)` for the setup).
template <typename Enter, typename Leave>
Outcome Play(lua_State* state, const Case& played, Enter&& enter, Leave&& leave)
{
    Outcome outcome;
    lua_pushcfunction(state, &luaopen_string);
    lua_call(state, 0, 0);
    enter(true);
    outcome.bPlayed = Run(state, played.oSetup, outcome);
    leave();
    const double seconds = ProcessSeconds(), faults = MinorFaults();
    for (int i = 0; i < played.iFrames; ++i)
    {
        enter(false);
        outcome.iCut += !Run(state, played.oFrame, outcome);
        leave();
    }
    outcome.fSeconds = (ProcessSeconds() - seconds) / played.iFrames;
    outcome.fFaults = (MinorFaults() - faults) / played.iFrames;
    return outcome;
}

Outcome PlayEngine(const Case& played)
{
    Log::SetEnabled(false);
    ScriptBudget budget;
    lua_State* state = ScriptLuaState::Open(&budget);
    if (!state)
        return Outcome();
    const Outcome outcome = Play(
        state, played,
        [&](bool setup) {
            // The holes are made in one call; on a slow machine that may take longer than a frame's
            // bound, which is not what is measured. Every frame has the default bound.
            budget.SetTimeLimit(setup ? ~uint64_t(0) / 2 : ScriptBudget::kDefaultTimeLimit);
            budget.BeginFrame();
            budget.Enter();
        },
        [&] {
            budget.Leave();
            budget.EndFrame();
        });
    ScriptLuaState::Close(state);
    return outcome;
}

Outcome PlayBare(const Case& played)
{
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    const Outcome outcome = Play(state, played, [](bool) {}, [] {});
    lua_close(state);
    return outcome;
}

void Race(benchmark::State& state, const Case& played)
{
    Outcome engine, bare;
    for (auto _ : state)
    {
        engine = Quorin::Bench::PlayInChild<Outcome>([&] { return PlayEngine(played); });
        bare = Quorin::Bench::PlayInChild<Outcome>([&] { return PlayBare(played); });
    }
    if (!bare.bPlayed || bare.iCut)
    {
        state.SkipWithError(bare.aError[0] ? bare.aError : "the bare side did not play through");
        return;
    }
    if (!engine.bPlayed)
    {
        state.SkipWithError(engine.aError[0] ? engine.aError : "the engine side did not play through");
        return;
    }
    if (engine.iCut)
        std::fprintf(stderr, "%d frames cut: %s\n", engine.iCut, engine.aError);
    state.counters["engine_s"] = engine.fSeconds;
    state.counters["bare_s"] = bare.fSeconds;
    state.counters["ratio"] = bare.fSeconds > 0 ? engine.fSeconds / bare.fSeconds : 0;
    state.counters["engine_faults"] = engine.fFaults;
    state.counters["bare_faults"] = bare.fFaults;
    state.counters["cut"] = engine.iCut;
}

void Temporaries(benchmark::State& state) { Race(state, {{}, {kTemporaries, {Scaled(2000), kMiB}, 2}}); }
BENCHMARK(Temporaries)->Iterations(1)->Unit(benchmark::kSecond);

void TemporariesAmongHoles(benchmark::State& state)
{
    Race(state, {{kHoles, {Scaled(600000), 300}, 2}, {kTemporaries, {Scaled(3000), kMiB}, 2}});
}
BENCHMARK(TemporariesAmongHoles)->Iterations(1)->Unit(benchmark::kSecond);

void PoolRounds(benchmark::State& state) { Race(state, {{}, {kPoolRounds, {Scaled(400), 2100, 200}, 3}}); }
BENCHMARK(PoolRounds)->Iterations(1)->Unit(benchmark::kSecond);

// A few temporaries a frame over many frames, as a game plays: what giving memory back between frames
// costs frames that take it again.
constexpr int kPlayedFrames = 300;

void FewTemporaries(benchmark::State& state)
{
    const int texts = int(state.range(0));
    Race(state, {{}, {kTemporaries, {texts, kMiB}, 2}, Scaled(kPlayedFrames)});
}
BENCHMARK(FewTemporaries)->Arg(3)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);

void FewTemporariesAmongHoles(benchmark::State& state)
{
    Race(state, {{kHoles, {Scaled(600000), 300}, 2}, {kTemporaries, {9, kMiB}, 2}, Scaled(kPlayedFrames)});
}
BENCHMARK(FewTemporariesAmongHoles)->Iterations(1)->Unit(benchmark::kMillisecond);

// 20,000 texts of 200 bytes a frame beside pools that keep one text in 16, and 9 MiB kept two frames.
void BesidePinnedPools(benchmark::State& state)
{
    Race(state, {{kKeepOneIn, {Scaled(65536), 200, 16}, 3}, {kBesidePinned, {Scaled(20000), 200, 9}, 3}, Scaled(kPlayedFrames)});
}
BENCHMARK(BesidePinnedPools)->Iterations(1)->Unit(benchmark::kMillisecond);
}
