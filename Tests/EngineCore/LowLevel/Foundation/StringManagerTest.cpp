#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ResidentPages.h"
#include "Tests/Support/TestMemoryGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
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

// A length of each pooled size class, indexed by class.
constexpr uint32 kClassLengths[] = {0, 8, 20, 40, 100, 200};

std::vector<char*> Take(StringManager& manager, uint32 length, uint32 count)
{
    std::vector<char*> blocks;
    for (uint32 i = 0; i < count; ++i)
        blocks.push_back(manager.GetMemory(length));
    return blocks;
}

void Release(StringManager& manager, uint32 length, std::vector<char*>& blocks)
{
    for (char*& block : blocks)
        manager.ReleaseMemory(length, block);
    blocks.clear();
}

// A call that misses the recent buffers after a pool emptied sends them back to their pools.
void MissTheRecentBuffers(StringManager& manager)
{
    char* buffer = manager.GetMemory(StringManager::kLargestPooledLength + 1);
    manager.ReleaseMemory(StringManager::kLargestPooledLength + 1, buffer);
}

TEST(StringManagerTest, PoolsOfEachClassGoBackWhenTheirBlocksAreFreeButOneSpare)
{
    for (uint32 sizeClass = 1; sizeClass <= StringManager::kSizeClassCount; ++sizeClass)
    {
        SCOPED_TRACE(sizeClass);
        const uint32 length = kClassLengths[sizeClass];
        const uint32 perPool = StringManager::GetBlocksPerPool(sizeClass);
        StringManager manager;
        std::vector<char*> blocks = Take(manager, length, 3 * perPool);
        ASSERT_EQ(manager.GetPoolCount(sizeClass), 3u);
        const uint32 allocations = Memory::GetTagAllocationCount(kMemoryTagStrings);
        const uint32 bytes = Memory::GetTagMemoryUsed(kMemoryTagStrings);

        // The first releases wait among the recent buffers and keep the first pool; the second
        // empties and stays as the spare, the third is freed.
        const char* inFirst = blocks.front();
        const char* inSpare = blocks[perPool];
        const char* inThird = blocks.back();
        Release(manager, length, blocks);
        EXPECT_EQ(manager.GetPoolCount(sizeClass), 2u);
        EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagStrings), allocations - 1);
        MissTheRecentBuffers(manager);
        EXPECT_EQ(manager.GetPoolCount(sizeClass), 1u);
        EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagStrings), allocations - 2);
        EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagStrings), bytes - 2 * StringManager::GetPoolSize(sizeClass));
        // Freed storage is no pool's any more, for any thread that asks.
        EXPECT_FALSE(manager.IsPoolBlock(inFirst));
        EXPECT_TRUE(manager.IsPoolBlock(inSpare));
        EXPECT_FALSE(manager.IsPoolBlock(inThird));

        // The spare serves a pool's worth again without taking memory; one more block takes a pool.
        blocks = Take(manager, length, perPool);
        EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagStrings), allocations - 2);
        blocks.push_back(manager.GetMemory(length));
        EXPECT_EQ(manager.GetPoolCount(sizeClass), 2u);
        EXPECT_TRUE(manager.IsPoolBlock(blocks.back()));
        Release(manager, length, blocks);
    }
}

// A collection frees in no order: only blocks of the pool the class takes from wait among the recent
// buffers, so every other pool empties with its last block. Those that wait go back at the next call
// they do not serve, and their pool with them.
TEST(StringManagerTest, BlocksWaitingAmongTheRecentBuffersKeepNoPool)
{
    StringManager manager;
    const uint32 perPool = StringManager::GetBlocksPerPool(1);
    std::vector<char*> blocks = Take(manager, 8, 3 * perPool);
    for (uint32 pool = 0; pool < 3; ++pool)
        manager.ReleaseMemory(8, blocks[pool * perPool]);
    Release(manager, 8, blocks);
    // The first pool, kept by its blocks waiting, and one spare.
    EXPECT_EQ(manager.GetPoolCount(1), 2u);
    MissTheRecentBuffers(manager);
    EXPECT_EQ(manager.GetPoolCount(1), 1u);
}

