#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Tests/EngineCore/LowLevel/Graphics/GFXDevice/GFXMeshPassFixture.h"
#include "Tests/Support/LivePixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

// What a mesh pass keeps from the pass before it (program, descriptors, textures, lights, viewport),
// and the changes in between that the next pass must still show. The suite is instantiated with the
// pass's other tests.
namespace Quorin::EngineCore::MeshPassLive
{
namespace
{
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
    Inputs().bFog = Inputs().bDistanceFog = true;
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
}
}
