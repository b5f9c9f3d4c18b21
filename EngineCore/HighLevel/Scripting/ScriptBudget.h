#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptClock.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/MemoryGiveBack.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

#include <cstddef>
#include <cstdint>

struct lua_Debug;
struct lua_State;

namespace Quorin::EngineCore
{
// What one game's scripts may take: instructions and time per frame (per outermost call outside
// frames), and bytes: of Lua memory and of what scripts keep in engine containers (tables, hash
// tables, texts of the data packages, XML documents), counted together. The state's allocator and its count hook find
// it through the allocator's user data; the containers' allocations reach the budget that runs
// through a gate on their memory tag. What the engine takes on that thread meanwhile (its copies of
// a script's texts and tables, its results before they reach Lua, and what it keeps of them) is
// charged to the budget's account through the thread's gate (`Memory::OpenThreadGate`), and stays
// counted until it is freed: a function that would take the script past its limit is refused
// before it copies, whichever function it is. The limits bind only while the engine runs script code
// (`Enter`..`Leave`) on the thread that entered, so the engine's own work between calls never meets a
// refusal outside a protected call.
class ScriptBudget
{
public:
    ScriptBudget();
    ~ScriptBudget();
    ScriptBudget(const ScriptBudget&) = delete;
    ScriptBudget& operator=(const ScriptBudget&) = delete;

    static constexpr uint64_t kDefaultInstructions = 200'000'000;
    static constexpr size_t kDefaultBytes = size_t(256) << 20;
    // Instructions between two looks of the count hook.
    static constexpr int kHookInterval = 1000;
    // Bytes a script makes in one step (a new string, a table's growth, a copy the engine makes for
    // it) cost one instruction for each 16: a step that copies 32 MiB pays 2,097,152.
    static constexpr uint64_t kBytesPerInstruction = 16;
    // The time the scripts of one frame (of one outermost call outside frames) may run, whatever the
    // charges say: it holds where no charge is made (compiling, Lua comparing long strings, coroutines
    // too short for the hook, engine calls that pay nothing). It is the thread's running time
    // (`ScriptClock`): a process stopped or kept off its core meanwhile loses none of it. The clock
    // is looked at wherever control comes back to the engine: every look of the count hook, in every
    // coroutine, the entry and return of every engine function, every pass of a loop whose count a
    // script chooses, every piece a compile reads.
    static constexpr uint64_t kDefaultTimeLimit = 20'000'000'000;
    // While Lua blocks of 64 KiB or more live, one instruction may go over them: the hook looks more
    // often, so that a look's span goes over about 64 MiB at most.
    static constexpr size_t kLargeBlock = size_t(64) << 10;
    static constexpr size_t kLookBytes = size_t(64) << 20;
    // An engine call given a table of this many elements or more may be long: the clock is read at the
    // next look rather than at the 16th (`ScriptClock::Now`). (A long text is a large Lua block: the
    // count then looks every few instructions.)
    static constexpr uint32_t kLargeCount = 4096;
    // Lua collects its garbage once its use doubles, and never when an allocation fails: once a game's
    // scripts hold half their bytes, the count hook collects in full each time Lua's use passes halfway
    // from what lived after the last collection to the limit (at least this much later), so a game
    // whose live data stays within three quarters of its limit never meets a refusal.
    static constexpr size_t kLeastCollectGrowth = size_t(1) << 20;
    // What the text of an error that ends a script may take past the byte limit: a script stopped
    // with its memory full (by the instruction budget or anything else) still says why, and where.
    static constexpr size_t kErrorTextReserve = 4096;

