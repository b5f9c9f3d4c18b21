#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
// A side index from key hashes to positions in a sorted table, so that a lookup probes a slot or two
// instead of reading a key at each halving step. Open addressing with linear probing; a slot holds the
// key's hash, to pass other keys without reading them, and its position plus one (0: empty). Changes at
// the end of the table keep it current; others leave it stale until it is built again.
template <uint8 Tag = 0>
class HashIndex
{
public:
    // Smaller tables search by halving and keep no index.
    static constexpr uint32 kMinCount = 16;

    [[nodiscard]] static uint32 HashBytes(const char* data, uint32 count)
    {
        constexpr uint64 kMultiplier = 0x9E3779B97F4A7C15ull;
        const bool whole = count >= 8;
        uint64 hash = count * kMultiplier;
        uint64 word;
        for (; count >= 8; data += 8, count -= 8)
        {
            std::memcpy(&word, data, 8);
            hash = (hash ^ word) * kMultiplier;
            hash ^= hash >> 29;
        }
        // The tail: the last eight bytes again when there were eight, else byte by byte.
        word = 0;
        if (count && whole)
            std::memcpy(&word, data + count - 8, 8);
        else
            for (uint32 i = 0; i < count; ++i)
                word = word << 8 | uint8(data[i]);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
        return uint32(hash);
    }

    // Whether `Find` answers for the whole table.
    [[nodiscard]] bool IsCurrent() const { return aSlots.GetCount() != 0 && !bStale; }

    // The position whose key `matches` accepts among those of `hash`; kNotFound when there is none.
    template <typename F>
    [[nodiscard]] uint32 Find(uint32 hash, F&& matches) const
    {
        const uint32 mask = aSlots.GetCount() - 1;
        const Slot* slots = aSlots.GetData();
        for (uint32 at = hash & mask;; at = (at + 1) & mask)
        {
            const Slot slot = slots[at];
            if (!slot.iStored)
                return kNotFound;
            if (slot.iHash == hash && matches(slot.iStored - 1))
                return slot.iStored - 1;
        }
    }

    // Indexes `count` entries whose hashes `hashOf(position)` gives; below kMinCount, or when memory runs
    // out, the table goes without.
    template <typename F>
    void Build(uint32 count, F&& hashOf)
    {
        Clear();
        if (count < kMinCount || !Allocate(count))
            return;
        for (uint32 i = 0; i < count; ++i)
            Place(hashOf(i), i + 1);
        iUsed = count;
    }

    // An entry added at the end, `position`. False when the index must be built again (it reached
    // kMinCount or its load limit); a stale index waits for `IsDue`.
    bool Append(uint32 hash, uint32 position)
    {
        if (bStale)
            return true;
        if (!IsCurrent() || (iUsed + 1) * 4 > aSlots.GetCount() * 3)
            return position + 1 < kMinCount;
        Place(hash, position + 1);
        ++iUsed;
        return true;
    }

    // The last entry, at `position`, of `hash`, leaves.
    void RemoveLast(uint32 hash, uint32 position)
    {
        if (!IsCurrent())
            return;
        const uint32 mask = aSlots.GetCount() - 1;
        Slot* slots = aSlots.GetData();
        uint32 hole = hash & mask;
        while (slots[hole].iStored != position + 1)
            hole = (hole + 1) & mask;
        // Entries further along the run move into the hole when their home slot allows it.
        for (uint32 at = (hole + 1) & mask; slots[at].iStored; at = (at + 1) & mask)
            if (((at - (slots[at].iHash & mask)) & mask) >= ((at - hole) & mask))
            {
                slots[hole] = slots[at];
                hole = at;
            }
        slots[hole].iStored = 0;
        --iUsed;
    }

    // An entry came or went before the end: the positions behind it moved. Renumbering them on every
    // change would cost more than moving the entries does, so the index waits until lookups call for it.
    void Invalidate()
    {
        bStale = true;
        iLookups = 0;
    }

    // Counts a lookup in a table of `count` entries; true when the index should be built again. As many
    // lookups as entries pay for a build, so tables that change between lookups keep searching by halving.
    [[nodiscard]] bool IsDue(uint32 count)
    {
        if (!bStale || count < kMinCount)
            return false;
        return ++iLookups >= count;
    }

    void Clear()
    {
        aSlots.RemoveAll();
        iUsed = 0;
        iLookups = 0;
        bStale = false;
    }

private:
    // A power of two at least a third above `count`, so probe runs stay short.
    bool Allocate(uint32 count)
    {
        uint64 capacity = 32;
        while (capacity * 3 < uint64(count) * 4 + 4 || capacity < uint64(count) * 2)
            capacity *= 2;
        if (!aSlots.Reserve(capacity))
            return false;
        std::memset(&aSlots[aSlots.AddEmpty(uint32(capacity), false)], 0, capacity * sizeof(Slot));
        return true;
    }

    void Place(uint32 hash, uint32 stored)
    {
        const uint32 mask = aSlots.GetCount() - 1;
        uint32 at = hash & mask;
        while (aSlots[at].iStored)
            at = (at + 1) & mask;
        aSlots[at] = Slot{hash, stored};
    }

    struct Slot
    {
        uint32 iHash;
        // The entry's position plus one; 0 for an empty slot.
        uint32 iStored;
    };

    Array<Slot, Tag> aSlots;
    uint32 iUsed = 0;
    uint32 iLookups = 0;
    bool bStale = false;
};
}
