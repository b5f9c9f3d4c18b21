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
    // The `lua_Alloc` of every engine state; `userData` is unused.
    static void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize) noexcept;
    // The share of a script memory budget in use: there is no budget, so always 0.
    static float GetUseRatio() { return 0.0f; }
    // Blocks kept at a larger length than Lua believes.
    static unsigned GetKeptBlockCount();

    // The largest block Lua may grow a block to; a larger request fails as when memory runs out.
    // The loader of precompiled chunks bounds it by the chunk's size, because the library allocates
    // the lengths a chunk declares before it reads them.
    static size_t SetBlockLimit(size_t limit);

    // For tests: makes the next `count` pool requests fail.
    static void FailNextRequests(unsigned count);
};
}
