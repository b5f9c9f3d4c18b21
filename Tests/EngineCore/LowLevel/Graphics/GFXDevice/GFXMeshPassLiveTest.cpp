/*
 * Draws a one-triangle mesh through a live device on both OpenGL ES back ends and checks the
 * context state, bindings, constants, vertices or pixels that come out. Some tests go through the
 * whole draw and compare the draw and light counters with their values before it. Others call
 * SetupDrawState, then SetupVertexProgramInputs and SetupMaterial where they need them, and read
 * the state between the steps. Both ways feed on the device's input data and the fixture's
 * material, which keep their values from one draw to the next within a test, so loops over cases
 * set again or empty what the case before them left. The colour arithmetic is checked first,
 * without a device.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "Tests/EngineCore/LowLevel/Graphics/GFXDevice/GFXMeshPassFixture.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

// What one mesh pass sets up and draws; what passes keep from the pass before them is in
// GFXMeshPassChangesLiveTest.cpp.
namespace Quorin::EngineCore::MeshPassLive
{
namespace
{
TEST(GFXColorMixTest, OverridesMoveEachByteByTheirFactor)
{
    // The lowest byte of an override is its factor and also the target of the result's lowest
    // byte: 0xFF replaces all four bytes, so 0x40 becomes 0xFF, and 0x00 leaves the base alone.
    EXPECT_EQ(GFXColorMix::MixOverride(0x10203040, 0xA0B0C0FF), 0xA0B0C0FFu);
    EXPECT_EQ(GFXColorMix::MixOverride(0x10203040, 0xA0B0C000), 0x10203040u);
    // Factor 0x33, a fifth: each byte moves by (target - base) x 51 / 255, truncated toward zero.
    EXPECT_EQ(GFXColorMix::MixOverride(0x00FF0000, 0xFF000033), 0x33CC000Au);
    // The upper three bytes double and stop at 0xFF, the lowest is kept: 0x90 would give 0x120 and
    // becomes 0xFF, 0x7F becomes 0xFE, 0x11 stays.
    EXPECT_EQ(GFXColorMix::Double(0x90407F11), 0xFF80FE11u);
    // Float overrides hold the target first and the factor second: 1 + (0.25 - 1) x 0.5 = 0.625,
    // and a factor of 0 ignores the target 0.9.
    const float override[2] = {0.25f, 0.5f}, none[2] = {0.9f, 0.0f};
    EXPECT_FLOAT_EQ(GFXColorMix::MixFloat(1.0f, override), 0.625f);
    EXPECT_FLOAT_EQ(GFXColorMix::MixFloat(1.0f, none), 1.0f);
}

// Refusing and skipping differ in the result: an overlay on 1.1 returns false, while an invisible
// mesh returns true and merely adds no draw call. The expected counts run on from one step to the
// next, and 1.1 stays one behind because of the refused overlay.
TEST_P(GFXMeshPassLiveTest, TheEntryRefusesOverlaysOnTheFixedPipelineAndSkipsWhatIsInvisible)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const uint32 before = DrawCalls();
    EXPECT_EQ(Draw(1.0f, true), !IsGLES1());
    EXPECT_EQ(DrawCalls(), before + (IsGLES1() ? 0 : 1));
    // A material opacity byte of 0 draws nothing, unless an override brings the opacity back.
    oMaterial.iOpacity = 0;
    EXPECT_TRUE(Draw());
    EXPECT_EQ(DrawCalls(), before + (IsGLES1() ? 0 : 1));
    // Target 1 with factor 1 takes the opacity from 0 all the way to 1, so the next draw counts
    // although the material's own byte is still 0.
    Inputs().oOverrides.aOpacity[0] = 1.0f;
    Inputs().oOverrides.aOpacity[1] = 1.0f;
    EXPECT_TRUE(Draw());
    EXPECT_EQ(DrawCalls(), before + (IsGLES1() ? 1 : 2));
    // The override still holds the material at full opacity here, so it is the draw's own opacity,
    // close to 0 but not equal to it, that makes the mesh invisible.
    EXPECT_TRUE(Draw(1e-7f));
    EXPECT_EQ(DrawCalls(), before + (IsGLES1() ? 1 : 2));
    // The line width is held to the device's range.
    EXPECT_TRUE(oDevice.DrawPrimitives({.fLineWidth = oDevice.GetCaps().fMaxLineWidth + 100.0f}));
    // The pass keeps the width after clamping, so the 100 asked for above the maximum must be gone
    // from it.
    EXPECT_EQ(Inputs().oPass.fLineWidth, oDevice.GetCaps().fMaxLineWidth);
}

// The two factors are compared only where bBlend is set; the zeros of the opaque case are fillers.
struct BlendCase
{
    const char* pName;
    uint8 iOpacity;
    uint32 iFlags;
    bool bBlend;
    uint32 iSource;
    uint32 iDestination;
};

// Opacity and the additive flag choose one factor each. An opacity below 255 makes the source
// factor kSrcAlpha instead of kOne, and the flag makes the destination factor kOne instead of
// kOneMinusSrcAlpha. Blending is off only when neither applies.
TEST_P(GFXMeshPassLiveTest, BlendingFollowsOpacityAndTheAdditiveFlag)
{
    const BlendCase cases[] = {
        {"opaque", 255, 0, false, 0, 0},
        {"half transparent", 128, 0, true, Context::kSrcAlpha, Context::kOneMinusSrcAlpha},
        {"additive", 255, GFXDrawMaterial::kFlagAdditive, true, Context::kOne, Context::kOne},
        {"additive and transparent", 128, GFXDrawMaterial::kFlagAdditive, true, Context::kSrcAlpha, Context::kOne},
    };
    for (const BlendCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        oMaterial.iOpacity = test.iOpacity;
        // Assigned whole rather than or-ed in, so the additive flag of one case cannot reach the
        // next.
        oMaterial.iFlags = GFXDrawMaterial::kFlagDepthWrite | test.iFlags;
        ASSERT_TRUE(oDevice.SetupDrawState());
        EXPECT_EQ(Current().GetState(Context::kBlendEnabled), uint32(test.bBlend));
        if (test.bBlend)
        {
            EXPECT_EQ(Current().GetState(Context::kBlendSrcFactor), test.iSource);
            EXPECT_EQ(Current().GetState(Context::kBlendDstFactor), test.iDestination);
        }
        // The byte is spread over 0 to 1 by 255, not 256: 128 gives about 0.50196.
        EXPECT_NEAR(Inputs().oPass.fEffectiveOpacity, test.iOpacity / 255.0f, 1e-6f);
        oDevice.ResetDrawSetup();
    }
}

// The steps build on each other: the mirror flag set in the second stays up in the third, where
// the model's own mirroring cancels it and back faces are culled again.
TEST_P(GFXMeshPassLiveTest, CullingFollowsTheMirrorAndTheModelsHandedness)
{
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kCullFace), Context::kFaceBack);
    EXPECT_FALSE(Inputs().oPass.bNonUniformScale);
    Inputs().bMirror = true;
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kCullFace), Context::kFaceFront);
    // Mirrored twice: a mirrored mesh in a reflection.
    Matrix44 flipped;
    // One negative axis reverses the winding, and its length of 2 against 1 for the other two also
    // makes the scale non-uniform, so this one value drives both expectations below.
    flipped.m[0] = -2.0f;
    oDevice.SetModelMatrix(flipped, nullptr);
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kCullFace), Context::kFaceBack);
    EXPECT_TRUE(Inputs().oPass.bNonUniformScale);
    // Two-sided materials are not culled.
    oMaterial.iFlags |= GFXDrawMaterial::kFlagTwoSided;
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kCullFaceEnabled), 0u);
}

// Word 48 carries the shadow passes' offset flag wherever the polygon offset goes on, and is left
// alone where it stays off.
TEST_P(GFXMeshPassLiveTest, TheShadowOffsetFlagRidesWithThePolygonOffset)
{
    struct Case
    {
        const char* pName;
        bool bOverlay;
        float fDepthBias;
        bool bShadowOffset;
        uint32 iOffsetEnabled;
        uint32 iWord48;
    };
    // Neither 0 nor 1, the two values the flag can write, so a word that was left alone can be
    // told from one that was written with the flag down.
    constexpr uint32 kUntouched = 7;
    const Case cases[] = {
        {"no bias, flag up", false, 0.0f, true, 0, kUntouched},
        {"bias just under the threshold", false, 0.9e-6f, true, 0, kUntouched},
        {"bias, flag down", false, -1.0f, false, 1, 0},
        {"bias, flag up", false, -1.0f, true, 1, 1},
        {"overlay, flag down", true, 0.0f, false, 1, 0},
        {"overlay, flag up", true, 0.0f, true, 1, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        // Set anew for each case, since a case that leaves the word alone would otherwise show the
        // value of the case before it.
        Current().SetState(Context::kStateWord48, kUntouched);
        // The pass values are written directly because SetupDrawState is called without
        // DrawPrimitives. That also lets the overlay cases run on 1.1, where the draw entry
        // refuses overlays but the state setup does not.
        Inputs().oPass.bOverlay = test.bOverlay;
        Inputs().oPass.fDepthBias = test.fDepthBias;
        Inputs().bShadowOffset = test.bShadowOffset;
        ASSERT_TRUE(oDevice.SetupDrawState());
        EXPECT_EQ(Current().GetState(Context::kPolygonOffsetEnabled), test.iOffsetEnabled);
        EXPECT_EQ(Current().GetState(Context::kStateWord48), test.iWord48);
    }
    // The receiver pass turns the offset on and copies the flag the same way.
    for (const bool flag : {false, true})
    {
        SCOPED_TRACE(flag ? "receivers, flag up" : "receivers, flag down");
        Current().SetState(Context::kStateWord48, kUntouched);
        Inputs().bShadowOffset = flag;
        ASSERT_TRUE(oDevice.BeginShadowReceiverPass(false, nullptr));
        EXPECT_EQ(Current().GetState(Context::kPolygonOffsetEnabled), 1u);
        EXPECT_EQ(Current().GetState(Context::kStateWord48), uint32(flag));
        // Each receiver pass is ended before the next begins, so the second flag value is copied
        // by a pass of its own.
        ASSERT_TRUE(oDevice.EndShadowReceiverPass());
    }
    Inputs().bShadowOffset = false;
}

// Normals shorter than 1 (face normals are crosses of unit edges) would light darker on the fixed
// pipeline than through the programs, which normalise: it renormalises every pass with shaded lights.
TEST_P(GFXMeshPassLiveTest, TheFixedPipelineRenormalisesEveryLitPass)
{
    if (!IsGLES1())
        GTEST_SKIP() << "the programs normalise their normals themselves";
    // Scale and light vary separately to show that the light alone decides: a model scaled by 2
    // without lights leaves renormalisation off, and a lit one at scale 1 turns it on.
    struct Case
    {
        const char* pName;
        float fScale;
        bool bLit;
    };
    const Case cases[] = {{"unlit", 1.0f, false}, {"unlit, scaled", 2.0f, false}, {"lit", 1.0f, true}, {"lit, scaled", 2.0f, true}};
    const GFXLight light = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x808080FF};
    // This is the list of the pass, not the one AddLight fills for the draw. SetupDrawState is
    // called on its own here, so the light has to be put where the pass looks for it.
    auto& lights = Inputs().aLights[GFXDevice::InputDatas::kPassDirectionalLights];
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        Matrix44 model;
        model.m[0] = model.m[5] = model.m[10] = test.fScale;
        oDevice.SetModelMatrix(model, nullptr);
        if (test.bLit)
            lights.Add(&light);
        ASSERT_TRUE(oDevice.SetupDrawState());
        EXPECT_EQ(Current().GetState(Context::kNormalizeEnabled), uint32(test.bLit));
        // The list is emptied for every case, lit or not; a light left in it would make a
        // following unlit case count as lit.
        lights.RemoveAll(false, false);
        oDevice.ResetDrawSetup();
    }
}

TEST_P(GFXMeshPassLiveTest, MaterialColoursTakeTheirOverridesAndTheFogItsBackEnd)
{
    // The factor byte is 0xFF, so the override replaces the material's emission completely. With
    // no lights the same value also ends up as the current colour.
    Inputs().oOverrides.iEmissive = 0x102030FF;
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kMaterialEmissive), 0x102030FFu);
    EXPECT_EQ(Current().GetState(Context::kColor), 0x102030FFu);
    // Without a material nor lights: half grey, flat.
    Inputs().pMaterial = nullptr;
    // The emissive override is still set at this point, but without a material it plays no part:
    // the colour is the plain grey and not 0x102030FF.
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kColor), 0x808080FFu);
    EXPECT_EQ(Current().GetState(Context::kShadeModel), Context::kShadeFlat);
    Inputs().pMaterial = &oMaterial;
    // Height fog needs vertex programs.
    Inputs().bFog = true;
    Inputs().bHeightFog = true;
    Inputs().fFogDensity = 0.5f;
    ASSERT_TRUE(oDevice.SetupDrawState());
    // On 1.1 asking for height fog switches the fog off altogether; it does not fall back to fog
    // without height.
    EXPECT_EQ(Current().GetState(Context::kFogEnabled), uint32(!IsGLES1()));
}

TEST_P(GFXMeshPassLiveTest, LightGroupsDrawTheirPassesAndCountTheirLights)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // All three colour bytes are 0, so the light could add nothing. AddLight drops it, and the
    // light counts further down start from none.
    const GFXLight black = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x000000FF};
    oDevice.AddLight(&black);
    EXPECT_EQ(Inputs().aLights[GFXDevice::InputDatas::kDirectionalLights].GetCount(), 0u);
    // No lights: one base pass; a second group with nothing after it draws nothing.
    uint32 before = DrawCalls();
    // The second argument numbers the group of lights. Group 0 draws even without lights, because
    // the mesh needs its base pass; group 1 has no lights left and reports false without drawing.
    EXPECT_TRUE(oDevice.DrawLightingPasses(0.0f, 0, false));
    EXPECT_FALSE(oDevice.DrawLightingPasses(0.0f, 1, true));
    EXPECT_EQ(DrawCalls(), before + 1);
    // Four directional lights per vertex: three, then one added.
    GFXLight lights[4];
    for (GFXLight& light : lights)
    {
        light = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x404040FF};
        oDevice.AddLight(&light);
    }
    before = DrawCalls();
    EXPECT_TRUE(Draw());
    // The base pass takes three of the four lights and one additive pass takes the fourth, which
    // makes two draw calls.
    EXPECT_EQ(DrawCalls(), before + 2);
    EXPECT_EQ(oDevice.GetLightsDrawn(), 4u);
    // The most is counted over a whole draw, not over a pass: it is 4 here although no single pass
    // holds more than three lights.
    EXPECT_EQ(oDevice.GetMostLightsInOneCall(), 4u);
    // The pass state is back as it was.
    EXPECT_FALSE(Inputs().oPass.bAdditive);
    EXPECT_EQ(Inputs().oOverrides.iEmissive, 0u);
}

// The renderer draws every base pass of a list before the additive passes: a draw can send either
// part alone and tells whether it held additive passes back.
TEST_P(GFXMeshPassLiveTest, APassSelectionDrawsTheBasePassOrTheAdditivePassesAlone)
{
    [[maybe_unused]] const LeakCheckPause pause;
    using I = GFXDevice::InputDatas;
    // Held back means that additive passes exist but the selection left them out. Two lights fit
    // in the base pass, so selecting the base alone holds nothing back there.
    struct Case
    {
        const char* pName;
        uint32 iLights;
        uint8 iSelection;
        uint32 iDraws;
        bool bHeldBack;
        uint32 iLightsCounted;
    };
    // The lights are counted with the base pass, all four of them, and the additive part counts 0.
    // A mesh sent in two parts therefore adds 4 to the statistics and not 8.
    const Case cases[] = {
        {"four lights, all passes", 4, I::kPassesAll, 2, false, 4},
        {"four lights, the base pass", 4, I::kPassesBase, 1, true, 4},
        {"four lights, the additive pass", 4, I::kPassesAdditive, 1, false, 0},
        {"two lights, the base pass", 2, I::kPassesBase, 1, false, 2},
        {"two lights, the additive passes", 2, I::kPassesAdditive, 0, false, 0},
    };
    GFXLight lights[4];
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        for (uint32 i = 0; i < test.iLights; ++i)
        {
            lights[i] = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x404040FF};
            oDevice.AddLight(&lights[i]);
        }
        Inputs().iPassSelection = test.iSelection;
        const uint32 before = DrawCalls(), counted = oDevice.GetLightsDrawn();
        // A selection with nothing to draw still succeeds: two lights with only the additive
        // passes selected give true and no draw call.
        EXPECT_TRUE(Draw());
        EXPECT_EQ(DrawCalls(), before + test.iDraws);
        EXPECT_EQ(Inputs().bAdditivePassesHeldBack, test.bHeldBack);
        EXPECT_EQ(oDevice.GetLightsDrawn(), counted + test.iLightsCounted);
        Inputs().iPassSelection = I::kPassesAll;
        // Every list is emptied, those of the draw as well as those of the pass. Otherwise the
        // second case would start with the four lights of the first and draw with eight.
        for (uint32 list = 0; list < I::kLightListCount; ++list)
            Inputs().aLights[list].RemoveAll(false, false);
    }
}

TEST_P(GFXMeshPassLiveTest, TextureMatricesComposeOffsetScaleRotationAndAnimation)
{
    Context& context = Current();
    const float none[2] = {0.0f, 0.0f}, unit[2] = {1.0f, 1.0f}, still[3] = {0.0f, 0.0f, 0.0f};
    GFXTexCoordModifier modifier;
    modifier.iAnimationFlags = GFXTexCoordModifier::kAnimOffsetU;
    // Wave 2 is the one behind the U offset. With only its base set, the offset is a steady 0.25,
    // which lands in m[12], the translation of u, while the scale in m[0] stays 1.
    modifier.aWaves[2].fBase = 0.25f;
    oDevice.SetupTextureStageCoordinates(&modifier, none, unit, still, 0);
    EXPECT_TRUE(context.GetStage(0).bTexMatrixEnabled);
    EXPECT_FLOAT_EQ(context.GetStage(0).mTexture.m[12], 0.25f);
    EXPECT_FLOAT_EQ(context.GetStage(0).mTexture.m[0], 1.0f);
    const float offset[2] = {0.5f, 0.0f}, scale[2] = {2.0f, 1.0f}, tiny[3] = {0.0f, 0.0f, 1e-5f};
    // Without a rotation the scale comes first and the offset is added unscaled: u -> 2u + 0.5, so
    // 0.25 maps to 1.0. The rotated form below maps the same 0.25 to 1.5.
    oDevice.SetupTextureStageCoordinates(nullptr, offset, scale, still, 1);
    EXPECT_FLOAT_EQ(context.GetStage(1).mTexture.m[0], 2.0f);
    EXPECT_FLOAT_EQ(context.GetStage(1).mTexture.m[12], 0.5f);
    // With a rotation, however small, the offset comes before the scale: u -> 2(u + 0.5).
    oDevice.SetupTextureStageCoordinates(nullptr, offset, scale, tiny, 1);
    EXPECT_NEAR(context.GetStage(1).mTexture.m[12], 1.0f, 1e-4f);
    // A world-plane mode generates coordinates from the model's first two columns.
    modifier = {};
    modifier.iMode = GFXTexCoordModifier::kModeWorldXY;
    oDevice.SetupTextureStageCoordinates(&modifier, none, unit, still, 2);
    // The mode is recorded twice, in the context's stage and in the vertex program descriptor, and
    // both are expected on either back end.
    EXPECT_EQ(context.GetStage(2).iTexGenCode, 35u);
    EXPECT_EQ(oDevice.GetVertexProgramDescriptor().aTexGenMode[2], 2u);
}

// The three setup calls are made singly, in the order state, vertex inputs, material, so that the
// stage bindings can be read before ResetDrawSetup ends the setup.
TEST_P(GFXMeshPassLiveTest, MaterialsBindTheirMapsInTheOrderOfTheirBackEnd)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXTextureObject maps[2] = {{GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0}, {GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0}};
    const uint8 texel[3] = {255, 255, 255};
    for (GFXTextureObject& map : maps)
        ASSERT_TRUE(oDevice.CreateTextureObject(
            map.iName, {.iFormat = 1, .iWidth = 1, .iHeight = 1, .iLevelCount = 1, .pData = texel, .iDataSize = sizeof texel, .iSourceFormat = 1}));
    oMaterial.iFlags |= GFXDrawMaterial::kFlagMap0 | GFXDrawMaterial::kFlagMap1;
    oMaterial.aMaps[0] = &maps[0];
    oMaterial.aMaps[1] = &maps[1];
    oMaterial.iCombineMode = 5;
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    ASSERT_TRUE(oDevice.SetupMaterial());
    // Mode 5 samples the second map first in programs; the combiners cannot do it and draw the first alone.
    EXPECT_EQ(Current().GetStage(0).iTexture, IsGLES1() ? maps[0].iName : maps[1].iName);
    EXPECT_EQ(Current().GetStage(1).iTexture, IsGLES1() ? 0u : maps[0].iName);
    oDevice.ResetDrawSetup();

    // Created after the mode 5 setup, so the count below covers the messages of mode 12 alone.
    Testing::LogRecorder log;
    oMaterial.iCombineMode = 12;
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    ASSERT_TRUE(oDevice.SetupMaterial());
    if (IsGLES1())
    {
        EXPECT_EQ(log.CountBeginningWith("FFP : Material texture combinaison not currently supported"), 1u);
        // A mode the combiners lack is no failure: SetupMaterial still returns true, logs the
        // message once and leaves the first stage without a texture.
        EXPECT_EQ(Current().GetStage(0).iTexture, 0u);
    }
    // The setup is undone before the textures it may have bound are destroyed.
    oDevice.ResetDrawSetup();
    for (GFXTextureObject& map : maps)
        oDevice.DestroyTextureObject(map.iName);
}

// The first pass keeps the colours the lighting passes worked out; the additive passes after it
// take their black emission and ambient.
TEST_P(GFXMeshPassLiveTest, AdditivePassesSendBlackEmissionAfterAColouredFirstPass)
{
    [[maybe_unused]] const LeakCheckPause pause;
    oMaterial.iEmissive = 0x204060FF;
    oMaterial.iDiffuse = 0x808080FF;
    const GFXDeviceCaps& caps = oDevice.GetCaps();
    // On a device with neither fragment programs nor texture combiners the state holds the
    // emission already doubled, 0x4080C0FF; elsewhere it holds the material's value as it is.
    const uint32 emissive = !caps.bFragmentPrograms && !caps.bTextureCombine ? GFXColorMix::Double(0x204060FF) : 0x204060FF;
    GFXLight lights[4];
    for (GFXLight& light : lights)
        light = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x404040FF};
    struct Case
    {
        uint32 iLights;
        uint32 iPasses;
        // The emission the last pass of the draw leaves.
        uint32 iEmissive;
    };
    // The third case repeats the first on purpose: it follows a draw that ended with black
    // emission, and its first pass must send the material's colour again.
    const Case cases[] = {{1, 1, emissive}, {4, 2, 0x000000FF}, {1, 1, emissive}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iLights);
        Inputs().aLights[GFXDevice::InputDatas::kDirectionalLights].RemoveAll(false, false);
        for (uint32 i = 0; i < test.iLights; ++i)
            oDevice.AddLight(&lights[i]);
        const uint32 before = DrawCalls();
        ASSERT_TRUE(Draw());
        EXPECT_EQ(DrawCalls(), before + test.iPasses);
        EXPECT_EQ(Current().GetState(Context::kMaterialEmissive), test.iEmissive);
    }
}

// Additive per-pixel passes of point lights cut the scissor to the lights' reach; the draw gives back
// the scissor it found.
TEST_P(GFXMeshPassLiveTest, PerPixelPointLightPassesGiveBackTheScissor)
{
    if (IsGLES1())
        GTEST_SKIP() << "no fragment programs";
    [[maybe_unused]] const LeakCheckPause pause;
    GFXLight lights[2];
    for (uint32 i = 0; i < 2; ++i)
    {
        // The lights have a reach of 4 and sit one unit apart, so both touch the mesh and neither
        // is left out of the draw's two passes.
        lights[i] = {1, 0, {float(i), 0.0f, 0.0f}, 4.0f, 0x808080FF};
        oDevice.AddLight(&lights[i]);
    }
    oMaterial.iFlags |= GFXDrawMaterial::kFlagPerPixelLighting;
    // One light per pass forces the second light into an additive pass, the kind that cuts the
    // scissor. With both in the base pass there would be nothing to give back.
    oDevice.SetMaxPixelLightsPerPass(1);
    const uint32 before = DrawCalls();
    EXPECT_TRUE(Draw());
    oDevice.SetMaxPixelLightsPerPass(GFXDevice::kMaxPixelLightsPerPass);
    EXPECT_EQ(DrawCalls(), before + 2);
    // The four words of the scissor and of the viewport follow each other in the same order, so
    // one index walks both. The scissor the draw found equals the viewport, which makes the
    // viewport the value to expect afterwards.
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_EQ(Current().GetState(Context::kScissorX + i), Current().GetState(Context::kViewportX + i)) << i;
}

TEST_P(GFXMeshPassLiveTest, PerPixelLightsFillTheirConstantsInListOrder)
{
    if (IsGLES1())
        GTEST_SKIP() << "no fragment programs";
    GFXLight lights[5];
    for (uint32 i = 0; i < 5; ++i)
    {
        lights[i] = {uint16(i < 3 ? GFXLight::kKindDirectional : 1), 0, {0.0f, float(i), -1.0f}, 0.5f, 0x808080FF};
        oDevice.AddLight(&lights[i]);
    }
    GFXDevice::InputDatas& inputs = Inputs();
    // Copies the draw's three light lists into the matching lists of the pass, since the setup
    // calls are made here without the lighting passes. It relies on the pass lists following
    // kPassDirectionalLights in the same order as the draw's.
    for (uint32 list = 0; list < 3; ++list)
        for (const GFXLight* light : inputs.aLights[list])
            inputs.aLights[GFXDevice::InputDatas::kPassDirectionalLights + list].Add(light);
    oMaterial.iFlags |= GFXDrawMaterial::kFlagPerPixelLighting;
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    ASSERT_TRUE(oDevice.SetupMaterial());
    EXPECT_EQ(oDevice.GetFragmentProgramDescriptor().iDirLightCount, 3u);
    EXPECT_EQ(oDevice.GetFragmentProgramDescriptor().iPointLightCount, 2u);
    // Registers from 5, four a light: directional lights fill Dir, Half and Color, point lights Color and Pos.
    constexpr uint32 kFirstLightUniform = 15;
    for (uint32 light = 0; light < 5; ++light)
        for (uint32 part = 0; part < 4; ++part)
        {
            // The first three lights are directional and fill parts 0 to 2, the two point lights
            // fill parts 2 and 3. For light 3, part 2, register 5 + 12 + 2 = 19 must hold uniform
            // 15 + 12 + 2 = 29. The parts a light does not fill are not checked.
            const bool filled = light < 3 ? part < 3 : part >= 2;
            if (filled)
            {
                EXPECT_EQ(Current().GetFragmentConstantUniform(5 + 4 * light + part), kFirstLightUniform + 4 * light + part) << light << ' ' << part;
            }
        }
    // Per-pixel lighting leaves the fixed lights off.
    EXPECT_EQ(Current().GetState(Context::kLightingEnabled), 0u);
    oDevice.ResetDrawSetup();
    // The lists were filled by hand above, so they are emptied by hand too.
    for (uint32 list = 0; list < 3; ++list)
        inputs.aLights[GFXDevice::InputDatas::kPassDirectionalLights + list].RemoveAll(false, false);
}

TEST_P(GFXMeshPassLiveTest, NineteenBonesAreSkinnedOnTheProcessorAndStreamedFromTheSkinningBuffer)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Format 2: position, normal, coordinates, four weights and four bone numbers.
    GFXVertexBuffer* skinned = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 4, skinned, nullptr));
    // The second vertex shows that blending stops at the first zero weight: its full weight on
    // bone 7 is never reached and the result is the origin. The fourth names bone 40 of 19, which
    // adds nothing. In the third, 51 / 255 = 0.2 and 204 / 255 = 0.8 give 0.2 x 1 + 0.8 x 20 =
    // 16.2.
    struct Case
    {
        float aPosition[3];
        uint8 aWeights[4];
        uint8 aBones[4];
        float aExpected[3];
    };
    // Bone b moves by (b, 0, 0); bone 18 also doubles.
    const Case cases[] = {{{1, 2, 3}, {255, 0, 0, 0}, {5, 0, 0, 0}, {6, 2, 3}},
                          {{1, 1, 1}, {0, 255, 0, 0}, {5, 7, 0, 0}, {0, 0, 0}},
                          {{1, 0, 0}, {51, 204, 0, 0}, {0, 18, 0, 0}, {0.2f * 1 + 0.8f * (2 + 18), 0, 0}},
                          {{1, 0, 0}, {255, 0, 0, 0}, {40, 0, 0, 0}, {0, 0, 0}}};
    ASSERT_TRUE(skinned->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
    for (uint32 i = 0; i < 4; ++i)
    {
        uint8* vertex = static_cast<uint8*>(skinned->GetLockedPointer()) + i * skinned->GetStride();
        std::memcpy(vertex + skinned->GetComponentOffset(GFXVertexBuffer::kPosition), cases[i].aPosition, 12);
        std::memcpy(vertex + skinned->GetComponentOffset(GFXVertexBuffer::kWeights), cases[i].aWeights, 4);
        std::memcpy(vertex + skinned->GetComponentOffset(GFXVertexBuffer::kIndices), cases[i].aBones, 4);
    }
    skinned->Unlock();
    Matrix44 bones[19];
    for (uint32 b = 0; b < 19; ++b)
        bones[b].m[12] = float(b);
    // The scale applies before the move, so x = 1 on this bone becomes 2 x 1 + 18 = 20.
    bones[18].m[0] = 2.0f;
    for (const Matrix44& bone : bones)
        Inputs().aSkinMatrices.Add(&bone);
    oDevice.SetVertexBuffer(0, skinned);
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    EXPECT_TRUE(oDevice.IsSkinningNeeded());
    // Expected on both back ends: nineteen bones go through the processor even on 2.0, where a
    // mesh with two bones is skinned by the vertex program.
    EXPECT_FALSE(oDevice.IsSkinningOnGPU());
    const GFXDynamicVertexBuffer* buffer = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferSkinning);
    ASSERT_NE(buffer, nullptr);
    const GFXVertexFormat& format = buffer->GetFormat();
    for (uint32 i = 0; i < 4; ++i)
    {
        float position[3];
        // The buffer is shared by the meshes of a frame, so this mesh starts at GetFirstVertex and
        // not at 0. Stride and offset come from the buffer's own format, not from the source
        // mesh's.
        std::memcpy(position, buffer->GetData() + (buffer->GetFirstVertex() + i) * format.iStride + format.iPosition, sizeof position);
        for (uint32 c = 0; c < 3; ++c)
            EXPECT_NEAR(position[c], cases[i].aExpected[c], 1e-5f) << "vertex " << i << " axis " << c;
    }
    oDevice.ResetDrawSetup();
    // The next skinned mesh of the frame follows in the ring.
    const uint32 first = buffer->GetFirstVertex();
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    // The second setup goes behind the four vertices of the first and does not overwrite them.
    EXPECT_EQ(buffer->GetFirstVertex(), first + 4);
    oDevice.ResetDrawSetup();
    Inputs().aSkinMatrices.RemoveAll(false, false);
    // The fixture's mesh goes back on the device before the skinned one is released, so the device
    // is not left with a released buffer as its input.
    oDevice.SetVertexBuffer(0, pVertices);
    skinned->Release();
}

// Each vertex half on bone 0, which doubles, and half on bone 1. With bone 1 moving far to the right
// the target stays clear; once bone 1 has no matrix it adds nothing, whatever it held before, and the
// doubled half covers the target. On 2.0 the bones go to the vertex program, on 1.1 through the
// processor.
TEST_P(GFXMeshPassLiveTest, ABoneWithoutAMatrixAddsNothing)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXVertexBuffer* skinned = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 3, skinned, nullptr));
    const float corners[3][3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
    // The weights add up to 255, a whole, and since 128 / 255 is just over a half, the doubled
    // half alone brings the corners back to about their own places.
    const uint8 weights[4] = {128, 127, 0, 0}, bones[4] = {0, 1, 0, 0};
    ASSERT_TRUE(skinned->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
    for (uint32 i = 0; i < 3; ++i)
    {
        uint8* vertex = static_cast<uint8*>(skinned->GetLockedPointer()) + i * skinned->GetStride();
        std::memcpy(vertex + skinned->GetComponentOffset(GFXVertexBuffer::kPosition), corners[i], 12);
        std::memcpy(vertex + skinned->GetComponentOffset(GFXVertexBuffer::kWeights), weights, 4);
        std::memcpy(vertex + skinned->GetComponentOffset(GFXVertexBuffer::kIndices), bones, 4);
    }
    skinned->Unlock();
    Matrix44 doubling, away;
    doubling.m[0] = doubling.m[5] = 2.0f;
    // Half of 100 moves every corner about 50 units to the right, far outside the range of -1 to 1
    // that the target shows.
    away.m[12] = 100.0f;
    oDevice.SetVertexBuffer(0, skinned);
    Inputs().oOverrides.iEmissive = 0x102030FF;
    // Unlit and untextured, the material shows twice its emission.
    const Testing::LiveColour clear = {0, 0, 0, 255}, drawn = {0x20, 0x40, 0x60, 255};
    struct Case
    {
        const char* pName;
        const Matrix44* pSecond;
        Testing::LiveColour oExpected;
    };
    // The order matters: the case without a matrix comes right after bone 1 held the far one. If
    // the old matrix were still used, the triangle would stay off the target and the pixels would
    // be clear.
    const Case cases[] = {{"moved away", &away, clear}, {"no matrix", nullptr, drawn}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        PlaceOnTheTarget();
        Inputs().aSkinMatrices.RemoveAll(false, false);
        Inputs().aSkinMatrices.Add(&doubling);
        Inputs().aSkinMatrices.Add(test.pSecond);
        // A setup without a draw, only to learn where the skinning takes place; it is reset so
        // that Draw starts from the beginning.
        ASSERT_TRUE(oDevice.SetupDrawState());
        ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
        EXPECT_EQ(oDevice.IsSkinningOnGPU(), !IsGLES1());
        oDevice.ResetDrawSetup();
        EXPECT_TRUE(Draw());
        Testing::ExpectLivePixel(Testing::ReadLivePixel(oDevice, kSize / 2, kSize / 2), test.oExpected);
        // The corner shows that bone 0 really doubles. An undoubled half would leave a triangle
        // with corners at about -0.5 and 1.5, which still covers the centre but not this pixel.
        Testing::ExpectLivePixel(Testing::ReadLivePixel(oDevice, kSize - 1, 0), test.oExpected);
    }
    Inputs().aSkinMatrices.RemoveAll(false, false);
    Inputs().oOverrides.iEmissive = 0;
    oDevice.SetVertexBuffer(0, pVertices);
    skinned->Release();
}

// The parameter is the back end, true for OpenGL ES 1.1 and false for 2.0, so each TEST_P above
// runs once on either.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, GFXMeshPassLiveTest, ::testing::Values(true, false),
                         Testing::BackEndName);
}
}