// Texts made while a collection frees old ones all over the pools come from the first pool with free
// blocks, not from wherever the last ones were freed: once the old ones are gone, the new ones hold
// one pool and the others empty, rather than a few new texts keeping every pool.
TEST(StringManagerTest, TextsMadeWhileACollectionFreesGatherInOnePool)
{
    constexpr uint32 kPools = 4;
    StringManager manager;
    const uint32 perPool = StringManager::GetBlocksPerPool(1);
    std::vector<char*> old = Take(manager, 8, kPools * perPool);
    ASSERT_EQ(manager.GetPoolCount(1), kPools);
    std::vector<char*> young;
    // Freed in an order that visits every pool in turn, as a sweep over hash buckets does; one new
    // text for each eight freed.
    const size_t count = old.size();
    for (size_t i = 0; i < count; ++i)
    {
        manager.ReleaseMemory(8, old[(i * 7919) % count]);
        if (i % 8 == 7)
            young.push_back(manager.GetMemory(8));
    }
    MissTheRecentBuffers(manager);
    // The new texts' pool and one spare.
    EXPECT_EQ(manager.GetPoolCount(1), 2u);
    Release(manager, 8, young);
}

// A level unloaded while a spare is kept: its first texts dropped wait among the recent buffers, as
// many as they hold, and are the last of its pool. The next call they do not serve gives the pool back.
TEST(StringManagerTest, ALevelsLastTextsWaitingToBeReusedKeepNoPool)
{
    // What the recent buffers of a size class hold.
    constexpr uint32 kRecentCount = 32;
    StringManager manager;
    const uint32 perPool = StringManager::GetBlocksPerPool(1);
    std::vector<char*> live = Take(manager, 8, perPool);
    std::vector<char*> first = Take(manager, 8, perPool);
    std::vector<char*> second = Take(manager, 8, perPool);
    // A frame's HUD texts wait to be made again while the first level unloads and its pool is kept.
    std::vector<char*> hud(live.end() - kRecentCount, live.end());
    live.resize(live.size() - hud.size());
    Release(manager, 8, hud);
    Release(manager, 8, first);
    hud = Take(manager, 8, kRecentCount);
    MissTheRecentBuffers(manager);
    ASSERT_EQ(manager.GetPoolCount(1), 3u);

    Release(manager, 8, second);
    MissTheRecentBuffers(manager);
    EXPECT_EQ(manager.GetPoolCount(1), 2u);
    Release(manager, 8, hud);
    Release(manager, 8, live);
}

// Levels unloaded in any order: each level's texts fill a pool, and the pools empty one at a time, the
// kept spare before or after the ones given back. One spare stays, a pool's worth is served from it
// with no new memory, and every other pool's memory is given back.
TEST(StringManagerTest, LevelsUnloadedInAnyOrderKeepOneSpare)
{
    constexpr uint32 kLevels = 4;
    const uint32 orders[][kLevels] = {{2, 0, 3, 1}, {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {3, 0, 2, 1}};
    const uint32 perPool = StringManager::GetBlocksPerPool(1);
    for (const auto& order : orders)
    {
        SCOPED_TRACE(testing::PrintToString(order));
        StringManager manager;
        std::vector<char*> levels[kLevels];
        for (std::vector<char*>& level : levels)
            level = Take(manager, 8, perPool);
        ASSERT_EQ(manager.GetPoolCount(1), kLevels);
        const uint32 loaded = Memory::GetTagMemoryUsed(kMemoryTagStrings);
        for (const uint32 level : order)
        {
            Release(manager, 8, levels[level]);
            MissTheRecentBuffers(manager);
        }
        EXPECT_EQ(manager.GetPoolCount(1), 1u);
        EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagStrings), loaded - (kLevels - 1) * StringManager::GetPoolSize(1));
        levels[0] = Take(manager, 8, perPool);
        EXPECT_EQ(manager.GetPoolCount(1), 1u);
        Release(manager, 8, levels[0]);
    }
}

