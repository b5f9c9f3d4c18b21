#include "EngineCore/LowLevel/Foundation/Memory.h"

#include "Tests/Support/TestMemoryGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
struct CounterSnapshot
{
    uint32 iCount = Memory::GetAllocationCount();
    uint32 iBytes = Memory::GetTotalMemoryUsed();
    uint32 iTagCount;
    uint32 iTagBytes;
    explicit CounterSnapshot(uint8 tag) : iTagCount(Memory::GetTagAllocationCount(tag)), iTagBytes(Memory::GetTagMemoryUsed(tag)) {}
};

TEST(MemoryTest, AllocateAndFreeMoveTheTotalAndTheTagCounters)
{
    const CounterSnapshot before(kMemoryTagDebug0);
    const uint32 otherTagBytes = Memory::GetTagMemoryUsed(kMemoryTagMisc);

    void* block = QUORIN_ALLOCATE(100, kMemoryTagDebug0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), before.iCount + 1);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), before.iBytes + 100);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagDebug0), before.iTagCount + 1);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagDebug0), before.iTagBytes + 100);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagMisc), otherTagBytes);

    Memory::Free(block, 100, kMemoryTagDebug0);
    EXPECT_EQ(Memory::GetAllocationCount(), before.iCount);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), before.iBytes);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagDebug0), before.iTagCount);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagDebug0), before.iTagBytes);
}

TEST(MemoryTest, GraphicCountersAreIndependentOfThePlainOnes)
{
    const CounterSnapshot before(kMemoryTagTextures);
    const uint32 graphicBytes = Memory::GetGraphicMemoryUsed();
    const uint32 graphicCount = Memory::GetGraphicAllocationCount();

    Memory::AddGraphicMemory(kMemoryTagTextures, 1000);
    Memory::AddGraphicMemory(kMemoryTagTextures, 1000);
    Memory::RemoveGraphicMemory(kMemoryTagTextures, 1000);

    EXPECT_EQ(Memory::GetGraphicAllocationCount(), graphicCount + 1);
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), graphicBytes + 1000);
    EXPECT_EQ(Memory::GetAllocationCount(), before.iCount);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), before.iBytes);
    Memory::RemoveGraphicMemory(kMemoryTagTextures, 1000);
}

// A gated tag lets its memory grow up to what the gate allows, and not a byte past it.
TEST(MemoryTest, AGateLimitsItsTagsAllocationsGrowthsAndCharges)
{
    constexpr uint8 kTag = kMemoryTagDebug0 + 9;
    static uint64 gLimit = 0;
    gLimit = Memory::GetTagMemoryUsed(kTag) + 100;
    Memory::SetTagGate(kTag, [](uint64 inUse, uint64 more) { return inUse + more <= gLimit; });
    void* block = QUORIN_ALLOCATE(60, kTag);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QUORIN_ALLOCATE(41, kTag), nullptr);
    EXPECT_EQ(Memory::Reallocate(block, 60, 101, kTag, __FILE__, __LINE__), nullptr);
    block = Memory::Reallocate(block, 60, 100, kTag, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(Memory::Charge(kTag, 1));
    Memory::Free(block, 100, kTag);
    EXPECT_TRUE(Memory::Charge(kTag, 100));
    EXPECT_FALSE(Memory::Charge(kTag, 1));
    Memory::Discharge(kTag, 100);
    // Other tags pass, and so does this one once ungated.
    void* other = QUORIN_ALLOCATE(1000, kMemoryTagDebug0);
    EXPECT_NE(other, nullptr);
    Memory::Free(other, 1000, kMemoryTagDebug0);
    Memory::SetTagGate(kTag, nullptr);
    void* free = QUORIN_ALLOCATE(1000, kTag);
    EXPECT_NE(free, nullptr);
    Memory::Free(free, 1000, kTag);
}

