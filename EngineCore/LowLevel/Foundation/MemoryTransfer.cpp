/*
 * Lets work on other threads charge a script's account: the gate's callbacks get the transfer as
 * an untyped pointer, to read the account's bound or record a refusal.
 */
#include "EngineCore/LowLevel/Foundation/MemoryTransfer.h"

namespace Quorin::EngineCore
{
const Memory::ThreadGate MemoryTransfer::kGate{&GetWindow, &NoteRefused};

MemoryTransfer& MemoryTransfer::operator=(const MemoryTransfer& other)
{
    if (this == &other)
        return *this;
    // Held before the release, so an account that both sides share stays held throughout.
    Memory::HoldAccount(other.pAccount);
    Memory::ReleaseAccount(pAccount);
    pAccount = other.pAccount;
    iRefused.store(0, std::memory_order_relaxed);
    return *this;
}

MemoryTransfer MemoryTransfer::ForThread()
{
    Memory::PublishThreadWindow();
    return MemoryTransfer(Memory::GetThreadAccount());
}

uint64 MemoryTransfer::GetWindow(void* transfer) { return static_cast<const MemoryTransfer*>(transfer)->pAccount->GetBound(); }

void MemoryTransfer::NoteRefused(void* transfer, uint64 bytes)
{
    uint64 none = 0;
    // Swaps only over 0, so the first refusal stays; one of 0 bytes is stored as 1, since 0 means
    // none.
    static_cast<MemoryTransfer*>(transfer)->iRefused.compare_exchange_strong(none, bytes ? bytes : 1, std::memory_order_release,
                                                                              std::memory_order_relaxed);
}
}
