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

    // While a budget's script runs on a thread, what that thread takes of the tags no gate counts
    // (the engine's copies, buffers and texts made for the script) counts against the budget too:
    // past the bytes the gate's window leaves, an allocation or growth is refused (null, as when
    // memory runs out), and the gate says so once per refusal. The check is one compare with a
    // thread-local ceiling; the window is asked again only when that ceiling is met.
    struct ThreadGate
    {
        // What the thread may take in all since the gate opened, beside what the budget counts.
        uint64 (*pfnWindow)(void* context);
        void (*pfnRefused)(void* context, uint64 bytes);
    };
    // The calling thread's gate and count as they stand, to be put back.
    struct ThreadState
    {
        const ThreadGate* pGate;
        void* pContext;
        uint64 iTaken;
        uint64 iFloor;
        uint64 iCeiling;
        uint64 iMovedFloor;
    };
    // How many takings a gate refused on the calling thread, ever: two readings around a function
    // tell whether it met its script's bound (and so whether what it made is whole).
    [[nodiscard]] static uint32 GetThreadRefusals();
    // Opens `gate` for `context` on the calling thread; what it took before is not the gate's.
    static ThreadState OpenThreadGate(const ThreadGate* gate, void* context);
    // Closes the gate opened after `previous` was read, and puts back the gate that was open then.
    static void CloseThreadGate(const ThreadState& previous);
    // What the calling thread took since `context`'s gate opened (less what it gave back); 0 when
    // that gate is not the thread's.
    [[nodiscard]] static int64 GetThreadGateTaken(const void* context);
    // The budget of `context` counted `bytes` more of its own: the thread's ceiling comes down by them.
    static void NarrowThreadGate(const void* context, uint64 bytes);
    // Around memory a budget counts in its own way (Lua's blocks): what the thread takes and gives
    // back meanwhile is neither gated nor counted for it.
    static ThreadState BeginUncounted();
    static void EndUncounted(const ThreadState& state);
    // The calling thread's gate and count now.
    static ThreadState ReadThreadState();
    // Around the making or release of a copy whose bytes a gated tag counts (`Charge`, `Discharge`)
    // though it lives in ungated memory: the thread counts only what the copy took past its charge,
    // and gives back only what it freed past its discharge. `begun` is the charge expected (negative
    // for a release), `charged` the one made.
    [[nodiscard]] static uint64 BeginChargedCopy(int64 begun);
    static void EndChargedCopy(uint64 reading, int64 begun, int64 charged);
    // Bytes the thread took that a gated tag now counts (a script's object): they leave its gate's
    // count, not its readings (negative `bytes` put them back).
    static void MoveFromThreadCount(int64 bytes);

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

// What the engine allocator keeps for each thread: its net taking over the tags no budget counts
// itself, and the gate open on it. Read inline on the paths every script call takes.
struct MemoryThreadCount
{
    // The taking starts far from 0 and from the top, so that the ceiling compares without wrapping.
    static constexpr uint64 kBase = uint64(1) << 62;
    static constexpr uint64 kNoCeiling = ~uint64(0);

    uint64 iTaken = kBase;
    // The gate open on the thread, where its count began, and the taking at which it is asked again.
    const Memory::ThreadGate* pGate = nullptr;
    void* pContext = nullptr;
    uint64 iFloor = 0;
    uint64 iCeiling = kNoCeiling;
    // Bytes the thread took that a gated tag counts now: out of its gate's count, in its readings.
    uint64 iMoved = 0;
    uint64 iMovedFloor = 0;
    uint32 iRefusals = 0;
};
extern thread_local constinit MemoryThreadCount tMemoryThread;

inline uint32 Memory::GetThreadRefusals() { return tMemoryThread.iRefusals; }

inline int64 Memory::GetThreadGateTaken(const void* context)
{
    const MemoryThreadCount& count = tMemoryThread;
    return count.pGate && count.pContext == context ? int64((count.iTaken - count.iFloor) - (count.iMoved - count.iMovedFloor)) : 0;
}

inline void Memory::NarrowThreadGate(const void* context, uint64 bytes)
{
    MemoryThreadCount& count = tMemoryThread;
    if (count.pGate && count.pContext == context)
        count.iCeiling = bytes < count.iCeiling - count.iFloor ? count.iCeiling - bytes : count.iFloor;
}

inline Memory::ThreadState Memory::ReadThreadState()
{
    const MemoryThreadCount& count = tMemoryThread;
    return {count.pGate, count.pContext, count.iTaken, count.iFloor, count.iCeiling, count.iMovedFloor};
}

inline Memory::ThreadState Memory::BeginUncounted()
{
    const ThreadState state = ReadThreadState();
    tMemoryThread.iCeiling = MemoryThreadCount::kNoCeiling;
    return state;
}

inline void Memory::EndUncounted(const ThreadState& state)
{
    tMemoryThread.iTaken = state.iTaken;
    tMemoryThread.iCeiling = state.iCeiling;
}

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