TEST(MemoryTest, TagNamesAreKeptForReports)
{
    EXPECT_STREQ(Memory::GetTagName(kMemoryTagCount + 10), "");
    Memory::RegisterTagName(kMemoryTagXML, "XML");
    EXPECT_STREQ(Memory::GetTagName(kMemoryTagXML), "XML");
}

struct Shape : TaggedObject<kMemoryTagObjects>
{
    virtual ~Shape() = default;
};
struct BigShape : Shape
{
    char aPayload[200] = {};
};

TEST(MemoryTest, ObjectsFreeTheirDynamicSize)
{
    const CounterSnapshot before(kMemoryTagObjects);
    Shape* shape = new (QUORIN_HERE) BigShape;
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagObjects), before.iTagBytes + sizeof(BigShape));
    delete shape;
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagObjects), before.iTagBytes);

    int* value = QUORIN_NEW(int, kMemoryTagObjects, 7);
    EXPECT_EQ(*value, 7);
    Memory::Delete(value, kMemoryTagObjects);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagObjects), before.iTagCount);
}
}
}

namespace Quorin::EngineCore
{
// While a gate is open on a thread, what that thread takes of any tag a budget does not count by tag
// (allocations and growths alike) is charged to its account and refused past the gate's window, said
// once per refusal; what it gives back makes room again; other threads, the budget's own tags and the
// thread once the gate is closed take freely and are charged nothing.
TEST(MemoryTest, AThreadsGateRefusesWhatPassesItsWindow)
{
    TestGate gate;
    TestAccount account;
    ASSERT_NE(account.pAccount, nullptr);
    gate.iWindow = Memory::GetTakenSize(1000);
    const uint32 refusals = Memory::GetThreadRefusals();
    const Memory::ThreadState before = Memory::OpenThreadGate(&TestGate::kGate, &gate, account.pAccount);
    void* block = QUORIN_ALLOCATE(600, kMemoryTagDebug0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(600));
    EXPECT_EQ(QUORIN_ALLOCATE(401, kMemoryTagStrings), nullptr);
    EXPECT_EQ(gate.iRefused, Memory::GetTakenSize(401));
    EXPECT_EQ(Memory::Reallocate(block, 600, 1001, kMemoryTagDebug0, __FILE__, __LINE__), nullptr);
    block = Memory::Reallocate(block, 600, 1000, kMemoryTagDebug0, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(1000));
    EXPECT_EQ(Memory::GetThreadRefusals() - refusals, 2u);
    // The budget's own tags, and other threads, are not this gate's.
    void* values = QUORIN_ALLOCATE(5000, kMemoryTagScriptValues);
    EXPECT_NE(values, nullptr);
    Memory::Free(values, 5000, kMemoryTagScriptValues);
    std::thread([&] {
        void* theirs = QUORIN_ALLOCATE(5000, kMemoryTagDebug0);
        EXPECT_NE(theirs, nullptr);
        Memory::Free(theirs, 5000, kMemoryTagDebug0);
    }).join();
    EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(1000));
    // The window narrowed by what the budget counted meanwhile, and widened by what was given back.
    block = Memory::Reallocate(block, 1000, 400, kMemoryTagDebug0, __FILE__, __LINE__);
    EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(400));
    // The budget counts bytes of its own, so that what is kept and 480 more fit exactly; 505 do not.
    const uint64 counted = gate.iWindow - (Memory::GetTakenSize(400) + Memory::GetTakenSize(480));
    gate.iWindow -= counted;
    Memory::NarrowThreadGate(&gate, counted);
    EXPECT_EQ(QUORIN_ALLOCATE(505, kMemoryTagDebug0), nullptr);
    void* fits = QUORIN_ALLOCATE(480, kMemoryTagDebug0);
    EXPECT_NE(fits, nullptr);
    Memory::Free(fits, 480, kMemoryTagDebug0);
    Memory::CloseThreadGate(before);
    void* free = QUORIN_ALLOCATE(1u << 20, kMemoryTagDebug0);
    EXPECT_NE(free, nullptr);
    Memory::Free(free, 1u << 20, kMemoryTagDebug0);
    EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(400));
    Memory::Free(block, 400, kMemoryTagDebug0);
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
}

