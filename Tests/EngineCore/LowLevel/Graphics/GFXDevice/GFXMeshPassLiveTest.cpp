#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferObjectHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

// Its own namespace: the suite is compiled as one unit with the other live tests.
namespace Quorin::EngineCore::MeshPassLive
{
namespace
{
using Context = GFXDeviceContext;
using Testing::LeakCheckPause;

constexpr uint16 kSize = 16;

TEST(GFXColorMixTest, OverridesMoveEachByteByTheirFactor)
{
    EXPECT_EQ(GFXColorMix::MixOverride(0x10203040, 0xA0B0C0FF), 0xA0B0C0FFu);
    EXPECT_EQ(GFXColorMix::MixOverride(0x10203040, 0xA0B0C000), 0x10203040u);
    // Factor 0x33, a fifth: each byte moves by (target - base) x 51 / 255, truncated toward zero.
    EXPECT_EQ(GFXColorMix::MixOverride(0x00FF0000, 0xFF000033), 0x33CC000Au);
    EXPECT_EQ(GFXColorMix::Double(0x90407F11), 0xFF80FE11u);
    const float override[2] = {0.25f, 0.5f}, none[2] = {0.9f, 0.0f};
    EXPECT_FLOAT_EQ(GFXColorMix::MixFloat(1.0f, override), 0.625f);
    EXPECT_FLOAT_EQ(GFXColorMix::MixFloat(1.0f, none), 1.0f);
}

// The device with a current context on OpenGL ES 1.1 (true) or 2.0, a one-triangle mesh and a
// material without textures.
class GFXMeshPassLiveTest : public Testing::LiveDeviceTest<kSize>
{
protected:
    void SetUp() override
    {
        OpenDevice();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 3, pVertices, nullptr));
        ASSERT_TRUE(pVertices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
        const float vertices[3][8] = {{-1, -1, 0, 0, 0, 1, 0, 0}, {3, -1, 0, 0, 0, 1, 2, 0}, {-1, 3, 0, 0, 0, 1, 0, 2}};
        std::memcpy(pVertices->GetLockedPointer(), vertices, sizeof vertices);
        pVertices->Unlock();
        oDevice.SetVertexBuffer(0, pVertices);
        oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
        oDevice.SetDepthState(true, true);
        oMaterial.iCombineMode = 0;
        Inputs().pMaterial = &oMaterial;
    }

    void TearDown() override
    {
        Inputs().pMaterial = nullptr;
        oDevice.ReleaseInputResources();
        if (pVertices)
            pVertices->Release();
        CloseDevice();
    }

    GFXDevice::InputDatas& Inputs() { return oDevice.EditInputDatas(); }
    static Context& Current() { return *Context::GetCurrent(); }
    uint32 DrawCalls() const { return oDevice.GetFrameStatistics().iDrawCalls; }
    bool Draw(float opacity = 1.0f, bool overlay = false) { return oDevice.DrawPrimitives({.bOverlay = overlay, .fOpacity = opacity}); }

    GFXDrawMaterial oMaterial;
    GFXVertexBuffer* pVertices = nullptr;
};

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
    Inputs().oOverrides.aOpacity[0] = 1.0f;
    Inputs().oOverrides.aOpacity[1] = 1.0f;
    EXPECT_TRUE(Draw());
    EXPECT_EQ(DrawCalls(), before + (IsGLES1() ? 1 : 2));
    EXPECT_TRUE(Draw(1e-7f));
    EXPECT_EQ(DrawCalls(), before + (IsGLES1() ? 1 : 2));
    // The line width is held to the device's range.
    EXPECT_TRUE(oDevice.DrawPrimitives({.fLineWidth = oDevice.GetCaps().fMaxLineWidth + 100.0f}));
    EXPECT_EQ(Inputs().oPass.fLineWidth, oDevice.GetCaps().fMaxLineWidth);
}

struct BlendCase
{
    const char* pName;
    uint8 iOpacity;
    uint32 iFlags;
    bool bBlend;
    uint32 iSource;
    uint32 iDestination;
};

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
        oMaterial.iFlags = GFXDrawMaterial::kFlagDepthWrite | test.iFlags;
        ASSERT_TRUE(oDevice.SetupDrawState());
        EXPECT_EQ(Current().GetState(Context::kBlendEnabled), uint32(test.bBlend));
        if (test.bBlend)
        {
            EXPECT_EQ(Current().GetState(Context::kBlendSrcFactor), test.iSource);
            EXPECT_EQ(Current().GetState(Context::kBlendDstFactor), test.iDestination);
        }
        EXPECT_NEAR(Inputs().oPass.fEffectiveOpacity, test.iOpacity / 255.0f, 1e-6f);
        oDevice.ResetDrawSetup();
    }
}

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
        Current().SetState(Context::kStateWord48, kUntouched);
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
    struct Case
    {
        const char* pName;
        float fScale;
        bool bLit;
    };
    const Case cases[] = {{"unlit", 1.0f, false}, {"unlit, scaled", 2.0f, false}, {"lit", 1.0f, true}, {"lit, scaled", 2.0f, true}};
    const GFXLight light = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x808080FF};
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
        lights.RemoveAll(false, false);
        oDevice.ResetDrawSetup();
    }
}

