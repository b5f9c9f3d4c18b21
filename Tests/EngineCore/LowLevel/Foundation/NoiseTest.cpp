/*
 * Checks 2D gradient noise and the turbulence built from it through properties rather than stored
 * values: zeros at whole coordinates, a period of 256, continuity, and defined results for
 * unusable input. The noise reads tables that must be filled first, so the fixture initialises
 * them once for the suite. Sampling a fixed grid gives a fingerprint of those tables, which the
 * tests compare or count.
 */
#include "EngineCore/LowLevel/Foundation/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
class NoiseTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite; the tests read the tables it fills and, apart
    // from the one that repeats Init, do not set them up themselves.
    static void SetUpTestSuite() { Noise::Init(); }
};

// The steps 0.61 and 0.37 keep the grid off the lattice, where noise is zero whatever the tables
// hold. It gives 13 rows of 28 values, 364 in all, in a fixed order, so two results can be
// compared directly.
std::vector<float> Samples()
{
    std::vector<float> values;
    for (float y = -3.7f; y < 4.0f; y += 0.61f)
        for (float x = -5.3f; x < 5.0f; x += 0.37f)
            values.push_back(Noise::Noise2(x, y));
    return values;
}
}

TEST_F(NoiseTest, TablesAreTheSameOnEveryInit)
{
    const std::vector<float> first = Samples();
    // Another generator state in between must not matter: Init reseeds.
    std::srand(12345);
    std::rand();
    EXPECT_TRUE(Noise::Init());
    EXPECT_EQ(Samples(), first);
}

TEST_F(NoiseTest, ZeroAtLatticePointsAndNotZeroBetween)
{
    for (int y = -300; y <= 300; y += 37)
        for (int x = -300; x <= 300; x += 23)
            EXPECT_EQ(Noise::Noise2(float(x), float(y)), 0.0f) << x << ", " << y;
    int nonZero = 0;
    for (float value : Samples())
        nonZero += value != 0.0f;
    // A noise function that returned zero everywhere would pass the lattice check above; this
    // count rules that out.
    EXPECT_GT(nonZero, 100);
}

TEST_F(NoiseTest, RepeatsEvery256UnitsAndStaysBounded)
{
    // Coordinates with few fraction bits, so that moving them by 256 rounds nothing away.
    for (float y = -20.3125f; y < 20.0f; y += 1.125f)
        for (float x = -20.703125f; x < 20.0f; x += 0.90625f)
        {
            const float value = Noise::Noise2(x, y);
            EXPECT_FLOAT_EQ(Noise::Noise2(x + 256.0f, y), value);
            EXPECT_FLOAT_EQ(Noise::Noise2(x, y - 256.0f), value);
            // Unit gradients and offsets below one keep 2D gradient noise within sqrt(2)/2 and a little.
            EXPECT_LE(std::fabs(value), 1.0f);
        }
}

TEST_F(NoiseTest, ContinuousAcrossCellBorders)
{
    // Each pair lies 2e-4 apart across a whole x. The quarter in y keeps the points off the
    // lattice, where both sides would be near zero anyway.
    for (float y = 0.25f; y < 5.0f; y += 1.0f)
        for (int x = -3; x <= 3; ++x)
            EXPECT_NEAR(Noise::Noise2(float(x) - 1e-4f, y), Noise::Noise2(float(x) + 1e-4f, y), 1e-3f);
}

TEST_F(NoiseTest, CoordinatesWithoutACellGiveZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan})
    {
        EXPECT_EQ(Noise::Noise2(bad, 0.5f), 0.0f);
        EXPECT_EQ(Noise::Noise2(0.5f, bad), 0.0f);
    }
    // Far from the origin the coordinates are whole numbers: lattice points.
    for (float far : {3e9f, -3e9f, 1e30f, -1e38f})
        EXPECT_EQ(Noise::Noise2(far, far), 0.0f);
}

TEST_F(NoiseTest, TurbulenceSumsWeightedOctaves)
{
    const float x = 1.37f, y = -2.71f;
    // One octave: noise at frequency f, weighted by 1/f. The frequency halves while it stays at
    // least 1, so 5 gives 5, 2.5 and 1.25 but not 0.625. The start is used even when it is below
    // 1, as with 0.3.
    auto octave = [&](float f) { return Noise::Noise2(x * f, y * f) / f; };
    const struct
    {
        float fStart;
        std::vector<float> aOctaves;
    } kCases[] = {
        {8.0f, {8.0f, 4.0f, 2.0f, 1.0f}},
        {5.0f, {5.0f, 2.5f, 1.25f}},
        {2.0f, {2.0f, 1.0f}},
        {1.9f, {1.9f}},
        {1.0f, {1.0f}},
        {0.3f, {0.3f}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.fStart);
        float expected = 0.0f;
        for (float f : c.aOctaves)
            expected += octave(f);
        EXPECT_FLOAT_EQ(Noise::Turbulence(x, y, c.fStart), expected);
    }
}

TEST_F(NoiseTest, TurbulenceOfABadStartFrequencyIsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {0.0f, -1.0f, -8.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(Noise::Turbulence(0.3f, 0.7f, bad), 0.0f) << bad;
    // A huge but finite start is still valid: 0.7 * 3e38 fits in a float, so no octave overflows.
    EXPECT_TRUE(std::isfinite(Noise::Turbulence(0.3f, 0.7f, 3e38f)));
}
}
