/*
 * Keeps the character buffers behind strings: blocks carved from per-size pools on the owner
 * thread, plain allocations with a small header elsewhere or for long texts. The inline calls in
 * the header fall through to `GetMemorySlow` and `ReleaseMemorySlow`, which first take back blocks
 * queued by other threads and then work on the pools. The pool lists, the hints into them and the
 * recent buffers belong to the owner thread; other threads share just the address table, which
 * tells them a buffer's kind, and the queue of remote releases. Each pool made or dropped must
 * change the list, the address order, the table and the hints together.
 */
#include "EngineCore/LowLevel/Foundation/StringManager.h"

#include "EngineCore/LowLevel/Foundation/MemoryGiveBack.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Quorin::EngineCore
{
namespace
{
// Built during static initialisation, on the main thread, and never destroyed.
alignas(StringManager) unsigned char gInstanceStorage[sizeof(StringManager)];
// Asks for the instance even if no static string has done so yet, since the thread that runs the
// constructor becomes the owner.
[[maybe_unused]] StringManager* gInstance = StringManager::GetInstance();

// A pool's storage start keeps its size class in its low bits.
constexpr uintptr_t kClassBits = 15;
// The class is or-ed into the address, so the address needs four zero low bits and the class must
// fit in them.
static_assert(alignof(std::max_align_t) > kClassBits && StringManager::kSizeClassCount <= kClassBits);
// Memory that goes back is judged by kind: long blocks, then each size class.
static_assert(MemoryGiveBack::kKindCount == StringManager::kSizeClassCount + 1);
}

StringManager* StringManager::Create() { return new (gInstanceStorage) StringManager(); }

StringManager::StringManager() : pOwnerTag(Thread::GetCurrentThreadTag()) {}

// Queued and recent blocks still count as used in their pools, so they go back while the member
// pools exist.
StringManager::~StringManager()
{
    ReturnRemoteBlocks();
    ReturnRecentBuffers();
}

// Turns a run-time size class into a template argument, passed to `f` as a constant. All branches
// must return one type, which is why callers whose branches differ spell out the lambda's return
// type. Callers must also handle the constant 0, which stands for long buffers and has no
// `SizeClass`.
template <typename F>
decltype(auto) StringManager::ForClass(uint32 sizeClass, F&& f)
{
    switch (sizeClass)
    {
    case 1: return f(std::integral_constant<uint32, 16>());
    case 2: return f(std::integral_constant<uint32, 32>());
    case 3: return f(std::integral_constant<uint32, 64>());
    case 4: return f(std::integral_constant<uint32, 128>());
    case 5: return f(std::integral_constant<uint32, 256>());
    default: return f(std::integral_constant<uint32, 0>());
    }
}

template <uint32 N>
StringManager::SizeClass<N>& StringManager::GetClass()
{
    if constexpr (N == 16)
        return oClass16;
    else if constexpr (N == 32)
        return oClass32;
    else if constexpr (N == 64)
        return oClass64;
    else if constexpr (N == 128)
        return oClass128;
    else
        return oClass256;
}

uint32 StringManager::GetBlocksPerPool(uint32 sizeClass)
{
    return ForClass(sizeClass, [](auto n) -> uint32 {
        if constexpr (n() == 0)
            return 0;
        else
            return SizeClass<n()>::kBlocksPerPool;
    });
}

// The blocks with their links, without the pool's header: class 3 has 4096 blocks of 64 + 16
// bytes, 327680 in all. Class 0 is answered first because its shift count would wrap around.
uint32 StringManager::GetStorageSize(uint32 sizeClass)
{
    return sizeClass ? GetBlocksPerPool(sizeClass) * ((16u << (sizeClass - 1)) + kPoolItemOverhead) : 0;
}

uint32 StringManager::GetPoolSize(uint32 sizeClass) { return sizeClass && sizeClass <= kSizeClassCount ? GetStorageSize(sizeClass) + ContainerBlock::kHeaderSize : 0; }

char* StringManager::GetLongMemory(uint32 length)
{
    // Short lengths come here too, from other threads or when no pool can serve, and are rounded
    // up to their capacity so that a string may grow in place as it would in a pool block: 20
    // characters take 32 + 16 = 48 bytes.
    uint32 size;
    if (!Memory::GetBlockSize(GetCapacity(length), 1, kLongHeaderSize, size))
        return nullptr;
    char* block = static_cast<char*>(QUORIN_ALLOCATE(size, kMemoryTagStrings));
    if (!block)
        return nullptr;
    MemoryGiveBack::NoteTaken(0, size);
    char* buffer = block + kLongHeaderSize;
    // The length fills the header's last four bytes; its first word is left to the owner account.
    std::memcpy(buffer - 4, &length, 4);
    return buffer;
}

void StringManager::ReleaseLongMemory(char* buffer)
{
    // The size comes from the stored length, not from the releasing caller, so it equals the one
    // allocated: 20 gives 48 again.
    uint32 length;
    std::memcpy(&length, buffer - 4, 4);
    const uint32 size = GetCapacity(length) + kLongHeaderSize;
    Memory::Free(buffer - kLongHeaderSize, size, kMemoryTagStrings);
    MemoryGiveBack::NoteFreed(0, size);
}

// Takes from the first pool with a free block, or makes a new pool. Null when the pool limit is
// reached or memory runs out; `GetMemorySlow` then falls back to a long block.
template <uint32 N>
char* StringManager::ObtainBlock(SizeClass<N>& sizeClass, uint32 sizeClassIndex)
{
    auto& pools = sizeClass.aPools;
    for (uint32 i = sizeClass.iFirstFreePool; i < pools.GetCount(); ++i)
        if (pools[i].HasFreeItems())
        {
            sizeClass.iFirstFreePool = i;
            return TakeBlock(pools[i]);
        }

    // Room in the address order is reserved before the pool is made, so the insertion below needs
    // no memory once the pool exists.
    if (iPoolCount == kMaxPools || !sizeClass.aByAddress.Reserve(pools.GetCount() + 1))
        return nullptr;
    const uint32 index = pools.AddEmpty(1, true);
    if (index == kNotFound)
        return nullptr;
    auto& pool = pools[index];
    if (!pool.Create(SizeClass<N>::kBlocksPerPool))
    {
        // The empty entry must go, or the pool list would hold an index that the address order
        // lacks.
        pools.RemoveLast();
        return nullptr;
    }
    const char* begin = static_cast<const char*>(pool.GetStorageBegin());
    uint32 at = 0;
    // Keeps the order ascending for the binary search in `ReleaseBlock`: with storages at 100 and
    // 300, one at 200 goes in at position 1.
    while (at < sizeClass.aByAddress.GetCount() && pools[sizeClass.aByAddress[at]].GetStorageBegin() < begin)
        ++at;
    sizeClass.aByAddress.InsertAt(at, index);
    sizeClass.iFirstFreePool = index;
    // Fewer pools live than slots exist, so a free slot is found.
    const uint32 rangeCount = iRangeCount.load(std::memory_order_relaxed);
    uint32 slot = 0;
    while (slot < rangeCount && aRanges[slot].load(std::memory_order_relaxed))
        ++slot;
    // The slot is filled before the count grows, so a thread that sees the new count also sees the
    // entry. Storage at 0x1000 of class 3 is stored as 0x1003.
    aRanges[slot].store(reinterpret_cast<uintptr_t>(begin) | sizeClassIndex, std::memory_order_release);
    if (slot == rangeCount)
        iRangeCount.store(rangeCount + 1, std::memory_order_release);
    ++iPoolCount;
    // New pools push the recent buffers towards their return: four pools of class 1, each 8192 ×
    // 32 = 262144 bytes and a header, pass the 1 MiB mark.
    iTakenSinceReturn += GetPoolSize(sizeClassIndex);
    return TakeBlock(pool);
}

// The pool must have a free block: the result of `Take` is used unchecked.
template <uint32 N>
char* StringManager::TakeBlock(BlockPool<N>& pool)
{
    MemoryGiveBack::NoteTaken(GetSizeClass(N), N + kPoolItemOverhead);
    return pool.Take()->aBytes;
}

// False when no pool of the class holds the buffer, which is how callers recognise a short text
// that lies in a plain allocation.
template <uint32 N>
bool StringManager::ReleaseBlock(SizeClass<N>& sizeClass, char* buffer)
{
    auto& pools = sizeClass.aPools;
    uint32 index = sizeClass.iLastReleasePool;
    // The hint may be out of range once pools were dropped, so it is checked before use.
    if (index >= pools.GetCount() || !pools[index].Contains(buffer))
    {
        // The last pool whose storage starts at or before the buffer.
        const auto& order = sizeClass.aByAddress;
        // With storages at 100, 300 and 500 and a buffer at 350, `lo` ends at 2 and the candidate
        // is entry 1, at 300. `Contains` then rejects a buffer lying in a gap between pools.
        uint32 lo = 0, hi = order.GetCount();
        while (lo < hi)
        {
            const uint32 mid = (lo + hi) / 2;
            if (static_cast<const char*>(pools[order[mid]].GetStorageBegin()) <= buffer)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0 || !pools[order[lo - 1]].Contains(buffer))
            return false;
        index = order[lo - 1];
    }
    auto& pool = pools[index];
    if (!pool.GetUsedCount())
        return false;
    pool.Return(reinterpret_cast<MemoryBlock<N>*>(buffer));
    MemoryGiveBack::NoteFreed(GetSizeClass(N), N + kPoolItemOverhead);
    sizeClass.iLastReleasePool = index;
    // Keeps the rule that pools before the first free one are full.
    if (index < sizeClass.iFirstFreePool)
        sizeClass.iFirstFreePool = index;
    // Comes last because it may drop the pool, after which `pool` and `index` no longer name it.
    if (pool.GetUsedCount() <= SizeClass<N>::kLowCount)
        OnPoolLow(sizeClass, index);
    return true;
}

template <uint32 N>
[[gnu::noinline]] void StringManager::OnPoolLow(SizeClass<N>& sizeClass, uint32 index)
{
    // `ReleaseBlock` calls this only at or below `kLowCount`, so a smaller value would miss pools
    // held by recent buffers alone. The largest class has the least: 1024 / 8 = 128 against 32.
    static_assert(SizeClass<N>::kLowCount >= kRecentCount);
    auto& pool = sizeClass.aPools[index];
    const uint32 used = pool.GetUsedCount();
    // A pool this low may be kept only by blocks waiting among the recent buffers: they go back at the
    // next call they do not serve.
    if (used > kRecentCount)
        return;
    // Raises the counter to its threshold, so the next `GetMemorySlow` on the owner thread empties
    // the recent buffers.
    iTakenSinceReturn = kRecentReturnBytes;
    if (used)
        return;
    uint32& spare = sizeClass.iSparePool;
    // An empty spare stays and this pool goes; a spare that is in use again gives its role to this
    // one.
    if (spare == kNotFound || spare == index || sizeClass.aPools[spare].GetUsedCount())
        spare = index;
    else
        ReleasePool(sizeClass, index);
}

// A few texts a game keeps of many hold their own pages, not their whole pool. A pool is walked once
// what was returned to it since its last walk matches what it still uses (its use halved, or more); a
// pool that empties is freed whole meanwhile.
void StringManager::GiveBackFreePages()
{
    if (!IsOwnerThread())
        return;
    // Blocks waiting among the recent buffers are used ones to their pools.
    ReturnRecentBuffers();
    for (uint32 sizeClass = 1; sizeClass <= kSizeClassCount; ++sizeClass)
        ForClass(sizeClass, [&](auto n) {
            if constexpr (n() != 0)
                for (auto& pool : GetClass<n()>().aPools)
                {
                    const uint32 used = pool.GetUsedCount();
                    // A class 1 pool counts as low up to 1024 used blocks: with 600 used it is
                    // walked once 600 have come back, not at 500.
                    if (used && used <= SizeClass<n()>::kLowCount && pool.GetReturnedSinceGiveBack() >= used)
                        pool.GiveBackFreePages();
                }
        });
}

template <uint32 N>
void StringManager::ReleasePool(SizeClass<N>& sizeClass, uint32 index)
{
    auto& pools = sizeClass.aPools;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(pools[index].GetStorageBegin());
    // Out of the table before the storage is freed: memory that holds a long buffer later is in no slot.
    const uint32 rangeCount = iRangeCount.load(std::memory_order_relaxed);
    for (uint32 slot = 0; slot < rangeCount; ++slot)
        if ((aRanges[slot].load(std::memory_order_relaxed) & ~kClassBits) == begin)
        {
            aRanges[slot].store(0, std::memory_order_release);
            break;
        }
    pools.RemoveAt(index);
    --iPoolCount;

    auto& order = sizeClass.aByAddress;
    // Later pools move down by one, so larger indices follow: dropping pool 0 turns the order 2,
    // 0, 1 into 1, 0. `i` advances only when nothing was removed.
    for (uint32 i = 0; i < order.GetCount();)
        if (order[i] == index)
            order.RemoveAt(i);
        else if (order[i++] > index)
            --order[i - 1];
    // Pools before the first free one are still full, and the hints only need to be in range.
    for (uint32* hint : {&sizeClass.iFirstFreePool, &sizeClass.iLastReleasePool})
        if (*hint > index)
            --*hint;
    // Dropping pool 1 makes spare 3 into 2. The check for `kNotFound` keeps that marker from being
    // decremented.
    if (sizeClass.iSparePool != kNotFound && sizeClass.iSparePool >= index)
        sizeClass.iSparePool = sizeClass.iSparePool == index ? kNotFound : sizeClass.iSparePool - 1;
}

template <uint32 N>
void StringManager::NoteTakingPool(const SizeClass<N>& sizeClass)
{
    RecentBuffers& recent = aRecent[GetSizeClass(N) - 1];
    recent.pTakingBegin = recent.pTakingEnd = nullptr;
    // With no such pool the range stays empty, and releases go to the pools instead of the recent
    // buffers.
    if (sizeClass.iFirstFreePool >= sizeClass.aPools.GetCount())
        return;
    const auto& pool = sizeClass.aPools[sizeClass.iFirstFreePool];
    recent.pTakingBegin = static_cast<const char*>(pool.GetStorageBegin());
    recent.pTakingEnd = static_cast<const char*>(pool.GetStorageEnd());
}

bool StringManager::ReleasePooled(uint32 sizeClass, char* buffer)
{
    return ForClass(sizeClass, [&](auto n) {
        if constexpr (n() == 0)
            return false;
        else
        {
            const bool released = ReleaseBlock(GetClass<n()>(), buffer);
            // Pools are dropped only within the release above, so refreshing the range here keeps
            // it from naming freed storage.
            NoteTakingPool(GetClass<n()>());
            return released;
        }
    });
}

// Reads only the atomic table, never the pool lists, so any thread may ask. An entry 0x1003 covers
// 0x1000 up to 0x51000, the 327680 bytes of class 3.
uint32 StringManager::FindSizeClass(const void* buffer) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(buffer);
    const uint32 count = iRangeCount.load(std::memory_order_acquire);
    for (uint32 i = 0; i < count; ++i)
    {
        const uintptr_t range = aRanges[i].load(std::memory_order_acquire);
        const uintptr_t begin = range & ~kClassBits;
        const uint32 sizeClass = uint32(range & kClassBits);
        if (range && at >= begin && at < begin + GetStorageSize(sizeClass))
            return sizeClass;
    }
    return 0;
}

