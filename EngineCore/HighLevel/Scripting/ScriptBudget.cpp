/*
 * Bounds the memory and the work of running scripts. Take admits or refuses changes in a script's
 * own blocks and ValueGate the growth of engine containers, both against iByteLimit. Work drains
 * iInstructionsLeft: CountHook charges the instructions run, and engine code pays through the
 * Spend functions. Once nothing is left, the next look of the hook ends the script with a Lua
 * error. The static callbacks find their budget through pCurrent, the hook through the state's
 * allocator data.
 */
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/ScriptWork.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
// Script values and documents: what scripts keep in engine containers.
constexpr uint8 kGatedTags[] = {kMemoryTagScriptValues, kMemoryTagXML};

// Counts all memory under the gated tags, whichever script or engine code took it.
size_t ValueBytes()
{
    size_t bytes = 0;
    for (uint8 tag : kGatedTags)
        bytes += Memory::GetTagMemoryUsed(tag);
    return bytes;
}

}

// The gates and the payer are static functions that look up pCurrent at each call, so they are not
// tied to this object. The bound is published last, when the account is open.
ScriptBudget::ScriptBudget() : pAccount(Memory::OpenAccount())
{
    SetTimeLimit(kDefaultTimeLimit);
    for (uint8 tag : kGatedTags)
        Memory::SetTagGate(tag, &ValueGate);
    ScriptWork::SetPayer(&SpendForCurrent);
    PublishBound();
}

ScriptBudget::~ScriptBudget()
{
    // Must come before CloseAccount, since it writes to the account.
    PublishBound();
    Memory::CloseAccount(pAccount);
}

// The gate sees one tag's use; the budget holds for all of them together. What the containers grow
// by is paid for as the script's own growth is.
bool ScriptBudget::ValueGate(uint64_t, uint64_t more)
{
    ScriptBudget* budget = pCurrent;
    if (!budget || !budget->RunsHere())
        return true;
    // GetOtherBytes already holds the containers' present use, so only the growth is added. With a
    // limit of 100, 60 in use and 30 elsewhere, 10 more pass and 11 are refused.
    if (budget->iBytesInUse + budget->GetOtherBytes() + more > budget->iByteLimit)
        return false;
    // Reached only by admitted growth: a refused request is neither noted nor paid for.
    Memory::NarrowThreadGate(budget, more);
    budget->PayForGrowth(size_t(more));
    return true;
}

size_t ScriptBudget::GetOtherBytes() const { return ValueBytes() + GetKeptBytes(); }

// The room under the limit before the engine's kept bytes are counted; GetKeptAllowance subtracts
// those itself. An open reserve widens it by kErrorTextReserve, and a use past the limit gives 0
// instead of wrapping.
uint64 ScriptBudget::GetThreadWindow(void* context)
{
    const ScriptBudget* budget = static_cast<const ScriptBudget*>(context);
    const size_t counted = budget->iBytesInUse + ValueBytes();
    const size_t limit = budget->iByteLimit + (budget->bReserveOpen ? kErrorTextReserve : 0);
    return counted < limit ? limit - counted : 0;
}

void ScriptBudget::PublishBound() const
{
    const size_t counted = iBytesInUse + ValueBytes();
    Memory::PublishBound(pAccount, iByteLimit, counted < iByteLimit ? iByteLimit - counted : 0);
}

const Memory::ThreadGate ScriptBudget::kThreadGate{&GetThreadWindow, &LogThreadRefusal};

void ScriptBudget::LogRefused(const char* what, uint64 bytes)
{
    using Figure = unsigned long long;
    if (const ScriptBudget* budget = pCurrent; budget && budget->RunsHere())
        Log::WarningF(LogCategory::kScripting, "Not enough script memory for %s of %llu bytes: past the scripts' memory limit of %llu bytes (%llu left)", what,
                      Figure(bytes), Figure(budget->iByteLimit), Figure(budget->GetBytesLeft()));
    else
        Log::WarningF(LogCategory::kScripting, "Not enough script memory for %s of %llu bytes", what, Figure(bytes));
}

