#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
uint32 LongBufferLength(const char* buffer)
{
    uint32 length;
    std::memcpy(&length, buffer - 4, 4);
    return length;
}

TEST(StringManagerTest, LengthsPickTheirSizeClass)
{
    struct Case
    {
        uint32 iLength, iClass;
    };
    const Case cases[] = {{0, 1}, {5, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}, {64, 3}, {65, 4}, {128, 4}, {129, 5}, {256, 5}, {257, 0}};
    StringManager manager;
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringManager::GetSizeClass(c.iLength), c.iClass) << c.iLength;
        char* buffer = manager.GetMemory(c.iLength);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(manager.IsPoolBlock(buffer), c.iClass != 0) << c.iLength;
        if (c.iClass)
            EXPECT_EQ(manager.GetPoolCount(c.iClass), 1u);
        else
            EXPECT_EQ(LongBufferLength(buffer), c.iLength);
        std::memset(buffer, 'x', c.iLength);
        // A release of length 0 is ignored; any length of the same class returns the block.
        manager.ReleaseMemory(c.iLength ? c.iLength : 1, buffer);
        EXPECT_EQ(buffer, nullptr);
    }
}

// Lengths are summed and taken in 64 bits: a string that would pass what one block holds stays as it was.
TEST(StringManagerTest, LengthsPastWhatABlockHoldsAreRefused)
{
    EXPECT_EQ(StringManager::GetInstance()->GetMemory(0xFFFFFFFFu), nullptr);
    Testing::LogRecorder warnings;
    String text("abc");
    text.AddData(0xFFFFFFFFu, "x");
    EXPECT_STREQ(text.GetBuffer(), "abc");
    // A length past 32 bits is refused whole, never cut to its low bits (here 1, an empty text).
    text.Assign("abc", 0x100000001ull);
    EXPECT_STREQ(text.GetBuffer(), "abc");
    EXPECT_EQ(Testing::LogRecorder::Warnings(), (std::vector<std::string>{"String of 4294967299 bytes refused: a string holds 4294967295 at most",
                                                                          "String of 4294967297 bytes refused: a string holds 4294967295 at most"}));
}

TEST(StringManagerTest, ReleaseIgnoresNullAndZeroLength)
{
    StringManager manager;
    char* none = nullptr;
    manager.ReleaseMemory(5, none);
    char* buffer = manager.GetMemory(5);
    manager.ReleaseMemory(0, buffer);
    EXPECT_NE(buffer, nullptr);
    manager.ReleaseMemory(5, buffer);
    EXPECT_EQ(buffer, nullptr);
}

TEST(StringManagerTest, AFullPoolOpensASecondAndFreedBlocksComeBackFirst)
{
    StringManager manager;
    std::vector<char*> blocks;
    for (int i = 0; i < 8192; ++i)
        blocks.push_back(manager.GetMemory(8));
    EXPECT_EQ(manager.GetPoolCount(1), 1u);

    char* second = manager.GetMemory(8);
    EXPECT_EQ(manager.GetPoolCount(1), 2u);

    char* freed = blocks[100];
    manager.ReleaseMemory(8, blocks[100]);
    char* again = manager.GetMemory(8);
    EXPECT_EQ(again, freed);
    blocks[100] = again;

    manager.ReleaseMemory(8, second);
    for (char*& block : blocks)
        manager.ReleaseMemory(8, block);
}

TEST(StringManagerThreads, WorkerRequestsAreLongBuffers)
{
    StringManager manager;
    char* small = nullptr;
    char* zero = reinterpret_cast<char*>(1);
    std::thread worker([&] {
        small = manager.GetMemory(5);
        zero = manager.GetMemory(0);
    });
    worker.join();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(zero, nullptr);
    EXPECT_FALSE(manager.IsPoolBlock(small));
    EXPECT_EQ(LongBufferLength(small), 5u);
    // The owner frees a worker's long buffer by recognising it is in no pool.
    manager.ReleaseMemory(5, small);
}

TEST(StringManagerThreads, PoolBlocksReleasedOnAWorkerGoBackToTheirPool)
{
    StringManager manager;
    std::vector<char*> blocks;
    for (int i = 0; i < 64; ++i)
        blocks.push_back(manager.GetMemory(20));
    ASSERT_TRUE(manager.IsPoolBlock(blocks[0]));

    std::thread worker([&] {
        for (char*& block : blocks)
            manager.ReleaseMemory(20, block);
    });
    worker.join();
    for (char* block : blocks)
        EXPECT_EQ(block, nullptr);

    // The owner takes them back on its next call: 8192 requests fit in the first pool again.
    std::vector<char*> again;
    for (int i = 0; i < 8192; ++i)
        again.push_back(manager.GetMemory(20));
    EXPECT_EQ(manager.GetPoolCount(2), 1u);
    for (char*& block : again)
        manager.ReleaseMemory(20, block);
}

TEST(StringManagerThreads, StringsCrossThreadsBothWays)
{
    std::vector<String> made(200);
    std::thread worker([&] {
        for (uint32 i = 0; i < made.size(); ++i)
            made[i].Format("worker %u", i);
    });
    worker.join();
    for (uint32 i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i], String().Format("worker %u", i));

    std::vector<String> mine;
    for (uint32 i = 0; i < 200; ++i)
        mine.push_back(String().Format("main %u", i));
    std::thread releaser([&] { mine.clear(); });
    releaser.join();
    made.clear();
    String after("after");
    EXPECT_EQ(after, "after");
}
}
}