// What a gate's thread takes and keeps stays charged after the gate closes, until the block is freed,
// whichever thread frees it; a growth made under the gate of a block made outside it is charged its
// growth only, and a shrink gives back no more than was charged.
TEST(MemoryTest, ABlockTakenUnderAGateStaysChargedUntilItIsFreed)
{
    TestGate gate;
    gate.iWindow = 1u << 20;
    TestAccount account;
    void* engines = QUORIN_ALLOCATE(100, kMemoryTagMisc);
    Memory::ThreadState before = Memory::OpenThreadGate(&TestGate::kGate, &gate, account.pAccount);
    void* kept = QUORIN_ALLOCATE(3000, kMemoryTagMisc);
    engines = Memory::Reallocate(engines, 100, 2100, kMemoryTagMisc, __FILE__, __LINE__);
    Memory::CloseThreadGate(before);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(engines, nullptr);
    const uint64 grown = Memory::GetTakenSize(2100) - Memory::GetTakenSize(100);
    EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(3000) + grown);
    // The next call's gate starts from what the last one kept.
    gate.iWindow = Memory::GetTakenSize(3000) + grown + Memory::GetTakenSize(1000);
    before = Memory::OpenThreadGate(&TestGate::kGate, &gate, account.pAccount);
    EXPECT_EQ(QUORIN_ALLOCATE(1001, kMemoryTagMisc), nullptr);
    engines = Memory::Reallocate(engines, 2100, 50, kMemoryTagMisc, __FILE__, __LINE__);
    Memory::CloseThreadGate(before);
    EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(3000));
    std::thread([&] { Memory::Free(kept, 3000, kMemoryTagMisc); }).join();
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
    Memory::Free(engines, 50, kMemoryTagMisc);
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
}

// Memory a budget counts in its own way (Lua's blocks, texts charged to a gated tag) is charged to no
// account: what is taken while uncounted stays uncharged when it is freed, and a charged block freed
// while uncounted still gives its bytes back.
TEST(MemoryTest, WhatABudgetCountsItselfIsChargedToNoAccount)
{
    TestGate gate;
    gate.iWindow = 1u << 20;
    TestAccount account;
    const Memory::ThreadState before = Memory::OpenThreadGate(&TestGate::kGate, &gate, account.pAccount);
    void* charged = QUORIN_ALLOCATE(700, kMemoryTagStrings);
    void* lua = nullptr;
    {
        const Memory::Uncounted uncounted;
        lua = QUORIN_ALLOCATE(2u << 20, kMemoryTagStrings);
        EXPECT_NE(lua, nullptr);
        Memory::Free(charged, 700, kMemoryTagStrings);
    }
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
    Memory::Free(lua, 2u << 20, kMemoryTagStrings);
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
    Memory::CloseThreadGate(before);
}

// An account closed while blocks are still charged to it is not handed to another budget until they
// are freed.
TEST(MemoryTest, AnAccountServesAgainOnlyOnceItsBlocksAreFreed)
{
    TestGate gate;
    gate.iWindow = 1u << 20;
    MemoryAccount* first = Memory::OpenAccount();
    const Memory::ThreadState before = Memory::OpenThreadGate(&TestGate::kGate, &gate, first);
    void* kept = QUORIN_ALLOCATE(64, kMemoryTagMisc);
    Memory::CloseThreadGate(before);
    Memory::CloseAccount(first);
    MemoryAccount* second = Memory::OpenAccount();
    EXPECT_NE(second, first);
    Memory::Free(kept, 64, kMemoryTagMisc);
    EXPECT_EQ(first->GetKept(), 0u);
    Memory::CloseAccount(second);
    MemoryAccount* third = Memory::OpenAccount();
    EXPECT_TRUE(third == first || third == second);
    Memory::CloseAccount(third);
}