    void SetInstructionLimit(uint64_t count) { iInstructionLimit = count; }
    [[nodiscard]] uint64_t GetInstructionLimit() const { return iInstructionLimit; }
    // Nanoseconds.
    void SetTimeLimit(uint64_t nanoseconds);
    [[nodiscard]] uint64_t GetTimeLimit() const { return iTimeLimit; }
    // The next collection is due halfway from what lives now to the new limit.
    void SetByteLimit(size_t bytes)
    {
        iByteLimit = bytes;
        MarkCollection();
        PublishBound();
    }
    [[nodiscard]] size_t GetByteLimit() const { return iByteLimit; }
    // Lua's bytes alone.
    [[nodiscard]] size_t GetBytesInUse() const { return iBytesInUse; }
    // What the engine took for the scripts and keeps: charged to the budget until it is freed.
    [[nodiscard]] size_t GetKeptBytes() const { return pAccount ? size_t(pAccount->GetKept()) : 0; }
    [[nodiscard]] float GetUseRatio() const { return iByteLimit ? float(double(iBytesInUse) / double(iByteLimit)) : 0.0f; }

    // Around every protected call of script code; the outermost one starts a fresh instruction count
    // (outside a frame) and makes this the current budget until its `Leave`. Inline: every handler
    // call passes here.
    void Enter()
    {
        if (iDepth++ != 0)
            return;
        if (!bFrame)
            Refill();
        pPrevious = pCurrent;
        pCurrent = this;
        pThread = Thread::GetCurrentThreadTag();
        OpenThreadGate();
    }
    void Leave()
    {
        if (!iDepth || --iDepth != 0)
            return;
        CloseThreadGate();
        // Only a transfer in flight reads it; one made later publishes it as it is made.
        if (pAccount && pAccount->GetHolds())
            PublishBound();
        if (pCurrent == this)
        {
            pCurrent = pPrevious;
            bReserveOpen = false;
        }
        if (!bFrame && !pCurrent)
            MemoryGiveBack::AfterFrame();
    }
    // Around the making of an error's text; an error raised meanwhile leaves it open until the
    // outermost call ends.
    void OpenErrorTextReserve(bool open) { bReserveOpen = open; }
    // Between these, every outermost call shares one fill: a frame delivers any number of handlers,
    // and none may hold it much longer than one spent budget.
    void BeginFrame()
    {
        Refill();
        bFrame = true;
    }
    // What the frames dropped and did not take again goes back to the system after a frame, never
    // inside a script's call (see `MemoryGiveBack`); likewise after an outermost call outside frames.
    void EndFrame()
    {
        bFrame = false;
        if (!pCurrent)
            MemoryGiveBack::AfterFrame();
    }
    // The budget of the script code that runs; null outside script calls.
    [[nodiscard]] static ScriptBudget* GetCurrent() { return pCurrent; }

