#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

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
// Every account ever opened, never freed: a block may name one long after its budget is gone.
std::atomic<MemoryAccount*> gAccounts{nullptr};

// The script values' and documents' blocks are their budget's, counted by tag as they are taken: they
// carry no header and are charged to no account. A gate on any other tag only looks.
constexpr bool HasHeader(uint8 tag) { return tag != kMemoryTagScriptValues && tag != kMemoryTagXML; }

struct alignas(16) BlockHeader
{
    MemoryAccount* pAccount;
    uint64 iCharged;
};
static_assert(sizeof(BlockHeader) == Memory::kBlockHeaderSize);

BlockHeader* HeaderOf(void* block) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader)); }

// Past the ceiling: the window is asked again; a refusal is said with nothing charged, since saying it
// takes memory.
[[gnu::noinline]] bool ThreadGateAdmits(uint64 more)
{
    MemoryThreadCount& count = tMemoryThread;
    const Memory::ThreadGate* gate = count.pGate;
    if (!gate)
        return true;
    count.iCeiling = gate->pfnWindow(count.pContext);
    if (count.pAccount->GetKept() + more <= count.iCeiling)
        return true;
    ++count.iRefusals;
    MemoryAccount* account = std::exchange(count.pAccount, nullptr);
    gate->pfnRefused(count.pContext, more);
    count.pAccount = account;
    return false;
}

// The account the calling thread charges `more` bytes to: null for none, `kRefused` past its gate.
[[gnu::always_inline]] inline MemoryAccount* ChargedAccount(uint64 more)
{
    MemoryAccount* account = tMemoryThread.pAccount;
    if (!account || account->GetKept() + more <= tMemoryThread.iCeiling || ThreadGateAdmits(more))
        return account;
    return Memory::kRefused;
}

// Nothing charged and no transfer in flight: no block and no worker names it.
bool IsIdle(const MemoryAccount& account) { return !account.GetKept() && !account.GetHolds(); }

Memory::TagGate GetGate(uint8 tag) { return gTagGates[tag].load(std::memory_order_relaxed); }

bool TagGateAdmits(uint8 tag, uint64 more)
{
    const Memory::TagGate gate = GetGate(tag);
    return !gate || gate(gTags[tag].iBytes.load(std::memory_order_relaxed), more);
}
}

uintptr_t Memory::GetPageSize()
{
    static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}

// The pages are the process's own, anonymous and private, as the C allocator's are: a failure keeps them
// resident and loses nothing.
void Memory::GiveBackPages(void* pages, uintptr_t size) { madvise(pages, size, MADV_DONTNEED); }

void* Memory::Allocate(uint32 size, uint8 tag, const char*, uint32)
{
    if (!TagGateAdmits(tag, size))
        return nullptr;
    if (!HasHeader(tag))
    {
        void* block = std::malloc(size ? size : 1);
        if (block)
            gTags[tag].Add(size);
        return block;
    }
    const uint64 taken = GetTakenSize(size);
    MemoryAccount* account = ChargedAccount(taken);
    if (account == kRefused)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(size_t(size) + sizeof(BlockHeader)));
    if (!header)
        return nullptr;
    header->pAccount = account;
    header->iCharged = account ? taken : 0;
    if (account)
        Keep(account, int64(taken));
    gTags[tag].Add(size);
    return header + 1;
}

void Memory::Free(void* block, uint32 size, uint8 tag)
{
    if (!block)
        return;
    gTags[tag].Remove(size);
    if (!HasHeader(tag))
    {
        std::free(block);
        return;
    }
    BlockHeader* header = HeaderOf(block);
    if (header->pAccount)
        GiveBack(header->pAccount, header->iCharged);
    std::free(header);
}

