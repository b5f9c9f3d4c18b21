/*
 * Follows the memory count of one tag while counted strings are made, copied, moved, assigned and
 * refused. The fixture sets a gate that allows 20 bytes above the starting level, and the test
 * steps through sizes around that limit. On the way out the fixture checks that the count is back
 * where it began.
 */
#include "EngineCore/LowLevel/Foundation/CountedString.h"

#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <utility>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint8 kTag = kMemoryTagDebug0 + 10;
using Counted = CountedString<kTag>;

uint64 gLimit = 0;
uint64 Used() { return Memory::GetTagMemoryUsed(kTag); }

class CountedStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        iBase = Used();
        gLimit = iBase + 20;
        // The gate reads gLimit through a global because the lambda captures nothing.
        Memory::SetTagGate(kTag, [](uint64 inUse, uint64 more) { return inUse + more <= gLimit; });
    }
    void TearDown() override
    {
        Memory::SetTagGate(kTag, nullptr);
        EXPECT_EQ(Used(), iBase);
    }
    uint64 iBase = 0;
};

// Referring keys cost nothing; owned copies count their bytes until they go, through moves and
// reassignments; what the gate refuses is logged and left empty when assigned, kept uncounted when copied.
TEST_F(CountedStringTest, OwnedCopiesCountTheirBytesUntilTheyGo)
{
    String source("0123456789");
    {
        const Counted key(source);
        EXPECT_EQ(Used(), iBase);
        EXPECT_EQ(key.GetBuffer(), source.GetBuffer());

        Counted copy(key);
        // Ten characters and the terminator make 11 bytes. The move hands the count over, and
        // assigning "abc" replaces it with 4.
        EXPECT_EQ(Used(), iBase + 11);
        EXPECT_NE(copy.GetBuffer(), source.GetBuffer());
        Counted moved(std::move(copy));
        EXPECT_EQ(Used(), iBase + 11);
        moved = "abc";
        EXPECT_STREQ(moved.GetBuffer(), "abc");
        EXPECT_EQ(Used(), iBase + 4);

        // With 4 bytes in use, 16 more reach the limit of 20 exactly and 17 pass it.
        EXPECT_TRUE(Counted::Fits(16));
        EXPECT_FALSE(Counted::Fits(17));

        Testing::LogRecorder log;
        Counted refused;
        refused = String("0123456789abcdefghij");
        EXPECT_TRUE(refused.IsEmpty());
        EXPECT_EQ(log.CountBeginningWith("Not enough memory for a text of 21 bytes"), 1u);

        const Counted big(String("0123456789abcdefghij"));
        const Counted uncounted(big);
        EXPECT_STREQ(uncounted.GetBuffer(), "0123456789abcdefghij");
        EXPECT_EQ(Used(), iBase + 4);
    }
    EXPECT_EQ(Used(), iBase);
}
}
}
