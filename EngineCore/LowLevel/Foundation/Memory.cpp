#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <atomic>
#include <cstdlib>

namespace Quorin::EngineCore
{
namespace
{
// Statistics, not invariants: relaxed atomics cost what plain integers cost and keep worker threads honest.
struct Counter
{
    std::atomic<uint32> iCount{0};
    std::atomic<uint32> iBytes{0};

    void Add(uint32 size)
    {
        iCount.fetch_add(1, std::memory_order_relaxed);
        iBytes.fetch_add(size, std::memory_order_relaxed);
    }
    void Remove(uint32 size)
    {
        iCount.fetch_sub(1, std::memory_order_relaxed);
        iBytes.fetch_sub(size, std::memory_order_relaxed);
    }
};

Counter gGraphic;
// The totals are sums over the tags: an allocation touches one counter pair, not two.
Counter gTags[256];

template <std::atomic<uint32> Counter::*Field>
uint32 SumOverTags()
{
    uint32 sum = 0;
    for (const Counter& counter : gTags)
        sum += (counter.*Field).load(std::memory_order_relaxed);
    return sum;
}
// The calling thread's net bytes over the tags no budget counts: a charge measured by two readings
// is that thread's making alone.
thread_local uint32 tUnbudgetedTaken = 0;

void CountForThread(uint8 tag, uint32 bytes)
{
    if (tag != kMemoryTagScriptValues)
        tUnbudgetedTaken += bytes;
}

std::atomic<const char*> gTagNames[256];
std::atomic<Memory::TagGate> gTagGates[256];

bool MayTake(uint8 tag, uint64 more)
{
    const Memory::TagGate gate = gTagGates[tag].load(std::memory_order_relaxed);
    return !gate || gate(gTags[tag].iBytes.load(std::memory_order_relaxed), more);
}
}

void* Memory::Allocate(uint32 size, uint8 tag, const char*, uint32)
{
    if (!MayTake(tag, size))
        return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    gTags[tag].Add(size);
    CountForThread(tag, size);
    return block;
}

void Memory::Free(void* block, uint32 size, uint8 tag)
{
    gTags[tag].Remove(size);
    CountForThread(tag, 0u - size);
    std::free(block);
}

void* Memory::Reallocate(void* block, uint32 oldSize, uint32 newSize, uint8 tag, const char* sourceFile, uint32 line)
{
    if (!block)
        return Allocate(newSize, tag, sourceFile, line);
    if (newSize > oldSize && !MayTake(tag, newSize - oldSize))
        return nullptr;
    void* moved = std::realloc(block, newSize ? newSize : 1);
    if (!moved)
        return nullptr;
    gTags[tag].iBytes.fetch_add(newSize - oldSize, std::memory_order_relaxed);
    CountForThread(tag, newSize - oldSize);
    return moved;
}

uint32 Memory::GetAllocationCount() { return SumOverTags<&Counter::iCount>(); }
uint32 Memory::GetTotalMemoryUsed() { return SumOverTags<&Counter::iBytes>(); }
uint32 Memory::GetTagAllocationCount(uint8 tag) { return gTags[tag].iCount.load(std::memory_order_relaxed); }
uint32 Memory::GetTagMemoryUsed(uint8 tag) { return gTags[tag].iBytes.load(std::memory_order_relaxed); }
uint32 Memory::GetThreadUnbudgetedTaken() { return tUnbudgetedTaken; }

void Memory::AddGraphicMemory(uint8, uint32 size) { gGraphic.Add(size); }
void Memory::RemoveGraphicMemory(uint8, uint32 size) { gGraphic.Remove(size); }
uint32 Memory::GetGraphicMemoryUsed() { return gGraphic.iBytes.load(std::memory_order_relaxed); }
uint32 Memory::GetGraphicAllocationCount() { return gGraphic.iCount.load(std::memory_order_relaxed); }

void Memory::SetTagGate(uint8 tag, TagGate gate) { gTagGates[tag].store(gate, std::memory_order_relaxed); }

bool Memory::Charge(uint8 tag, uint64 bytes)
{
    if (bytes > kMaxBlockSize || !MayTake(tag, bytes))
        return false;
    gTags[tag].iBytes.fetch_add(uint32(bytes), std::memory_order_relaxed);
    return true;
}

void Memory::Discharge(uint8 tag, uint64 bytes) { gTags[tag].iBytes.fetch_sub(uint32(bytes), std::memory_order_relaxed); }

void Memory::RegisterTagName(uint8 tag, const char* name) { gTagNames[tag].store(name, std::memory_order_relaxed); }

const char* Memory::GetTagName(uint8 tag)
{
    const char* name = gTagNames[tag].load(std::memory_order_relaxed);
    return name ? name : "";
}
}
