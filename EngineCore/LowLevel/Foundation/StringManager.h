#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Pool.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace Quorin::EngineCore
{
// Supplies the character buffers of `String`. On the thread that built it (the main thread), buffers of
// up to 256 bytes come from fixed-size blocks in large pools, so names are built and dropped without heap
// calls; longer buffers, and every request from another thread, are plain allocations carrying their length.
// A pool block released on another thread is handed back to the owner, which returns it on its next call.
// A pool whose blocks are all free is given back, but for one spare per size class, and what stays unused
// leaves the process between frames (see `MemoryGiveBack`), so memory a game drops is the system's again;
// a pool left with few used blocks gives back the pages that hold none.
class StringManager
{
public:
    template <uint32 N>
    struct MemoryBlock
    {
        alignas(16) char aBytes[N];
    };
    using MemoryBlock16 = MemoryBlock<16>;
    using MemoryBlock32 = MemoryBlock<32>;
    using MemoryBlock64 = MemoryBlock<64>;
    using MemoryBlock128 = MemoryBlock<128>;
    using MemoryBlock256 = MemoryBlock<256>;

    static constexpr uint32 kSizeClassCount = 5;
    static constexpr uint32 kLargestPooledLength = 256;
    // The pools keep no used list: a taken block's links are the manager's (`kOwnerOffset`).
    template <uint32 N>
    using BlockPool = Pool<MemoryBlock<N>, kMemoryTagStrings, false>;
    // What a pool takes beside each block: the same for every size class, all aligned alike.
    static constexpr uint32 kPoolItemOverhead = uint32(BlockPool<16>::kItemOverhead);
    static_assert(BlockPool<256>::kItemOverhead == kPoolItemOverhead);
    // Long buffers: a header whose last word holds the length asked for, so the text starts 16-byte
    // aligned.
    static constexpr uint32 kLongHeaderSize = 16;
    // Every buffer's first word in front of it (a pool block's first link, a long block's header)
    // names the account it is charged to: a buffer taken for a running script stays its own until
    // it is released, on whichever thread.
    static constexpr uint32 kOwnerOffset = 16;
    static_assert(kPoolItemOverhead == kOwnerOffset && kLongHeaderSize == kOwnerOffset);
    // What a long block takes beside its text: its header, the allocator's and the C allocator's own word.
    static constexpr uint32 kLongBlockOverhead = kLongHeaderSize + Memory::kBlockHeaderSize + sizeof(size_t);

    // The process-wide instance; it lives until the process ends, so strings held by statics may be
    // released at any point of shutdown.
    [[nodiscard]] static StringManager* GetInstance()
    {
        static StringManager* instance = Create();
        return instance;
    }

    StringManager();
    ~StringManager();
    StringManager(const StringManager&) = delete;
    StringManager& operator=(const StringManager&) = delete;

    // A buffer of at least `GetCapacity(length)` bytes, content undefined; null only for 0 bytes off the
    // owner thread or when memory runs out.
    [[nodiscard]] char* GetMemory(uint32 length)
    {
        MemoryAccount* account = tMemoryThread.pAccount ? Memory::TakeForThread(GetTakenSize(length)) : nullptr;
        if (account == Memory::kRefused)
            return nullptr;
        // Strings come and go in bursts of a few sizes: the owner's latest releases serve it inline.
        RecentBuffers* recent = GetRecent(length);
        char* buffer = recent && recent->iCount ? recent->aBuffers[--recent->iCount] : GetMemorySlow(length);
        if (buffer)
            SetOwner(buffer, account);
        else if (account)
            Memory::GiveBack(account, GetTakenSize(length));
        return buffer;
    }
    // `length` must be the one the buffer was obtained for, or another of the same capacity. Sets `buffer` to null.
    void ReleaseMemory(uint32 length, char*& buffer)
    {
        if (MemoryAccount* account = buffer ? GetOwner(buffer) : nullptr)
        {
            Memory::GiveBack(account, GetTakenSize(length));
            SetOwner(buffer, nullptr);
        }
        RecentBuffers* recent = buffer ? GetRecent(length) : nullptr;
        if (recent && recent->iCount < kRecentCount && recent->IsTakenFrom(buffer))
        {
            recent->aBuffers[recent->iCount++] = buffer;
            buffer = nullptr;
        }
        else
            ReleaseMemorySlow(length, buffer);
    }

    // 1 to 5 for pooled lengths, 0 for long buffers.
    [[nodiscard]] static constexpr uint32 GetSizeClass(uint32 length)
    {
        if (length > kLargestPooledLength)
            return 0;
        return length <= 16 ? 1 : uint32(std::bit_width(length - 1)) - 3;
    }
    // The bytes a buffer obtained for `length` holds: its size class, on every thread, so a string can grow
    // in place up to it; long buffers are exact.
    [[nodiscard]] static constexpr uint32 GetCapacity(uint32 length)
    {
        if (length > kLargestPooledLength)
            return length;
        return length <= 16 ? 16 : std::bit_ceil(length);
    }
    // What a buffer obtained for `length` on the owner thread takes from the system: its pool block with
    // the pool's links, or a long block's header and text with the C allocator's own word, rounded to
    // its 16 bytes.
    [[nodiscard]] static constexpr uint64 GetTakenSize(uint32 length)
    {
        if (length <= kLargestPooledLength)
            return GetCapacity(length) + kPoolItemOverhead;
        return (uint64(length) + kLongBlockOverhead + 15) & ~uint64(15);
    }
    [[nodiscard]] uint32 GetPoolCount(uint32 sizeClass) const;
    [[nodiscard]] bool IsPoolBlock(const void* buffer) const;
    // The blocks one pool of a size class (1 to 5) holds, and what the pool takes from the allocator.
    [[nodiscard]] static uint32 GetBlocksPerPool(uint32 sizeClass);
    [[nodiscard]] static uint32 GetPoolSize(uint32 sizeClass);
    // How many pools the size classes may hold at once, together: 116 to 174 MiB, by size class. Past
    // them, buffers lie among the C allocator's blocks. A pool dropped whole goes back whole, but one
    // that keeps a scattered few keeps all its pages until memory goes back between frames, where the
    // C allocator's blocks keep only their own pages and fill the gaps of what was freed before: this
    // many weighs the two at the peaks of games filling their scripts' memory either way.
    static constexpr uint32 kMaxPools = 464;

    // Gives back the pages of pools left with few used blocks that hold none of them (on the owner
    // thread; nothing elsewhere). Costs a walk of each such pool's free list and the system a flush of
    // every thread's mappings for each run of pages: `MemoryGiveBack` calls it between frames, once
    // what the texts dropped stayed unused.
    void GiveBackFreePages();

private:
    template <uint32 N>
    struct SizeClass
    {
        static constexpr uint32 kBlocksPerPool = N <= 32 ? 8192 : 8192 * 32 / N;
        // A pool using no more blocks may hold pages with none used, or be kept by the recent buffers alone.
        static constexpr uint32 kLowCount = kBlocksPerPool / 8;
        Array<BlockPool<N>, kMemoryTagStrings> aPools;
        // Every pool before this one is full.
        uint32 iFirstFreePool = 0;
        // The pool that took the last release: frees cluster, so it is tried first.
        uint32 iLastReleasePool = 0;
        // Pool indices by the address of their storage, for releases that miss the hint.
        Array<uint32, kMemoryTagStrings> aByAddress;
        // A pool left empty and kept, so a game at the edge of a pool does not make and free one at
        // every string; kNotFound when none (it may have been used again since).
        uint32 iSparePool = kNotFound;
    };
    // Buffers the owner released lately, by size class, handed out again first without touching the pools.
    // Only blocks of the pool the class takes from wait here: a collection frees blocks all over the
    // pools, and handing those out again would leave a few new texts in each pool, keeping them all,
    // where taking from the first pool with free blocks leaves the others to empty.
    static constexpr uint32 kRecentCount = 32;
    struct RecentBuffers
    {
        char* aBuffers[kRecentCount];
        uint32 iCount = 0;
        // The storage of the pool the class takes from; empty when none.
        const char* pTakingBegin = nullptr;
        const char* pTakingEnd = nullptr;
        [[nodiscard]] bool IsTakenFrom(const char* buffer) const { return buffer >= pTakingBegin && buffer < pTakingEnd; }
    };

    static StringManager* Create();
    [[nodiscard]] static MemoryAccount* GetOwner(const char* buffer)
    {
        MemoryAccount* account;
        std::memcpy(&account, buffer - kOwnerOffset, sizeof account);
        return account;
    }
    static void SetOwner(char* buffer, MemoryAccount* account) { std::memcpy(buffer - kOwnerOffset, &account, sizeof account); }
    [[nodiscard]] bool IsOwnerThread() const { return Thread::GetCurrentThreadTag() == pOwnerTag; }
    // The owner's recent buffers for `length`, when it is the owner calling, the length is pooled and no
    // release from another thread waits.
    [[nodiscard]] RecentBuffers* GetRecent(uint32 length)
    {
        const uint32 sizeClass = GetSizeClass(length);
        if (!length || !sizeClass || !IsOwnerThread() || pRemoteReleases.load(std::memory_order_relaxed))
            return nullptr;
        return &aRecent[sizeClass - 1];
    }
    // Calls `f` with the capacity of `sizeClass` as a constant, 0 for none.
    template <typename F>
    static decltype(auto) ForClass(uint32 sizeClass, F&& f);
    template <uint32 N>
    [[nodiscard]] SizeClass<N>& GetClass();
    template <uint32 N>
    [[nodiscard]] const SizeClass<N>& GetClass() const
    {
        return const_cast<StringManager*>(this)->GetClass<N>();
    }
    [[nodiscard]] static uint32 GetStorageSize(uint32 sizeClass);
    [[nodiscard]] char* GetMemorySlow(uint32 length);
    void ReleaseMemorySlow(uint32 length, char*& buffer);
    template <uint32 N>
    char* ObtainBlock(SizeClass<N>& sizeClass, uint32 sizeClassIndex);
    template <uint32 N>
    char* TakeBlock(BlockPool<N>& pool);
    template <uint32 N>
    bool ReleaseBlock(SizeClass<N>& sizeClass, char* buffer);
    template <uint32 N>
    void OnPoolLow(SizeClass<N>& sizeClass, uint32 index);
    // After every release to the class's pools (those the recent buffers do not take): the pool it
    // takes from (`iFirstFreePool`) may have changed, by that release or the takes since the last.
    template <uint32 N>
    void NoteTakingPool(const SizeClass<N>& sizeClass);
    template <uint32 N>
    void ReleasePool(SizeClass<N>& sizeClass, uint32 index);
    bool ReleasePooled(uint32 sizeClass, char* buffer);
    // The size class of the pool holding `buffer`, 0 when none does.
    [[nodiscard]] uint32 FindSizeClass(const void* buffer) const;
    void ReturnRemoteBlocks();
    void ReturnRecentBuffers();

    [[nodiscard]] static char* GetLongMemory(uint32 length);
    static void ReleaseLongMemory(char* buffer);

    const void* pOwnerTag;
    SizeClass<16> oClass16;
    SizeClass<32> oClass32;
    SizeClass<64> oClass64;
    SizeClass<128> oClass128;
    SizeClass<256> oClass256;
    RecentBuffers aRecent[kSizeClassCount];

    // The recent buffers go back to their pools once this much was taken from the system since they
    // last did, or after a release left a pool with no more used blocks than they hold: a block
    // waiting there keeps a whole pool.
    static constexpr uint64 kRecentReturnBytes = uint64(1) << 20;
    uint64 iTakenSinceReturn = 0;

    // The pools' storage, so other threads can tell pool blocks by address: each slot one word, the
    // storage's start with its size class in the low bits (its end follows from the class), 0 when
    // free. Written by the owner only: a slot is cleared before its pool's storage is freed, and set
    // once a new pool's storage is made. A thread releasing a pool block reads a slot that cannot
    // change meanwhile, since the block keeps its pool; every other slot is either read whole or
    // stands for storage that holds no live buffer.
    std::atomic<uintptr_t> aRanges[kMaxPools] = {};
    // Slots at and past this one were never used.
    std::atomic<uint32> iRangeCount{0};
    uint32 iPoolCount = 0;
    // Pool blocks released by other threads, linked through their first bytes.
    std::atomic<void*> pRemoteReleases{nullptr};
};
}
