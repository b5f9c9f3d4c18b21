#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <atomic>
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

// Where the blocks taken for one budget's scripts are counted until they are freed. Frees may come
// from any thread; charges from the thread that runs the budget's script, and from a thread that
// works for it (a transfer, `MemoryTransfer`) within the bound the budget last published.
class MemoryAccount final
{
public:
    static constexpr uint64 kUnbounded = ~uint64(0);

    [[nodiscard]] uint64 GetKept() const { return iKept.load(std::memory_order_relaxed); }
    // The most the account may hold, what it holds included, as its budget last said (its limit less
    // what it counts in its own way), and that limit: read by the threads that work for the budget.
    [[nodiscard]] uint64 GetBound() const { return iBound.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64 GetLimit() const { return iLimit.load(std::memory_order_relaxed); }
    // Transfers in flight for the account: it serves no other budget until they are done.
    [[nodiscard]] uint32 GetHolds() const { return iHolds.load(std::memory_order_acquire); }

private:
    friend class Memory;
    std::atomic<uint64> iKept{0};
    std::atomic<uint64> iBound{kUnbounded};
    std::atomic<uint64> iLimit{kUnbounded};
    std::atomic<uint32> iHolds{0};
    std::atomic<bool> bOpen{false};
    MemoryAccount* pNext = nullptr;
};

// The engine allocator. Two relaxed counter updates over malloc/free, plus a pair of counters per tag
// so that a report can say which subsystem holds the memory, and the account a block is charged to.
class Memory
{
public:
    static void* Allocate(uint32 size, uint8 tag, const char* sourceFile, uint32 line);
    // `size` and `tag` must be those the block was allocated with.
    static void Free(void* block, uint32 size, uint8 tag);
    // Moves the block's bytes bitwise into a block of `newSize` (often in place); null on failure,
    // with the old block untouched.
    static void* Reallocate(void* block, uint32 oldSize, uint32 newSize, uint8 tag, const char* sourceFile, uint32 line);

    // The system's page size, and a hand-back of whole pages inside a live block: the system takes them
    // and they read as zero when next touched. `pages` and `size` are multiples of the page size.
    [[nodiscard]] static uintptr_t GetPageSize();
    static void GiveBackPages(void* pages, uintptr_t size);

    [[nodiscard]] static uint32 GetAllocationCount();
    [[nodiscard]] static uint32 GetTotalMemoryUsed();
    [[nodiscard]] static uint32 GetTagAllocationCount(uint8 tag);
    [[nodiscard]] static uint32 GetTagMemoryUsed(uint8 tag);

    // Blocks of every tag but the script values' and documents' (which their budget counts by tag)
    // carry a header naming the account they are charged to, if any, and what it was charged: a
    // block taken for a running script stays that script's until it is freed, whenever and on
    // whichever thread, and its release gives the bytes back. Nothing has to remember to count a
    // store.
    static constexpr uint32 kBlockHeaderSize = 16;
    // What a block of `size` takes from the system with its header: the C allocator's own word
    // beside it, rounded to its 16 bytes, 32 at least.
    [[nodiscard]] static constexpr uint64 GetTakenSize(uint64 size)
    {
        const uint64 taken = (size + kBlockHeaderSize + sizeof(size_t) + 15) & ~uint64(15);
        return taken < 32 ? 32 : taken;
    }

    // An account is opened for a budget and closed with it; one that still has blocks charged lives
    // on until they are freed, then serves another budget.
    [[nodiscard]] static MemoryAccount* OpenAccount();
    static void CloseAccount(MemoryAccount* account);
    // The account charged on the calling thread now: the running script's, null outside scripts.
    [[nodiscard]] static MemoryAccount* GetThreadAccount();
    // What the account's budget lets other threads charge it: `most` bytes held at most, under its
    // scripts' limit of `limit` bytes.
    static void PublishBound(MemoryAccount* account, uint64 limit, uint64 most);
    // `PublishBound` for the calling thread's account, at the window its gate leaves now: a transfer
    // made in a call reads no bound older than the call.
    static void PublishThreadWindow();
    // Kept from serving another budget while work for this one is in flight; any thread may let go.
    static void HoldAccount(MemoryAccount* account);
    static void ReleaseAccount(MemoryAccount* account);
    // Charges `bytes` of memory held outside the allocator's blocks (a pooled text) to the calling
    // thread's account: null when no gate is open on the thread (nothing to charge), `kRefused`
    // when its gate refuses them (said once), else the account, to be given back with `GiveBack`.
    [[nodiscard]] static MemoryAccount* TakeForThread(uint64 bytes);
    static inline MemoryAccount* const kRefused = reinterpret_cast<MemoryAccount*>(uintptr_t(1));
    static void GiveBack(MemoryAccount* account, uint64 bytes);

