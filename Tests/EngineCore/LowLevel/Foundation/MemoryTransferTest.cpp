#include "EngineCore/LowLevel/Foundation/MemoryTransfer.h"

#include "Tests/Support/TestMemoryGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// A script's account with the bound its budget published, and a transfer made while the script runs.
struct ScriptTransfer
{
    TestGate oGate;
    TestAccount oAccount;
    MemoryTransfer oTransfer;

    explicit ScriptTransfer(uint64 bound)
    {
        oGate.iWindow = bound;
        Memory::PublishBound(oAccount.pAccount, bound + 1000, bound);
        const OpenTestGate open(oGate, oAccount);
        oTransfer = MemoryTransfer::ForThread();
    }
};

// A worker's takings for a script's transfer are the script's, up to its bound exactly and not a byte
// past it; the refusal is recorded for the owner, and what the worker took goes back when it is
// freed on the script's thread. A transfer made outside scripts charges nothing and meets no bound.
TEST(MemoryTransferTest, AWorkersTakingsAreChargedToItsScriptWithinTheBound)
{
    constexpr uint32 kSize = 1000;
    const uint64 taken = Memory::GetTakenSize(kSize);
    struct Case
    {
        const char* pName;
        bool bScript;
        uint64 iBound;
        bool bAdmitted;
    };
    for (const Case test : {Case{"at the bound", true, taken, true}, Case{"a byte short", true, taken - 1, false}, Case{"no room", true, 0, false},
                            Case{"outside scripts", false, 0, true}})
    {
        SCOPED_TRACE(test.pName);
        ScriptTransfer script(test.iBound);
        MemoryTransfer outside;
        MemoryTransfer& transfer = test.bScript ? script.oTransfer : outside;
        EXPECT_EQ(transfer.IsCharged(), test.bScript);
        void* block = nullptr;
        std::thread worker([&] {
            const MemoryTransfer::Scope charge(transfer);
            block = QUORIN_ALLOCATE(kSize, kMemoryTagNetwork);
        });
        worker.join();
        EXPECT_EQ(block != nullptr, test.bAdmitted);
        EXPECT_EQ(script.oAccount.pAccount->GetKept(), test.bScript && test.bAdmitted ? taken : 0u);
        EXPECT_EQ(transfer.GetRefusedBytes(), test.bAdmitted ? 0u : taken);
        EXPECT_EQ(transfer.GetLimit(), test.bScript ? test.iBound + 1000 : 0u);
        // The worker's gate is gone with its scope: the thread's own takings are nobody's.
        EXPECT_EQ(script.oGate.iRefused, 0u);
        Memory::Free(block, kSize, kMemoryTagNetwork);
        EXPECT_EQ(script.oAccount.pAccount->GetKept(), 0u);
    }
}

// A growth on the worker is charged what it takes more, and refused once the block would pass the
// bound: the block stays as it was.
TEST(MemoryTransferTest, AGrowthOnTheWorkerIsRefusedPastTheBound)
{
    constexpr uint32 kKept = 4096, kPast = 4200;
    ScriptTransfer script(Memory::GetTakenSize(kKept));
    void* block = nullptr;
    bool grown = true;
    std::thread worker([&] {
        const MemoryTransfer::Scope charge(script.oTransfer);
        block = QUORIN_ALLOCATE(1024, kMemoryTagBuffers);
        void* moved = block ? Memory::Reallocate(block, 1024, kKept, kMemoryTagBuffers, __FILE__, __LINE__) : nullptr;
        block = moved;
        grown = block && Memory::Reallocate(block, kKept, kPast, kMemoryTagBuffers, __FILE__, __LINE__);
    });
    worker.join();
    ASSERT_NE(block, nullptr);
    ASSERT_FALSE(grown);
    EXPECT_EQ(script.oAccount.pAccount->GetKept(), Memory::GetTakenSize(kKept));
    EXPECT_EQ(script.oTransfer.GetRefusedBytes(), Memory::GetTakenSize(kPast) - Memory::GetTakenSize(kKept));
    Memory::Free(block, kKept, kMemoryTagBuffers);
    EXPECT_EQ(script.oAccount.pAccount->GetKept(), 0u);
}