    // Work the engine does in C on a script's behalf (pattern steps), counted as instructions: the
    // count hook never fires inside C code, so this is what keeps C functions within the budget.
    // Once it is spent, the hook stops the script at its next look.
    void Spend(uint64_t work) { iInstructionsLeft = work < iInstructionsLeft ? iInstructionsLeft - work : 0; }
    // `Spend` on the budget of the script that runs on this thread: false, with the budget spent,
    // when what was left did not cover the work. True outside script calls.
    static bool SpendForCurrent(uint64_t work);
    // `SpendForCurrent` for `bytes` made, at `kBytesPerInstruction`; when this spends the budget, the
    // script stops at its next instruction rather than at the hook's next look.
    static bool SpendBytesForCurrent(uint64_t bytes);
    // The script that runs stops at its next instruction (its budget spent).
    static void StopCurrentSoon();
    [[nodiscard]] uint64_t GetInstructionsLeft() const { return iInstructionsLeft; }
    // True once the running call, or the frame, has no instructions left, or was found out of time:
    // whatever script code runs now is stopped at the hook's next look, so nothing may catch that stop
    // and go on, and a handler not yet started is better not started. (The clock is not read here: the
    // look or engine call that first finds the time past spends the budget, and a handler started
    // meanwhile meets one within the hook's interval.)
    [[nodiscard]] bool IsSpent() const { return (iDepth || bFrame) && !iInstructionsLeft; }
    // While a frame or a call runs: true once its time is run (the budget is then spent). For the
    // engine's own loops between its calls, on the thread that runs them.
    [[nodiscard]] bool IsLate() { return (iDepth || bFrame) && ScriptClock::Now() >= oClock.GetDeadline() && IsOutOfTime(); }
    // Why the script that ran out stops: "instruction budget exceeded", or the time bound's text.
    [[nodiscard]] const char* GetStopText() const { return bOutOfTime ? aTimeText : "instruction budget exceeded"; }
    [[nodiscard]] static const char* GetCurrentStopText() { return pCurrent ? pCurrent->GetStopText() : "instruction budget exceeded"; }
    // On entry to every engine function a script calls: past the deadline, the budget is spent and
    // the calling thread (a coroutine's too) stops at its next instruction, with the hook's text.
    // Inline: every call of an engine function passes here.
    [[gnu::always_inline]] static void LookAtClock(lua_State* state)
    {
        ScriptBudget* budget = pCurrent;
        if (budget && ScriptClock::Now() >= budget->oClock.GetDeadline() && budget->RunsHere() && budget->IsOutOfTime())
            budget->StopOnTime(state);
    }
    // On leaving every engine function: a script found out of time inside it stops at its next
    // instruction, on the thread that called. (One whose work spent its instructions meets the hook's
    // next look, and sees the answers of the work refused meanwhile.)
    [[gnu::always_inline]] static void LookOnReturn(lua_State* state)
    {
        if (ScriptBudget* budget = pCurrent; budget && (budget->bOutOfTime || budget->bCutShort) && budget->RunsHere())
            budget->StopOnTime(state);
    }
    // At every pass of a loop in an engine function whose count a script chooses (results pushed, a
    // table or a text walked, a list built): true once the script that runs on this thread is out of
    // time or instructions. The loop then ends its call, and the face that called it stops the script
    // at its next instruction: the call's cut result is never the script's.
    [[nodiscard, gnu::always_inline]] static bool MustStop()
    {
        ScriptBudget* budget = pCurrent;
        if (!budget)
            return false;
        if (budget->iInstructionsLeft && ScriptClock::Now() < budget->oClock.GetDeadline())
            return false;
        if (!budget->RunsHere() || (budget->iInstructionsLeft && !budget->IsOutOfTime()))
            return false;
        budget->bCutShort = true;
        return true;
    }
    // `MustStop` at every `kPassesPerLook`-th pass of a loop whose passes take nanoseconds each, where
    // one call over a table as large as the memory limit allows takes seconds (far reads at random).
    [[nodiscard, gnu::always_inline]] static bool MustStopAtPass(uint32_t pass) { return !(pass % kPassesPerLook) && MustStop(); }
    static constexpr uint32_t kPassesPerLook = 256;
    // True once the running script has run its time (it is then spent); on the thread it runs on.
    [[nodiscard]] bool IsOutOfTime() { return bOutOfTime || MeetsDeadline(oClock.IsPast()); }
    // The running script, on `state`'s thread, is out of time: it stops at its next instruction.
    void StopOnTime(lua_State* state);
    // True while this budget's script code runs on the calling thread.
    [[nodiscard]] bool RunsHere() const;
    // The budget a state was opened with; null for a state without one.
    [[nodiscard]] static ScriptBudget* Of(lua_State* state);
    // What the limit leaves to Lua, the containers and the engine's takings on the script's thread
    // together.
    [[nodiscard]] size_t GetBytesLeft() const;
    // The most work, and the longest text in bytes, that a C function may still make for the script
    // that runs: what its budget has left, or `fallback` outside script calls.
    [[nodiscard]] static uint64_t GetWorkAllowance(uint64_t fallback);
    [[nodiscard]] static uint64_t GetByteAllowance(uint64_t fallback);
    // `GetByteAllowance` beside what Lua, the containers and the engine's stores from earlier calls
    // hold: what the running call took itself passes, and the making of a result takes its place.
    [[nodiscard]] static uint64_t GetKeptAllowance(uint64_t fallback);

    // The warning of something a script keeps refused for lack of memory, naming the limit of the
    // script that runs: "Not enough script memory for <what> of <bytes> bytes ...".
    static void LogRefused(const char* what, uint64_t bytes);

