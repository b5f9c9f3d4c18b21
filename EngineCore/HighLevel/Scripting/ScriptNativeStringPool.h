#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
// Where the native face puts the strings it hands to plug-ins: a bump pool emptied at the start of
// each outermost AI call, so a returned string lives until then.
class ScriptNativeStringPool
{
public:
    explicit ScriptNativeStringPool(uint32 capacity);
    ~ScriptNativeStringPool();
    ScriptNativeStringPool(const ScriptNativeStringPool&) = delete;
    ScriptNativeStringPool& operator=(const ScriptNativeStringPool&) = delete;

    // Null, with the overflow error, when the pool has not `size` bytes left.
    char* Allocate(uint32 size);
    // A terminated copy of `length` bytes (a NUL ends it early); null when the pool is full.
    const char* CopyBuffer(const char* text, uint32 length);
    const char* CopyString(const char* text);
    void Reset() { iUsed = 0; }
    uint32 GetCapacity() const { return iCapacity; }
    uint32 GetUsed() const { return iUsed; }

    // The pool of the running AI call; null outside them.
    static ScriptNativeStringPool* GetCurrent() { return pCurrent; }
    static void SetCurrent(ScriptNativeStringPool* pool) { pCurrent = pool; }

private:
    char* pData;
    uint32 iCapacity;
    uint32 iUsed = 0;
    static inline ScriptNativeStringPool* pCurrent = nullptr;
};
}
