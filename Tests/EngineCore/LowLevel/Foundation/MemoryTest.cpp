#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <gtest/gtest.h>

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