    // The allocator's accounting: false when growing by `more` bytes would pass the limit.
    bool Take(size_t fewer, size_t more);
    // The allocator's charge for a block grown by `bytes`, made by the script that runs.
    void PayForGrowth(size_t bytes);
    // Installs the count hook on a state opened with this budget, its main thread; `ForgetState`
    // before the state closes.
    static void InstallHook(lua_State* state);
    static void ForgetState(lua_State* state);

private:
    static void CountHook(lua_State* state, lua_Debug* debug);
    [[nodiscard]] static bool ValueGate(uint64_t inUse, uint64_t more);
    // What the containers hold and what the engine took for the scripts and keeps.
    [[nodiscard]] size_t GetOtherBytes() const;
    static uint64_t GetThreadWindow(void* budget);
    // What the threads that work for the scripts (their transfers) may charge: the window as a transfer
    // is made (`Memory::PublishThreadWindow`), as each outermost call ends while one is in flight, and
    // wherever the limit changes.
    void PublishBound() const;
    static void LogThreadRefusal(void* budget, uint64_t bytes);
    // Around the outermost call, on the thread that entered.
    void OpenThreadGate()
    {
        iKeptAtEnter = GetKeptBytes();
        oThreadBefore = Memory::OpenThreadGate(&kThreadGate, this, pAccount);
    }
    void CloseThreadGate()
    {
        if (pThread == Thread::GetCurrentThreadTag())
            Memory::CloseThreadGate(oThreadBefore);
    }
    static const Memory::ThreadGate kThreadGate;
    // A fresh fill of instructions and time.
    void Refill()
    {
        iInstructionsLeft = iInstructionLimit;
        oClock.Start(iTimeLimit);
        bOutOfTime = false;
        bCutShort = false;
    }
    bool MeetsDeadline(bool past)
    {
        if (past)
            RunOutOfTime();
        return past;
    }
    void RunOutOfTime()
    {
        iInstructionsLeft = 0;
        bOutOfTime = true;
    }
    // At a look of the count hook: a full collection when what the scripts hold has passed the mark.
    void CollectIfDue(lua_State* state);
    // The mark, from what the scripts hold now.
    void MarkCollection();
    // The hook's interval for what lives now.
    [[nodiscard]] int GetLookInterval() const;
    // The script stops at its next instruction (when it runs on the state's main thread).
    void LookNow();

    uint64_t iInstructionLimit = kDefaultInstructions;
    uint64_t iInstructionsLeft = 0;
    size_t iByteLimit = kDefaultBytes;
    size_t iBytesInUse = 0;
    // What Lua, the containers and the engine's stores hold together when the hook looks whether a
    // collection is due: the engine's stores may grow between collections, in another call.
    size_t iCollectMark = 0;
    uint32_t iDepth = 0;
    bool bFrame = false;
    bool bReserveOpen = false;
    bool bCollecting = false;
    // A loop ended a call for the spent budget: its script stops as the call returns.
    bool bCutShort = false;
    ScriptBudget* pPrevious = nullptr;
    lua_State* pMainState = nullptr;
    size_t iLargeBytes = 0;
    uint64_t iTimeLimit = kDefaultTimeLimit;
    ScriptClock oClock;
    bool bOutOfTime = false;
    char aTimeText[64] = {};
    const void* pThread = nullptr;
    MemoryAccount* pAccount = nullptr;
    // What the account held as the outermost call began: the call's own copies pass.
    size_t iKeptAtEnter = 0;
    Memory::ThreadState oThreadBefore{};
    static inline ScriptBudget* pCurrent = nullptr;
};

// A Lua face of the engine's behind the clock's look (`ScriptBudget::LookAtClock`): every engine
// function a script calls is one.
template <auto Function>
int ScriptClocked(lua_State* state) noexcept
{
    ScriptBudget::LookAtClock(state);
    const int results = Function(state);
    ScriptBudget::LookOnReturn(state);
    return results;
}
}
