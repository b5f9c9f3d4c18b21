#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/ScriptWork.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
// Script values and documents: what scripts keep in engine containers.
constexpr uint8 kGatedTags[] = {kMemoryTagScriptValues, kMemoryTagXML};

size_t ValueBytes()
{
    size_t bytes = 0;
    for (uint8 tag : kGatedTags)
        bytes += Memory::GetTagMemoryUsed(tag);
    return bytes;
}
}

ScriptBudget::ScriptBudget()
{
    for (uint8 tag : kGatedTags)
        Memory::SetTagGate(tag, &ValueGate);
    ScriptWork::SetPayer(&SpendForCurrent);
}

// The gate sees one tag's use; the budget holds for all of them together.
bool ScriptBudget::ValueGate(uint64_t, uint64_t more)
{
    const ScriptBudget* budget = pCurrent;
    return !budget || budget->pThread != Thread::GetCurrentThreadTag() || budget->iBytesInUse + ValueBytes() + more <= budget->iByteLimit;
}

size_t ScriptBudget::GetBytesLeft() const
{
    const size_t used = iBytesInUse + ValueBytes();
    return used < iByteLimit ? iByteLimit - used : 0;
}

uint64_t ScriptBudget::GetWorkAllowance(uint64_t fallback)
{
    return pCurrent && pCurrent->iInstructionsLeft < fallback ? pCurrent->iInstructionsLeft : fallback;
}

uint64_t ScriptBudget::GetByteAllowance(uint64_t fallback)
{
    const uint64_t left = pCurrent ? pCurrent->GetBytesLeft() : fallback;
    return left < fallback ? left : fallback;
}

bool ScriptBudget::SpendForCurrent(uint64_t work)
{
    ScriptBudget* budget = pCurrent;
    if (!budget || budget->pThread != Thread::GetCurrentThreadTag())
        return true;
    const bool covered = work < budget->iInstructionsLeft;
    budget->Spend(work);
    return covered;
}

bool ScriptBudget::Take(size_t fewer, size_t more)
{
    if (more > fewer && iDepth && iBytesInUse - fewer + more + ValueBytes() > iByteLimit + (bReserveOpen ? kErrorTextReserve : 0))
        return false;
    iBytesInUse = iBytesInUse - fewer + more;
    return true;
}

void ScriptBudget::InstallHook(lua_State* state) { lua_sethook(state, &CountHook, LUA_MASKCOUNT, kHookInterval); }

ScriptBudget* ScriptBudget::Of(lua_State* state)
{
    void* data = nullptr;
    lua_getallocf(state, &data);
    return static_cast<ScriptBudget*>(data);
}

void ScriptBudget::CountHook(lua_State* state, lua_Debug*)
{
    ScriptBudget* budget = Of(state);
    if (!budget || !budget->iDepth)
        return;
    if (budget->iInstructionsLeft > uint64_t(kHookInterval))
    {
        budget->iInstructionsLeft -= kHookInterval;
        return;
    }
    // Raised again at every look until the outermost call ends; the protected calls game code has
    // pass it on (`ScriptLuaErrors`).
    budget->iInstructionsLeft = 0;
    lua_pushliteral(state, "instruction budget exceeded");
    lua_error(state);
}
}