bool StringManager::IsPoolBlock(const void* buffer) const { return FindSizeClass(buffer) != 0; }

uint32 StringManager::GetPoolCount(uint32 sizeClass) const
{
    return ForClass(sizeClass, [&](auto n) -> uint32 {
        if constexpr (n() == 0)
            return 0;
        else
            return GetClass<n()>().aPools.GetCount();
    });
}

void StringManager::ReturnRemoteBlocks()
{
    // Takes the whole queue in one step; acquire pairs with the release in `ReleaseMemorySlow`,
    // making the links written there visible.
    void* block = pRemoteReleases.exchange(nullptr, std::memory_order_acquire);
    while (block)
    {
        void* next;
        // The link lies in the block itself and must be read before the block, perhaps with its
        // pool, is given back.
        std::memcpy(&next, block, sizeof next);
        ReleasePooled(FindSizeClass(block), static_cast<char*>(block));
        block = next;
    }
}

void StringManager::ReturnRecentBuffers()
{
    for (uint32 i = 0; i < kSizeClassCount; ++i)
        while (aRecent[i].iCount)
        {
            char* buffer = aRecent[i].aBuffers[--aRecent[i].iCount];
            if (!ReleasePooled(i + 1, buffer))
                ReleaseLongMemory(buffer);
        }
    // Reset after the loop, because releases inside it can raise the counter again through
    // `OnPoolLow` when nothing waits any more.
    iTakenSinceReturn = 0;
}

