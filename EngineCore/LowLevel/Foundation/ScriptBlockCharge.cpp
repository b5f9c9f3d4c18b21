/*
 * Keeps the script tag's charge in step with a block's size by moving only the difference from the
 * last count.
 */
#include "EngineCore/LowLevel/Foundation/ScriptBlockCharge.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool ScriptBlockCharge::Set(uint64 bytes)
{
    // A refusal returns before iBytes changes, so the destructor gives back just what was charged.
    if (bytes > iBytes && !Memory::Charge(kMemoryTagScriptValues, bytes - iBytes))
        return false;
    if (bytes < iBytes)
        Memory::Discharge(kMemoryTagScriptValues, iBytes - bytes);
    iBytes = bytes;
    return true;
}

void ScriptBlockCharge::LogRefused(const char* what, uint64 bytes)
{
    Log::WarningF(LogCategory::kScripting, "Not enough script memory for %s of %llu bytes", what, static_cast<unsigned long long>(bytes));
}
}