TEST_P(GFXMeshPassLiveTest, MaterialColoursTakeTheirOverridesAndTheFogItsBackEnd)
{
    Inputs().oOverrides.iEmissive = 0x102030FF;
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kMaterialEmissive), 0x102030FFu);
    EXPECT_EQ(Current().GetState(Context::kColor), 0x102030FFu);
    // Without a material nor lights: half grey, flat.
    Inputs().pMaterial = nullptr;
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kColor), 0x808080FFu);
    EXPECT_EQ(Current().GetState(Context::kShadeModel), Context::kShadeFlat);
    Inputs().pMaterial = &oMaterial;
    // Height fog needs vertex programs.
    Inputs().bFog = true;
    Inputs().bHeightFog = true;
    Inputs().fFogDensity = 0.5f;
    ASSERT_TRUE(oDevice.SetupDrawState());
    EXPECT_EQ(Current().GetState(Context::kFogEnabled), uint32(!IsGLES1()));
}

TEST_P(GFXMeshPassLiveTest, LightGroupsDrawTheirPassesAndCountTheirLights)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXLight black = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x000000FF};
    oDevice.AddLight(&black);
    EXPECT_EQ(Inputs().aLights[GFXDevice::InputDatas::kDirectionalLights].GetCount(), 0u);
    // No lights: one base pass; a second group with nothing after it draws nothing.
    uint32 before = DrawCalls();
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
    EXPECT_EQ(DrawCalls(), before + 2);
    EXPECT_EQ(oDevice.GetLightsDrawn(), 4u);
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
    struct Case
    {
        const char* pName;
        uint32 iLights;
        uint8 iSelection;
        uint32 iDraws;
        bool bHeldBack;
        uint32 iLightsCounted;
    };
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
        EXPECT_TRUE(Draw());
        EXPECT_EQ(DrawCalls(), before + test.iDraws);
        EXPECT_EQ(Inputs().bAdditivePassesHeldBack, test.bHeldBack);
        EXPECT_EQ(oDevice.GetLightsDrawn(), counted + test.iLightsCounted);
        Inputs().iPassSelection = I::kPassesAll;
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
    modifier.aWaves[2].fBase = 0.25f;
    oDevice.SetupTextureStageCoordinates(&modifier, none, unit, still, 0);
    EXPECT_TRUE(context.GetStage(0).bTexMatrixEnabled);
    EXPECT_FLOAT_EQ(context.GetStage(0).mTexture.m[12], 0.25f);
    EXPECT_FLOAT_EQ(context.GetStage(0).mTexture.m[0], 1.0f);
    const float offset[2] = {0.5f, 0.0f}, scale[2] = {2.0f, 1.0f}, tiny[3] = {0.0f, 0.0f, 1e-5f};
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
    EXPECT_EQ(context.GetStage(2).iTexGenCode, 35u);
    EXPECT_EQ(oDevice.GetVertexProgramDescriptor().aTexGenMode[2], 2u);
}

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

    Testing::LogRecorder log;
    oMaterial.iCombineMode = 12;
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    ASSERT_TRUE(oDevice.SetupMaterial());
    if (IsGLES1())
    {
        EXPECT_EQ(log.CountBeginningWith("FFP : Material texture combinaison not currently supported"), 1u);
        EXPECT_EQ(Current().GetStage(0).iTexture, 0u);
    }
    oDevice.ResetDrawSetup();
    for (GFXTextureObject& map : maps)
        oDevice.DestroyTextureObject(map.iName);
}