// The spare is used again: a level's texts fill two pools, the older level unloads and its pool is
// kept, the next level fills it, and the newer level unloads. The pool it leaves empty is kept in turn:
// a game whose texts go a few past a pool every frame then makes no pool, for any class.
TEST(StringManagerTest, AGameAtTheEdgeOfAPoolMakesNoPoolEachFrame)
{
    constexpr uint32 kFrames = 8;
    // Past what the recent buffers hold, so that some of each frame's texts reach their pool.
    constexpr uint32 kFrameTexts = 64;
    for (uint32 sizeClass = 1; sizeClass <= StringManager::kSizeClassCount; ++sizeClass)
    {
        SCOPED_TRACE(sizeClass);
        const uint32 length = kClassLengths[sizeClass];
        const uint32 perPool = StringManager::GetBlocksPerPool(sizeClass);
        StringManager manager;
        std::vector<char*> older = Take(manager, length, perPool);
        std::vector<char*> newer = Take(manager, length, perPool);
        Release(manager, length, older);
        MissTheRecentBuffers(manager);
        ASSERT_EQ(manager.GetPoolCount(sizeClass), 2u);
        std::vector<char*> next = Take(manager, length, perPool);
        Release(manager, length, newer);
        MissTheRecentBuffers(manager);
        EXPECT_EQ(manager.GetPoolCount(sizeClass), 2u);

        const uint32 allocations = Memory::GetTagAllocationCount(kMemoryTagStrings);
        for (uint32 frame = 0; frame < kFrames; ++frame)
        {
            SCOPED_TRACE(frame);
            std::vector<char*> texts = Take(manager, length, kFrameTexts);
            EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagStrings), allocations);
            Release(manager, length, texts);
            MissTheRecentBuffers(manager);
            EXPECT_EQ(manager.GetPoolCount(sizeClass), 2u);
        }
        Release(manager, length, next);
    }
}

// Memory short for a new pool: a text of a pooled length gets a long buffer, which waits among the
// recent buffers once dropped like any other. When they go back to their pools (a pool of its class
// emptied, then a call they do not serve), it is freed, not lost: the manager gone, the allocator
// holds what it held before.
TEST(StringManagerTest, ALongBufferWaitingAmongTheRecentBuffersIsFreed)
{
    const uint32 allocations = Memory::GetTagAllocationCount(kMemoryTagStrings);
    const uint32 bytes = Memory::GetTagMemoryUsed(kMemoryTagStrings);
    {
        StringManager manager;
        for (uint32 sizeClass = 1; sizeClass <= StringManager::kSizeClassCount; ++sizeClass)
        {
            SCOPED_TRACE(sizeClass);
            const uint32 length = kClassLengths[sizeClass];
            Memory::SetTagGate(kMemoryTagStrings, [](uint64, uint64 more) { return more < StringManager::GetPoolSize(1) / 2; });
            char* text = manager.GetMemory(length);
            Memory::SetTagGate(kMemoryTagStrings, nullptr);
            ASSERT_NE(text, nullptr);
            ASSERT_FALSE(manager.IsPoolBlock(text));
            manager.ReleaseMemory(length, text);
            // A pool of the class made and emptied past what the recent buffers hold.
            std::vector<char*> texts = Take(manager, length, 2 * 32 + 1);
            Release(manager, length, texts);
            MissTheRecentBuffers(manager);
            EXPECT_EQ(manager.GetPoolCount(sizeClass), 1u);
        }
    }
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagStrings), allocations);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagStrings), bytes);
}

// The size classes hold 464 pools together, as the script reference says; every pool of a class a
// game dropped is freed, so the pool limit serves the class it uses next.
TEST(StringManagerTest, AClassNoLongerUsedLeavesThePoolLimitToTheOthers)
{
    constexpr uint32 kPoolLimit = 464;
    StringManager manager;
    const uint32 length = kClassLengths[StringManager::kSizeClassCount];
    std::vector<char*> blocks = Take(manager, length, kPoolLimit * StringManager::GetBlocksPerPool(StringManager::kSizeClassCount));
    ASSERT_EQ(manager.GetPoolCount(StringManager::kSizeClassCount), kPoolLimit);
    ASSERT_TRUE(manager.IsPoolBlock(blocks.back()));
    // At the limit, the same class's next request and another class's are long buffers.
    for (const uint32 next : {length, 8u})
    {
        char* past = manager.GetMemory(next);
        EXPECT_FALSE(manager.IsPoolBlock(past));
        manager.ReleaseMemory(next, past);
    }

    Release(manager, length, blocks);
    MissTheRecentBuffers(manager);
    EXPECT_EQ(manager.GetPoolCount(StringManager::kSizeClassCount), 1u);
    blocks = Take(manager, 8, 3 * StringManager::GetBlocksPerPool(1));
    EXPECT_EQ(manager.GetPoolCount(1), 3u);
    for (char* block : blocks)
        ASSERT_TRUE(manager.IsPoolBlock(block));
    Release(manager, 8, blocks);
}

