/*
 * Works out how long a text an engine function may hand to the running script, and refuses longer
 * ones with a warning. Admits checks a size against GetAllowance before the result is made, while
 * LongFitsInLua checks the Lua string alone. The class keeps no state: each call reads the current
 * ScriptBudget afresh.
 */
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
uint64 ScriptByteBound::GetAllowance(uint64 aside)
{
    constexpr uint64 kLongest = String::kMaxLength - 1 - kLuaTextOverhead;
    if (!ScriptBudget::GetCurrent())
        return kLongest;
    // The running call's own takings pass in this figure, so copies it still holds must come in
    // through `aside`, which clamps to zero rather than wrapping.
    const uint64 kept = ScriptBudget::GetKeptAllowance(String::kMaxLength - 1);
    const uint64 left = kept > aside ? kept - aside : 0;
    // Both copies at the pools' rounding: from the longest that their bare bytes allow, down to one
    // that fits whole (a few steps: the rounding adds at most a few dozen bytes).
    constexpr uint64 kOverheads = kLuaTextOverhead + kEngineTextOverhead;
    // Even an empty result takes both overheads, so this also keeps the subtraction below from
    // wrapping.
    if (left < GetResultTaken(0))
        return 0;
    // With 1,042 bytes left, the overheads of 42 leave 1,000, so the search starts at 500 and
    // steps down until both rounded copies fit.
    uint64 bytes = (left - kOverheads) / 2;
    while (bytes && GetResultTaken(bytes) > left)
        --bytes;
    return bytes;
}

uint64 ScriptByteBound::GetResultTaken(uint64 bytes)
{
    return ScriptLuaMemory::GetTakenSize(size_t(bytes + kLuaTextOverhead)) + GetEngineTextTaken(bytes);
}

uint64 ScriptByteBound::GetEngineTextTaken(uint64 bytes) { return Memory::GetTakenSize(bytes + kEngineTextOverhead); }

bool ScriptByteBound::LongFitsInLua(uint64 bytes)
{
    if (!ScriptBudget::GetCurrent() || ScriptLuaMemory::GetTakenSize(size_t(bytes + kLuaTextOverhead)) <= ScriptBudget::GetByteAllowance(String::kMaxLength))
        return true;
    LogRefused("an engine function's result", bytes);
    return false;
}

bool ScriptByteBound::Admits(const char* function, uint64 bytes, uint64 aside)
{
    if (bytes <= GetAllowance(aside))
        return true;
    LogRefused(function, bytes, aside);
    return false;
}

void ScriptByteBound::LogRefused(const char* function, uint64 bytes, uint64 aside)
{
    using Figure = unsigned long long;
    if (const ScriptBudget* budget = ScriptBudget::GetCurrent())
        Log::WarningF(LogCategory::kScripting, "%s refused: its result reaches %llu bytes, past what the scripts' memory limit of %llu bytes leaves (%llu)",
                      function, Figure(bytes), Figure(budget->GetByteLimit()), Figure(GetAllowance(aside)));
    else
        Log::WarningF(LogCategory::kScripting, "%s refused: its result reaches %llu bytes, past the longest text (%llu)", function, Figure(bytes),
                      Figure(GetAllowance()));
}
}
