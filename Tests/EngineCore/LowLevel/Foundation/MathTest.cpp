/*
 * Tests the two random generators behind Math, plus its start-up and processor queries. Random and
 * RandomFloat advance a Park-Miller state, which is checked against a plain 64-bit formula;
 * GaussianRandom advances a separate xorshift state. Both states are shared by the whole Math
 * class, so a test that depends on a sequence sets its seed first. The last two tests check what
 * Init logs and reseeds, and what the processor queries answer on the machine running them.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// Park-Miller by its definition, in 64 bits.
uint32 NextByDefinition(uint32 state) { return uint32(uint64(state) * 16807u % 2147483647u); }

// Global because the log callback below is a lambda without captures and has no other way to reach
// a container.
std::vector<std::string> gMessages;
}

TEST(Math, ParkMillerFirstValuesFromSeedOne)
{
    Math::SetRandomSeed(1);
    const uint32 kExpected[] = {16807, 282475249, 1622650073, 984943658, 1144108930, 470211272, 101027544, 1457850878};
    for (uint32 expected : kExpected)
        EXPECT_EQ(Math::Random(), expected);
    // The state is simply the last value drawn, and reading it does not advance the sequence.
    EXPECT_EQ(Math::GetRandomSeed(), kExpected[7]);

    // The published check: the 10000th value from seed 1.
    Math::SetRandomSeed(1);
    uint32 value = 0;
    for (int i = 0; i < 10000; ++i)
        value = Math::Random();
    EXPECT_EQ(value, 1043618065u);
}

TEST(Math, BothBranchesFollowTheDefinition)
{
    // 16807 * 127773 = 2147480811 still fits below the modulus 2147483647, while 127774 gives
    // 2147497618 and has to be reduced. The states around that point and at the top of the range
    // cover both situations.
    const uint32 kStates[] = {1, 2, 127772, 127773, 127774, 127775, 1000000, 16807, 2147483584, 2147483645, 2147483646};
    for (uint32 state : kStates)
    {
        Math::SetRandomSeed(state);
        EXPECT_EQ(Math::Random(), NextByDefinition(state)) << state;
    }
    // A long run stays on the definition and inside the range.
    Math::SetRandomSeed(20240611);
    uint32 state = 20240611;
    for (int i = 0; i < 100000; ++i)
    {
        state = NextByDefinition(state);
        const uint32 value = Math::Random();
        ASSERT_EQ(value, state);
        ASSERT_GE(value, 1u);
        ASSERT_LE(value, 2147483646u);
    }
}

TEST(Math, SeedsOutsideTheRangeAreBroughtIntoIt)
{
    // The seed is reduced modulo 2147483647 and a result of 0 becomes 1, because a state of 0
    // would only ever produce 0. So 2147483649 gives 2, and 0xFFFFFFFF = 2 * 2147483647 + 1 gives
    // 1.
    const struct
    {
        uint32 iSeed;
        uint32 iState;
    } kCases[] = {
        {0, 1}, {1, 1}, {2147483646, 2147483646}, {2147483647, 1}, {2147483648u, 1}, {2147483649u, 2}, {0xFFFFFFFFu, 1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.iSeed);
        Math::SetRandomSeed(c.iSeed);
        EXPECT_EQ(Math::GetRandomSeed(), c.iState);
        const uint32 value = Math::Random();
        EXPECT_GE(value, 1u);
        EXPECT_LE(value, 2147483646u);
        EXPECT_EQ(value, NextByDefinition(c.iState));
    }
}

TEST(Math, SameSeedSameSequence)
{
    for (uint32 seed : {1u, 42u, 123456789u})
    {
        Math::SetRandomSeed(seed);
        // RandomFloat and GaussianRandom draw from different states, so repeating the mixed
        // sequence needs both seeds set again.
        Math::SetFastRandomSeed(seed);
        std::vector<float> first;
        for (int i = 0; i < 64; ++i)
        {
            first.push_back(Math::RandomFloat());
            first.push_back(Math::GaussianRandom(0.0f, 1.0f));
        }
        Math::SetRandomSeed(seed);
        Math::SetFastRandomSeed(seed);
        // Values were stored in pairs, the uniform one at the even index.
        for (size_t i = 0; i < first.size(); i += 2)
        {
            EXPECT_EQ(Math::RandomFloat(), first[i]);
            EXPECT_EQ(Math::GaussianRandom(0.0f, 1.0f), first[i + 1]);
        }
    }
}

TEST(Math, RandomFloatIsInZeroExclusiveToOneInclusive)
{
    // The states whose successor is the given state: s' = s * 16807 mod m, so s = s' * 16807^-1.
    // 16807^-1 mod 2147483647 is 1407677000.
    auto predecessor = [](uint32 next) { return uint32(uint64(next) * 1407677000u % 2147483647u); };
    // The value is the new state divided by 2^31 in float. Just below 2^31 floats lie 128 apart,
    // so 2147483583 rounds down to 2147483520, while 2147483584 is the midpoint and rounds up to
    // 2^31, giving exactly 1. The state is never 0, which keeps 0 out.
    const struct
    {
        uint32 iNext;
        float fValue;
    } kCases[] = {
        {1, 1.0f / 2147483648.0f}, {2147483583, 2147483520.0f / 2147483648.0f}, {2147483584, 1.0f}, {2147483646, 1.0f}, {1073741824, 0.5f},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.iNext);
        Math::SetRandomSeed(predecessor(c.iNext));
        EXPECT_EQ(Math::RandomFloat(), c.fValue);
        EXPECT_EQ(Math::GetRandomSeed(), c.iNext);
    }
    Math::SetRandomSeed(7);
    for (int i = 0; i < 100000; ++i)
    {
        const float value = Math::RandomFloat();
        ASSERT_GT(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(Math, FastSeedZeroIsOne)
{
    // Zero is a fixed point of xorshift and would never leave it. Other seeds are kept as given,
    // even above the Park-Miller modulus.
    Math::SetFastRandomSeed(0);
    EXPECT_EQ(Math::GetFastRandomSeed(), 1u);
    Math::SetFastRandomSeed(0xFFFFFFFFu);
    EXPECT_EQ(Math::GetFastRandomSeed(), 0xFFFFFFFFu);
}

TEST(Math, GaussianRandomFromSeedOne)
{
    // Xorshift from 1: 270369, 67634689, 2647435461 - three steps a draw.
    Math::SetFastRandomSeed(1);
    EXPECT_FLOAT_EQ(Math::GaussianRandom(10.0f, 2.0f), 9.530699729919434f);
    // The third xorshift value from 1, so one draw has used exactly three steps.
    EXPECT_EQ(Math::GetFastRandomSeed(), 2647435461u);
    EXPECT_FLOAT_EQ(Math::GaussianRandom(10.0f, 2.0f), 8.733590126037598f);
    EXPECT_FLOAT_EQ(Math::GaussianRandom(10.0f, 2.0f), 10.183866500854492f);
    EXPECT_EQ(Math::GetFastRandomSeed(), 2005365029u);
}

TEST(Math, GaussianRandomStaysWithinTheSpreadAndIsBellShaped)
{
    Math::SetFastRandomSeed(99);
    // With no spread the centre must come back exactly, not merely close.
    EXPECT_EQ(Math::GaussianRandom(3.5f, 0.0f), 3.5f);
    const struct
    {
        float fCentre;
        float fSpread;
    } kCases[] = {{0.0f, 1.0f}, {10.0f, 2.5f}, {-4.0f, -3.0f}};
    for (const auto& c : kCases)
    {
        int inner = 0;
        double sum = 0;
        // Enough draws for the tolerances to be generous: the average strays by about 0.001 of the
        // spread, against the 0.01 allowed. A flat distribution would put only 1/3 of the draws in
        // the middle third.
        const int kDraws = 100000;
        for (int i = 0; i < kDraws; ++i)
        {
            const float value = Math::GaussianRandom(c.fCentre, c.fSpread);
            ASSERT_GE(value, c.fCentre - std::fabs(c.fSpread));
            ASSERT_LE(value, c.fCentre + std::fabs(c.fSpread));
            sum += value;
            inner += std::fabs(value - c.fCentre) < std::fabs(c.fSpread) / 3.0f;
        }
        // The mean of three uniform values: centred, and about 2/3 of the draws in the middle third.
        EXPECT_NEAR(sum / kDraws, c.fCentre, 0.01 * std::fabs(c.fSpread));
        EXPECT_NEAR(double(inner) / kDraws, 2.0 / 3.0, 0.02);
    }
}

TEST(Math, InitLogsTheDetectedUnitsAndSeedsFromTheClock)
{
    gMessages.clear();
    Log::SetEnabled(true);
    Log::SetMessageCallback([](uint32 category, const char* text) {
        if (category == 0)
            gMessages.push_back(text);
    });
    // Known starting values, so that the checks at the end show Init has replaced both seeds.
    Math::SetRandomSeed(1);
    Math::SetFastRandomSeed(1);
    EXPECT_TRUE(Math::Init());
    // Removed before the comparison so that later messages no longer reach gMessages.
    Log::SetMessageCallback(nullptr);

    // Built in the order SSE, VFP, VFPU, NEON, since the vectors are compared element by element.
    std::vector<std::string> expected;
    if (Math::HasSSE())
        expected.push_back("SSE Processor detected. Using fast math function");
    if (Math::HasVFP())
        expected.push_back("VFP Processor detected. Using fast math function");
    if (Math::HasVFPU())
        expected.push_back("VFPU Processor detected. Using fast math function");
    if (Math::HasNEON())
        expected.push_back("NEON Processor detected. Using fast math function");
    EXPECT_EQ(gMessages, expected);

    EXPECT_NE(Math::GetRandomSeed(), 1u);
    EXPECT_NE(Math::GetFastRandomSeed(), 1u);
    EXPECT_LE(Math::GetRandomSeed(), 2147483646u);
}

TEST(Math, ProcessorQueriesOfThisHost)
{
    // Expected on every host; the remaining answers depend on the architecture the test is built
    // for.
    EXPECT_FALSE(Math::HasVFPU());
#if defined(__x86_64__)
    EXPECT_TRUE(Math::HasSSE());
    EXPECT_FALSE(Math::HasVFP());
    EXPECT_FALSE(Math::HasNEON());
#elif defined(__aarch64__)
    EXPECT_FALSE(Math::HasSSE());
    EXPECT_TRUE(Math::HasNEON());
#endif
}
}