// A game keeps four texts of a pool's many and drops the others. Once it takes memory again, the pool
// gives back every page none of the four lies on, keeps their bytes, and serves its other blocks again
// before a second pool opens.
TEST(StringManagerTest, AFewKeptTextsHoldTheirPagesNotTheirPool)
{
    // Four texts spread over the pool, and an eighth of its blocks side by side at its start (a pool
    // at the edge of "few used": its other pages go back all the same).
    struct Case
    {
        const char* pName;
        bool bSpread;
    };
    for (const Case& c : {Case{"four spread", true}, Case{"an eighth side by side", false}})
        for (uint32 sizeClass = 1; sizeClass <= StringManager::kSizeClassCount; ++sizeClass)
        {
            SCOPED_TRACE(c.pName);
            SCOPED_TRACE(sizeClass);
            const uint32 length = kClassLengths[sizeClass];
            const uint32 capacity = StringManager::GetCapacity(length);
            const uint32 perPool = StringManager::GetBlocksPerPool(sizeClass);
            const uint32 keptCount = c.bSpread ? 4 : perPool / 8;
            StringManager manager;
            std::vector<char*> blocks = Take(manager, length, perPool);
            ASSERT_EQ(manager.GetPoolCount(sizeClass), 1u);
            std::sort(blocks.begin(), blocks.end());
            for (uint32 i = 0; i < perPool; ++i)
                std::memset(blocks[i], int(i % 251), capacity);
            const char* lowest = blocks.front();
            const char* highest = blocks.back() + capacity;
            // Each kept block, with its links in front, lies on two pages at most; side by side they
            // cover their bytes' pages and the two at their ends.
            const uint64 keptPages = c.bSpread ? 2 * keptCount : uint64(highest - lowest) / perPool * keptCount / 4096 + 2;
            std::vector<uint32> kept;
            for (uint32 i = 0; i < perPool; ++i)
                if (c.bSpread ? i % (perPool / keptCount) == 7 : i < keptCount)
                    kept.push_back(i);
                else
                    manager.ReleaseMemory(length, blocks[i]);
            ASSERT_EQ(kept.size(), keptCount);
            EXPECT_GT(Testing::CountResidentPages(lowest, highest), keptPages);

            // Nothing goes as texts are taken and released, however much: a game making and dropping
            // texts in the same pools frame after frame would take the pages back each time.
            char* more = manager.GetMemory(8u << 20);
            manager.ReleaseMemory(8u << 20, more);
            MissTheRecentBuffers(manager);
            EXPECT_GT(Testing::CountResidentPages(lowest, highest), keptPages);
            // Only once memory goes back between frames.
            manager.GiveBackFreePages();
            EXPECT_LE(Testing::CountResidentPages(lowest, highest), keptPages);
            for (uint32 i : kept)
                for (uint32 at = 0; at < capacity; ++at)
                    ASSERT_EQ(static_cast<unsigned char>(blocks[i][at]), i % 251) << "block " << i;

            std::vector<char*> again = Take(manager, length, perPool - keptCount);
            EXPECT_EQ(manager.GetPoolCount(sizeClass), 1u);
            for (char* block : again)
                ASSERT_TRUE(manager.IsPoolBlock(block));
            Release(manager, length, again);
            for (uint32 i : kept)
                manager.ReleaseMemory(length, blocks[i]);
        }
}