// The device sends a texture, its settings and the sampler units only when GL holds others: draws
// of one program that change them, and an upload that binds a texture between two draws, must each
// show their own texels.
TEST_P(GFXMeshPassLiveTest, DrawsOfOneProgramShowTheirOwnTexturesAndSettings)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(oDevice.GetCaps().bMipmaps) << "linear filtering needs the mipmapped filtering capability";
    GFXTextureObject pair = {GFXTextureObject::kKindTexture, 1, 1, 0, 2, 1, 0}, single = {GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0};
    const uint8 redGreen[6] = {255, 0, 0, 0, 255, 0}, blue[3] = {0, 0, 255}, green[3] = {0, 255, 0};
    ASSERT_TRUE(oDevice.CreateTextureObject(
        pair.iName,
        {.iFormat = 1, .iWidth = 2, .iHeight = 1, .iLevelCount = 1, .pData = redGreen, .iDataSize = sizeof redGreen, .iSourceFormat = 1}));
    ASSERT_TRUE(oDevice.CreateTextureObject(
        single.iName, {.iFormat = 1, .iWidth = 1, .iHeight = 1, .iLevelCount = 1, .pData = blue, .iDataSize = sizeof blue, .iSourceFormat = 1}));
    // Unlit, the first map times twice the half-grey emission: the texels themselves.
    oMaterial.iFlags |= GFXDrawMaterial::kFlagMap0;
    oMaterial.iCombineMode = 1;
    oMaterial.iEmissive = 0x808080FF;
    // Column 5 samples u = 5.5 / 16: nearest, the red texel; linear, 3/16 of the way to the green one.
    const auto drawn = [&](GFXTextureObject& map, uint8 filtering)
    {
        oMaterial.aMaps[0] = &map;
        oMaterial.iFiltering = filtering;
        EXPECT_TRUE(Draw());
        return Testing::ReadLivePixel(oDevice, 5, 8);
    };
    const Testing::LiveColour red = {255, 0, 0, 255}, blended = {208, 48, 0, 255};
    Testing::ExpectLivePixel(drawn(pair, 3), red);
    Testing::ExpectLivePixel(drawn(pair, 4), blended);
    Testing::ExpectLivePixel(drawn(pair, 3), red);
    Testing::ExpectLivePixel(drawn(single, 3), {0, 0, 255, 255});
    // The upload binds its own texture where the draws bound theirs.
    ASSERT_TRUE(oDevice.UpdateTextureObject(
        single.iName, {.iLevel = 0, .iX = 0, .iY = 0, .iWidth = 1, .iHeight = 1, .pData = green, .iDataSize = sizeof green, .iSourceFormat = 1}));
    Testing::ExpectLivePixel(drawn(pair, 4), blended);
    Testing::ExpectLivePixel(drawn(single, 3), {0, 255, 0, 255});
    oDevice.DestroyTextureObject(pair.iName);
    oDevice.DestroyTextureObject(single.iName);
}

// A pass asking for the program pair of the pass before is given it without looking it up again: a
// material that needs another program, programs destroyed and made again, and a context reset in
// between must each still draw with the right program and its own values.
TEST_P(GFXMeshPassLiveTest, AMaterialEditedInPlaceBetweenTwoDrawsSendsItsNewColours)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXLight light = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x808080FF};
    oDevice.AddLight(&light);
    oMaterial.iDiffuse = 0x804020FF;
    oMaterial.iEmissive = 0x102030FF;
    oMaterial.iAmbient = 0x3F3F3FFF;
    oMaterial.iSpecular = 0x000000FF;
    oMaterial.iShininess = 0;
    const GFXDeviceCaps& caps = oDevice.GetCaps();
    const bool doubled = !caps.bFragmentPrograms && !caps.bTextureCombine;
    const auto twice = [doubled](uint32 color) { return doubled ? GFXColorMix::Double(color) : color; };
    struct Step
    {
        const char* pName;
        std::function<void()> fEdit;
        // The state words the draw leaves: diffuse, emission (with ambient), specular, exponent.
        uint32 iDiffuse, iEmissive, iSpecular, iShininess;
    };
    const Step steps[] = {
        {"as made", [] {}, 0x804020FF, 0x102030FF, 0x000000FF, 1},
        {"diffuse", [&] { oMaterial.iDiffuse = 0x408020FF; }, 0x408020FF, 0x102030FF, 0x000000FF, 1},
        {"emission", [&] { oMaterial.iEmissive = 0x301000FF; }, 0x408020FF, 0x301000FF, 0x000000FF, 1},
        // 63 * 128 / 255 = 31 more in each channel.
        {"scene ambient", [&] { Inputs().iGlobalAmbient = 0x808080FF; }, 0x408020FF, 0x4F2F1FFF, 0x000000FF, 1},
        {"ambient", [&] { oMaterial.iAmbient = 0xFF0000FF; }, 0x408020FF, 0xB01000FF, 0x000000FF, 1},
        {"specular", [&] { oMaterial.iSpecular = 0x00FF00FF; }, 0x408020FF, 0xB01000FF, 0x00FF00FF, 1},
        {"shininess", [&] { oMaterial.iShininess = 255; }, 0x408020FF, 0xB01000FF, 0x00FF00FF, 128},
        {"diffuse override", [&] { Inputs().oOverrides.iDiffuse = 0x0000FFFF; }, 0x0000FFFF, 0xB01000FF, 0x00FF00FF, 128},
        {"override dropped", [&] { Inputs().oOverrides.iDiffuse = 0; }, 0x408020FF, 0xB01000FF, 0x00FF00FF, 128},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.fEdit();
        ASSERT_TRUE(Draw());
        const Context& context = Current();
        EXPECT_EQ(context.GetState(Context::kMaterialDiffuse), twice(step.iDiffuse));
        EXPECT_EQ(context.GetState(Context::kColor), step.iDiffuse);
        EXPECT_EQ(context.GetState(Context::kMaterialEmissive), twice(step.iEmissive));
        EXPECT_EQ(context.GetState(Context::kMaterialSpecular), step.iSpecular);
        EXPECT_EQ(context.GetState(Context::kMaterialShininess), step.iShininess);
    }
    // Black diffuse and specular leave the mesh unlit: no light reaches it.
    oMaterial.iDiffuse = oMaterial.iSpecular = 0x00000000;
    ASSERT_TRUE(Draw());
    EXPECT_EQ(Current().GetState(Context::kLightingEnabled), 0u);
    oMaterial.iDiffuse = 0x408020FF;
    ASSERT_TRUE(Draw());
    EXPECT_EQ(Current().GetState(Context::kLightingEnabled), 1u);
}

