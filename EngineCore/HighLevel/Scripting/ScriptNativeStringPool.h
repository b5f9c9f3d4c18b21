#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Where the native face puts the strings it hands to plug-ins: a bump pool emptied at the start of
// each outermost AI call, so a returned string lives until then.
class ScriptNativeStringPool
{
public:
    ScriptNativeStringPool() = default;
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
    // Empties the pool with room for at least `size` bytes; a pool never shrinks. False, and no room
    // at all, when a bigger buffer cannot be had.
    // Inline: every outermost call starts here, and the pool is nearly always big enough.
    bool Reserve(uint32 size)
    {
        iUsed = 0;
        return (iCapacity >= size && (pData || size == 0)) || Grow(size);
    }
    [[nodiscard]] uint32 GetCapacity() const { return iCapacity; }
    [[nodiscard]] uint32 GetUsed() const { return iUsed; }

    // The pool of the running AI call; null outside them.
    [[nodiscard]] static ScriptNativeStringPool* GetCurrent() { return pCurrent; }
    static void SetCurrent(ScriptNativeStringPool* pool) { pCurrent = pool; }
    // The one pool the runtimes share: plug-ins see one block of text per call.
    [[nodiscard]] static ScriptNativeStringPool& GetShared();

private:
    bool Grow(uint32 size);

    char* pData = nullptr;
    uint32 iCapacity = 0;
    uint32 iUsed = 0;
    static inline ScriptNativeStringPool* pCurrent = nullptr;
};
}