// Accounts opened and closed on several threads at once (budgets made and dropped while others run):
// no two open at once are one, and each counts only what was charged to it.
TEST(MemoryThreads, AccountsOpenedOnManyThreadsAtOnceAreEachTheirOwn)
{
    constexpr uint32 kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<uint32> miscounted{0};
    std::vector<std::thread> threads;
    for (uint32 thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&miscounted, size = 64 * (thread + 1)] {
            TestGate gate;
            gate.iWindow = 1u << 20;
            for (int round = 0; round < kRounds; ++round)
            {
                const TestAccount account;
                void* block = nullptr;
                {
                    const OpenTestGate open(gate, account);
                    block = QUORIN_ALLOCATE(size, kMemoryTagMisc);
                }
                miscounted += account.pAccount->GetKept() != Memory::GetTakenSize(size);
                Memory::Free(block, size, kMemoryTagMisc);
                miscounted += account.pAccount->GetKept() != 0;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(miscounted.load(), 0u);
}

// What a block takes from the system: its header and the C allocator's word, rounded to 16 bytes, 32
// at least; each side of a rounding step.
TEST(MemoryTest, ABlockTakesItsHeaderAndTheAllocatorsWordRounded)
{
    struct Case
    {
        uint64 iSize;
        uint64 iTaken;
    };
    for (const Case test : {Case{0, 32}, Case{8, 32}, Case{9, 48}, Case{24, 48}, Case{25, 64}, Case{1000, 1024}, Case{1001, 1040}})
        EXPECT_EQ(Memory::GetTakenSize(test.iSize), test.iTaken) << test.iSize;
}

// A block a script grows a few bytes at a time, then shrinks, is charged at each step what it takes
// at the allocator's rounding, not the bytes asked.
TEST(MemoryTest, AGrowthIsChargedWhatItTakesMoreAtTheAllocatorsRounding)
{
    TestGate gate;
    gate.iWindow = 1u << 20;
    TestAccount account;
    const OpenTestGate open(gate, account);
    uint32 size = 100;
    void* block = QUORIN_ALLOCATE(size, kMemoryTagMisc);
    ASSERT_NE(block, nullptr);
    for (const uint32 next : {101u, 110u, 2110u, 105u, 9u})
    {
        SCOPED_TRACE(next);
        block = Memory::Reallocate(block, size, next, kMemoryTagMisc, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        size = next;
        EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(size));
    }
    Memory::Free(block, size, kMemoryTagMisc);
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
}

// A growth at the window's edge is asked of the gate as what the allocator takes more, not the bytes
// asked: a few bytes more that cross a rounding step need the whole step. Whether admitted or
// refused, the account never ends past its window.
TEST(MemoryTest, AGrowthAtTheWindowsEdgeNeverLeavesTheAccountPastIt)
{
    struct Case
    {
        uint32 iSize;
        uint32 iGrownSize;
        // What the window leaves past what the block takes before it grows.
        uint64 iRoom;
        bool bAdmitted;
    };
    // 100 bytes take 128 with the header and the C allocator's word, 104 still do, 105 take 144.
    const Case cases[] = {
        {100, 104, 0, true},
        {100, 105, 0, false},
        {100, 105, 15, false},
        {100, 105, 16, true},
        {1000, 1001, 15, false},
        {1000, 1001, 16, true},
    };
    for (const Case test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.iSize << " to " << test.iGrownSize << " with " << test.iRoom << " left");
        TestGate gate;
        gate.iWindow = Memory::GetTakenSize(test.iSize) + test.iRoom;
        TestAccount account;
        const OpenTestGate open(gate, account);
        void* block = QUORIN_ALLOCATE(test.iSize, kMemoryTagMisc);
        ASSERT_NE(block, nullptr);
        void* grown = Memory::Reallocate(block, test.iSize, test.iGrownSize, kMemoryTagMisc, __FILE__, __LINE__);
        EXPECT_EQ(grown != nullptr, test.bAdmitted);
        EXPECT_LE(account.pAccount->GetKept(), gate.iWindow);
        EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(grown ? test.iGrownSize : test.iSize));
        if (grown)
            Memory::Free(grown, test.iGrownSize, kMemoryTagMisc);
        else
            Memory::Free(block, test.iSize, kMemoryTagMisc);
        EXPECT_EQ(account.pAccount->GetKept(), 0u);
    }
}

