/*
 * Hands out and takes back blocks, then judges the arena by the addresses it returns, its live
 * count and the bytes booked under the XML memory tag. Sizes round up to a class, and a freed
 * block serves the next request of its class. Each Free repeats the size that was asked for.
 */
#include "EngineCore/HighLevel/XML/XMLArena.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
TEST(XMLArenaTest, ReusesFreedBlocksBySize)
{
    XMLArena arena;
    void* a = arena.Allocate(40);
    void* b = arena.Allocate(100);
    void* c = arena.Allocate(48);
    ASSERT_TRUE(a && b && c);
    // 100 bytes round up to 7 * 16 = 112, and the next block follows directly.
    EXPECT_EQ(static_cast<char*>(c) - static_cast<char*>(b), 112);
    std::memset(b, 0xAB, 100);
    arena.Free(a, 40);
    // Same size class (33 to 48 bytes): the freed block comes back.
    EXPECT_EQ(arena.Allocate(33), a);
    EXPECT_NE(arena.Allocate(40), a);
    // Live are b, c, the reused a and the newest block.
    EXPECT_EQ(arena.GetLiveCount(), 4u);
    EXPECT_EQ(arena.Allocate(0), nullptr);
    EXPECT_EQ(arena.Allocate(XMLArena::kLargestBlock + 1), nullptr);
    EXPECT_NE(arena.Allocate(XMLArena::kLargestBlock), nullptr);
}

TEST(XMLArenaTest, ChunksGoBackWhenTheLastBlockIsFree)
{
    const uint32 before = Memory::GetTagMemoryUsed(kMemoryTagXML);
    {
        XMLArena arena;
        std::vector<void*> blocks;
        for (int i = 0; i < 20000; ++i)
            blocks.push_back(arena.Allocate(96));
        EXPECT_GT(Memory::GetTagMemoryUsed(kMemoryTagXML), before + 20000u * 96);
        for (void* block : blocks)
            arena.Free(block, 96);
        EXPECT_EQ(arena.GetLiveCount(), 0u);
        EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagXML), before);
        // Usable again afterwards; the destructor returns what is left.
        EXPECT_NE(arena.Allocate(96), nullptr);
    }
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagXML), before);
}
}
}