// A transfer in flight keeps its account from a new budget even once its own closed with nothing
// charged; every copy (a redirect's) holds it too. Once all let go it may serve again.
TEST(MemoryTransferTest, AnAccountServesNoOtherBudgetWhileATransferHoldsIt)
{
    TestGate gate;
    gate.iWindow = 1u << 20;
    MemoryAccount* first = Memory::OpenAccount();
    MemoryTransfer* transfer = nullptr;
    {
        const Memory::ThreadState before = Memory::OpenThreadGate(&TestGate::kGate, &gate, first);
        transfer = new MemoryTransfer(MemoryTransfer::ForThread());
        Memory::CloseThreadGate(before);
    }
    MemoryTransfer* redirect = new MemoryTransfer(*transfer);
    Memory::CloseAccount(first);
    EXPECT_EQ(first->GetHolds(), 2u);
    std::vector<MemoryAccount*> opened;
    for (int i = 0; i < 4; ++i)
        opened.push_back(Memory::OpenAccount());
    for (MemoryAccount* account : opened)
        EXPECT_NE(account, first);
    delete transfer;
    for (MemoryAccount* account : opened)
        EXPECT_NE(account, first);
    delete redirect;
    EXPECT_EQ(first->GetHolds(), 0u);
    for (MemoryAccount* account : opened)
        Memory::CloseAccount(account);
    // Free again: some open finds it, and it comes back unbounded until its new budget publishes.
    bool served = false;
    std::vector<MemoryAccount*> again;
    // Idle accounts are served before any is made: the walk ends at it.
    for (int i = 0; i < 10000 && !served; ++i)
    {
        again.push_back(Memory::OpenAccount());
        served = again.back() == first;
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(first->GetBound(), MemoryAccount::kUnbounded);
    for (MemoryAccount* account : again)
        Memory::CloseAccount(account);
}

// The script's thread and a worker charge one account at once, each within the bound alone and past
// it together: in each round one thread (each in turn) takes most of the bound first, then both take
// at once, so the other one meets the bound in every round whatever the threads' pace. What the
// account holds never passes the bound by more than the one taking each thread had in hand, and every
// charge comes back. (Run under the thread sanitizer: the charges and the bound cross threads.)
TEST(MemoryTransferThreads, TheScriptsThreadAndAWorkerShareOneBound)
{
    constexpr uint32 kSize = 4000;
    constexpr int kRounds = 200;
    // Blocks of the bound; what the thread whose turn it is takes first, then more; what the other takes
    // meanwhile: alone each stays within the bound, together they pass it.
    constexpr int kBoundBlocks = 8, kFirst = 5, kMore = kBoundBlocks - kFirst, kOther = kBoundBlocks - kFirst + 1;
    const uint64 taken = Memory::GetTakenSize(kSize);
    const uint64 bound = taken * kBoundBlocks;
    ScriptTransfer script(bound);
    std::atomic<uint64> most{0};
    std::barrier meet(2);
    auto churn = [&](auto&& open, int turn) {
        std::vector<void*> blocks;
        const auto scope = open();
        const auto take = [&](int count) {
            for (int i = 0; i < count; ++i)
            {
                if (void* block = QUORIN_ALLOCATE(kSize, kMemoryTagNetwork))
                    blocks.push_back(block);
                const uint64 kept = script.oAccount.pAccount->GetKept();
                for (uint64 seen = most.load(); kept > seen && !most.compare_exchange_weak(seen, kept);)
                {
                }
            }
        };
        for (int round = 0; round < kRounds; ++round)
        {
            const bool first = round % 2 == turn;
            if (first)
                take(kFirst);
            meet.arrive_and_wait();
            take(first ? kMore : kOther);
            meet.arrive_and_wait();
            for (void* block : blocks)
                Memory::Free(block, kSize, kMemoryTagNetwork);
            blocks.clear();
            meet.arrive_and_wait();
        }
    };
    std::thread worker([&] { churn([&] { return std::make_unique<MemoryTransfer::Scope>(script.oTransfer); }, 0); });
    churn([&] { return std::make_unique<OpenTestGate>(script.oGate, script.oAccount); }, 1);
    worker.join();
    EXPECT_LE(most.load(), bound + 2 * taken);
    EXPECT_EQ(script.oTransfer.GetRefusedBytes(), taken);
    // The script's thread came second in half the rounds, and met the bound in each.
    EXPECT_GE(script.oGate.iRefused, taken * kRounds / 2);
    EXPECT_EQ(script.oAccount.pAccount->GetKept(), 0u);
}
}
}
