#include "EngineCore/LowLevel/Foundation/ScriptBlockCharge.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool ScriptBlockCharge::Set(uint64 bytes)
{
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

uint32 ScriptBlockCharge::ReadUncountedMemory() { return Memory::GetThreadUnbudgetedTaken(); }

uint64 ScriptBlockCharge::TakenSince(uint32 reading)
{
    // The counters wrap at 4 GB: a difference read as negative is memory given back.
    const int32 taken = int32(ReadUncountedMemory() - reading);
    return taken > 0 ? uint64(taken) : 0;
}

bool ScriptBlockCharge::SetTakenSince(uint32 reading, const char* what)
{
    if (CountTakenSince(reading))
        return true;
    LogRefused(what, TakenSince(reading));
    return false;
}

bool ScriptBlockCharge::CountTakenSince(uint32 reading)
{
    const uint64 bytes = TakenSince(reading);
    Memory::MoveFromThreadCount(int64(bytes) - int64(iMoved));
    if (Set(bytes))
    {
        iMoved = bytes;
        return true;
    }
    Memory::MoveFromThreadCount(int64(iMoved) - int64(bytes));
    return false;
}
}
