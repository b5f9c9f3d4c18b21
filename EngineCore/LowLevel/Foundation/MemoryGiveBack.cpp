#include "EngineCore/LowLevel/Foundation/MemoryGiveBack.h"

#include "EngineCore/LowLevel/Foundation/StringManager.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <time.h>

namespace Quorin::EngineCore
{
namespace
{
struct Slot
{
    uint64 iNumber = 0;
    uint64 iPeak = 0;
};

// What the judgement keeps of a kind: written by the one thread that holds `gJudging`.
struct Window
{
    Slot aSlots[MemoryGiveBack::kWindowSlots + 1];
    // What the kind was grown to since memory last went back.
    uint64 iGrown = 0;
};

Window gWindows[MemoryGiveBack::kKindCount];
std::atomic_flag gJudging;

uint64 ReadCoarseClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64(now.tv_sec) * 1'000'000'000u + uint64(now.tv_nsec);
}

// Whether what `window`'s kind was grown to (this frame's `peak` included) passes by the slack both
// `level` and the earlier frames' levels; this frame's `peak` joins the window after that judgement, so
// what one frame alone took and dropped goes back.
bool IsDue(Window& window, uint64 slot, uint64 level, uint64 peak)
{
    window.iGrown = std::max(window.iGrown, peak);
    uint64 earlier = 0;
    for (const Slot& recent : window.aSlots)
        if (recent.iNumber <= slot && recent.iNumber + MemoryGiveBack::kWindowSlots >= slot)
            earlier = std::max(earlier, recent.iPeak);
    Slot& current = window.aSlots[slot % (MemoryGiveBack::kWindowSlots + 1)];
    if (current.iNumber != slot)
        current = {slot, 0};
    current.iPeak = std::max(current.iPeak, peak);
    return window.iGrown >= std::max(earlier, level) + MemoryGiveBack::kSlackBytes;
}
}

void MemoryGiveBack::Judge()
{
    if (gJudging.test_and_set(std::memory_order_acquire))
        return;
    aNoted.store(false, std::memory_order_relaxed);
    const uint64 slot = ReadCoarseClock() / kSlotNanoseconds;
    uint64 levels[kKindCount];
    bool due = false;
    for (uint32 kind = 0; kind < kKindCount; ++kind)
    {
        MemoryGiveBackLevel& noted = aLevels[kind];
        levels[kind] = noted.aHeld.load(std::memory_order_relaxed);
        // The next frame's highest starts from where this one ends.
        const uint64 peak = std::max(noted.aPeak.exchange(levels[kind], std::memory_order_relaxed), levels[kind]);
        due = IsDue(gWindows[kind], slot, levels[kind], peak) || due;
    }
    if (due)
    {
        GiveBack();
        // Every kind's free memory went: each is grown to what it holds.
        for (uint32 kind = 0; kind < kKindCount; ++kind)
            gWindows[kind].iGrown = levels[kind];
    }
    bool waiting = false;
    for (uint32 kind = 0; kind < kKindCount; ++kind)
        waiting = waiting || gWindows[kind].iGrown >= levels[kind] + kSlackBytes;
    aWaiting.store(waiting, std::memory_order_relaxed);
    gJudging.clear(std::memory_order_release);
}

void MemoryGiveBack::GiveBack()
{
    aCount.fetch_add(1, std::memory_order_relaxed);
    // The pools first: the pages they give back are in no free list of the C library's.
    StringManager::GetInstance()->GiveBackFreePages();
#if defined(__GLIBC__)
    // Every arena's free pages, interior ones too.
    malloc_trim(0);
#endif
}
}
