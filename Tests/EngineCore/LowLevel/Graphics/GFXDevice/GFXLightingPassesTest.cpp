/*
 * Checks how a group's lights are split into drawing passes and how a box is bounded on screen.
 * ChooseLimits turns the settings, the lighting kind and the per-pass option into caps,
 * CountPasses says how many passes the light counts need, and TakePass is then called that many
 * times with one cursor. The splits are compared pass by pass.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLightingPasses.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Passes = GFXLightingPasses;
using Split = std::array<uint32, 3>;

struct SplitCase
{
    const char* pName;
    bool bPerPixel;
    uint32 iPerPass;
    // Directional, point and unshaded lights, in that order; the same order holds in each split of
    // aPasses.
    Split aCounts;
    std::vector<Split> aPasses;
};

TEST(GFXLightingPassesTest, PassCountsAndSplitsFollowTheLimitsPerLightCount)
{
    // Each list has its own cap, and the pass total is filled in list order. For {2, 6, 3} with 6
    // a pass and vertex caps of 3, the first pass takes 2 + 3 and has room for 1 unshaded light;
    // the second takes the remaining 3 + 2.
    const SplitCase cases[] = {
        {"one directional per vertex", false, 6, {1, 0, 0}, {{1, 0, 0}}},
        {"three directional fill a vertex pass", false, 6, {3, 0, 0}, {{3, 0, 0}}},
        {"four directional per vertex", false, 6, {4, 0, 0}, {{3, 0, 0}, {1, 0, 0}}},
        {"six directional per pixel", true, 12, {6, 0, 0}, {{6, 0, 0}}},
        {"seven directional per pixel", true, 12, {7, 0, 0}, {{6, 0, 0}, {1, 0, 0}}},
        {"twelve point per pixel", true, 12, {0, 12, 0}, {{0, 12, 0}}},
        {"thirteen point per pixel", true, 12, {0, 13, 0}, {{0, 12, 0}, {0, 1, 0}}},
        {"the per-pass total stops the unshaded list", false, 6, {2, 6, 3}, {{2, 3, 1}, {0, 3, 2}}},
        {"one of each per vertex", false, 6, {1, 1, 1}, {{1, 1, 1}}},
        {"one light a pass after the fall-back", true, 1, {1, 1, 0}, {{1, 0, 0}, {0, 1, 0}}},
        {"a lowered vertex limit", false, 2, {3, 0, 2}, {{2, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {"a per-pass option of 0 takes one light a pass", false, 0, {0, 2, 0}, {{0, 1, 0}, {0, 1, 0}}},
    };
    const Passes::Settings settings;
    for (const SplitCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        const Passes::Limits limits = Passes::ChooseLimits(settings, test.bPerPixel, test.iPerPass);
        const uint32 counts[3] = {test.aCounts[0], test.aCounts[1], test.aCounts[2]};
        const uint32 passes = Passes::CountPasses(limits, counts, true);
        ASSERT_EQ(passes, test.aPasses.size());
        // One cursor serves all passes of a case, since TakePass continues from where the last
        // call stopped. A fresh one starts at the first light.
        Passes::Cursor cursor;
        Split drawn = {};
        for (uint32 pass = 0; pass < passes; ++pass)
        {
            Passes::TakePass(limits, counts, cursor);
            EXPECT_EQ((Split{cursor.aTaken[0], cursor.aTaken[1], cursor.aTaken[2]}), test.aPasses[pass]) << "pass " << pass;
            for (uint32 list = 0; list < 3; ++list)
            {
                // Each list's first index must equal what earlier passes took from it, so no light
                // is skipped or repeated.
                EXPECT_EQ(cursor.aFirst[list], drawn[list]) << "pass " << pass << " list " << list;
                drawn[list] += cursor.aTaken[list];
            }
        }
        // Every light is drawn once.
        EXPECT_EQ(drawn, test.aCounts);
    }
}

TEST(GFXLightingPassesTest, AnUnlitGroupIsOnePassWhateverItsLights)
{
    const Passes::Limits limits = Passes::ChooseLimits(Passes::Settings(), false, 6);
    const uint32 none[3] = {0, 0, 0}, many[3] = {9, 9, 9};
    EXPECT_EQ(Passes::CountPasses(limits, none, false), 1u);
    EXPECT_EQ(Passes::CountPasses(limits, many, false), 1u);
}

TEST(GFXLightingPassesTest, LimitsTakeTheSmallerOfTheKindCapAndThePerPassSetting)
{
    Passes::Settings settings;
    // Lowering one cap below the per-pass 5 shows both sides of the minimum: min(4, 5) gives 4
    // here, while the other two lists are held to 5.
    settings.aPixel[1] = 4;
    const Passes::Limits pixel = Passes::ChooseLimits(settings, true, 5);
    EXPECT_EQ(pixel.iPerPass, 5u);
    EXPECT_EQ(pixel.aCaps[0], 5u);
    EXPECT_EQ(pixel.aCaps[1], 4u);
    EXPECT_EQ(pixel.aCaps[2], 5u);
    const Passes::Limits vertex = Passes::ChooseLimits(settings, false, 6);
    EXPECT_EQ(vertex.aCaps[0], 3u);
    EXPECT_EQ(vertex.aCaps[1], 3u);
}

TEST(GFXLightingPassesTest, ScreenBoundsOfABoxAreItsProjectedCornersOrTheWholeScreenBehindTheEye)
{
    float bounds[4];
    // Under the identity the box is its own projection.
    Passes::ComputeScreenBoundsOfBox(bounds, Matrix44(), Vector3(0.2f, -0.1f, 0.0f), Vector3(0.3f, 0.4f, 0.5f));
    EXPECT_FLOAT_EQ(bounds[0], -0.1f);
    EXPECT_FLOAT_EQ(bounds[1], -0.5f);
    EXPECT_FLOAT_EQ(bounds[2], 0.5f);
    EXPECT_FLOAT_EQ(bounds[3], 0.3f);
    // Through a perspective: a unit box five units ahead covers a fifth of the screen each side.
    Matrix44 projection;
    projection.CreateFrustumProjection(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    Passes::ComputeScreenBoundsOfBox(bounds, projection, Vector3(0.0f, 0.0f, -5.0f), Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_NEAR(bounds[0], -0.2f, 1e-5f);
    EXPECT_NEAR(bounds[2], 0.2f, 1e-5f);
    // A corner behind the eye.
    Passes::ComputeScreenBoundsOfBox(bounds, projection, Vector3(0.0f, 0.0f, -0.5f), Vector3(0.1f, 0.1f, 1.0f));
    EXPECT_EQ((std::array<float, 4>{bounds[0], bounds[1], bounds[2], bounds[3]}), (std::array<float, 4>{-1.0f, -1.0f, 1.0f, 1.0f}));
}
}
}