char* StringManager::GetMemorySlow(uint32 length)
{
    // The buffer is charged as a whole by `GetMemory`; the pools and blocks behind it serve everyone.
    const Memory::Uncounted uncounted;
    if (!IsOwnerThread())
        return length ? GetLongMemory(length) : nullptr;
    // Both returns come before the search for a block, so what they free can serve this request.
    if (pRemoteReleases.load(std::memory_order_relaxed))
        ReturnRemoteBlocks();
    if (iTakenSinceReturn >= kRecentReturnBytes)
        ReturnRecentBuffers();

    const uint32 sizeClass = GetSizeClass(length);
    char* buffer = ForClass(sizeClass, [&](auto n) -> char* {
        if constexpr (n() == 0)
            return nullptr;
        else
            return ObtainBlock(GetClass<n()>(), sizeClass);
    });
    if (buffer)
        return buffer;
    // Reached by long texts and by short ones that no pool could serve.
    buffer = GetLongMemory(length);
    if (buffer)
        iTakenSinceReturn += length;
    return buffer;
}

void StringManager::ReleaseMemorySlow(uint32 length, char*& buffer)
{
    if (!length || !buffer)
        return;
    if (IsOwnerThread())
    {
        if (pRemoteReleases.load(std::memory_order_relaxed))
            ReturnRemoteBlocks();
        // A short buffer obtained on another thread is in no pool, so it is freed as a long one.
        if (!ReleasePooled(GetSizeClass(length), buffer))
            ReleaseLongMemory(buffer);
    }
    else if (FindSizeClass(buffer))
    {
        // Only the owner touches the pool lists: queue the block for it.
        void* head = pRemoteReleases.load(std::memory_order_relaxed);
        // A failed exchange loads the new head, so the link is rewritten on each try. The owner
        // only ever takes the whole queue, so a head that matches is still the right link.
        do
            std::memcpy(buffer, &head, sizeof head);
        while (!pRemoteReleases.compare_exchange_weak(head, buffer, std::memory_order_release, std::memory_order_relaxed));
    }
    else
        ReleaseLongMemory(buffer);
    buffer = nullptr;
}
}
