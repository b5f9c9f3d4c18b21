#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
struct KeptBlock
{
    void* pBlock;
    uint32 iLength;

    bool operator==(const KeptBlock& other) const { return pBlock == other.pBlock; }
};

// Rare (a shrink that found no memory), so a short list searched in full.
Array<KeptBlock, kMemoryTagStrings> gKeptBlocks;
unsigned gFailingRequests = 0;
size_t gBlockLimit = 0xFFFFFFFFu;

char* Obtain(uint32 length)
{
    if (gFailingRequests)
    {
        --gFailingRequests;
        return nullptr;
    }
    return StringManager::GetInstance()->GetMemory(length);
}

// The length the block was obtained for: Lua's idea of it unless it was kept at a larger one.
uint32 TrueLength(void* block, size_t size, bool forget)
{
    if (gKeptBlocks.GetCount())
        for (uint32 i = 0; i < gKeptBlocks.GetCount(); ++i)
            if (gKeptBlocks[i].pBlock == block)
            {
                const uint32 length = gKeptBlocks[i].iLength;
                if (forget)
                    gKeptBlocks.RemoveAt(i);
                return length;
            }
    return uint32(size);
}

void Give(void* block, uint32 length)
{
    char* buffer = static_cast<char*>(block);
    StringManager::GetInstance()->ReleaseMemory(length, buffer);
}

// Lua's blocks are counted by the budget as Lua sees them (`ScriptBudget::Take`), not again among
// what the engine takes for the running script.
using Uncounted = Memory::Uncounted;
}

void* ScriptLuaMemory::Allocate(void* userData, void* block, size_t oldSize, size_t newSize) noexcept
{
    ScriptBudget* budget = static_cast<ScriptBudget*>(userData);
    if (newSize == 0)
    {
        if (block)
        {
            const Uncounted uncounted;
            Give(block, TrueLength(block, oldSize, true));
            if (budget)
                budget->Take(GetTakenSize(oldSize), 0);
        }
        return nullptr;
    }
    if (newSize > gBlockLimit && newSize > oldSize)
        return nullptr;
    // What the pools take for Lua's own idea of each block's length is what counts: that length is
    // what Lua later gives back, and the pools' rounding is what a game's memory really holds.
    const size_t taken = block ? GetTakenSize(oldSize) : 0;
    if (budget && !budget->Take(taken, GetTakenSize(newSize)))
        return nullptr;
    void* result = nullptr;
    {
        const Uncounted uncounted;
        result = Reallocate(block, oldSize, newSize);
    }
    if (!result && budget)
        budget->Take(GetTakenSize(newSize), taken);
    else if (budget && newSize > (block ? oldSize : 0))
        budget->PayForGrowth(newSize - (block ? oldSize : 0));
    return result;
}

void* ScriptLuaMemory::Reallocate(void* block, size_t oldSize, size_t newSize)
{
    const uint32 length = block ? TrueLength(block, oldSize, false) : 0;
    // Same pool class (or a long block shrinking): the block already fits and goes back to the same
    // place whatever length Lua later gives.
    if (block && newSize <= length &&
        (StringManager::GetSizeClass(uint32(newSize)) == StringManager::GetSizeClass(length) || StringManager::GetSizeClass(length) == 0))
        return block;
    char* fresh = Obtain(uint32(newSize));
    if (!fresh)
    {
        if (!block || newSize > oldSize)
            return nullptr;
        if (length == oldSize)
        {
            if (gKeptBlocks.Add({block, length}) == kNotFound)
                return nullptr;
        }
        return block;
    }
    if (block)
    {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        Give(block, TrueLength(block, oldSize, true));
    }
    return fresh;
}

size_t ScriptLuaMemory::SetBlockLimit(size_t limit)
{
    const size_t previous = gBlockLimit;
    gBlockLimit = limit < 0xFFFFFFFFu ? limit : 0xFFFFFFFFu;
    return previous;
}

size_t ScriptLuaMemory::GetTakenSize(size_t size) { return size ? size_t(StringManager::GetTakenSize(uint32(size))) : 0; }

unsigned ScriptLuaMemory::GetKeptBlockCount() { return gKeptBlocks.GetCount(); }

void ScriptLuaMemory::FailNextRequests(unsigned count) { gFailingRequests = count; }
}