// What a draw keeps from the one before is keyed on values: a light moved in place, another light
// in the same place of the list, a changed viewport and a scissor that other drawing left all reach
// the context at the next draw.
TEST_P(GFXMeshPassLiveTest, LightsAndTheViewportChangedBetweenTwoDrawsReachTheContext)
{
    [[maybe_unused]] const LeakCheckPause pause;
    using I = GFXDevice::InputDatas;
    GFXLight first = {GFXLight::kKindDirectional, 0, {0, 0, -1}, 0, 0x808080FF};
    const GFXLight second = {GFXLight::kKindDirectional, 0, {0, 1, 0}, 0, 0x404040FF};
    oDevice.AddLight(&first);
    GFXRenderTarget& target = *oDevice.GetCurrentRenderTarget();
    struct Step
    {
        const char* pName;
        std::function<void()> fEdit;
        const GFXLight* pLight;
        // x, y, width, height of the viewport, and of the scissor with it.
        uint32 aViewport[4];
    };
    const Step steps[] = {
        {"as made", [] {}, &first, {0, 0, kSize, kSize}},
        {"light moved in place",
         [&]
         {
             first.aVector[0] = 1.0f;
             first.aVector[2] = 0.0f;
             first.iColor = 0xFF0000FF;
         },
         &first, {0, 0, kSize, kSize}},
        // The renderer refills its lists: the same count, another record.
        {"another light in its place", [&] { Inputs().aLights[I::kDirectionalLights][0] = &second; }, &second, {0, 0, kSize, kSize}},
        {"viewport changed",
         [&]
         {
             const float quarter[4] = {0.5f, 0.0f, 0.5f, 0.5f};
             target.SetViewport(quarter);
         },
         &second, {kSize / 2, 0, kSize / 2, kSize / 2}},
        {"scissor left by other drawing", [] { Current().SetScissor(1, 2, 3, 4); }, &second, {kSize / 2, 0, kSize / 2, kSize / 2}},
        // The same fractions of a target of another size.
        {"target size changed", [&] { target.SetSurfaceSize(kSize / 2, kSize / 2); }, &second, {kSize / 4, 0, kSize / 4, kSize / 4}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.fEdit();
        ASSERT_TRUE(Draw());
        Context& context = Current();
        ASSERT_EQ(context.EditDirLights().GetCount(), 1u);
        const Context::DirLight& sent = context.EditDirLights()[0];
        EXPECT_EQ(sent.iColor, step.pLight->iColor);
        // The fixed pipeline takes the direction into the object's space (the model is the identity).
        const float sign = IsGLES1() ? -1.0f : 1.0f;
        EXPECT_EQ(sent.vDirection.x, sign * step.pLight->aVector[0]);
        EXPECT_EQ(sent.vDirection.y, sign * step.pLight->aVector[1]);
        EXPECT_EQ(sent.vDirection.z, sign * step.pLight->aVector[2]);
        for (uint32 i = 0; i < 4; ++i)
        {
            EXPECT_EQ(context.GetState(Context::kViewportX + i), step.aViewport[i]) << i;
            EXPECT_EQ(context.GetState(Context::kScissorX + i), step.aViewport[i]) << i;
        }
    }
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    target.SetViewport(whole);
    target.SetSurfaceSize(kSize, kSize);
}

// The first pass keeps the colours the lighting passes worked out; the additive passes after it
// take their black emission and ambient.
TEST_P(GFXMeshPassLiveTest, AdditivePassesSendBlackEmissionAfterAColouredFirstPass)
{
    [[maybe_unused]] const LeakCheckPause pause;
    oMaterial.iEmissive = 0x204060FF;
    oMaterial.iDiffuse = 0x808080FF;
    const GFXDeviceCaps& caps = oDevice.GetCaps();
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
        lights[i] = {1, 0, {float(i), 0.0f, 0.0f}, 4.0f, 0x808080FF};
        oDevice.AddLight(&lights[i]);
    }
    oMaterial.iFlags |= GFXDrawMaterial::kFlagPerPixelLighting;
    oDevice.SetMaxPixelLightsPerPass(1);
    const uint32 before = DrawCalls();
    EXPECT_TRUE(Draw());
    oDevice.SetMaxPixelLightsPerPass(GFXDevice::kMaxPixelLightsPerPass);
    EXPECT_EQ(DrawCalls(), before + 2);
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_EQ(Current().GetState(Context::kScissorX + i), Current().GetState(Context::kViewportX + i)) << i;
}