    // While a budget's script runs on a thread, what that thread takes of the tags no budget counts by
    // tag (the engine's copies, buffers and texts made for the script, and what it keeps of them) is
    // charged to the budget's account: past what the gate's window leaves, an allocation or growth is
    // refused (null, as when memory runs out), and the gate says so once per refusal. The check is
    // one compare with a thread-local ceiling; the window is asked again only when that ceiling is met.
    struct ThreadGate
    {
        // The most the account may hold now, what it holds included.
        uint64 (*pfnWindow)(void* context);
        void (*pfnRefused)(void* context, uint64 bytes);
    };
    // The calling thread's gate as it stands, to be put back.
    struct ThreadState
    {
        const ThreadGate* pGate;
        void* pContext;
        MemoryAccount* pAccount;
        uint64 iCeiling;
    };
    // How many takings a gate refused on the calling thread, ever: two readings around a function
    // tell whether it met its script's bound (and so whether what it made is whole).
    [[nodiscard]] static uint32 GetThreadRefusals();
    // Opens `gate` for `context` on the calling thread, charging `account`.
    static ThreadState OpenThreadGate(const ThreadGate* gate, void* context, MemoryAccount* account);
    // Closes the gate opened after `previous` was read, and puts back the gate that was open then.
    static void CloseThreadGate(const ThreadState& previous);
    // The budget of `context` counted `bytes` more of its own: the thread's ceiling comes down by them.
    static void NarrowThreadGate(const void* context, uint64 bytes);
    // Around memory a budget counts in its own way (Lua's blocks, texts charged to a gated tag): what
    // the thread takes meanwhile is charged to no account and meets no gate. What it frees still goes
    // back to whichever account it was charged to.
    static ThreadState BeginUncounted();
    static void EndUncounted(const ThreadState& state);
    // The calling thread's gate now.
    static ThreadState ReadThreadState();
    // `BeginUncounted`..`EndUncounted` over a scope.
    class Uncounted
    {
    public:
        Uncounted() : oState(BeginUncounted()) {}
        ~Uncounted() { EndUncounted(oState); }
        Uncounted(const Uncounted&) = delete;
        Uncounted& operator=(const Uncounted&) = delete;

    private:
        ThreadState oState;
    };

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

private:
    // Moves an account's count by `bytes` (negative to give back).
    static void Keep(MemoryAccount* account, int64 bytes);
};

// What the engine allocator keeps for each thread: the gate open on it and the account it charges.
// Read inline on the paths every script call takes.
struct MemoryThreadCount
{
    static constexpr uint64 kNoCeiling = ~uint64(0);

    const Memory::ThreadGate* pGate = nullptr;
    void* pContext = nullptr;
    // Null while nothing is charged (no gate, or an uncounted stretch).
    MemoryAccount* pAccount = nullptr;
    // What the account may hold before the window is asked again.
    uint64 iCeiling = kNoCeiling;
    uint32 iRefusals = 0;
};
extern thread_local constinit MemoryThreadCount tMemoryThread;

inline uint32 Memory::GetThreadRefusals() { return tMemoryThread.iRefusals; }

inline MemoryAccount* Memory::GetThreadAccount() { return tMemoryThread.pAccount; }

inline void Memory::NarrowThreadGate(const void* context, uint64 bytes)
{
    MemoryThreadCount& count = tMemoryThread;
    if (count.pGate && count.pContext == context && count.iCeiling != MemoryThreadCount::kNoCeiling)
        count.iCeiling = bytes < count.iCeiling ? count.iCeiling - bytes : 0;
}

inline Memory::ThreadState Memory::ReadThreadState()
{
    const MemoryThreadCount& count = tMemoryThread;
    return {count.pGate, count.pContext, count.pAccount, count.iCeiling};
}

inline Memory::ThreadState Memory::OpenThreadGate(const ThreadGate* gate, void* context, MemoryAccount* account)
{
    const ThreadState previous = ReadThreadState();
    MemoryThreadCount& count = tMemoryThread;
    // The window is asked at the call's first taking: a call that takes nothing of the engine (most
    // handler calls) never reads it.
    count = {gate, context, account, 0, count.iRefusals};
    return previous;
}

inline void Memory::CloseThreadGate(const ThreadState& previous)
{
    MemoryThreadCount& count = tMemoryThread;
    count = {previous.pGate, previous.pContext, previous.pAccount, previous.iCeiling, count.iRefusals};
}

inline Memory::ThreadState Memory::BeginUncounted()
{
    const ThreadState state = ReadThreadState();
    tMemoryThread.pAccount = nullptr;
    return state;
}

inline void Memory::EndUncounted(const ThreadState& state) { tMemoryThread.pAccount = state.pAccount; }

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