void* Memory::Reallocate(void* block, uint32 oldSize, uint32 newSize, uint8 tag, const char* sourceFile, uint32 line)
{
    if (!block)
        return Allocate(newSize, tag, sourceFile, line);
    if (newSize > oldSize && !TagGateAdmits(tag, newSize - oldSize))
        return nullptr;
    if (!HasHeader(tag))
    {
        void* moved = std::realloc(block, newSize ? newSize : 1);
        if (moved)
            gTags[tag].iBytes.fetch_add(newSize - oldSize, std::memory_order_relaxed);
        return moved;
    }
    BlockHeader* header = HeaderOf(block);
    MemoryAccount* account = header->pAccount;
    // The account changes only from none, which had nothing charged.
    const uint64 before = header->iCharged;
    uint64 charged = before;
    const uint64 oldTaken = GetTakenSize(oldSize), newTaken = GetTakenSize(newSize);
    if (newTaken > oldTaken)
    {
        // A growth made for a running script is its own, whoever made the block; a block of
        // another budget's (rare: one budget runs at a time) keeps its charge and grows uncharged.
        MemoryAccount* grower = ChargedAccount(newTaken - oldTaken);
        if (grower == kRefused)
            return nullptr;
        if (grower && (!account || account == grower))
        {
            account = grower;
            charged += newTaken - oldTaken;
        }
    }
    else
        charged -= std::min(charged, oldTaken - newTaken);
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, size_t(newSize) + sizeof(BlockHeader)));
    if (!moved)
        return nullptr;
    moved->pAccount = charged ? account : nullptr;
    moved->iCharged = charged;
    if (account)
        Keep(account, int64(charged) - int64(before));
    gTags[tag].iBytes.fetch_add(newSize - oldSize, std::memory_order_relaxed);
    return moved + 1;
}

uint32 Memory::GetAllocationCount() { return SumOverTags<&Counter::iCount>(); }
uint32 Memory::GetTotalMemoryUsed() { return SumOverTags<&Counter::iBytes>(); }
uint32 Memory::GetTagAllocationCount(uint8 tag) { return gTags[tag].iCount.load(std::memory_order_relaxed); }
uint32 Memory::GetTagMemoryUsed(uint8 tag) { return gTags[tag].iBytes.load(std::memory_order_relaxed); }

MemoryAccount* Memory::OpenAccount()
{
    // One closed with nothing charged is no block's: it may serve again.
    for (MemoryAccount* account = gAccounts.load(std::memory_order_acquire); account; account = account->pNext)
    {
        bool open = false;
        if (IsIdle(*account) && account->bOpen.compare_exchange_strong(open, true, std::memory_order_acquire))
        {
            if (IsIdle(*account))
            {
                account->iBound.store(MemoryAccount::kUnbounded, std::memory_order_relaxed);
                account->iLimit.store(MemoryAccount::kUnbounded, std::memory_order_relaxed);
                return account;
            }
            account->bOpen.store(false, std::memory_order_release);
        }
    }
    const ThreadState state = BeginUncounted();
    MemoryAccount* account = QUORIN_NEW(MemoryAccount, kMemoryTagMisc);
    EndUncounted(state);
    if (!account)
        return nullptr;
    account->bOpen.store(true, std::memory_order_relaxed);
    MemoryAccount* head = gAccounts.load(std::memory_order_relaxed);
    do
        account->pNext = head;
    while (!gAccounts.compare_exchange_weak(head, account, std::memory_order_release, std::memory_order_relaxed));
    return account;
}

void Memory::CloseAccount(MemoryAccount* account)
{
    if (account)
        account->bOpen.store(false, std::memory_order_release);
}

void Memory::PublishBound(MemoryAccount* account, uint64 limit, uint64 most)
{
    if (!account)
        return;
    account->iLimit.store(limit, std::memory_order_relaxed);
    account->iBound.store(most, std::memory_order_relaxed);
}

void Memory::PublishThreadWindow()
{
    const MemoryThreadCount& count = tMemoryThread;
    if (count.pAccount && count.pGate)
        PublishBound(count.pAccount, count.pAccount->GetLimit(), count.pGate->pfnWindow(count.pContext));
}

void Memory::HoldAccount(MemoryAccount* account)
{
    if (account)
        account->iHolds.fetch_add(1, std::memory_order_relaxed);
}

void Memory::ReleaseAccount(MemoryAccount* account)
{
    if (account)
        account->iHolds.fetch_sub(1, std::memory_order_release);
}

MemoryAccount* Memory::TakeForThread(uint64 bytes)
{
    MemoryAccount* account = ChargedAccount(bytes);
    if (account && account != kRefused)
        Keep(account, int64(bytes));
    return account;
}

void Memory::GiveBack(MemoryAccount* account, uint64 bytes) { Keep(account, -int64(bytes)); }

void Memory::Keep(MemoryAccount* account, int64 bytes) { account->iKept.fetch_add(uint64(bytes), std::memory_order_relaxed); }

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
