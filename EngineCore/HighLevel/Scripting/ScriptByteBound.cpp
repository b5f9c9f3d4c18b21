#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
uint64 ScriptByteBound::GetAllowance()
{
    constexpr uint64 kLongest = String::kMaxLength - 1 - kLuaTextOverhead;
    if (!ScriptBudget::GetCurrent())
        return kLongest;
    const uint64 left = ScriptBudget::GetKeptAllowance(String::kMaxLength - 1);
    constexpr uint64 kOverheads = kLuaTextOverhead + kEngineTextOverhead;
    return left > kOverheads ? (left - kOverheads) / 2 : 0;
}

bool ScriptByteBound::LongFitsInLua(uint64 bytes)
{
    if (!ScriptBudget::GetCurrent() || bytes + kLuaTextOverhead <= ScriptBudget::GetByteAllowance(String::kMaxLength))
        return true;
    LogRefused("an engine function's result", bytes);
    return false;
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