void ScriptBudget::LogThreadRefusal(void* context, uint64 bytes)
{
    const ScriptBudget* budget = static_cast<const ScriptBudget*>(context);
    using Figure = unsigned long long;
    Log::WarningF(LogCategory::kScripting,
                  "Not enough script memory: the engine's %llu bytes for the running script would pass the scripts' memory limit of %llu bytes (%llu left)",
                  Figure(bytes), Figure(budget->iByteLimit), Figure(budget->GetBytesLeft()));
}

// True only inside a call, for the current budget, on the thread that runs it. The checks for
// growth and refusals rest on this, so that other threads' allocations are not charged to the
// script.
bool ScriptBudget::RunsHere() const { return iDepth && pCurrent == this && pThread == Thread::GetCurrentThreadTag(); }

// A count of 1 makes the hook fire at the next instruction; CountHook then puts the regular
// interval back. Without a main state this does nothing.
void ScriptBudget::LookNow()
{
    if (pMainState)
        lua_sethook(pMainState, &CountHook, LUA_MASKCOUNT, 1);
}

void ScriptBudget::PayForGrowth(size_t bytes)
{
    if (!RunsHere() || !iInstructionsLeft)
        return;
    // Whole division: growth smaller than kBytesPerInstruction costs nothing.
    Spend(bytes / kBytesPerInstruction);
    if (!iInstructionsLeft)
        LookNow();
}

bool ScriptBudget::SpendBytesForCurrent(uint64_t bytes)
{
    ScriptBudget* budget = pCurrent;
    if (!budget || !budget->RunsHere())
        return true;
    // Remembered so that the early look is asked for only by the charge that uses up the last
    // instruction.
    const bool left = budget->iInstructionsLeft != 0;
    const bool covered = SpendForCurrent(bytes / kBytesPerInstruction);
    if (left && !budget->iInstructionsLeft)
        budget->LookNow();
    return covered;
}

void ScriptBudget::SetTimeLimit(uint64_t nanoseconds)
{
    iTimeLimit = nanoseconds;
    // 500000000 nanoseconds give "time bound exceeded (0.5 s a frame)".
    std::snprintf(aTimeText, sizeof aTimeText, "time bound exceeded (%g s a frame)", double(nanoseconds) / 1e9);
}

void ScriptBudget::StopOnTime(lua_State* state)
{
    if (iInstructionsLeft)
        RunOutOfTime();
    // Set on the state passed in, which need not be pMainState.
    lua_sethook(state, &CountHook, LUA_MASKCOUNT, 1);
}

void ScriptBudget::StopCurrentSoon()
{
    if (ScriptBudget* budget = pCurrent; budget && budget->RunsHere() && !budget->iInstructionsLeft)
        budget->LookNow();
}

// The more bytes lie in large blocks, the more often the hook looks: blocks adding up to a quarter
// of kLookBytes give an interval of 4, unless kHookInterval is smaller. The result stays between 1
// and kHookInterval.
int ScriptBudget::GetLookInterval() const
{
    if (!iLargeBytes)
        return kHookInterval;
    const size_t interval = kLookBytes / iLargeBytes;
    return interval < 1 ? 1 : interval > size_t(kHookInterval) ? kHookInterval : int(interval);
}

size_t ScriptBudget::GetBytesLeft() const
{
    const size_t used = iBytesInUse + GetOtherBytes();
    return used < iByteLimit ? iByteLimit - used : 0;
}

uint64_t ScriptBudget::GetWorkAllowance(uint64_t fallback)
{
    return pCurrent && pCurrent->iInstructionsLeft < fallback ? pCurrent->iInstructionsLeft : fallback;
}

uint64_t ScriptBudget::GetKeptAllowance(uint64_t fallback)
{
    if (!pCurrent)
        return fallback;
    // What the engine kept before this call counts; what the call took itself passes.
    const uint64_t window = GetThreadWindow(pCurrent);
    // With a window of 60, 20 bytes kept at entry and 35 now, 20 are subtracted and 40 remain. If
    // the engine has since gone down to 5, only those 5 count.
    const uint64_t keptBefore = std::min(pCurrent->GetKeptBytes(), pCurrent->iKeptAtEnter);
    const uint64_t left = window > keptBefore ? window - keptBefore : 0;
    return left < fallback ? left : fallback;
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
    // Strict, so a charge equal to what is left is not covered: with 100 left, 99 answers true and
    // 100 false. The work is charged in both cases.
    const bool covered = work < budget->iInstructionsLeft;
    budget->Spend(work);
    return covered;
}