// A block one budget's script made and another's grows (a store the scripts of two games write, one
// budget running at a time) stays the first's: the growth is charged to nobody, and the block's free
// gives the first what it was charged.
TEST(MemoryTest, ABlockGrownUnderAnotherBudgetsGateKeepsItsAccount)
{
    TestGate gate;
    gate.iWindow = 1u << 20;
    TestAccount maker;
    TestAccount grower;
    void* block = nullptr;
    {
        const OpenTestGate open(gate, maker);
        block = QUORIN_ALLOCATE(100, kMemoryTagMisc);
    }
    ASSERT_NE(block, nullptr);
    {
        const OpenTestGate open(gate, grower);
        block = Memory::Reallocate(block, 100, 3000, kMemoryTagMisc, __FILE__, __LINE__);
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(maker.pAccount->GetKept(), Memory::GetTakenSize(100));
    EXPECT_EQ(grower.pAccount->GetKept(), 0u);
    Memory::Free(block, 3000, kMemoryTagMisc);
    EXPECT_EQ(maker.pAccount->GetKept(), 0u);
    EXPECT_EQ(grower.pAccount->GetKept(), 0u);
}

// A gate that says a refusal in a line its log keeps, taken from the engine allocator.
struct LoggingGate
{
    uint64 iWindow = 0;
    uint32 iLineSize = 0;
    void* pLine = nullptr;
    uint32 iSaid = 0;

    static uint64 Window(void* context) { return static_cast<LoggingGate*>(context)->iWindow; }
    static void Refused(void* context, uint64)
    {
        auto* gate = static_cast<LoggingGate*>(context);
        // Once: a line refused in turn must not say itself again.
        if (gate->iSaid++ == 0)
            gate->pLine = QUORIN_ALLOCATE(gate->iLineSize, kMemoryTagMisc);
    }
    static constexpr Memory::ThreadGate kGate{&Window, &Refused};
};

// Saying a refusal takes memory the engine keeps (its log's line): that is charged to no account and
// meets no gate, whether or not the line would fit what the window leaves.
TEST(MemoryTest, ARefusalIsSaidWithNothingCharged)
{
    for (const uint32 lineSize : {200u, 2000u})
    {
        SCOPED_TRACE(lineSize);
        LoggingGate gate;
        gate.iWindow = Memory::GetTakenSize(1000);
        gate.iLineSize = lineSize;
        TestAccount account;
        const uint32 refusals = Memory::GetThreadRefusals();
        const Memory::ThreadState before = Memory::OpenThreadGate(&LoggingGate::kGate, &gate, account.pAccount);
        void* block = QUORIN_ALLOCATE(600, kMemoryTagMisc);
        EXPECT_EQ(QUORIN_ALLOCATE(401, kMemoryTagMisc), nullptr);
        Memory::CloseThreadGate(before);
        EXPECT_EQ(Memory::GetThreadRefusals() - refusals, 1u);
        EXPECT_NE(gate.pLine, nullptr);
        EXPECT_EQ(account.pAccount->GetKept(), Memory::GetTakenSize(600));
        Memory::Free(gate.pLine, lineSize, kMemoryTagMisc);
        Memory::Free(block, 600, kMemoryTagMisc);
        EXPECT_EQ(account.pAccount->GetKept(), 0u);
    }
}
}