// A buffer taken while a script's gate is open on the thread, pooled or long, is charged to its account
// what the pools take for it, and stays charged until it is released, on whichever thread and whether
// or not the gate is still open; past the gate's window none is handed out. Buffers taken uncounted,
// or outside the gate, charge nothing, and a released buffer taken again outside it is not charged.
TEST(StringManagerTest, ABufferTakenForARunningScriptIsChargedUntilItIsReleased)
{
    StringManager* manager = StringManager::GetInstance();
    TestGate gate;
    gate.iWindow = 1u << 20;
    TestAccount account;
    struct Case
    {
        uint32 iLength;
    };
    for (const Case test : {Case{1}, Case{16}, Case{17}, Case{200}, Case{256}, Case{257}, Case{5000}})
    {
        SCOPED_TRACE(test.iLength);
        char* buffer = nullptr;
        char* uncharged = nullptr;
        {
            const OpenTestGate open(gate, account);
            buffer = manager->GetMemory(test.iLength);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(account.pAccount->GetKept(), StringManager::GetTakenSize(test.iLength));
            const Memory::Uncounted uncounted;
            uncharged = manager->GetMemory(test.iLength);
        }
        EXPECT_EQ(account.pAccount->GetKept(), StringManager::GetTakenSize(test.iLength));
        std::thread([&] { manager->ReleaseMemory(test.iLength, buffer); }).join();
        EXPECT_EQ(account.pAccount->GetKept(), 0u);
        manager->ReleaseMemory(test.iLength, uncharged);
        // Released into the recent buffers and taken again outside the gate: nothing charged.
        char* again = manager->GetMemory(test.iLength);
        EXPECT_EQ(account.pAccount->GetKept(), 0u);
        manager->ReleaseMemory(test.iLength, again);
    }
    // Past the window: refused and said, nothing charged.
    gate.iWindow = StringManager::GetTakenSize(100);
    const uint32 refusals = Memory::GetThreadRefusals();
    {
        const OpenTestGate open(gate, account);
        char* fits = manager->GetMemory(100);
        EXPECT_NE(fits, nullptr);
        EXPECT_EQ(manager->GetMemory(10), nullptr);
        EXPECT_EQ(Memory::GetThreadRefusals() - refusals, 1u);
        EXPECT_EQ(gate.iRefused, StringManager::GetTakenSize(10));
        manager->ReleaseMemory(100, fits);
        char* again = manager->GetMemory(100);
        EXPECT_NE(again, nullptr);
        manager->ReleaseMemory(100, again);
    }
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
}

// A worker (here running a script, its gate open) gets long buffers, none for no bytes: what it is
// given is charged to the script, what it is not given is not.
TEST(StringManagerThreads, WorkerRequestsAreLongBuffers)
{
    StringManager manager;
    TestGate gate;
    gate.iWindow = 1u << 20;
    TestAccount account;
    char* small = nullptr;
    char* zero = reinterpret_cast<char*>(1);
    std::thread worker([&] {
        const OpenTestGate open(gate, account);
        small = manager.GetMemory(5);
        zero = manager.GetMemory(0);
    });
    worker.join();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(zero, nullptr);
    EXPECT_EQ(account.pAccount->GetKept(), StringManager::GetTakenSize(5));
    EXPECT_FALSE(manager.IsPoolBlock(small));
    EXPECT_EQ(LongBufferLength(small), 5u);
    // The owner frees a worker's long buffer by recognising it is in no pool.
    manager.ReleaseMemory(5, small);
    EXPECT_EQ(account.pAccount->GetKept(), 0u);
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

// A worker releases pool blocks and long buffers the owner made, while the owner fills and drops
// pools of other classes: the slots of the pools' table are freed and used again under the worker's
// reads. A long buffer made where a freed pool was is never taken for a pool block.
TEST(StringManagerThreads, WorkerReleasesWhilePoolsComeAndGo)
{
    StringManager manager;
    constexpr uint32 kRounds = 12;
    const uint32 kLongLength = StringManager::kLargestPooledLength + 44;
    struct Batch
    {
        std::vector<char*> aPooled, aLong;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<Batch> batches;
    bool done = false;
    std::atomic<uint32> mistaken{0};
    std::thread worker([&] {
        for (;;)
        {
            Batch batch;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return done || !batches.empty(); });
                if (batches.empty())
                    return;
                batch = std::move(batches.back());
                batches.pop_back();
            }
            for (char*& block : batch.aLong)
            {
                if (manager.IsPoolBlock(block))
                    ++mistaken;
                manager.ReleaseMemory(kLongLength, block);
            }
            Release(manager, 20, batch.aPooled);
        }
    });
    for (uint32 round = 0; round < kRounds; ++round)
    {
        // Two pools of another class come and go; long buffers follow where they were.
        const uint32 sizeClass = 3 + round % 3;
        std::vector<char*> churn = Take(manager, kClassLengths[sizeClass], 2 * StringManager::GetBlocksPerPool(sizeClass) + 1);
        Release(manager, kClassLengths[sizeClass], churn);
        MissTheRecentBuffers(manager);
        Batch batch{Take(manager, 20, StringManager::GetBlocksPerPool(2) + 1), Take(manager, kLongLength, 256)};
        std::lock_guard lock(mutex);
        batches.push_back(std::move(batch));
        ready.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
        ready.notify_one();
    }
    worker.join();
    EXPECT_EQ(mistaken.load(), 0u);
    // Every block the worker gave back reached its pool: the class's pools empty but for the spare.
    MissTheRecentBuffers(manager);
    EXPECT_EQ(manager.GetPoolCount(2), 1u);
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