TEST_P(GFXMeshPassLiveTest, APassLikeTheOneBeforeKeepsItsProgramOnlyWhileNothingChanged)
{
    [[maybe_unused]] const LeakCheckPause pause;
    if (IsGLES1())
        GTEST_SKIP() << "no programs";
    const GFXGLFunctions& gl = GL();
    GFXTextureObject red = {GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0};
    const uint8 texel[3] = {255, 0, 0};
    ASSERT_TRUE(oDevice.CreateTextureObject(
        red.iName, {.iFormat = 1, .iWidth = 1, .iHeight = 1, .iLevelCount = 1, .pData = texel, .iDataSize = sizeof texel, .iSourceFormat = 1}));
    // Unlit: the map times twice the half-grey emission, the texel itself; without a map, twice the
    // emission.
    GFXDrawMaterial textured;
    textured.iCombineMode = 1;
    textured.iFlags = GFXDrawMaterial::kFlagMap0 | GFXDrawMaterial::kFlagDepthWrite;
    textured.iEmissive = 0x808080FF;
    textured.aMaps[0] = &red;
    GFXDrawMaterial plain;
    plain.iCombineMode = 1;
    plain.iFlags = GFXDrawMaterial::kFlagDepthWrite;
    plain.iEmissive = 0x402010FF;
    const Testing::LiveColour redPixel = {255, 0, 0, 255}, plainPixel = {128, 64, 32, 255};
    const auto drawn = [&](const GFXDrawMaterial& material)
    {
        PlaceOnTheTarget();
        Inputs().pMaterial = &material;
        EXPECT_TRUE(Draw());
        return Testing::ReadLivePixel(oDevice, 8, 8);
    };
    const auto bound = [&]
    {
        GLint program = 0;
        gl.pfnGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return uint32(program);
    };
    Testing::ExpectLivePixel(drawn(textured), redPixel);
    const uint32 texturedProgram = Current().GetProgram();
    Testing::ExpectLivePixel(drawn(textured), redPixel);
    EXPECT_EQ(Current().GetProgram(), texturedProgram);
    // Another material between two identical meshes: its own program and colour, then the first's.
    Testing::ExpectLivePixel(drawn(plain), plainPixel);
    EXPECT_NE(Current().GetProgram(), texturedProgram);
    EXPECT_EQ(bound(), Current().GetProgram());
    Testing::ExpectLivePixel(drawn(textured), redPixel);
    EXPECT_EQ(Current().GetProgram(), texturedProgram);
    // Linked programs destroyed between two identical passes: the next one links again.
    ASSERT_TRUE(oDevice.DestroyAllLinkedPrograms());
    Testing::ExpectLivePixel(drawn(textured), redPixel);
    EXPECT_EQ(bound(), Current().GetProgram());
    EXPECT_FALSE(gl.pfnIsProgram(texturedProgram));
    // A whole reload: every shader made again.
    ASSERT_TRUE(oDevice.DestroyAllShaders(60.0f));
    Testing::ExpectLivePixel(drawn(plain), plainPixel);
    Testing::ExpectLivePixel(drawn(textured), redPixel);
    EXPECT_EQ(bound(), Current().GetProgram());
    // A reset (another context drew): GL's program and values are sent again for the same pass.
    GFXDeviceContext& context = Current();
    gl.pfnUseProgram(0);
    ASSERT_TRUE(Context::MakeCurrent(nullptr, true));
    ASSERT_TRUE(Context::MakeCurrent(&context, false));
    Testing::ExpectLivePixel(drawn(textured), redPixel);
    EXPECT_EQ(bound(), context.GetProgram());
    Inputs().pMaterial = &oMaterial;
    oDevice.DestroyTextureObject(red.iName);
}

