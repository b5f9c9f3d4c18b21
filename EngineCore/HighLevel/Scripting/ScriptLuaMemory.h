#pragma once

#include <cstddef>

namespace Quorin::EngineCore
{
// Lua's allocator, routed to the engine's string pools. Lua takes for granted that a shrinking
// reallocation never fails: when the pools have no smaller block, the old block is kept and its true
// length remembered here, so that it goes back to its own pool later.
class ScriptLuaMemory
{
public:
    // The `lua_Alloc` of every engine state; `userData` is the game's `ScriptBudget`, or null for
    // none. A request past the budget fails as when memory runs out.
    static void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize) noexcept;
    // What the pools take for a block of Lua's `size`: what the budget counts.
    [[nodiscard]] static size_t GetTakenSize(size_t size);
    // Blocks kept at a larger length than Lua believes.
    [[nodiscard]] static unsigned GetKeptBlockCount();

    // The largest block Lua may grow a block to; a larger request fails as when memory runs out.
    // The loader of precompiled chunks bounds it by the chunk's size, because the library allocates
    // the lengths a chunk declares before it reads them.
    static size_t SetBlockLimit(size_t limit);

    // For tests: makes the next `count` pool requests fail.
    static void FailNextRequests(unsigned count);

private:
    static void* Reallocate(void* block, size_t oldSize, size_t newSize);
};
}
