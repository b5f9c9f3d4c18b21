/*
 * Bump allocation of short-lived text out of one tagged heap buffer. Allocate advances iUsed and
 * never frees a single block; the space comes back all at once when Reset or Reserve sets iUsed to
 * zero. iUsed stays at or below iCapacity, and a null pData goes with a capacity of zero, so a
 * failed allocation leaves a pool that refuses requests instead of writing.
 */
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <cstring>

namespace Quorin::EngineCore
{
ScriptNativeStringPool::ScriptNativeStringPool(uint32 capacity)
    : pData(static_cast<char*>(QUORIN_ALLOCATE(capacity, kMemoryTagStrings))), iCapacity(pData ? capacity : 0)
{
}

ScriptNativeStringPool::~ScriptNativeStringPool()
{
    if (pData)
        Memory::Free(pData, iCapacity, kMemoryTagStrings);
}

// Frees before allocating and copies nothing, so earlier text dies here. iUsed is left alone:
// Reserve has already zeroed it.
bool ScriptNativeStringPool::Grow(uint32 size)
{
    if (pData)
        Memory::Free(pData, iCapacity, kMemoryTagStrings);
    pData = static_cast<char*>(QUORIN_ALLOCATE(size, kMemoryTagStrings));
    iCapacity = pData ? size : 0;
    return pData != nullptr;
}

ScriptNativeStringPool& ScriptNativeStringPool::GetShared()
{
    // Never destroyed: text handed out may be read during shutdown.
    static ScriptNativeStringPool* pool = QUORIN_NEW(ScriptNativeStringPool, kMemoryTagStrings);
    return *pool;
}

char* ScriptNativeStringPool::Allocate(uint32 size)
{
    // Subtracting, not adding, keeps a huge `size` from wrapping. With 10 of 16 bytes used, 6 fit
    // and 7 are refused.
    if (size > iCapacity - iUsed)
    {
        Log::ErrorF(LogCategory::kDebug, "QelX::AIVariable::StringPool overflow: %d bytes requested, only %d on %d available", int(size), int(iCapacity - iUsed),
                    int(iCapacity));
        return nullptr;
    }
    char* block = pData + iUsed;
    iUsed += size;
    return block;
}

const char* ScriptNativeStringPool::CopyBuffer(const char* text, uint32 length)
{
    char* copy = Allocate(length + 1);
    if (!copy)
        return nullptr;
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

const char* ScriptNativeStringPool::CopyString(const char* text) { return CopyBuffer(text ? text : "", text ? uint32(std::strlen(text)) : 0); }
}
