/*
 * Draws the current mesh with its material: DrawPrimitives settles the per-draw values, runs the
 * lighting passes for two light groups, then a projector pass. Every lighting pass that is not
 * held back comes through DrawMeshPass, which sets up draw state, vertex inputs, material and
 * programs in that order, draws, and clears what it set up. The steps share the device's input
 * data and one set of descriptor inputs in the program caches: the vertex step fills them and
 * decides whether colours stream, and the material step builds the fragment side from the result.
 * Device switches choose between programs and the fixed pipeline at each step.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "EngineCore/LowLevel/Graphics/GFXBakedLighting.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Uniforms = GFXProgramUniforms;

// Vertex registers of the mesh draw's constants.
constexpr uint32 kRegisterModelRow1 = 2;
// Distance fog uses this register too, with its first component zero, so only one of the two fogs
// can be uploaded for a draw.
constexpr uint32 kRegisterHeightFog = 3;
// Each bone takes three registers from here on, so 18 bones fill registers 8 to 61.
constexpr uint32 kRegisterSkinMatrices = 8;
constexpr uint32 kMaxGPUSkinMatrices = 18;

// The defaults with zero padding (static storage): a pass's inputs start from these bytes, so that
// the descriptor builds can tell equal inputs by comparing bytes.
const GFXProgramDescriptorInputs kDefaultDescriptorInputs;
}

// False only for an overlay on a fixed-function backend. A draw with no buffer, no material or no
// visible opacity counts as done and returns true, and the results of the lighting passes are not
// passed on.
bool GFXDevice::DrawPrimitives(const GFXPrimitiveSettings& settings)
{
    if (settings.bOverlay && IsFixedFunctionBackend())
        return false;
    InputDatas& inputs = *pInputDatas;
    // The lighting passes only ever switch this on, so it has to be cleared once per draw.
    // Afterwards it tells whether either light group held an additive pass back.
    inputs.bAdditivePassesHeldBack = false;
    GFXMeshPass& pass = inputs.oPass;
    pass.bOverlay = settings.bOverlay;
    pass.bFrontFaceCulling = settings.bFrontFaceCulling;
    // The upper limit is applied first and the lower one last, so the minimum wins. A width of 0
    // becomes the smallest width the device supports.
    pass.fLineWidth = settings.fLineWidth > oCaps.fMaxLineWidth ? oCaps.fMaxLineWidth : settings.fLineWidth;
    pass.fLineWidth = pass.fLineWidth < oCaps.fMinLineWidth ? oCaps.fMinLineWidth : pass.fLineWidth;
    pass.fOpacity = settings.fOpacity;
    SetupViewport(1.0f, nullptr);
    const GFXDrawMaterial* material = inputs.pMaterial;
    if (!inputs.pVertexBuffer || !material)
        return true;
    const float* override = inputs.oOverrides.aOpacity;
    // The second override value is a weight between the material's opacity byte and the first
    // override value. With a draw opacity of 0.5, a material byte of 255 and an override of 0 at
    // weight 0.5, the result is 0.5 * (0.5 * 1 + 0.5 * 0) = 0.25.
    const float effective = settings.fOpacity * ((1.0f - override[1]) * float(material->iOpacity) / 255.0f + override[1] * override[0]);
    // Written as a negated comparison so that a NaN opacity is skipped as well as zero and
    // negative ones.
    if (!(effective > 1e-6f))
        return true;
    const bool drawn = DrawLightingPasses(settings.fDepthBiasBase, 0, false);
    // A second group without lights after a drawn first one has nothing to draw.
    const auto& lights = inputs.aLights;
    // When the first group failed, the second runs with `previous` false, so its first pass is a
    // base pass and not an additive one. That is why it is tried even without lights of its own.
    if (!drawn || lights[InputDatas::kSecondDirectionalLights].GetCount() + lights[InputDatas::kSecondPointLights].GetCount() +
                          lights[InputDatas::kSecondUnshadedLights].GetCount() !=
                      0)
        DrawLightingPasses(settings.fDepthBiasBase, 1, drawn);
    if (!settings.bOverlay)
        DrawProjectorPass(settings.fDepthBiasBase);
    return true;
}

// Maps left, bottom, right and top in [-1, 1] onto the viewport and cuts the scissor to them. With
// a viewport 800 wide at x 0, bounds of -0.5 and 0.5 give 200 and 600. Callers must clamp the
// bounds first, since a negative edge cannot be converted to uint16, and must have checked that
// there is a current context.
void GFXDevice::SetScissorFromBounds(const float (&bounds)[4])
{
    GFXDeviceContext* context = GetCurrentContext();
    const float x = iViewportX, y = iViewportY, w = iViewportWidth, h = iViewportHeight;
    const float left = x + (bounds[0] + 1.0f) * 0.5f * w, right = x + (bounds[2] + 1.0f) * 0.5f * w;
    const float bottom = y + (bounds[1] + 1.0f) * 0.5f * h, top = y + (bounds[3] + 1.0f) * 0.5f * h;
    const uint16 low = uint16(bottom), high = uint16(top);
    context->SetScissor(uint16(left), ToContextRow(low, uint16(high - low)), uint16(right - left), uint16(top - bottom));
}

// The order is fixed: the material step needs the vertex descriptor and the colour stream
// decision, and the program step comes once both descriptors are built. A step that fails ends the
// pass without ResetDrawSetup, so its leftovers stay until the next pass overwrites them.
bool GFXDevice::DrawMeshPass()
{
    if (!SetupDrawState() || !SetupVertexProgramInputs() || !SetupMaterial() || !SetupPrograms())
        return false;
    DrawCurrentPrimitives();
    ResetDrawSetup();
    return true;
}

// Inlined: the full fill of a pass with programs pays no call for it.
[[gnu::always_inline]] inline void GFXDevice::FillFixedFunctionInputs(GFXProgramDescriptorInputs& out) const
{
    const InputDatas& inputs = *pInputDatas;
    const GFXMeshPass& pass = inputs.oPass;
    const GFXDrawMaterial* material = inputs.pMaterial;
    const GFXMaterialOverrides& overrides = inputs.oOverrides;
    // Every field in this function must be written on every path. The fixed pipeline reuses the
    // same inputs from pass to pass without resetting them, so a skipped field would keep an
    // earlier pass's value.
    out.bMaterial = material != nullptr;
    // Without a material the defaults: the lean fill does not start from them.
    const GFXProgramDescriptorInputs& words = kDefaultDescriptorInputs;
    if (material)
    {
        out.iMaterialFlags = material->iFlags;
        out.iMaterialFlags2 = material->iFlags2;
        out.iCombineByte = material->iCombineMode;
        out.iBakedLightingMode = material->iBakedLightingMode;
    }
    else
    {
        out.iMaterialFlags = words.iMaterialFlags;
        out.iMaterialFlags2 = words.iMaterialFlags2;
        out.iCombineByte = words.iCombineByte;
        out.iBakedLightingMode = words.iBakedLightingMode;
    }
    out.bMap0Override = overrides.aMaps[0].iKind != GFXMaterialOverrides::kKindNone;
    out.bMap1Override = overrides.aMaps[1].iKind != GFXMaterialOverrides::kKindNone;
    out.iFresnelColor = pass.iFresnel;
    out.bLightmapTexture = inputs.pLightmapTexture != nullptr;
    out.bLightmapCoordBuffer = inputs.pLightmapCoordBuffer != nullptr;
    const GFXVertexBuffer* main = inputs.pVertexBuffer;
    // Weights alone do not make a skinned draw: without any skin matrices the mesh is drawn rigid.
    out.bSkinningWeights = main && main->HasComponent(GFXVertexBuffer::kWeights) && inputs.aSkinMatrices.GetCount() != 0;
    out.bAdditivePass = pass.bAdditive;
}

// The full fill, for passes with programs: the defaults first, then the subset shared with the
// fixed pipeline, then the fields that only the program descriptors read.
void GFXDevice::FillDescriptorInputs(GFXProgramDescriptorInputs& out) const
{
    const InputDatas& inputs = *pInputDatas;
    const GFXMeshPass& pass = inputs.oPass;
    const GFXDrawMaterial* material = inputs.pMaterial;
    const GFXMaterialOverrides& overrides = inputs.oOverrides;
    // Copied as bytes because a plain assignment need not carry the padding over, and stray
    // padding would make equal inputs compare as different.
    std::memcpy(&out, &kDefaultDescriptorInputs, sizeof out);
    FillFixedFunctionInputs(out);
    if (material)
    {
        out.fEffectIntensity = material->fEffectIntensity;
        out.iMap0ModifierMode = material->aModifiers[0].iMode;
        out.iMap1ModifierMode = material->aModifiers[1].iMode;
        out.iNormalMapFormat = material->aMaps[2] ? material->aMaps[2]->iFormat : 0;
    }
    out.bNormalMapOverride = overrides.aMaps[2].iKind != GFXMaterialOverrides::kKindNone;
    out.bSpecularMapOverride = overrides.aMaps[3].iKind != GFXMaterialOverrides::kKindNone;
    out.fEffectIntensityOverride = overrides.aEffectIntensity[0];
    out.fEffectIntensityOverrideFactor = overrides.aEffectIntensity[1];
    out.fNormalMapFadeValue = overrides.aNormalMapFade[0];
    out.fNormalMapFadeFactor = overrides.aNormalMapFade[1];
    out.iDiffuseColor = pass.iDiffuse;
    out.iSpecularColor = pass.iSpecular;

    const auto& lights = inputs.aLights;
    // These point into the device's own pass lists, which the next lighting pass may refill, so
    // the inputs hold good for the current pass only.
    out.pDirLights = lights[InputDatas::kPassDirectionalLights].GetData();
    out.iDirLightCount = lights[InputDatas::kPassDirectionalLights].GetCount();
    out.pPointLights = lights[InputDatas::kPassPointLights].GetData();
    out.iPointLightCount = lights[InputDatas::kPassPointLights].GetCount();
    out.pUnshadedLights = lights[InputDatas::kPassUnshadedLights].GetData();
    out.iUnshadedLightCount = lights[InputDatas::kPassUnshadedLights].GetCount();
    out.bPerPixelAllowed = pass.bPerPixelAllowed;
    // Receivers pass the eye position on, and the eye normal when the shadow follows the light.
    out.bShadowReceiver = bShadowReceiverPass;
    out.bShadowReceiversLit = oShadowReceivers.bLit;
    out.bShadowCaster = inputs.bShadowCaster;

    out.bAlphaTest = pass.bAlphaTest;
    // Height fog needs the vertex program. Without it a draw that asks for height fog gets no fog
    // at all, rather than falling back to distance fog.
    out.bFogEnabled = inputs.bFog && (!inputs.bHeightFog || aProgramSwitches[0]);
    out.fFogDensity = inputs.fFogDensity;
    out.bDistanceFog = inputs.bDistanceFog;
    out.bHeightFog = inputs.bHeightFog;
    out.bFogCombine = inputs.bJointFog;

    const GFXVertexBuffer* colors = inputs.pVertexBuffer2;
    // The streams of this pass are not settled yet at this point. SetupMaterial writes the field
    // again once SetupMeshVertexStreams has decided.
    out.bColorStream = pass.bVertexColorStream;
    out.bColorBufferHoldsColors = colors && colors->HasComponent(GFXVertexBuffer::kColor);
    out.bTangentBuffer = inputs.pVertexBuffer3 != nullptr;
    const GFXVertexBuffer* main = inputs.pVertexBuffer;
    out.bSecondTexCoord = main && main->HasComponent(GFXVertexBuffer::kTexCoord1);
    out.iSkeletonMatrixCount = inputs.aSkinMatrices.GetCount();
    out.iBonesPerVertex = main ? main->GetSkinningInfluenceCount() : 0;
    out.iLargestSkinningJoint = main ? main->GetLargestSkinningJoint() : 0;
}

// Builds the vertex descriptor, uploads the fog and bone constants it calls for, skins on the
// processor if needed, and binds the streams. It has no failing path.
bool GFXDevice::SetupVertexProgramInputs()
{
    GFXProgramDescriptorInputs& descriptorInputs = pProgramCaches->oPassInputs;
    // The texture stages write their fields afresh; a pass that failed before must not leave its own.
    VertexProgramDescriptor& vertex = EditVertexProgramDescriptor();
    std::memset(vertex.aTexGenMode, 0, sizeof vertex.aTexGenMode);
    std::memset(vertex.aTexMatrix, 0, sizeof vertex.aTexMatrix);
    if (UsesPrograms())
    {
        FillDescriptorInputs(descriptorInputs);
        BuildVertexProgramDescriptor(descriptorInputs);
    }
    else
    {
        // The fixed pipeline reads a few fields of the descriptors: only those are worked out.
        FillFixedFunctionInputs(descriptorInputs);
        GFXProgramKeys::Skinning skinning = {};
        GFXProgramKeys::BuildFixedFunctionVertexFields(descriptorInputs, oCaps, vertex, skinning);
        bSkinningNeeded = skinning.bNeeded;
        bSkinningOnGPU = skinning.bOnGPU;
    }
    GFXDeviceContext* context = GetCurrentContext();
    const InputDatas& inputs = *pInputDatas;
    if (aProgramSwitches[0] && context)
    {
        const VertexProgramDescriptor& descriptor = GetVertexProgramDescriptor();
        const float* fog = inputs.aFogParams;
        if (descriptor.bHeightFog)
        {
            const float* m = inputs.mModel.m;
            // The matrix is stored by columns, so these four values are its second row, which
            // gives a vertex's height after the model transform. A model moved up by 10 has the
            // row (0, 1, 0, 10), and a vertex at height 2 comes out at 12.
            const float row1[4] = {m[1], m[5], m[9], m[13]};
            const float params[4] = {fog[0], fog[1], -fog[2], 0.0f};
            context->SetVertexConstant(kRegisterModelRow1, row1, uint8(Uniforms::kModelMatrixRow1));
            context->SetVertexConstant(kRegisterHeightFog, params, uint8(Uniforms::kHeightFogParams));
        }
        else if (descriptor.bDistanceFog)
        {
            const float params[4] = {0.0f, fog[1], -fog[2], 0.0f};
            context->SetVertexConstant(kRegisterHeightFog, params, uint8(Uniforms::kHeightFogParams));
        }
    }
    // This has to come before the streams are bound, because SetupMeshVertexStreams points them at
    // the skinned copy.
    if (bSkinningNeeded && !bSkinningOnGPU)
        SkinVerticesOnCPU();
    if (bSkinningNeeded && bSkinningOnGPU && context)
    {
        // Bones past the limit are not uploaded, which keeps the writes within the registers set
        // aside for them.
        const uint32 count = inputs.aSkinMatrices.GetCount() < kMaxGPUSkinMatrices ? inputs.aSkinMatrices.GetCount() : kMaxGPUSkinMatrices;
        for (uint32 bone = 0; bone < count; ++bone)
        {
            // A bone without a matrix gets zero rows: it adds nothing, as on the processor path.
            static constexpr float kNoBone[16] = {};
            const float* m = inputs.aSkinMatrices[bone] ? inputs.aSkinMatrices[bone]->m : kNoBone;
            for (uint32 j = 0; j < 3; ++j)
            {
                // Despite its name this gathers row j of a matrix stored by columns. Three rows
                // are enough for an affine matrix, whose fourth is always (0, 0, 0, 1). Bone 2
                // lands in registers 14, 15 and 16.
                const float column[4] = {m[j], m[4 + j], m[8 + j], m[12 + j]};
                // The registers after the first carry the array's length in their uniform numbers.
                context->SetVertexConstant(kRegisterSkinMatrices + 3 * bone + j, column, uint8(Uniforms::kSkinMatrices + 3 * bone + j));
            }
        }
    }
    SetupMeshVertexStreams();
    return true;
}

// Adds the streams particular to a mesh pass: skinning data, tangents, lightmap coordinates and
// colours. SetupVertexStreams runs first so that the calls here have the last word on any stream
// both of them touch.
void GFXDevice::SetupMeshVertexStreams()
{
    SetupVertexStreams();
    GFXDeviceContext* context = GetCurrentContext();
    InputDatas& inputs = *pInputDatas;
    GFXMeshPass& pass = inputs.oPass;
    const GFXDrawMaterial* material = inputs.pMaterial;
    if (!context || !inputs.pVertexBuffer)
    {
        // SetupMaterial reads this flag even when nothing was bound, so it must not keep an old
        // value.
        pass.bVertexColorStream = false;
        return;
    }
    const GFXVertexBuffer& main = *inputs.pVertexBuffer;
    // A component the buffer lacks is passed over, and its stream stays as it was.
    const auto stream = [context](uint32 which, const GFXVertexBuffer& buffer, GFXVertexBuffer::Component component)
    {
        if (buffer.HasComponent(component))
            context->SetStream(which, buffer.GetDeviceBuffer(), buffer.GetData(), buffer.GetStride(), uint32(buffer.GetComponentOffset(component)));
    };
    if (bSkinningNeeded && bSkinningOnGPU)
    {
        stream(Context::kStreamWeights, main, GFXVertexBuffer::kWeights);
        stream(Context::kStreamIndices, main, GFXVertexBuffer::kIndices);
    }
    else if (pass.bSkinnedOnCPU)
    {
        // The skinned copy in place of the main buffer; it has no second coordinate set.
        const GFXDynamicVertexBuffer& skin = *aDynamicBuffers[kDynamicBufferSkinning];
        const GFXVertexFormat& format = skin.GetFormat();
        // The copy may start partway into the dynamic buffer. With a first vertex of 100 and a
        // stride of 32 the base is 3200, and an attribute at offset 12 is read from 3212.
        const uint32 base = skin.GetFirstVertex() * format.iStride;
        const auto skinned = [&](uint32 which, int8 offset)
        {
            context->SetStream(which, skin.GetBufferObject(), skin.GetData(), format.iStride, base + uint32(offset));
        };
        skinned(Context::kStreamPosition, format.iPosition);
        if (pass.bSkinnedNormals)
            skinned(Context::kStreamNormal, format.iNormal);
        if (main.HasComponent(GFXVertexBuffer::kTexCoord0))
            skinned(Context::kStreamTexCoord0, format.iTexCoord0);
        context->SetStream(Context::kStreamTexCoord1, nullptr, nullptr, 0, 0);
    }
    if (aProgramSwitches[1] && GetVertexProgramDescriptor().bTangent && inputs.pVertexBuffer3)
        stream(Context::kStreamTangent, *inputs.pVertexBuffer3, GFXVertexBuffer::kTangent);
    const uint8 baked = material && (material->iFlags & GFXDrawMaterial::kFlagBakedLighting) ? material->iBakedLightingMode : 0;
    // A lightmap that multiplies is needed in every pass, as each pass's light has to be scaled by
    // it. One that adds belongs to the base pass alone, or every additive pass would add it again.
    if (inputs.pLightmapTexture && inputs.pLightmapCoordBuffer && (GFXBakedLighting::ModulatesLightmap(baked) || (GFXBakedLighting::AddsLightmap(baked) && !pass.bAdditive)))
    {
        const GFXVertexBuffer& coords = *inputs.pLightmapCoordBuffer;
        stream(Context::kStreamLightmap, coords, coords.GetLightmapCoordinateSet() == 1 ? GFXVertexBuffer::kTexCoord1 : GFXVertexBuffer::kTexCoord0);
    }
    // Colours come only from the colour buffer, and only where the material shows them.
    const GFXVertexBuffer* colors = inputs.pVertexBuffer2;
    // A colour buffer shorter than the main one is refused, since the draw would read past its
    // end.
    bool colorStream = colors && colors->HasComponent(GFXVertexBuffer::kColor) && colors->GetVertexCount() >= main.GetVertexCount();
    // Without the vertex program, colours stream in the base pass only. A material without baked
    // lighting also has to be free of both the vertex alpha flag and combine mode 3.
    if (colorStream && !aProgramSwitches[0])
        colorStream = !pass.bAdditive && (!material || baked != 0 ||
                                          ((material->iFlags2 & GFXDrawMaterial::kFlags2VertexColorAlpha) == 0 && material->iCombineMode != 3));
    if (!colorStream)
        context->SetStream(Context::kStreamColor, nullptr, nullptr, 0, 0);
    pass.bVertexColorStream = colorStream;
}

// Needs the vertex step's results: the colour flag copied here, and the vertex descriptor, from
// which the fixed pipeline works out its fragment fields.
bool GFXDevice::SetupMaterial()
{
    // Of what the inputs are filled from, the vertex step changes only whether colours stream.
    GFXProgramDescriptorInputs& descriptorInputs = pProgramCaches->oPassInputs;
    descriptorInputs.bColorStream = pInputDatas->oPass.bVertexColorStream;
    if (UsesPrograms())
        BuildFragmentProgramDescriptor(descriptorInputs);
    else
        GFXProgramKeys::BuildFixedFunctionFragmentFields(descriptorInputs, oCaps, GetVertexProgramDescriptor(), pProgramCaches->oFragmentDescriptor);
    return aProgramSwitches[1] ? SetupMaterialForPrograms() : SetupMaterialFixedFunction();
}

// With the vertex program switch off there is no program to choose, and the step succeeds at once.
bool GFXDevice::SetupPrograms() { return !aProgramSwitches[0] || SetupGenericProgram(); }

// Clears what one pass worked out, so that the next starts clean. The additive flag, the per-pixel
// permission and the colour overrides are left alone, because DrawLightingPasses carries them
// across passes and restores them itself. Descriptors are cleared only for the program stages that
// are switched on.
void GFXDevice::ResetDrawSetup()
{
    GFXProgramCaches& caches = *pProgramCaches;
    if (aProgramSwitches[0])
    {
        caches.oCurrentVertexProgram = {};
        caches.oVertexDescriptor = {};
    }
    if (aProgramSwitches[1])
    {
        caches.oCurrentFragmentProgram = {};
        caches.oFragmentDescriptor = {};
    }
    GFXMeshPass& pass = pInputDatas->oPass;
    pass.fEffectiveOpacity = 0.0f;
    pass.bBlendNeeded = pass.bLayerAlpha = pass.bNonUniformScale = pass.bVertexColorStream = pass.bSkinnedOnCPU = false;
    bSkinningNeeded = bSkinningOnGPU = false;
}
}
