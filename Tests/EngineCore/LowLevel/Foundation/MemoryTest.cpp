#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <gtest/gtest.h>

#include <thread>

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

// What a making took is read on the thread that made it (a script's object charged to its budget):
// what other threads take or give back meanwhile, a block of this thread's among them, is not in it,
// nor are the script values, which their budget counts as they are taken.
TEST(MemoryTest, AThreadsTakingLeavesOutOtherThreadsAndTheScriptValues)
{
    const uint32 reading = Memory::GetThreadUnbudgetedTaken();
    void* mine = QUORIN_ALLOCATE(100, kMemoryTagDebug0);
    void* script = QUORIN_ALLOCATE(1000, kMemoryTagScriptValues);
    void* theirs = nullptr;
    std::thread([&] { theirs = QUORIN_ALLOCATE(1u << 20, kMemoryTagDebug0); }).join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(Memory::GetThreadUnbudgetedTaken() - reading, 100u);
    void* given = QUORIN_ALLOCATE(5000, kMemoryTagDebug0);
    std::thread([&] {
        Memory::Free(theirs, 1u << 20, kMemoryTagDebug0);
        Memory::Free(given, 5000, kMemoryTagDebug0);
    }).join();
    EXPECT_EQ(Memory::GetThreadUnbudgetedTaken() - reading, 5100u);
    mine = Memory::Reallocate(mine, 100, 300, kMemoryTagDebug0, __FILE__, __LINE__);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(Memory::GetThreadUnbudgetedTaken() - reading, 5300u);
    Memory::Free(mine, 300, kMemoryTagDebug0);
    Memory::Free(script, 1000, kMemoryTagScriptValues);
    EXPECT_EQ(Memory::GetThreadUnbudgetedTaken() - reading, 5000u);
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
namespace
{
// A gate whose window a test sets, counting what it was told of refusals.
struct TestGate
{
    uint64 iWindow = 0;
    uint64 iRefused = 0;
};
uint64 TestWindow(void* context) { return static_cast<TestGate*>(context)->iWindow; }
void TestRefused(void* context, uint64 bytes) { static_cast<TestGate*>(context)->iRefused += bytes; }
constexpr Memory::ThreadGate kTestGate{&TestWindow, &TestRefused};
}

// While a gate is open on a thread, what that thread takes of any tag a budget does not count already
// (allocations and growths alike) is refused past the gate's window, and said once per refusal; what it
// gives back makes room again; other threads, the budget's own tags and the thread once the gate is
// closed take freely.
TEST(MemoryTest, AThreadsGateRefusesWhatPassesItsWindow)
{
    TestGate gate;
    gate.iWindow = 1000;
    const uint32 refusals = Memory::GetThreadRefusals();
    const Memory::ThreadState before = Memory::OpenThreadGate(&kTestGate, &gate);
    void* block = QUORIN_ALLOCATE(600, kMemoryTagDebug0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 600);
    EXPECT_EQ(QUORIN_ALLOCATE(401, kMemoryTagStrings), nullptr);
    EXPECT_EQ(gate.iRefused, 401u);
    EXPECT_EQ(Memory::Reallocate(block, 600, 1001, kMemoryTagDebug0, __FILE__, __LINE__), nullptr);
    block = Memory::Reallocate(block, 600, 1000, kMemoryTagDebug0, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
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
    // The window narrowed by what the budget counted meanwhile, and widened by what was given back.
    block = Memory::Reallocate(block, 1000, 400, kMemoryTagDebug0, __FILE__, __LINE__);
    Memory::NarrowThreadGate(&gate, 100);
    gate.iWindow = 900;
    EXPECT_EQ(QUORIN_ALLOCATE(501, kMemoryTagDebug0), nullptr);
    void* fits = QUORIN_ALLOCATE(500, kMemoryTagDebug0);
    EXPECT_NE(fits, nullptr);
    Memory::Free(fits, 500, kMemoryTagDebug0);
    Memory::CloseThreadGate(before);
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 0);
    void* free = QUORIN_ALLOCATE(1u << 20, kMemoryTagDebug0);
    EXPECT_NE(free, nullptr);
    Memory::Free(free, 1u << 20, kMemoryTagDebug0);
    Memory::Free(block, 400, kMemoryTagDebug0);
}

// Memory a budget counts in its own way is not counted again by the thread: what is taken while
// uncounted (Lua's blocks), a copy whose bytes a gated tag was charged for, and a making whose bytes a
// charge took over, each leave the gate's count as they came.
TEST(MemoryTest, WhatABudgetCountsItselfIsNotCountedAgainByTheThread)
{
    TestGate gate;
    gate.iWindow = 1u << 20;
    const Memory::ThreadState before = Memory::OpenThreadGate(&kTestGate, &gate);
    const uint32 reading = Memory::GetThreadUnbudgetedTaken();
    {
        const Memory::ThreadState uncounted = Memory::BeginUncounted();
        void* lua = QUORIN_ALLOCATE(2u << 20, kMemoryTagStrings);
        EXPECT_NE(lua, nullptr);
        Memory::Free(lua, 2u << 20, kMemoryTagStrings);
        lua = QUORIN_ALLOCATE(3000, kMemoryTagStrings);
        Memory::EndUncounted(uncounted);
        EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 0);
        const Memory::ThreadState again = Memory::BeginUncounted();
        Memory::Free(lua, 3000, kMemoryTagStrings);
        Memory::EndUncounted(again);
    }
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 0);
    // A copy charged for 5000 bytes that took 5016 counts the 16 past its charge, and gives them back
    // with it.
    uint64 copying = Memory::BeginChargedCopy(5000);
    void* copy = QUORIN_ALLOCATE(5016, kMemoryTagStrings);
    Memory::EndChargedCopy(copying, 5000, 5000);
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 16);
    copying = Memory::BeginChargedCopy(-5000);
    Memory::Free(copy, 5016, kMemoryTagStrings);
    Memory::EndChargedCopy(copying, -5000, -5000);
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 0);
    // A charge refused after the copy began: the thread counts what the copy took.
    copying = Memory::BeginChargedCopy(700);
    copy = QUORIN_ALLOCATE(700, kMemoryTagStrings);
    Memory::EndChargedCopy(copying, 700, 0);
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 700);
    Memory::Free(copy, 700, kMemoryTagStrings);
    // A making moved under a charge leaves the gate's count, not the thread's readings.
    void* made = QUORIN_ALLOCATE(900, kMemoryTagDebug0);
    Memory::MoveFromThreadCount(900);
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 0);
    EXPECT_EQ(Memory::GetThreadUnbudgetedTaken() - reading, 900u);
    Memory::MoveFromThreadCount(-900);
    Memory::Free(made, 900, kMemoryTagDebug0);
    EXPECT_EQ(Memory::GetThreadGateTaken(&gate), 0);
    Memory::CloseThreadGate(before);
}
}
