#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace Quorin::EngineCore
{
// Which subsystem a block of memory is for. Containers take one as their last template argument.
enum MemoryTag : uint8
{
    kMemoryTagNone = 0,
    kMemoryTagDebug0 = 1,
    kMemoryTagAI = 11,
    kMemoryTagAnimations = 12,
    kMemoryTagDynamics = 13,
    kMemoryTagMeshes = 14,
    kMemoryTagMessages = 15,
    kMemoryTagNavigation = 16,
    kMemoryTagNetwork = 17,
    kMemoryTagObjects = 18,
    kMemoryTagResources = 19,
    kMemoryTagSectoring = 20,
    kMemoryTagShaders = 21,
    kMemoryTagSounds = 22,
    kMemoryTagStrings = 23,
    kMemoryTagTerrain = 24,
    kMemoryTagTextures = 25,
    kMemoryTagParticles = 26,
    kMemoryTagTrails = 27,
    kMemoryTagHUD = 28,
    kMemoryTagOcean = 29,
    kMemoryTagMovies = 30,
    kMemoryTagVideo = 31,
    kMemoryTagCache = 32,
    kMemoryTagXML = 33,
    kMemoryTagMisc = 34,
    kMemoryTagBuffers = 35,
    // What scripts keep in engine containers (tables, hash tables, texts), which their game's memory
    // budget limits.
    kMemoryTagScriptValues = 36,
    kMemoryTagCount = 37
};

// The engine allocator. Two relaxed counter updates over malloc/free, plus a pair of counters per tag
// so that a report can say which subsystem holds the memory; no header sits in front of a block.
class Memory
{
public:
    static void* Allocate(uint32 size, uint8 tag, const char* sourceFile, uint32 line);
    // `size` and `tag` must be those the block was allocated with.
    static void Free(void* block, uint32 size, uint8 tag);
    // Moves the block's bytes bitwise into a block of `newSize` (often in place); null on failure,
    // with the old block untouched.
    static void* Reallocate(void* block, uint32 oldSize, uint32 newSize, uint8 tag, const char* sourceFile, uint32 line);

    [[nodiscard]] static uint32 GetAllocationCount();
    [[nodiscard]] static uint32 GetTotalMemoryUsed();
    [[nodiscard]] static uint32 GetTagAllocationCount(uint8 tag);
    [[nodiscard]] static uint32 GetTagMemoryUsed(uint8 tag);
    // What the calling thread took from the allocator less what it gave back, over every tag but the
    // script values' (which their budget counts as they are taken); wraps at 4 GB as the totals do.
    // Two readings on one thread tell what it took between them, whatever other threads do meanwhile.
    [[nodiscard]] static uint32 GetThreadUnbudgetedTaken();

    static void AddGraphicMemory(uint8 tag, uint32 size);
    static void RemoveGraphicMemory(uint8 tag, uint32 size);
    [[nodiscard]] static uint32 GetGraphicMemoryUsed();
    [[nodiscard]] static uint32 GetGraphicAllocationCount();

    // A budget above this layer may limit a tag: its allocations and growths are refused (null, as
    // when memory runs out) when the gate says no. Memory of the tag that lives elsewhere (texts in
    // the string pools) is counted with `Charge`, under the same gate, and `Discharge`.
    using TagGate = bool (*)(uint64 inUse, uint64 more);
    static void SetTagGate(uint8 tag, TagGate gate);
    static bool Charge(uint8 tag, uint64 bytes);
    static void Discharge(uint8 tag, uint64 bytes);

    // Names are kept for reports; an unnamed tag reads "".
    static void RegisterTagName(uint8 tag, const char* name);
    [[nodiscard]] static const char* GetTagName(uint8 tag);

    // Objects: constructed in engine memory, destroyed with the size of their static type.
    // Polymorphic families derive from `TaggedObject` instead, so deletion sees the dynamic size; a
    // final class is always its own dynamic type.
    template <typename T, typename... Args>
    static T* New(uint8 tag, const char* sourceFile, uint32 line, Args&&... args)
    {
        void* block = Allocate(sizeof(T), tag, sourceFile, line);
        return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
    }
    template <typename T>
    static void Delete(T* object, uint8 tag)
    {
        static_assert(!std::is_polymorphic_v<T> || std::is_final_v<T>, "polymorphic types derive from TaggedObject");
        if (!object)
            return;
        object->~T();
        Free(object, sizeof(T), tag);
    }

    // The largest block the allocator's 32-bit sizes describe.
    static constexpr uint64 kMaxBlockSize = 0xFFFFFFFFu;
    // The bytes of `count` items of `itemSize` after a header of `headerSize`, computed in 64 bits;
    // false when they are past `kMaxBlockSize`. Every size made of a count goes through here.
    [[nodiscard]] static constexpr bool GetBlockSize(uint64 count, uint64 itemSize, uint64 headerSize, uint32& size)
    {
        if (headerSize > kMaxBlockSize || (itemSize && count > (kMaxBlockSize - headerSize) / itemSize))
            return false;
        size = uint32(headerSize + count * itemSize);
        return true;
    }

    // Arrays of trivially constructible elements.
    template <typename T>
    static T* AllocateArray(uint32 count, uint8 tag, const char* sourceFile, uint32 line)
    {
        uint32 size;
        return GetBlockSize(count, sizeof(T), 0, size) ? static_cast<T*>(Allocate(size, tag, sourceFile, line)) : nullptr;
    }
    // Only for a block that `AllocateArray` gave, so its size fits.
    template <typename T>
    static void FreeArray(T* block, uint32 count, uint8 tag)
    {
        if (block)
            Free(block, uint32(sizeof(T) * count), tag);
    }
};

struct AllocationSite
{
    const char* pSourceFile;
    uint32 iLine;
};

// Root of a polymorphic class family allocated with `new (QUORIN_HERE) Derived(...)` and released
// with `delete`: the virtual destructor hands the most derived size to the sized delete.
template <uint8 Tag>
class TaggedObject
{
public:
    static void* operator new(std::size_t size, AllocationSite site) noexcept
    {
        return Memory::Allocate(uint32(size), Tag, site.pSourceFile, site.iLine);
    }
    static void operator delete(void* block, std::size_t size) noexcept { Memory::Free(block, uint32(size), Tag); }
    static void* operator new(std::size_t) = delete;

protected:
    TaggedObject() = default;
    ~TaggedObject() = default;
};
}

#define QUORIN_HERE (::Quorin::EngineCore::AllocationSite{__FILE__, __LINE__})
#define QUORIN_ALLOCATE(size, tag) ::Quorin::EngineCore::Memory::Allocate((size), (tag), __FILE__, __LINE__)
#define QUORIN_NEW(Type, tag, ...) ::Quorin::EngineCore::Memory::New<Type>((tag), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
