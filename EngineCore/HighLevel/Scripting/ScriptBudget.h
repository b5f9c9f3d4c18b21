#pragma once

#include <cstddef>
#include <cstdint>

struct lua_Debug;
struct lua_State;

namespace Quorin::EngineCore
{
// What one game's scripts may take: instructions per outermost call and bytes of Lua memory. The
// state's allocator and its count hook find it through the allocator's user data. The limits bind
// only while the engine runs script code (`Enter`..`Leave`), so the engine's own work on the state
// between calls never meets a refusal outside a protected call.
class ScriptBudget
{
public:
    static constexpr uint64_t kDefaultInstructions = 200'000'000;
    static constexpr size_t kDefaultBytes = size_t(256) << 20;
    // Instructions between two looks of the count hook.
    static constexpr int kHookInterval = 1000;

    void SetInstructionLimit(uint64_t count) { iInstructionLimit = count; }
    uint64_t GetInstructionLimit() const { return iInstructionLimit; }
    void SetByteLimit(size_t bytes) { iByteLimit = bytes; }
    size_t GetByteLimit() const { return iByteLimit; }
    size_t GetBytesInUse() const { return iBytesInUse; }
    float GetUseRatio() const { return iByteLimit ? float(double(iBytesInUse) / double(iByteLimit)) : 0.0f; }

    // Around every protected call of script code; the outermost one starts a fresh instruction count.
    void Enter();
    void Leave();

    // The allocator's accounting: false when growing by `more` bytes would pass the limit.
    bool Take(size_t fewer, size_t more);
    // Installs the count hook on a state opened with this budget.
    static void InstallHook(lua_State* state);

private:
    static void CountHook(lua_State* state, lua_Debug* debug);

    uint64_t iInstructionLimit = kDefaultInstructions;
    uint64_t iInstructionsLeft = 0;
    size_t iByteLimit = kDefaultBytes;
    size_t iBytesInUse = 0;
    uint32_t iDepth = 0;
};
}
