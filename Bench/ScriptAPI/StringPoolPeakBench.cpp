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
#include "Bench/ScriptAPI/ChildProcess.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace StringPoolPeakBench
{
using namespace Quorin::EngineCore;

constexpr double kMiB = 1048576.0;
// What each length fills, as the budget counts it (the texts, the table that holds them, Lua's
// string table), within the default limit of 256 MiB.
const size_t kFillBytes = size_t(std::getenv("FILL_MIB") ? std::atoi(std::getenv("FILL_MIB")) : 190) << 20;
constexpr int kLengths[] = {7, 30, 90, 200};

// Texts of `length` bytes, distinct, until the budget counts `target` bytes; then dropped and
// collected. A longer text repeats an 8-digit number, so that the characters Lua hashes (one in
// `length / 32 + 1`) tell the texts apart.
constexpr const char* kFill = "local length, target = ...\n"
                              "local format = length < 8 and '%07d' or '%08d'\n"
                              "local times = 1\n"
                              "while times * 8 < length do times = times + 1 end\n"
                              "local t = { }\n"
                              "local n = 0\n"
                              "while counted ( ) < target do\n"
                              "  for k = 1, 1000 do\n"
                              "    n = n + 1\n"
                              "    t [ n ] = string.sub ( string.rep ( string.format ( format, n ), times ), 1, length )\n"
                              "  end\n"
                              "end\n"
                              "t = nil\n"
                              "collectgarbage ( 'collect' )\n"
                              "return n\n";

constexpr size_t kLengthCount = std::size(kLengths);

struct Outcome
{
    double fPeak = 0, fCounted = 0, fSeconds = 0;
    // The peak once each length was played, and what lived after it.
    double aPeakAfter[kLengthCount] = {}, aResidentAfter[kLengthCount] = {};
    bool bPlayed = false;
};

// A field of /proc/self/status, in bytes.
double ReadStatus(const char* field)
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return 0;
    char line[256];
    double bytes = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file))
        if (!std::strncmp(line, field, length) && line[length] == ':')
            bytes = 1024.0 * std::atof(line + length + 1);
    std::fclose(file);
    return bytes;
}

ScriptBudget* gBudget = nullptr;
size_t gMostCounted = 0;

int Counted(lua_State* state)
{
    gMostCounted = std::max(gMostCounted, gBudget->GetBytesInUse());
    lua_pushnumber(state, double(gBudget->GetBytesInUse()));
    return 1;
}

// Runs in the child: the lengths in turn in one state.
Outcome Play(const std::vector<int>& lengths)
{
    Log::SetEnabled(false);
    const double before = ReadStatus("VmRSS");
    ScriptBudget budget;
    // The time and instruction bounds are not what this measures.
    budget.SetInstructionLimit(~uint64_t(0) / 2);
    budget.SetTimeLimit(~uint64_t(0) / 2);
    gBudget = &budget;
    lua_State* state = ScriptLuaState::Open(&budget);
    Outcome outcome;
    if (!state)
        return outcome;
    lua_register(state, "counted", &Counted);
    // Lua's own string functions make the texts, as the engine's would.
    lua_pushcfunction(state, &luaopen_string);
    lua_call(state, 0, 0);
    outcome.bPlayed = true;
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (size_t i = 0; i < lengths.size(); ++i)
    {
        const int length = lengths[i];
        budget.Enter();
        const bool played = !luaL_loadstring(state, kFill) && (lua_pushnumber(state, length), lua_pushnumber(state, double(kFillBytes)), !lua_pcall(state, 2, 1, 0));
        budget.Leave();
        if (!played)
            std::fprintf(stderr, "%s\n", lua_tostring(state, -1));
        outcome.bPlayed = outcome.bPlayed && played;
        lua_settop(state, 0);
        if (i < kLengthCount)
        {
            outcome.aPeakAfter[i] = ReadStatus("VmHWM") - before;
            outcome.aResidentAfter[i] = ReadStatus("VmRSS") - before;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    outcome.fSeconds = double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
    outcome.fPeak = ReadStatus("VmHWM") - before;
    outcome.fCounted = double(gMostCounted);
    ScriptLuaState::Close(state);
    return outcome;
}

Outcome PlayInChild(const std::vector<int>& lengths)
{
    return Quorin::Bench::PlayInChild<Outcome>([&] { return Play(lengths); });
}

void SizesInTurn(benchmark::State& state)
{
    Outcome shape, alone;
    for (auto _ : state)
    {
        shape = PlayInChild(std::vector<int>(std::begin(kLengths), std::end(kLengths)));
        alone = Outcome();
        for (int length : kLengths)
        {
            const Outcome one = PlayInChild({length});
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
