/*
 * Checks the texture unit plans that GFXCombinerPlan::Build makes from a layer's inputs and a
 * device's capabilities. The inputs are given in one order throughout: mode, vertex colour alpha,
 * lightmap, layer alpha, opacity. One group of tests looks at which maps are bound and which mode
 * is left after a fallback, another at the operations and sources inside single units. The memo is
 * then driven through a chain of changing inputs and compared with fresh builds. No graphics
 * device is opened, since the capabilities are plain values filled in by hand.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCombinerPlan.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Plan = GFXCombinerPlan;

// Turns the basic combiner on and leaves the capabilities not named here at their defaults. A mode
// that needs one of those others therefore falls back even with four units and the crossbar, as
// the mode 5 row below expects.
GFXDeviceCaps Caps(uint32 units, bool crossbar, bool combineModes = true)
{
    GFXDeviceCaps caps;
    caps.bTextureCombine = true;
    caps.bTextureCombineModes = combineModes;
    caps.bTextureCrossbar = crossbar;
    caps.iMaxTextureUnits = units;
    return caps;
}

// Reads only the first iCount units, so whatever lies in the array after them does not affect a
// comparison. The order is kept, because a map's place in the list is the unit it is bound to.
std::vector<uint8> Bindings(const Plan& plan)
{
    std::vector<uint8> bindings;
    for (uint32 unit = 0; unit < plan.iCount; ++unit)
        bindings.push_back(plan.aUnits[unit].iBinding);
    return bindings;
}

struct ModeCase
{
    const char* pName;
    uint8 iMode;
    bool bLightmap;
    GFXDeviceCaps oCaps;
    // The mode the plan reports, which differs from iMode after a fallback. Mode 2 with a lightmap
    // needs three units, for example, so with two it is expected as mode 1 with the lightmap and
    // the first map.
    uint8 iDrawnMode;
    std::vector<uint8> aBindings;
};

TEST(GFXCombinerPlanTest, ModesBindTheirMapsOrFallBackToTheFirstMapAlone)
{
    // Rows for the same mode differ in the lightmap or the capabilities, so each pair pins the
    // point where the choice changes. Mode 3 shows it best: two units are enough with the
    // crossbar, a third unit holding the default texture replaces the crossbar, and a lightmap
    // forces mode 1 even with four units.
    const ModeCase cases[] = {
        {"mode 0 draws the default texture", 0, false, Caps(2, false), 0, {Plan::kBindDefault}},
        {"mode 0 under a lightmap", 0, true, Caps(2, false), 0, {Plan::kBindLightmap, Plan::kBindDefault}},
        {"mode 1", 1, false, Caps(2, false), 1, {Plan::kBindMap0}},
        {"mode 2", 2, false, Caps(2, false), 2, {Plan::kBindMap0, Plan::kBindMap1}},
        {"mode 2 with a lightmap and three units", 2, true, Caps(3, false), 2, {Plan::kBindLightmap, Plan::kBindMap0, Plan::kBindMap1}},
        {"mode 2 with a lightmap and two units", 2, true, Caps(2, false), 1, {Plan::kBindLightmap, Plan::kBindMap0}},
        {"mode 3 with the crossbar", 3, false, Caps(2, true), 3, {Plan::kBindMap0, Plan::kBindMap1}},
        {"mode 3 without the crossbar on three units", 3, false, Caps(3, false), 3, {Plan::kBindMap0, Plan::kBindMap1, Plan::kBindDefault}},
        {"mode 3 with a lightmap on any device", 3, true, Caps(4, true), 1, {Plan::kBindLightmap, Plan::kBindMap0}},
        {"mode 4 without the crossbar on two units", 4, false, Caps(2, false), 1, {Plan::kBindMap0}},
        {"mode 5 needs the dot3 combiner", 5, false, Caps(4, true), 1, {Plan::kBindMap0}},
        {"mode 6 without the combiner add", 6, false, Caps(4, true, false), 1, {Plan::kBindMap0}},
        {"mode 7 with the crossbar", 7, false, Caps(2, true), 7, {Plan::kBindMap0, Plan::kBindMap1}},
        {"mode 8", 8, false, Caps(2, false), 8, {Plan::kBindMap0, Plan::kBindMap1}},
        {"mode 9 with a lightmap", 9, true, Caps(3, false), 9, {Plan::kBindLightmap, Plan::kBindMap0, Plan::kBindMap1}},
        {"mode 10", 10, false, Caps(4, true), 1, {Plan::kBindMap0}},
        {"mode 11", 11, false, Caps(4, true), 1, {Plan::kBindMap0}},
    };
    for (const ModeCase& test : cases)
    {
        // Names the row in a failure message, as the checks below have the same text for every
        // row.
        SCOPED_TRACE(test.pName);
        // Vertex colour alpha and layer alpha are off and the opacity is full, so no extra unit
        // for alpha gets into the expected bindings.
        const Plan plan = Plan::Build({test.iMode, false, test.bLightmap, false, 1.0f}, test.oCaps);
        // A fallback still counts as supported; the flag is for mode numbers past the table.
        EXPECT_FALSE(plan.bUnsupported);
        EXPECT_EQ(plan.iMode, test.iDrawnMode);
        EXPECT_EQ(Bindings(plan), test.aBindings);
    }
}

TEST(GFXCombinerPlanTest, AModeAboveElevenBindsNothingAndAsksForTheWarning)
{
    // Four units, the crossbar and a lightmap are all given, so the empty plan can only come from
    // the mode number. Not even the lightmap is bound.
    const Plan plan = Plan::Build({12, false, true, false, 1.0f}, Caps(4, true));
    EXPECT_TRUE(plan.bUnsupported);
    EXPECT_EQ(plan.iCount, 0u);
}

TEST(GFXCombinerPlanTest, TheUnitFunctionsFollowTheTable)
{
    // Mode 1: twice the lit colour times the texture; the constant's opacity times texture alpha.
    Plan plan = Plan::Build({1, false, false, false, 0.5f}, Caps(2, false));
    // This refers into plan, so it has to be read before plan is assigned again below.
    const Plan::Unit& unit = plan.aUnits[0];
    EXPECT_EQ(unit.iColorOp, Plan::kCombineModulate2);
    EXPECT_EQ(unit.aColor[0], Plan::kSourcePrimary);
    EXPECT_EQ(unit.aColor[1], Plan::kSourceTexture);
    EXPECT_EQ(unit.iAlphaOp, Plan::kCombineModulate);
    EXPECT_EQ(unit.aAlpha[0], Plan::kSourceConstant);
    EXPECT_EQ(unit.aAlpha[1], Plan::kSourceTexture);
    // The lightmap adds to the primary colour, and the map then takes the previous result.
    plan = Plan::Build({1, false, true, false, 1.0f}, Caps(2, false));
    // With a lightmap the first map moves from unit 0 to unit 1. Its colour source has to change
    // from primary to previous, or the light added by unit 0 would be lost.
    EXPECT_EQ(plan.aUnits[0].iColorOp, Plan::kCombineAdd);
    EXPECT_EQ(plan.aUnits[1].aColor[0], Plan::kSourcePrevious);
    // Mode 9 interpolates toward the second map by the previous alpha.
    plan = Plan::Build({9, false, false, false, 1.0f}, Caps(2, false));
    // The third source of an interpolation is the weight: the result is source 0 times the weight
    // plus source 1 times one minus the weight.
    EXPECT_EQ(plan.aUnits[1].iColorOp, Plan::kCombineInterpolate);
    EXPECT_EQ(plan.aUnits[1].aColor[2], Plan::kSourcePrevious);
    // Mode 4 with the crossbar: interpolate(texture 1, texture 0, texture 1 alpha).
    plan = Plan::Build({4, false, false, false, 1.0f}, Caps(2, true));
    // Unit 0 reads the texture of unit 1 here, which takes the crossbar. At a texture 1 alpha of
    // 0.25 the result is a quarter of texture 1 and three quarters of texture 0.
    EXPECT_EQ(plan.aUnits[0].aColor[0], Plan::kSourceTexture1);
    EXPECT_EQ(plan.aUnits[0].aColor[1], Plan::kSourceTexture0);
    EXPECT_EQ(plan.aUnits[0].aColor[2], Plan::kSourceTexture1);
}

TEST(GFXCombinerPlanTest, VertexColourAlphaInModeOneDependsOnTheLayerAlphaAndTheOpacity)
{
    // Opaque with layer alpha: primary alpha times texture alpha.
    Plan plan = Plan::Build({1, true, false, true, 1.0f}, Caps(2, false));
    EXPECT_EQ(plan.iCount, 1u);
    EXPECT_EQ(plan.aUnits[0].aAlpha[0], Plan::kSourcePrimary);
    // Half transparent: a second unit multiplies in the primary alpha.
    plan = Plan::Build({1, true, false, true, 0.5f}, Caps(2, false));
    // Stops the test if the count is wrong, because the checks on unit 1 mean something only when
    // the plan uses it.
    ASSERT_EQ(plan.iCount, 2u);
    // The extra unit is there for its alpha alone, but a texture must still be bound to it, so it
    // gets the default one.
    EXPECT_EQ(plan.aUnits[1].iBinding, Plan::kBindDefault);
    EXPECT_EQ(plan.aUnits[1].aAlpha[1], Plan::kSourcePrimary);
    // No unit left for it on a single-unit device.
    plan = Plan::Build({1, true, false, true, 0.5f}, Caps(1, false));
    // The plan then keeps the one unit and leaves the primary alpha out; it does not fall back to
    // another binding.
    EXPECT_EQ(plan.iCount, 1u);
    // Without layer alpha: the constant times the primary alpha.
    plan = Plan::Build({1, true, false, false, 1.0f}, Caps(2, false));
    EXPECT_EQ(plan.aUnits[0].aAlpha[1], Plan::kSourcePrimary);
}

// The same plan as a build, unit for unit.
void ExpectSamePlan(const Plan& actual, const Plan& expected)
{
    EXPECT_EQ(actual.iMode, expected.iMode);
    EXPECT_EQ(actual.bUnsupported, expected.bUnsupported);
    // A differing count ends this helper only, not the calling test, so the remaining steps still
    // run. It also keeps the loop from comparing units that one of the plans does not use.
    ASSERT_EQ(actual.iCount, expected.iCount);
    for (uint32 unit = 0; unit < actual.iCount; ++unit)
    {
        const Plan::Unit& a = actual.aUnits[unit];
        const Plan::Unit& b = expected.aUnits[unit];
        // Packing the nine bytes of a unit into a vector makes a failure print the whole unit at
        // once. The round brackets keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(std::vector<uint8>({a.iBinding, a.iColorOp, a.aColor[0], a.aColor[1], a.aColor[2], a.iAlphaOp, a.aAlpha[0], a.aAlpha[1], a.aAlpha[2]}),
                  std::vector<uint8>({b.iBinding, b.iColorOp, b.aColor[0], b.aColor[1], b.aColor[2], b.iAlphaOp, b.aAlpha[0], b.aAlpha[1], b.aAlpha[2]}))
            << "unit " << unit;
    }
}

// A memo that overlooked one input would hand back the plan of the step before, and the fresh
// build beside it would show the difference. That works only where the two neighbouring plans
// differ, so keep this in mind when adding or reordering steps.
TEST(GFXCombinerPlanTest, TheMemoGivesWhatABuildGivesWhenOneInputOrCapabilityChanges)
{
    struct Step
    {
        const char* pName;
        Plan::Inputs oInputs;
        GFXDeviceCaps oCaps;
    };
    GFXDeviceCaps noCombiners = Caps(2, false);
    // Caps turns this flag on for every caller, so it has to be cleared afterwards.
    noCombiners.bTextureCombine = false;
    // Each step changes one thing of the step before; the memo must build again for every one.
    const Step steps[] = {
        {"first", {1, true, false, true, 1.0f}, Caps(2, false)},
        {"the same again", {1, true, false, true, 1.0f}, Caps(2, false)},
        {"the opacity", {1, true, false, true, 0.5f}, Caps(2, false)},
        {"the layer alpha", {1, true, false, false, 0.5f}, Caps(2, false)},
        {"the vertex colour alpha", {1, false, false, false, 0.5f}, Caps(2, false)},
        {"the lightmap", {1, false, true, false, 0.5f}, Caps(2, false)},
        {"the mode", {2, false, true, false, 0.5f}, Caps(2, false)},
        {"the unit count", {2, false, true, false, 0.5f}, Caps(3, false)},
        {"the combine modes", {2, false, true, false, 0.5f}, Caps(3, false, false)},
        {"the crossbar", {3, false, false, false, 0.5f}, Caps(3, false, false)},
        {"the crossbar on", {3, false, false, false, 0.5f}, Caps(3, true, false)},
        {"no combiners", {3, false, false, false, 0.5f}, noCombiners},
        {"a mode past the last", {12, false, false, false, 0.5f}, noCombiners},
    };
    // Lives outside the loop, because the test depends on the memo still holding the previous
    // step's plan.
    Plan::Memo memo = {};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        ExpectSamePlan(memo.Get(step.oInputs, step.oCaps), Plan::Build(step.oInputs, step.oCaps));
    }
}

TEST(GFXCombinerPlanTest, WithoutCombinersOnlyTheFirstMapIsBound)
{
    GFXDeviceCaps caps;
    caps.iMaxTextureUnits = 2;
    // Mode 9 with a lightmap would take three units with combiners. Here both the lightmap and the
    // second map are dropped, although two units exist.
    EXPECT_EQ(Bindings(Plan::Build({9, false, true, false, 1.0f}, caps)), std::vector<uint8>{Plan::kBindMap0});
    // With combiners mode 0 binds the default texture; without them it uses no unit at all.
    EXPECT_EQ(Plan::Build({0, false, false, false, 1.0f}, caps).iCount, 0u);
}
}
}