// A pass described as the one before takes the descriptor built then; a light changed in place, the
// fog or the material in between must each give the descriptor built afresh.
TEST_P(GFXMeshPassLiveTest, APassLikeTheOneBeforeKeepsItsDescriptorOnlyWhileItsInputsStay)
{
    if (IsGLES1())
        GTEST_SKIP() << "the fixed pipeline builds only the fields it reads";
    GFXLight point = {1, GFXLight::kFlagFirst, {0, 0, 1}, 0.5f, 0xFFFFFFFF};
    Inputs().aLights[GFXDevice::InputDatas::kPassPointLights].Add(&point);
    const auto described = [&]
    {
        EXPECT_TRUE(oDevice.SetupDrawState());
        EXPECT_TRUE(oDevice.SetupVertexProgramInputs());
        const GFXDevice::VertexProgramDescriptor descriptor = oDevice.GetVertexProgramDescriptor();
        oDevice.ResetDrawSetup();
        return descriptor;
    };
    EXPECT_EQ(described().iSharpPointLightCount, 1u);
    EXPECT_EQ(described().iSharpPointLightCount, 1u);
    // The same light, no longer put first.
    point.iFlags = 0;
    EXPECT_EQ(described().iSharpPointLightCount, 0u);
    point.iFlags = GFXLight::kFlagFirst;
    EXPECT_EQ(described().iSharpPointLightCount, 1u);
    Inputs().bFog = true;
    Inputs().fFogDensity = 0.5f;
    EXPECT_TRUE(described().bDistanceFog);
    Inputs().bFog = false;
    EXPECT_FALSE(described().bDistanceFog);
    // Another material between two like the first: a specular colour, then none again.
    GFXDrawMaterial shiny = oMaterial;
    oMaterial.iSpecular = 0x000000FF;
    shiny.iSpecular = 0xFFFFFFFF;
    EXPECT_FALSE(described().bVertexSpecular);
    Inputs().pMaterial = &shiny;
    EXPECT_TRUE(described().bVertexSpecular);
    Inputs().pMaterial = &oMaterial;
    EXPECT_FALSE(described().bVertexSpecular);
    Inputs().aLights[GFXDevice::InputDatas::kPassPointLights].RemoveAll(false, false);
    EXPECT_EQ(described().iPointLightCount, 0u);
}

// What the fixed pipeline still works out each pass (here the eye normal that the processor skinning
// reads) follows a material edited in place between two passes, on both back ends.
TEST_P(GFXMeshPassLiveTest, TheEyeNormalFieldFollowsAMaterialEditedInPlace)
{
    const auto eyeNormal = [&]
    {
        EXPECT_TRUE(oDevice.SetupDrawState());
        EXPECT_TRUE(oDevice.SetupVertexProgramInputs());
        const bool value = oDevice.GetVertexProgramDescriptor().bEyeNormal != 0;
        oDevice.ResetDrawSetup();
        return value;
    };
    EXPECT_FALSE(eyeNormal());
    oMaterial.iFresnel = 0xFFFFFF80;
    EXPECT_TRUE(eyeNormal());
    // A fresnel colour without alpha asks for no eye normal.
    oMaterial.iFresnel = 0xFFFFFF00;
    EXPECT_FALSE(eyeNormal());
}

// The texture stage fields of the vertex descriptor are the stages' own, not the build's: a
// modifier edited in place between two passes like each other must give its own fields each time.
TEST_P(GFXMeshPassLiveTest, TheVertexDescriptorsStageFieldsFollowAModifierEditedInPlace)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXTextureObject map = {GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0};
    const uint8 texel[3] = {255, 255, 255};
    ASSERT_TRUE(oDevice.CreateTextureObject(
        map.iName, {.iFormat = 1, .iWidth = 1, .iHeight = 1, .iLevelCount = 1, .pData = texel, .iDataSize = sizeof texel, .iSourceFormat = 1}));
    oMaterial.iFlags |= GFXDrawMaterial::kFlagMap0;
    oMaterial.iCombineMode = 1;
    oMaterial.aMaps[0] = &map;
    GFXTexCoordModifier& modifier = oMaterial.aModifiers[0];
    const auto described = [&]
    {
        EXPECT_TRUE(oDevice.SetupDrawState());
        EXPECT_TRUE(oDevice.SetupVertexProgramInputs());
        EXPECT_TRUE(oDevice.SetupMaterial());
        const GFXDevice::VertexProgramDescriptor descriptor = oDevice.GetVertexProgramDescriptor();
        oDevice.ResetDrawSetup();
        return descriptor;
    };
    struct Step
    {
        const char* pName;
        uint8 iMode;
        uint8 iAnimationFlags;
        uint8 iTexGenMode;
        uint8 iTexMatrix;
    };
    const Step steps[] = {
        {"sphere map", GFXTexCoordModifier::kModeSphereMap, 0, 1, 0},
        {"stored coordinates", GFXTexCoordModifier::kModeNone, 0, 0, 0},
        {"object planes", GFXTexCoordModifier::kModeObjectXY, 0, 2, 0},
        {"animated offset", GFXTexCoordModifier::kModeNone, GFXTexCoordModifier::kAnimOffsetU, 0, 1},
        {"still again", GFXTexCoordModifier::kModeNone, 0, 0, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        modifier.iMode = step.iMode;
        modifier.iAnimationFlags = step.iAnimationFlags;
        // Twice: the second pass is described as the first.
        for (uint32 pass = 0; pass < 2; ++pass)
        {
            const GFXDevice::VertexProgramDescriptor descriptor = described();
            EXPECT_EQ(descriptor.aTexGenMode[0], step.iTexGenMode);
            EXPECT_EQ(descriptor.aTexMatrix[0], step.iTexMatrix);
        }
    }
    oDevice.DestroyTextureObject(map.iName);
}

