#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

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
}

thread_local constinit MemoryThreadCount tMemoryThread;

namespace
{
std::atomic<const char*> gTagNames[256];
std::atomic<Memory::TagGate> gTagGates[256];

// The script values' and documents' blocks are their budget's, counted as they are taken: a thread's
// count leaves them out. A gate on any other tag only looks.
bool CountsForThread(uint8 tag) { return tag != kMemoryTagScriptValues && tag != kMemoryTagXML; }

// Past the ceiling: the window is asked again; a refusal is said with the gate's ceiling lifted,
// since saying it takes memory.
[[gnu::noinline]] bool ThreadGateAdmits(uint64 more)
{
    const Memory::ThreadGate* gate = tMemoryThread.pGate;
    if (!gate)
        return true;
    tMemoryThread.iCeiling = tMemoryThread.iFloor + (tMemoryThread.iMoved - tMemoryThread.iMovedFloor) + gate->pfnWindow(tMemoryThread.pContext);
    if (tMemoryThread.iTaken + more <= tMemoryThread.iCeiling)
        return true;
    ++tMemoryThread.iRefusals;
    const uint64 ceiling = std::exchange(tMemoryThread.iCeiling, MemoryThreadCount::kNoCeiling);
    gate->pfnRefused(tMemoryThread.pContext, more);
    tMemoryThread.iCeiling = ceiling;
    return false;
}

Memory::TagGate GetGate(uint8 tag) { return gTagGates[tag].load(std::memory_order_relaxed); }

bool TagGateAdmits(uint8 tag, uint64 more)
{
    const Memory::TagGate gate = GetGate(tag);
    return !gate || gate(gTags[tag].iBytes.load(std::memory_order_relaxed), more);
}

bool MayTake(uint8 tag, uint64 more)
{
    return TagGateAdmits(tag, more) && (!CountsForThread(tag) || tMemoryThread.iTaken + more <= tMemoryThread.iCeiling || ThreadGateAdmits(more));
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
    if (CountsForThread(tag))
        tMemoryThread.iTaken += size;
    return block;
}

void Memory::Free(void* block, uint32 size, uint8 tag)
{
    gTags[tag].Remove(size);
    if (CountsForThread(tag))
        tMemoryThread.iTaken -= size;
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
    if (CountsForThread(tag))
        tMemoryThread.iTaken += uint64(int64(newSize) - int64(oldSize));
    return moved;
}

uint32 Memory::GetAllocationCount() { return SumOverTags<&Counter::iCount>(); }
uint32 Memory::GetTotalMemoryUsed() { return SumOverTags<&Counter::iBytes>(); }
uint32 Memory::GetTagAllocationCount(uint8 tag) { return gTags[tag].iCount.load(std::memory_order_relaxed); }
uint32 Memory::GetTagMemoryUsed(uint8 tag) { return gTags[tag].iBytes.load(std::memory_order_relaxed); }
uint32 Memory::GetThreadUnbudgetedTaken() { return uint32(tMemoryThread.iTaken); }

Memory::ThreadState Memory::OpenThreadGate(const ThreadGate* gate, void* context)
{
    const ThreadState previous = ReadThreadState();
    tMemoryThread.pGate = gate;
    tMemoryThread.pContext = context;
    tMemoryThread.iFloor = tMemoryThread.iTaken;
    tMemoryThread.iMovedFloor = tMemoryThread.iMoved;
    // The window is asked at the first taking past the floor: a call that takes nothing of the engine
    // (most handler calls) never reads it.
    tMemoryThread.iCeiling = tMemoryThread.iFloor;
    return previous;
}

void Memory::CloseThreadGate(const ThreadState& previous)
{
    tMemoryThread.pGate = previous.pGate;
    tMemoryThread.pContext = previous.pContext;
    tMemoryThread.iFloor = previous.iFloor;
    tMemoryThread.iCeiling = previous.iCeiling;
    tMemoryThread.iMovedFloor = previous.iMovedFloor;
}

uint64 Memory::BeginChargedCopy(int64 begun)
{
    const uint64 reading = tMemoryThread.iTaken;
    if (begun > 0)
        tMemoryThread.iTaken -= uint64(begun);
    return reading;
}

void Memory::EndChargedCopy(uint64 reading, int64 begun, int64 charged)
{
    // A making counts only what it took past its charge; a release gives back only what it freed
    // past its discharge.
    const int64 past = int64(tMemoryThread.iTaken - reading) + (begun > 0 ? begun : 0) - charged;
    tMemoryThread.iTaken = reading + uint64(begun > 0 ? std::max<int64>(past, 0) : std::min<int64>(past, 0));
}

void Memory::MoveFromThreadCount(int64 bytes)
{
    tMemoryThread.iMoved += uint64(bytes);
    if (tMemoryThread.pGate && tMemoryThread.iCeiling != MemoryThreadCount::kNoCeiling)
        tMemoryThread.iCeiling += uint64(bytes);
}

void Memory::AddGraphicMemory(uint8, uint32 size) { gGraphic.Add(size); }
void Memory::RemoveGraphicMemory(uint8, uint32 size) { gGraphic.Remove(size); }
uint32 Memory::GetGraphicMemoryUsed() { return gGraphic.iBytes.load(std::memory_order_relaxed); }
uint32 Memory::GetGraphicAllocationCount() { return gGraphic.iCount.load(std::memory_order_relaxed); }

void Memory::SetTagGate(uint8 tag, TagGate gate) { gTagGates[tag].store(gate, std::memory_order_relaxed); }

bool Memory::Charge(uint8 tag, uint64 bytes)
{
    if (bytes > kMaxBlockSize || !TagGateAdmits(tag, bytes))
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
