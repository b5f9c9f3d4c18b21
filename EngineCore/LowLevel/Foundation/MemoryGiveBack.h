#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <atomic>

namespace Quorin::EngineCore
{
// What the texts of one kind hold.
struct MemoryGiveBackLevel
{
    std::atomic<uint64> aHeld{0};
    // The highest since the last frame ended.
    std::atomic<uint64> aPeak{0};
};

// When the memory the texts dropped goes back to the system. glibc keeps what is freed (its heap's free
// pages stay resident until `malloc_trim`), and the string pools keep their blocks' pages; handing them
// back costs a walk, and pages handed back that a game takes again cost a fault each. So only what
// stayed unused goes back: the texts note what they hold, by kind (long blocks, and each size class of
// the pools, whose blocks serve no other), and after each frame (or outermost call outside frames) the
// level each kind reached is kept for a window of time. Once what a kind was grown to passes, by
// `kSlackBytes`, both what it holds now and the highest level of every earlier frame in the window,
// that much was not needed since: the memory goes back, between frames, never inside a script's call.
// A game that takes the same memory frame after frame keeps it (its earlier frames reached the same
// level); a game that drops a burst and plays on gives it back once the window has passed over the
// frames that held it; memory taken and dropped by one frame alone goes back after that frame.
class MemoryGiveBack
{
public:
    static constexpr uint64 kSlackBytes = uint64(8) << 20;
    // The window: the levels of the frames that ended in the last `kWindowSlots` slots of this length,
    // and in the current slot, so that it spans 8 to 10 s.
    static constexpr uint64 kSlotNanoseconds = 2'000'000'000;
    static constexpr uint32 kWindowSlots = 4;
    // Long blocks, then the pools' size classes 1 to 5.
    static constexpr uint32 kKindCount = 6;

    // What the texts of a kind hold, from any thread: one relaxed addition, and a store when it is the
    // kind's highest since the last frame ended.
    static void NoteTaken(uint32 kind, uint64 bytes)
    {
        MemoryGiveBackLevel& noted = aLevels[kind];
        const uint64 level = noted.aHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        uint64 peak = noted.aPeak.load(std::memory_order_relaxed);
        while (level > peak && !noted.aPeak.compare_exchange_weak(peak, level, std::memory_order_relaxed))
        {
        }
        MarkNoted();
    }
    static void NoteFreed(uint32 kind, uint64 bytes)
    {
        aLevels[kind].aHeld.fetch_sub(bytes, std::memory_order_relaxed);
        MarkNoted();
    }

    // After a frame, or an outermost call outside frames, on the thread that ran it: two loads when the
    // texts took and dropped nothing since the last and nothing waits to go back (a frame that notes
    // nothing is at the level the last one ended at, which the window holds already).
    static void AfterFrame()
    {
        if (aNoted.load(std::memory_order_relaxed) || aWaiting.load(std::memory_order_relaxed))
            Judge();
    }
    // How many times unused memory went back, ever.
    [[nodiscard]] static uint32 GetCount() { return aCount.load(std::memory_order_relaxed); }

private:
    static void MarkNoted()
    {
        if (!aNoted.load(std::memory_order_relaxed))
            aNoted.store(true, std::memory_order_relaxed);
    }
    static void Judge();
    static void GiveBack();

    static inline std::atomic<bool> aNoted{false};
    // Some kind was grown past what it holds by more than the slack: it may go back once the window
    // has passed over the frames that held it.
    static inline std::atomic<bool> aWaiting{false};

    static inline MemoryGiveBackLevel aLevels[kKindCount];
    static inline std::atomic<uint32> aCount{0};
};
}