// Stages past a pass's maps are cleared up to the last stage that may hold a texture: a stage given
// one by other drawing between two passes is cleared by the next pass all the same.
TEST_P(GFXMeshPassLiveTest, AStageTexturedByOtherDrawingIsClearedByTheNextPass)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXTextureObject map = {GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0};
    const uint8 texel[3] = {255, 255, 255};
    ASSERT_TRUE(oDevice.CreateTextureObject(
        map.iName, {.iFormat = 1, .iWidth = 1, .iHeight = 1, .iLevelCount = 1, .pData = texel, .iDataSize = sizeof texel, .iSourceFormat = 1}));
    ASSERT_TRUE(Draw());
    Context& context = Current();
    const uint32 units = oDevice.GetCaps().iMaxTextureUnits < Context::kMaxStages ? oDevice.GetCaps().iMaxTextureUnits : Context::kMaxStages;
    ASSERT_GE(units, 2u);
    for (const uint32 unit : {units - 1, 1u})
    {
        SCOPED_TRACE(unit);
        context.SetStage(unit, &Context::Stage::iTexture, map.iName);
        ASSERT_TRUE(Draw());
        EXPECT_EQ(context.GetStage(unit).iTexture, 0u);
    }
    oDevice.DestroyTextureObject(map.iName);
}

// What a pass sets up is worked out from its inputs each time: 2D drawing between two mesh draws,
// the material's texture swapped in place and a vertex buffer of another layout must each show.
TEST_P(GFXMeshPassLiveTest, DrawsBetweenAndInputsSwappedInPlaceShowInTheNextDraw)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXTextureObject textures[3] = {{GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0},
                                    {GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0},
                                    {GFXTextureObject::kKindTexture, 1, 1, 0, 1, 1, 0}};
    const uint8 texels[3][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    for (uint32 i = 0; i < 3; ++i)
        ASSERT_TRUE(oDevice.CreateTextureObject(
            textures[i].iName,
            {.iFormat = 1, .iWidth = 1, .iHeight = 1, .iLevelCount = 1, .pData = texels[i], .iDataSize = sizeof texels[i], .iSourceFormat = 1}));
    // Unlit: the map times twice the half-grey emission, the texel itself.
    oMaterial.iFlags |= GFXDrawMaterial::kFlagMap0;
    oMaterial.iCombineMode = 1;
    oMaterial.iEmissive = 0x808080FF;
    oMaterial.aMaps[0] = &textures[0];
    const Testing::LiveColour red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255}, black = {0, 0, 0, 255};
    const auto expect = [&](const char* what, uint16 x, uint16 y, const Testing::LiveColour& colour)
    {
        SCOPED_TRACE(what);
        Testing::ExpectLivePixel(Testing::ReadLivePixel(oDevice, x, y), colour);
    };
    PlaceOnTheTarget();
    ASSERT_TRUE(Draw());
    expect("first draw", 12, 12, red);

    // A 2D quad over the left half with its own texture, then the mesh again over everything.
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad({.oMin = Vector2(-1.0f, -1.0f),
                                                  .oMax = Vector2(0.0f, 1.0f),
                                                  .iColor = 0x808080FF,
                                                  .pTexture = &textures[1],
                                                  .bClampU = true,
                                                  .bClampV = true,
                                                  .iFilter = 3}));
    oDevice.Get2DLayer().End2D();
    expect("2D quad", 3, 8, blue);
    // The 2D ring was the current vertices: the mesh's buffer is given again, as the renderer does.
    oDevice.SetVertexBuffer(0, pVertices);
    PlaceOnTheTarget();
    ASSERT_TRUE(Draw());
    expect("mesh over the quad", 3, 8, red);
    expect("mesh beside the quad", 12, 12, red);

    // The material's texture swapped in place.
    oMaterial.aMaps[0] = &textures[2];
    PlaceOnTheTarget();
    ASSERT_TRUE(Draw());
    expect("texture swapped", 12, 12, green);

    // Another layout (coordinates first, then the position, 20 bytes a vertex) over the lower left
    // quarter only; then the first buffer again.
    GFXVertexBuffer* corner = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(21, GFXBufferData::kDynamicStatic, 0, 3, corner, nullptr));
    ASSERT_EQ(corner->GetStride(), 20u);
    ASSERT_EQ(corner->GetComponentOffset(GFXVertexBuffer::kPosition), 8);
    ASSERT_TRUE(corner->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
    const float vertices[3][5] = {{0, 0, -1, -1, 0}, {0, 0, 0, -1, 0}, {0, 0, -1, 0, 0}};
    std::memcpy(corner->GetLockedPointer(), vertices, sizeof vertices);
    corner->Unlock();
    oDevice.SetVertexBuffer(0, corner);
    PlaceOnTheTarget();
    ASSERT_TRUE(Draw());
    expect("other layout, inside", 2, 13, green);
    expect("other layout, outside", 12, 3, black);
    oDevice.SetVertexBuffer(0, pVertices);
    PlaceOnTheTarget();
    ASSERT_TRUE(Draw());
    expect("first layout again", 12, 12, green);
    corner->Release();
    for (GFXTextureObject& texture : textures)
        oDevice.DestroyTextureObject(texture.iName);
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
            const bool filled = light < 3 ? part < 3 : part >= 2;
            if (filled)
            {
                EXPECT_EQ(Current().GetFragmentConstantUniform(5 + 4 * light + part), kFirstLightUniform + 4 * light + part) << light << ' ' << part;
            }
        }
    // Per-pixel lighting leaves the fixed lights off.
    EXPECT_EQ(Current().GetState(Context::kLightingEnabled), 0u);
    oDevice.ResetDrawSetup();
    for (uint32 list = 0; list < 3; ++list)
        inputs.aLights[GFXDevice::InputDatas::kPassDirectionalLights + list].RemoveAll(false, false);
}

