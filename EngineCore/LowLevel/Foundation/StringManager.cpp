#include "EngineCore/LowLevel/Foundation/StringManager.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Built during static initialisation, on the main thread, and never destroyed.
alignas(StringManager) unsigned char gInstanceStorage[sizeof(StringManager)];
[[maybe_unused]] StringManager* gInstance = StringManager::GetInstance();
}

StringManager* StringManager::Create() { return new (gInstanceStorage) StringManager(); }

StringManager::StringManager() : pOwnerTag(Thread::GetCurrentThreadTag()) {}

StringManager::~StringManager()
{
    ReturnRemoteBlocks();
    for (uint32 i = 0; i < kSizeClassCount; ++i)
        while (aRecent[i].iCount)
        {
            char* buffer = aRecent[i].aBuffers[--aRecent[i].iCount];
            if (!ReleasePooled(i + 1, buffer))
                ReleaseLongMemory(buffer);
        }
}

char* StringManager::GetLongMemory(uint32 length)
{
    uint32 size;
    if (!Memory::GetBlockSize(GetCapacity(length), 1, kLongHeaderSize, size))
        return nullptr;
    char* block = static_cast<char*>(QUORIN_ALLOCATE(size, kMemoryTagStrings));
    if (!block)
        return nullptr;
    char* buffer = block + kLongHeaderSize;
    std::memcpy(buffer - 4, &length, 4);
    return buffer;
}

void StringManager::ReleaseLongMemory(char* buffer)
{
    uint32 length;
    std::memcpy(&length, buffer - 4, 4);
    Memory::Free(buffer - kLongHeaderSize, GetCapacity(length) + kLongHeaderSize, kMemoryTagStrings);
}

template <uint32 N>
char* StringManager::ObtainBlock(SizeClass<N>& sizeClass, uint32 sizeClassIndex)
{
    auto& pools = sizeClass.aPools;
    for (uint32 i = sizeClass.iFirstFreePool; i < pools.GetCount(); ++i)
        if (pools[i].HasFreeItems())
        {
            sizeClass.iFirstFreePool = i;
            return pools[i].Take()->aBytes;
        }

    const uint32 rangeCount = iRangeCount.load(std::memory_order_relaxed);
    if (rangeCount == kMaxPools || !sizeClass.aByAddress.Reserve(pools.GetCount() + 1))
        return nullptr;
    const uint32 index = pools.AddEmpty(1, true);
    if (index == kNotFound)
        return nullptr;
    auto& pool = pools[index];
    if (!pool.Create(SizeClass<N>::kBlocksPerPool))
    {
        pools.RemoveLast();
        return nullptr;
    }
    uint32 at = 0;
    while (at < sizeClass.aByAddress.GetCount() && pools[sizeClass.aByAddress[at]].GetStorageBegin() < pool.GetStorageBegin())
        ++at;
    sizeClass.aByAddress.InsertAt(at, index);
    sizeClass.iFirstFreePool = index;
    aRanges[rangeCount] = PoolRange{static_cast<const char*>(pool.GetStorageBegin()), static_cast<const char*>(pool.GetStorageEnd()),
                                    sizeClassIndex};
    iRangeCount.store(rangeCount + 1, std::memory_order_release);
    return pool.Take()->aBytes;
}

template <uint32 N>
bool StringManager::ReleaseBlock(SizeClass<N>& sizeClass, char* buffer)
{
    auto& pools = sizeClass.aPools;
    uint32 index = sizeClass.iLastReleasePool;
    if (index >= pools.GetCount() || !pools[index].Contains(buffer))
    {
        // The last pool whose storage starts at or before the buffer.
        const auto& order = sizeClass.aByAddress;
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
    sizeClass.iLastReleasePool = index;
    if (index < sizeClass.iFirstFreePool)
        sizeClass.iFirstFreePool = index;
    return true;
}

bool StringManager::ReleasePooled(uint32 sizeClass, char* buffer)
{
    switch (sizeClass)
    {
    case 1: return ReleaseBlock(oClass16, buffer);
    case 2: return ReleaseBlock(oClass32, buffer);
    case 3: return ReleaseBlock(oClass64, buffer);
    case 4: return ReleaseBlock(oClass128, buffer);
    case 5: return ReleaseBlock(oClass256, buffer);
    default: return false;
    }
}

const StringManager::PoolRange* StringManager::FindRange(const void* buffer) const
{
    const char* at = static_cast<const char*>(buffer);
    const uint32 count = iRangeCount.load(std::memory_order_acquire);
    for (uint32 i = 0; i < count; ++i)
        if (at >= aRanges[i].pBegin && at < aRanges[i].pEnd)
            return &aRanges[i];
    return nullptr;
}

bool StringManager::IsPoolBlock(const void* buffer) const { return FindRange(buffer) != nullptr; }

uint32 StringManager::GetPoolCount(uint32 sizeClass) const
{
    switch (sizeClass)
    {
    case 1: return oClass16.aPools.GetCount();
    case 2: return oClass32.aPools.GetCount();
    case 3: return oClass64.aPools.GetCount();
    case 4: return oClass128.aPools.GetCount();
    case 5: return oClass256.aPools.GetCount();
    default: return 0;
    }
}

void StringManager::ReturnRemoteBlocks()
{
    void* block = pRemoteReleases.exchange(nullptr, std::memory_order_acquire);
    while (block)
    {
        void* next;
        std::memcpy(&next, block, sizeof next);
        ReleasePooled(FindRange(block)->iSizeClass, static_cast<char*>(block));
        block = next;
    }
}

char* StringManager::GetMemorySlow(uint32 length)
{
    if (!IsOwnerThread())
        return length ? GetLongMemory(length) : nullptr;
    if (pRemoteReleases.load(std::memory_order_relaxed))
        ReturnRemoteBlocks();

    char* buffer = nullptr;
    switch (GetSizeClass(length))
    {
    case 1: buffer = ObtainBlock(oClass16, 1); break;
    case 2: buffer = ObtainBlock(oClass32, 2); break;
    case 3: buffer = ObtainBlock(oClass64, 3); break;
    case 4: buffer = ObtainBlock(oClass128, 4); break;
    case 5: buffer = ObtainBlock(oClass256, 5); break;
    default: break;
    }
    return buffer ? buffer : GetLongMemory(length);
}

void StringManager::ReleaseMemorySlow(uint32 length, char*& buffer)
{
    if (!length || !buffer)
        return;
    if (IsOwnerThread())
    {
        if (pRemoteReleases.load(std::memory_order_relaxed))
            ReturnRemoteBlocks();
        if (!ReleasePooled(GetSizeClass(length), buffer))
            ReleaseLongMemory(buffer);
    }
    else if (FindRange(buffer))
    {
        // Only the owner touches the pool lists: queue the block for it.
        void* head = pRemoteReleases.load(std::memory_order_relaxed);
        do
            std::memcpy(buffer, &head, sizeof head);
        while (!pRemoteReleases.compare_exchange_weak(head, buffer, std::memory_order_release, std::memory_order_relaxed));
    }
    else
        ReleaseLongMemory(buffer);
    buffer = nullptr;
}
}
