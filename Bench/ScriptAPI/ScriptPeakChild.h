#pragma once

// Plays Lua chunks in one script state of a child process of its own and reports the kernel's high-water
// mark of resident memory (VmHWM) they reached, less what the child held before its script state opened,
// so every peak starts from the same process. A chunk may call `counted ( )` for what the script budget
// counts now; the most it answered is reported beside the peak.
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::Bench::ScriptPeak
{
constexpr double kMiB = 1048576.0;
// What the script reference allows past the scripts' limit and what the player holds without scripts.
constexpr double kSlackBytes = 16e6;
constexpr size_t kMaxCalls = 8;

// What a fill takes, as the budget counts it: FILL_MIB in the environment for a quick look, else
// 190 MiB, within the default limit of 256 MiB.
inline size_t GetFillBytes()
{
    const char* fill = std::getenv("FILL_MIB");
    return size_t(fill ? std::atoi(fill) : 190) << 20;
}

// Texts of `length` bytes, distinct, until the budget counts `target` bytes; then one in `every` is kept
// in the global table `kept` (none for 0), the others dropped and collected. A text repeats a number of 8
// digits or more, as many as the characters Lua hashes (one in `length / 32 + 1`) need to tell the texts
// apart.
constexpr const char* kFillChunk = "local length, target, every = ...\n"
                                   "local step = ( length - length % 32 ) / 32 + 1\n"
                                   "local width = length < 8 and 7 or 8\n"
                                   "local function divides ( a, b ) while b > 0 do a, b = b, a % b end return a end\n"
                                   "while divides ( step, width ) > 1 do width = width + 1 end\n"
                                   "local format = '%0' .. width .. 'd'\n"
                                   "local times = 1\n"
                                   "while times * width < length do times = times + 1 end\n"
                                   "kept = kept or { }\n"
                                   "local t = { }\n"
                                   "local n = 0\n"
                                   "while counted ( ) < target do\n"
                                   "  for k = 1, 1000 do\n"
                                   "    n = n + 1\n"
                                   "    t [ n ] = string.sub ( string.rep ( string.format ( format, n ), times ), 1, length )\n"
                                   "  end\n"
                                   "end\n"
                                   "if every > 0 then for i = every, n, every do kept [ #kept + 1 ] = t [ i ] end end\n"
                                   "t = nil\n"
                                   "collectgarbage ( 'collect' )\n"
                                   "return n\n";

// One chunk and the numbers it is given.
struct Call
{
    const char* sChunk;
    std::vector<double> aArgs;
};

// Plain data: it crosses a pipe from the child.
struct Outcome
{
    double fPeak = 0, fCounted = 0, fSeconds = 0, fLimit = 0;
    // The peak once each call returned, and what lived after it.
    double aPeakAfter[kMaxCalls] = {}, aResidentAfter[kMaxCalls] = {};
    bool bPlayed = false;
};

// A field of /proc/self/status, in bytes.
inline double ReadStatus(const char* field)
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

inline EngineCore::ScriptBudget* gBudget = nullptr;
inline size_t gMostCounted = 0;

inline int Counted(lua_State* state)
{
    gMostCounted = std::max(gMostCounted, gBudget->GetBytesInUse());
    lua_pushnumber(state, double(gBudget->GetBytesInUse()));
    return 1;
}

// Runs in the child: the calls in turn in one state.
inline Outcome Play(const std::vector<Call>& calls)
{
    using namespace EngineCore;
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
    outcome.fLimit = double(budget.GetByteLimit());
    lua_register(state, "counted", &Counted);
    // Lua's own string functions make the texts, as the engine's would.
    lua_pushcfunction(state, &luaopen_string);
    lua_call(state, 0, 0);
    outcome.bPlayed = true;
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (size_t i = 0; i < calls.size(); ++i)
    {
        budget.Enter();
        bool played = !luaL_loadstring(state, calls[i].sChunk);
        if (played)
        {
            for (double arg : calls[i].aArgs)
                lua_pushnumber(state, arg);
            played = !lua_pcall(state, int(calls[i].aArgs.size()), 1, 0);
        }
        budget.Leave();
        if (!played)
            std::fprintf(stderr, "%s\n", lua_tostring(state, -1));
        outcome.bPlayed = outcome.bPlayed && played;
        lua_settop(state, 0);
        if (i < kMaxCalls)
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

inline Outcome PlayInChild(const std::vector<Call>& calls)
{
    int ends[2];
    Outcome outcome;
    if (pipe(ends))
        return outcome;
    const pid_t child = fork();
    if (child == 0)
    {
        close(ends[0]);
        const Outcome played = Play(calls);
        const bool written = write(ends[1], &played, sizeof played) == ssize_t(sizeof played);
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    if (child > 0 && read(ends[0], &outcome, sizeof outcome) != ssize_t(sizeof outcome))
        outcome = Outcome();
    close(ends[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return outcome;
}
}
