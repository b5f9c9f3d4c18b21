#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
uint64 ScriptByteBound::GetAllowance()
{
    const uint64 left = ScriptBudget::GetByteAllowance(String::kMaxLength - 1);
    // Within a budget, what the Lua string takes, as the pools round it, must fit.
    const uint64 block = ScriptBudget::GetCurrent() ? ScriptLuaMemory::GetLongestFitting(left) : left;
    return block > kLuaTextOverhead ? block - kLuaTextOverhead : 0;
}

bool ScriptByteBound::Admits(const char* function, uint64 bytes)
{
    if (bytes <= GetAllowance())
        return true;
    LogRefused(function, bytes);
    return false;
}

void ScriptByteBound::LogRefused(const char* function, uint64 bytes)
{
    using Figure = unsigned long long;
    if (const ScriptBudget* budget = ScriptBudget::GetCurrent())
        Log::WarningF(LogCategory::kScripting, "%s refused: its result reaches %llu bytes, past what the scripts' memory limit of %llu bytes leaves (%llu)",
                      function, Figure(bytes), Figure(budget->GetByteLimit()), Figure(GetAllowance()));
    else
        Log::WarningF(LogCategory::kScripting, "%s refused: its result reaches %llu bytes, past the longest text (%llu)", function, Figure(bytes),
                      Figure(GetAllowance()));
}
}
