#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <atomic>

namespace Quorin::EngineCore
{
// What another thread takes while it works for a script (a transfer's body, its header, the bytes a
// callback keeps of it) is that script's: made where the script runs, a transfer holds its account
// until it ends, and each stretch of work for it charges that account within the bound its budget
// last published. Past the bound a taking is refused (null, as when memory runs out) and the refusal
// is recorded, never logged: the thread that owns the transfer says so. A transfer made outside
// scripts charges nothing and costs one test per stretch.
class MemoryTransfer
{
public:
    MemoryTransfer() = default;
    ~MemoryTransfer() { Memory::ReleaseAccount(pAccount); }
    // The same account, held once more; no refusal yet.
    MemoryTransfer(const MemoryTransfer& other) : pAccount(other.pAccount) { Memory::HoldAccount(pAccount); }
    MemoryTransfer& operator=(const MemoryTransfer& other);

    // For the script that runs on the calling thread; charges nothing outside scripts.
    [[nodiscard]] static MemoryTransfer ForThread();

    [[nodiscard]] bool IsCharged() const { return pAccount != nullptr; }
    // The bytes of the first taking the bound refused; 0 while none was.
    [[nodiscard]] uint64 GetRefusedBytes() const { return iRefused.load(std::memory_order_acquire); }
    // The scripts' memory limit the refusal met.
    [[nodiscard]] uint64 GetLimit() const { return pAccount ? pAccount->GetLimit() : 0; }

    // A stretch of work for the transfer on the calling thread, whichever it is.
    class Scope
    {
    public:
        explicit Scope(MemoryTransfer& transfer) : bOpen(transfer.pAccount != nullptr)
        {
            if (bOpen)
                oBefore = Memory::OpenThreadGate(&kGate, &transfer, transfer.pAccount);
        }
        ~Scope()
        {
            if (bOpen)
                Memory::CloseThreadGate(oBefore);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool bOpen;
        Memory::ThreadState oBefore{};
    };

private:
    explicit MemoryTransfer(MemoryAccount* account) : pAccount(account) { Memory::HoldAccount(pAccount); }
    static uint64 GetWindow(void* transfer);
    static void NoteRefused(void* transfer, uint64 bytes);
    static const Memory::ThreadGate kGate;

    MemoryAccount* pAccount = nullptr;
    std::atomic<uint64> iRefused{0};
};
}