TEST_P(GFXMeshPassLiveTest, NineteenBonesAreSkinnedOnTheProcessorAndStreamedFromTheSkinningBuffer)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Format 2: position, normal, coordinates, four weights and four bone numbers.
    GFXVertexBuffer* skinned = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 4, skinned, nullptr));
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
    bones[18].m[0] = 2.0f;
    for (const Matrix44& bone : bones)
        Inputs().aSkinMatrices.Add(&bone);
    oDevice.SetVertexBuffer(0, skinned);
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    EXPECT_TRUE(oDevice.IsSkinningNeeded());
    EXPECT_FALSE(oDevice.IsSkinningOnGPU());
    const GFXDynamicVertexBuffer* buffer = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferSkinning);
    ASSERT_NE(buffer, nullptr);
    const GFXVertexFormat& format = buffer->GetFormat();
    for (uint32 i = 0; i < 4; ++i)
    {
        float position[3];
        std::memcpy(position, buffer->GetData() + (buffer->GetFirstVertex() + i) * format.iStride + format.iPosition, sizeof position);
        for (uint32 c = 0; c < 3; ++c)
            EXPECT_NEAR(position[c], cases[i].aExpected[c], 1e-5f) << "vertex " << i << " axis " << c;
    }
    oDevice.ResetDrawSetup();
    // The next skinned mesh of the frame follows in the ring.
    const uint32 first = buffer->GetFirstVertex();
    ASSERT_TRUE(oDevice.SetupDrawState());
    ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
    EXPECT_EQ(buffer->GetFirstVertex(), first + 4);
    oDevice.ResetDrawSetup();
    Inputs().aSkinMatrices.RemoveAll(false, false);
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
    const Case cases[] = {{"moved away", &away, clear}, {"no matrix", nullptr, drawn}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        PlaceOnTheTarget();
        Inputs().aSkinMatrices.RemoveAll(false, false);
        Inputs().aSkinMatrices.Add(&doubling);
        Inputs().aSkinMatrices.Add(test.pSecond);
        ASSERT_TRUE(oDevice.SetupDrawState());
        ASSERT_TRUE(oDevice.SetupVertexProgramInputs());
        EXPECT_EQ(oDevice.IsSkinningOnGPU(), !IsGLES1());
        oDevice.ResetDrawSetup();
        EXPECT_TRUE(Draw());
        Testing::ExpectLivePixel(Testing::ReadLivePixel(oDevice, kSize / 2, kSize / 2), test.oExpected);
        Testing::ExpectLivePixel(Testing::ReadLivePixel(oDevice, kSize - 1, 0), test.oExpected);
    }
    Inputs().aSkinMatrices.RemoveAll(false, false);
    Inputs().oOverrides.iEmissive = 0;
    oDevice.SetVertexBuffer(0, pVertices);
    skinned->Release();
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, GFXMeshPassLiveTest, ::testing::Values(true, false),
                         Testing::BackEndName);
}
}
