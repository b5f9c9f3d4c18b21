#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLightingPasses.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <bit>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Overrides = GFXMaterialOverrides;

using Codes = GFXStageCodes;

// By blend kind: effect map 1's falloff texture, the combine mode, whether the colour's low byte
// becomes the full factor, the pass's fog colour (0 keeps the draw's) and the blend factors.
struct BlendKind
{
    uint8 iFalloff;
    uint8 iCombineMode;
    bool bFullFactor;
    uint32 iFogColor;
    uint32 iSource;
    uint32 iDestination;
};
constexpr BlendKind kBlendKinds[4] = {{0, 8, true, 0, Context::kSrcAlpha, Context::kOneMinusSrcAlpha},
                                      {0, 9, false, 0xFFFFFFFF, Context::kZero, Context::kSrcColor},
                                      {0, 2, true, 0x000000FF, Context::kSrcAlpha, Context::kOne},
                                      {1, 9, false, 0x7F7F7FFF, Context::kDstColor, Context::kSrcColor}};

// The material the projector passes draw with: its first map projected from the eye, its second
// laid along the projector's depth. Both clamp: past the far distance and behind the projector the
// falloff's clear edge rows hold, instead of the projection coming back in bands. Its colours are
// clear, so a projector's own colour and opacity are all the pass shows.
GFXDrawMaterial MakeProjectorMaterial()
{
    GFXDrawMaterial material;
    material.iFlags = GFXDrawMaterial::kFlagMap0 | GFXDrawMaterial::kFlagMap1 | GFXDrawMaterial::kFlagMap0Modifier | GFXDrawMaterial::kFlagMap1Modifier;
    material.iFlags2 = GFXDrawMaterial::kFlags2DepthTest;
    material.iDiffuse = 0x7F7F7FFF;
    material.iEmissive = 0;
    material.iAmbient = 0;
    material.iSpecular = 0;
    material.iAddressing = 1;
    material.iFiltering = 4;
    material.aModifiers[0].iMode = GFXTexCoordModifier::kModeScreen;
    material.aModifiers[1].iMode = GFXTexCoordModifier::kModeWorldXZ;
    return material;
}
}