// Replaces `fewer` bytes by `more` in the count, or answers false and changes nothing. Only growth
// inside a call can be refused, as Lua relies on shrinking a block to succeed. With a limit of
// 100, 90 in use and 5 elsewhere, a block of 10 may become 14 (99 in all) but not 16 (101).
bool ScriptBudget::Take(size_t fewer, size_t more)
{
    if (more > fewer && iDepth && !bCollecting && iBytesInUse - fewer + more + GetOtherBytes() > iByteLimit + (bReserveOpen ? kErrorTextReserve : 0))
        return false;
    if (more > fewer)
        Memory::NarrowThreadGate(this, more - fewer);
    iBytesInUse = iBytesInUse - fewer + more;
    // A block counts with its full size from kLargeBlock on, so one that grows or shrinks across
    // that size enters or leaves the sum whole.
    iLargeBytes = iLargeBytes - (fewer >= kLargeBlock ? fewer : 0) + (more >= kLargeBlock ? more : 0);
    // A new large block: the script looks at its next instruction, and from there as often as it must.
    if (more >= kLargeBlock && more > fewer && RunsHere())
        LookNow();
    return true;
}

void ScriptBudget::CollectIfDue(lua_State* state)
{
    // What a collection takes it takes to give back more (the string table and buffers it shrinks):
    // never refused, or a full memory would end the script in the collection meant to spare it.
    if (iBytesInUse + GetOtherBytes() >= iByteLimit / 2)
    {
        bCollecting = true;
        lua_gc(state, LUA_GCCOLLECT, 0);
        bCollecting = false;
    }
    // Below half the limit no collection runs; only the mark moves on.
    MarkCollection();
}

void ScriptBudget::MarkCollection()
{
    const size_t held = iBytesInUse + GetOtherBytes();
    const size_t room = held < iByteLimit ? iByteLimit - held : 0;
    // The next collection is due when half the remaining room is used: with a limit of 100 and 60
    // held, at 80. The least growth keeps a nearly full memory from collecting at every look.
    iCollectMark = held + (room / 2 > kLeastCollectGrowth ? room / 2 : kLeastCollectGrowth);
}

void ScriptBudget::InstallHook(lua_State* state)
{
    lua_sethook(state, &CountHook, LUA_MASKCOUNT, kHookInterval);
    if (ScriptBudget* budget = Of(state))
        budget->pMainState = state;
}

// Call this while the state is still open: Of reads it, and a pMainState left behind would have
// LookNow set a hook on a closed state.
void ScriptBudget::ForgetState(lua_State* state)
{
    if (ScriptBudget* budget = Of(state); budget && budget->pMainState == state)
        budget->pMainState = nullptr;
}

// The cast is unchecked, so a state passed here must have been created with its ScriptBudget, or
// null, as allocator data.
ScriptBudget* ScriptBudget::Of(lua_State* state)
{
    void* data = nullptr;
    lua_getallocf(state, &data);
    return static_cast<ScriptBudget*>(data);
}

void ScriptBudget::CountHook(lua_State* state, lua_Debug*)
{
    ScriptBudget* budget = Of(state);
    if (!budget)
        return;
    // The interval in force until now, read before it is changed, is the number of instructions to
    // charge for.
    const int counted = lua_gethookcount(state);
    if (const int interval = budget->GetLookInterval(); interval != counted)
        lua_sethook(state, &CountHook, LUA_MASKCOUNT, interval);
    if (!budget->iDepth)
        return;
    budget->Spend(uint64_t(counted));
    // The answer is dropped because the test below reads iInstructionsLeft again.
    if (budget->iInstructionsLeft)
        (void)budget->IsOutOfTime();
    if (budget->iInstructionsLeft)
    {
        if (budget->iBytesInUse + budget->GetOtherBytes() >= budget->iCollectMark)
            budget->CollectIfDue(state);
        return;
    }
    // Raised again at every look until the outermost call ends; the protected calls game code has
    // pass it on (`ScriptLuaErrors`). Its text is an error's text: a script whose memory is full still
    // says why it stops.
    budget->OpenErrorTextReserve(true);
    lua_pushstring(state, budget->GetStopText());
    // Jumps out of the hook and does not return.
    lua_error(state);
}
}