bool GFXDevice::DrawProjectorPass(float depthBiasBase)
{
    InputDatas& inputs = *pInputDatas;
    GFXDeviceContext* context = GetCurrentContext();
    // Only the program back end reports the projector capability.
    if (!inputs.bProjectors || !oCaps.bProjectors || inputs.aProjectors.GetCount() == 0 || !context)
        return true;
    CheckCreateProjectorResources();
    if (!aProjectorTextures[0])
        return true;
    const GFXTextureObject& falloffA = aProjectorTextures[0]->GetDeviceObject();

    GFXMeshPass& pass = inputs.oPass;
    const GFXDrawMaterial* savedMaterial = inputs.pMaterial;
    const uint32 savedFogColor = inputs.iFogColor;
    GFXDrawMaterial material = MakeProjectorMaterial();
    pass.bAdditive = true;
    pass.fDepthBias = -1.0f - depthBiasBase;
    for (uint32 list = 0; list < 3; ++list)
        inputs.aLights[InputDatas::kPassDirectionalLights + list].RemoveAll(false, false);
    inputs.pMaterial = &material;
    inputs.oOverrides = Overrides();
    Matrix44 viewProjection;
    viewProjection.Multiply(inputs.mProjection, inputs.mView);
    // The planes start from the object's position on the fixed pipeline, from the eye's in programs.
    const Matrix44& toWorld = IsFixedFunctionBackend() ? inputs.mModel : inputs.mInverseView;

    for (const GFXProjector& projector : inputs.aProjectors)
    {
        const uint8 kind = projector.iMode;
        uint32 fogColor = savedFogColor;
        if (kind < 4)
        {
            const BlendKind& blend = kBlendKinds[kind];
            inputs.oOverrides.aMaps[0] = {projector.pTexture, projector.iMapKind ? projector.iMapKind : uint8(Overrides::kKindTexture)};
            // The grey falloff may be missing where the white one was made.
            const GFXTexture* falloff = aProjectorTextures[blend.iFalloff] ? aProjectorTextures[blend.iFalloff] : aProjectorTextures[0];
            inputs.oOverrides.aMaps[1] = {&falloff->GetDeviceObject(), Overrides::kKindTexture};
            material.iCombineMode = blend.iCombineMode;
            inputs.oOverrides.iEmissive = blend.bFullFactor ? (projector.iColor | 0xFF) : projector.iColor;
            inputs.oOverrides.aOpacity[0] = float(projector.iColor & 0xFF) / 255.0f;
            inputs.oOverrides.aOpacity[1] = 1.0f;
            fogColor = blend.iFogColor ? blend.iFogColor : savedFogColor;
        }
        inputs.iFogColor = fogColor;
        if (!SetupDrawState() || !SetupVertexProgramInputs() || !SetupMaterial() || !SetupPrograms())
            continue;

        context->SetState(Context::kBlendEnabled, 1);
        context->SetState(Context::kAlphaTestEnabled, 1);
        context->SetState(Context::kAlphaFunc, Context::kGreater);
        context->SetStateFloat(Context::kAlphaRef, 0.0f);
        context->SetState(Context::kDepthWriteEnabled, 0);
        context->SetState(Context::kFogColor, fogColor);
        const float fog[4] = {Context::GetChannel(fogColor, 24), Context::GetChannel(fogColor, 16), Context::GetChannel(fogColor, 8), inputs.fFogDensity * 1.442695f};
        context->SetFragmentConstant(Codes::kRegisterFog, fog, Codes::kUniformFog);
        if (kind < 4)
        {
            context->SetState(Context::kBlendSrcFactor, kBlendKinds[kind].iSource);
            context->SetState(Context::kBlendDstFactor, kBlendKinds[kind].iDestination);
        }

        float box[6];
        for (uint32 i = 0; i < 6; ++i)
            box[i] = std::bit_cast<float>(projector.aBlock[i]);
        float bounds[4];
        GFXLightingPasses::ComputeScreenBoundsOfBox(bounds, viewProjection, Vector3((box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f),
                                                    Vector3((box[3] - box[0]) * 0.5f, (box[4] - box[1]) * 0.5f, (box[5] - box[2]) * 0.5f));
        for (float& bound : bounds)
            bound = bound < -1.0f ? -1.0f : (bound > 1.0f ? 1.0f : bound);
        SetScissorFromBounds(bounds);

        // Unit 0: the projector's clip coordinates taken to 0..1.
        Matrix44 toProjector, clip;
        toProjector.Multiply(projector.mMatrix, toWorld);
        clip.Multiply(projector.mProjection, toProjector);
        float planes[4][4];
        Codes::ProjectivePlanes(clip, planes);
        context->SetStageTexGen(0, Codes::kTexGenEye, planes);
        context->SetStage(0, &Context::Stage::iWrapS, Codes::kWrapSecondClamp);
        context->SetStage(0, &Context::Stage::iWrapT, Codes::kWrapSecondClamp);

        // Unit 1: s across the projector, t along its depth from just before near to just past far.
        const float nearDistance = projector.fMinClipDistance, farDistance = projector.fMaxClipDistance;
        const float step = (farDistance - nearDistance) / float(falloffA.iWidth ? falloffA.iWidth : 1);
        const float span = farDistance - nearDistance + 2.0f * step;
        const float g = span < 1e-6f && span > -1e-6f ? 0.0f : 1.0f / span;
        Matrix44 objectToProjector;
        objectToProjector.Multiply(projector.mMatrix, inputs.mModel);
        float depth[4];
        float falloff[4][4] = {};
        Codes::Column(objectToProjector, 0, falloff[0]);
        Codes::Column(objectToProjector, 2, depth);
        for (uint32 c = 0; c < 4; ++c)
            falloff[1][c] = -g * depth[c];
        falloff[1][3] -= (nearDistance - step) * g;
        falloff[3][3] = 1.0f;
        context->SetStageTexGen(1, Codes::kTexGenObject, falloff);
        context->SetStage(1, &Context::Stage::iMinFilter, Codes::kMinNearest);
        context->SetStage(1, &Context::Stage::iMagFilter, Codes::kMagNearest);

        DrawCurrentPrimitives();
        ResetDrawSetup();
    }

    inputs.pMaterial = savedMaterial;
    inputs.iFogColor = savedFogColor;
    inputs.oOverrides = Overrides();
    pass.bAdditive = false;
    return true;
}
}
