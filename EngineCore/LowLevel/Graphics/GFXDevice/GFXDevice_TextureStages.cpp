/*
 * Prepares the texture stages and the fragment constants for drawing a material.
 * SetupMaterialForPrograms reads the fragment program descriptor, gives each map it names the next
 * free unit, empties the units after them and then sends opacity, effect, fog, specular, fresnel
 * and light values. The stage functions share one path: ResolveMap picks a texture, BindStage
 * binds it and clears the stage's coordinate setup, then sampler and coordinates follow. That
 * order matters, since coordinates are set only where they differ from the plain ones. Generated
 * coordinates and texture matrices are also noted in the vertex program descriptor.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Stage = GFXDeviceContext::Stage;
using Modifier = GFXTexCoordModifier;

using Codes = GFXStageCodes;

// A turn of the coordinates too small to matter is none.
bool IsRotated(const float rotation[3]) { return !(rotation[2] < 1e-6f && rotation[2] > -1e-6f); }

}

// An override wins over the material's map, and the default texture comes last. An override
// without a usable texture goes straight to the default one, not back to the material. noMipmaps
// comes out true for any texture of fewer than two levels, and for none at all.
const GFXTextureObject* GFXDevice::ResolveMap(uint32 map, bool& noMipmaps) const
{
    const GFXMaterialOverrides::Map& override = pInputDatas->oOverrides.aMaps[map];
    const GFXDrawMaterial* material = pInputDatas->pMaterial;
    const GFXTextureObject* texture = nullptr;
    noMipmaps = false;
    if (override.iKind != GFXMaterialOverrides::kKindNone)
    {
        texture = override.pTexture;
        // Render maps, movies and pixel maps have their one level.
        noMipmaps = override.iKind >= GFXMaterialOverrides::kKindRenderMap;
    }
    else if (material)
        texture = material->aMaps[map];
    // A stage without a texture samples the default one, which has a single level: sampled through
    // mipmaps it would be incomplete, black or not drawn at all.
    if (!texture || !texture->iName)
        texture = pDefaultTexture ? &pDefaultTexture->GetDeviceObject() : nullptr;
    if (!texture || texture->iLevelCount < 2)
        noMipmaps = true;
    return texture;
}

// Also removes the generation and matrix that an earlier draw left on the unit.
// SetupTextureStageCoordinates returns early for plain coordinates and would otherwise leave the
// old ones working, so it has to run after this.
void GFXDevice::BindStage(uint32 unit, const GFXTextureObject* texture)
{
    GFXDeviceContext& context = *GetCurrentContext();
    context.SetStage(unit, &Stage::iTexture, texture && texture->iName ? texture->iName : GetDefaultTextureName());
    context.ClearStageCoordinates(unit);
}

void GFXDevice::ClearStagesFrom(uint32 unit)
{
    GFXDeviceContext& context = *GetCurrentContext();
    // Only up to the last stage that may hold a texture; the bound read once, as the stores below could
    // otherwise be taken to change it.
    uint32 end = oCaps.iMaxTextureUnits < Context::kMaxStages ? oCaps.iMaxTextureUnits : Context::kMaxStages;
    // With 8 units and textures up to stage 2, the loop ends at 3 instead of 8.
    end = context.GetTexturedStageEnd() < end ? context.GetTexturedStageEnd() : end;
    for (; unit < end; ++unit)
        if (context.GetStage(unit).iTexture)
            context.SetStage(unit, &Stage::iTexture, 0u);
}

// Stage 0 combines its texture with the given source: alpha is always their product, while the
// caller picks the colour operation. The dirty bit of a second source is that of the first shifted
// left by one.
void GFXDevice::SetupModulatedStage0(GFXStageCodes::CombineOp colorOp, GFXStageCodes::CombineSource source)
{
    GFXDeviceContext* context = GetCurrentContext();
    context->SetStage(0, &Context::Stage::iColorOp, colorOp, Context::Stage::kDirtyColorOp);
    context->SetStage(0, &Context::Stage::iColorSource0, GFXStageCodes::kSourceTexture, Context::Stage::kDirtyColorSource0);
    context->SetStage(0, &Context::Stage::iColorSource1, source, Context::Stage::kDirtyColorSource0 << 1);
    context->SetStage(0, &Context::Stage::iAlphaOp, GFXStageCodes::kCombineModulate, Context::Stage::kDirtyAlphaOp);
    context->SetStage(0, &Context::Stage::iAlphaSource0, GFXStageCodes::kSourceTexture, Context::Stage::kDirtyAlphaSource0);
    context->SetStage(0, &Context::Stage::iAlphaSource1, source, Context::Stage::kDirtyAlphaSource0 << 1);
    ClearStagesFrom(1);
}

void GFXDevice::SetupSectionStage0(uint32 wrapS, uint32 wrapT, uint32 minFilter, uint32 magFilter)
{
    GFXDeviceContext* context = GetCurrentContext();
    context->SetStage(0, &Context::Stage::iWrapS, wrapS);
    context->SetStage(0, &Context::Stage::iWrapT, wrapT);
    context->SetStage(0, &Context::Stage::iMinFilter, minFilter);
    context->SetStage(0, &Context::Stage::iMagFilter, magFilter);
    context->ClearStageCoordinates(0);
}

// Turns the material's addressing and filtering into stage codes. Without a material the stage
// repeats and uses filtering 1.
void GFXDevice::SetupTextureStageSampler(const GFXDrawMaterial* material, uint32 unit, bool noMipmaps, bool forceClamp)
{
    GFXDeviceContext& context = *GetCurrentContext();
    const uint8 addressing = material ? material->iAddressing : 0;
    const uint8 filtering = material ? material->iFiltering : 1;
    uint32 wrap = 0;
    switch (addressing)
    {
    // forceClamp overrules repeat and mirror. An unknown addressing value leaves wrap at 0, and
    // the stage keeps its present wrapping.
    case 0: wrap = forceClamp ? Codes::kWrapClamp : Codes::kWrapRepeat; break;
    case 1: wrap = Codes::kWrapClamp; break;
    case 2: wrap = forceClamp ? Codes::kWrapClamp : Codes::kWrapMirrored; break;
    default: break;
    }
    uint32 minFilter = 0, magFilter = 0, anisotropy = iAnisotropyLevel;
    const bool mipmapped = oCaps.bMipmaps;
    switch (filtering)
    {
    case 1:
    case 2:
        // Filterings 1 and 2 differ only in how mipmaps are read, so they come out the same when
        // the texture has none. Without mipmap support both fall through to the nearest filters,
        // but keep the anisotropy level that filtering 0 sets to 1.
        if (mipmapped)
        {
            minFilter = noMipmaps ? Codes::kMinLinear : (filtering == 1 ? Codes::kMinLinearMipmap : Codes::kMinTrilinear);
            magFilter = Codes::kMagLinear;
            break;
        }
        [[fallthrough]];
    case 0:
        minFilter = noMipmaps ? Codes::kMinNearest : Codes::kMinNearestMipmap;
        magFilter = Codes::kMagNearest;
        anisotropy = filtering == 0 ? 1 : anisotropy;
        break;
    case 3:
        minFilter = Codes::kMinNearest;
        magFilter = Codes::kMagNearest;
        anisotropy = 1;
        break;
    case 4:
        minFilter = mipmapped ? Codes::kMinLinear : Codes::kMinNearest;
        magFilter = mipmapped ? Codes::kMagLinear : Codes::kMagNearest;
        break;
    default: break;
    }
    // A code left 0 keeps what the stage holds.
    const Stage& current = context.GetStage(unit);
    // The bias shifts the choice of level, so it is 0 wherever a single level is read: without
    // mipmaps and for filterings 3 and 4.
    const float bias = !noMipmaps && filtering != 3 && filtering != 4 ? fMipmapBias : 0.0f;
    // Each filtering case sets both filters together, so testing minFilter is enough to decide for
    // the pair.
    context.SetStageSampler(unit, {.iWrapS = wrap ? wrap : current.iWrapS,
                                   .iWrapT = wrap ? wrap : current.iWrapT,
                                   .iMinFilter = minFilter ? minFilter : current.iMinFilter,
                                   .iMagFilter = minFilter ? magFilter : current.iMagFilter,
                                   .iMaxAnisotropy = anisotropy,
                                   .fLodBias = bias});
}

void GFXDevice::SetupTextureStageCoordinates(const GFXTexCoordModifier* modifier, const float offset[2], const float scale[2], const float rotation[3],
                                             uint32 unit)
{
    // Most stages take their stored coordinates as they are: they leave after these compares, with
    // no call made.
    const uint8 mode = modifier ? modifier->iMode : uint8(Modifier::kModeNone);
    // The range test relies on the generating modes lying next to each other in the enum, from
    // sphere map to the last object mode.
    if (mode >= Modifier::kModeSphereMap && mode <= Modifier::kModeObjectXZ)
        SetupTextureStageGeneration(mode, unit);
    const bool animated = modifier && modifier->iAnimationFlags;
    const bool rotated = IsRotated(rotation);
    // Exact compares are enough here: they look for values nobody changed, and a value that is
    // merely close to them just gets a matrix.
    if (!animated && offset[0] == 0.0f && offset[1] == 0.0f && scale[0] == 1.0f && scale[1] == 1.0f && !rotated)
        return;
    SetupTextureStageMatrix(modifier, offset, scale, rotation, unit);
}

// Fills one plane per texture coordinate, whose product with the position gives that coordinate.
// The kind of generation is noted in the vertex program descriptor as well: 1 for sphere map, 2
// for object planes, 3 for eye planes.
[[gnu::noinline]] void GFXDevice::SetupTextureStageGeneration(uint8 mode, uint32 unit)
{
    // The descriptor has four slots, so unit 3 and all units above it share the last one.
    const uint32 slot = unit < 4 ? unit : 3;
    GFXDeviceContext& context = *GetCurrentContext();
    const InputDatas& inputs = *pInputDatas;
    VertexProgramDescriptor& descriptor = EditVertexProgramDescriptor();
    float planes[4][4] = {};
    // The last coordinate becomes a constant 1, so a projective divide changes nothing unless the
    // screen mode replaces this plane.
    planes[3][3] = 1.0f;
    // The two axes each plane family takes: x, y, z as 0, 1, 2.
    constexpr uint8 kAxes[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    if (mode == Modifier::kModeSphereMap)
    {
        context.SetStageTexGen(unit, Codes::kTexGenSphere, planes);
        descriptor.aTexGenMode[slot] = 1;
    }
    else if (mode != Modifier::kModeScreen)
    {
        const bool world = mode <= Modifier::kModeWorldXZ;
        // The distance from the first mode of the family picks the row: the mode right after
        // kModeWorldXY gives 1 and thus axes 1 and 2, y and z.
        const uint8* axes = kAxes[mode - uint32(world ? Modifier::kModeWorldXY : Modifier::kModeObjectXY)];
        for (uint32 i = 0; i < 2; ++i)
        {
            // World modes take their planes from the model matrix, so object positions come out in
            // world space; object modes just select an axis. Both can therefore use object planes.
            if (world)
                Codes::Column(inputs.mModel, axes[i], planes[i]);
            else
                planes[i][axes[i]] = 1.0f;
        }
        context.SetStageTexGen(unit, Codes::kTexGenObject, planes);
        descriptor.aTexGenMode[slot] = 2;
    }
    else
    {
        // Clip coordinates of the position, then -1..1 taken to 0..1 and through the screen transform;
        // the programs start from the eye.
        Matrix44 clip = inputs.mProjection;
        if (IsFixedFunctionBackend())
        {
            Matrix44 modelView;
            modelView.Multiply(inputs.mView, inputs.mModel);
            clip.Multiply(inputs.mProjection, modelView);
        }
        Codes::ProjectivePlanes(clip, planes);
        const float* screen = inputs.aScreenTransform;
        // The offset is multiplied by the plane of w, so that it survives the divide: (s * x + o *
        // w) / w = s * x / w + o. With scale and offset 0.5, x / w = 0.4 ends at 0.7.
        for (uint32 axis = 0; axis < 2; ++axis)
            for (uint32 c = 0; c < 4; ++c)
                planes[axis][c] = screen[2 + axis] * planes[axis][c] + screen[axis] * planes[3][c];
        context.SetStageTexGen(unit, Codes::kTexGenEye, planes);
        descriptor.aTexGenMode[slot] = 3;
    }
}

[[gnu::noinline]] void GFXDevice::SetupTextureStageMatrix(const GFXTexCoordModifier* modifier, const float offset[2], const float scale[2],
                                                          const float rotation[3], uint32 unit)
{
    // The caller has tested for rotation too, but it also comes here for offsets, scales and
    // animation alone.
    const bool rotated = IsRotated(rotation);
    const uint8 flags = modifier ? modifier->iAnimationFlags : 0;
    const float time = fDeviceTime;
    // Waves multiply the scales and add to the offsets. Without a modifier the flags are 0, so the
    // null pointer is not followed.
    const float scaleU = scale[0] * ((flags & Modifier::kAnimScaleU) ? modifier->aWaves[0].Evaluate(time) : 1.0f);
    const float scaleV = scale[1] * ((flags & Modifier::kAnimScaleV) ? modifier->aWaves[1].Evaluate(time) : 1.0f);
    const float offsetU = offset[0] + ((flags & Modifier::kAnimOffsetU) ? modifier->aWaves[2].Evaluate(time) : 0.0f);
    const float offsetV = offset[1] + ((flags & Modifier::kAnimOffsetV) ? modifier->aWaves[3].Evaluate(time) : 0.0f);
    Matrix44 matrix;
    if (!rotated)
    {
        // Gives u * scaleU + offsetU, with the translation in elements 12 and 13. The offset is
        // not scaled here, unlike in the rotated case.
        matrix.m[0] = scaleU;
        matrix.m[5] = scaleV;
        matrix.m[12] = offsetU;
        matrix.m[13] = offsetV;
    }
    else
    {
        // Offset, then about the centre: rotation, scale.
        const float c = std::cos(rotation[2]), s = std::sin(rotation[2]);
        // rotation holds the centre and then the angle in radians. For a quarter turn about (0.5,
        // 0.5) with scale 1 and no offset, x and y are -0.5, which gives u' = 1 - v and v' = u;
        // the centre stays where it is.
        const float x = offsetU - rotation[0], y = offsetV - rotation[1];
        matrix.m[0] = scaleU * c;
        matrix.m[1] = scaleV * s;
        matrix.m[4] = -scaleU * s;
        matrix.m[5] = scaleV * c;
        matrix.m[12] = scaleU * (c * x - s * y) + rotation[0];
        matrix.m[13] = scaleV * (s * x + c * y) + rotation[1];
    }
    GetCurrentContext()->SetStageTextureMatrix(unit, true, matrix);
    EditVertexProgramDescriptor().aTexMatrix[unit < 4 ? unit : 3] = 1;
}

bool GFXDevice::SetupEffectMap0Stage(uint32 unit)
{
    const InputDatas& inputs = *pInputDatas;
    const GFXDrawMaterial* material = inputs.pMaterial;
    const GFXMaterialOverrides& overrides = inputs.oOverrides;
    bool noMipmaps = false;
    const GFXTextureObject* texture = ResolveMap(0, noMipmaps);
    // Copies, because reading the frame drawn so far changes both below while the overrides must
    // stay as they are.
    float offset[2] = {overrides.aOffsets[0][0], overrides.aOffsets[0][1]};
    float scale[2] = {overrides.aScales[0][0], overrides.aScales[0][1]};
    bool clamp = false;
    // A material of that kind reads the frame drawn so far, where the viewport lies in it; a frame
    // being drawn into a texture cannot be read while it is drawn: the default texture stands in.
    if (overrides.aMaps[0].iKind == GFXMaterialOverrides::kKindNone && material && (material->iFlags & GFXDrawMaterial::kFlagMap0) == 0 &&
        (material->iFlags2 & GFXDrawMaterial::kFlags2OffscreenColor))
    {
        texture = nullptr;
        if (!GetActiveRenderTextureFramebuffer() && pCurrentRenderTarget)
        {
            const GFXTexture* frame = pCurrentRenderTarget->GetOffscreenColorTexture(false);
            texture = frame ? &frame->GetDeviceObject() : nullptr;
            noMipmaps = !texture || texture->iLevelCount < 2;
            // The viewport is folded into the offset and scale just copied, and clamping keeps
            // coordinates beyond the frame's edge from wrapping round to its other side.
            AddressViewportOfFrame(offset, scale);
            clamp = true;
        }
    }
    BindStage(unit, texture);
    SetupTextureStageSampler(material, unit, noMipmaps, clamp);
    SetupTextureStageCoordinates(material ? &material->aModifiers[0] : nullptr, offset, scale, overrides.aRotations[0], unit);
    return true;
}

// Changes coordinates over the viewport into coordinates over the whole frame. Needs a current
// render target, which the caller tests for.
void GFXDevice::AddressViewportOfFrame(float (&offset)[2], float (&scale)[2]) const
{
    const float* view = pCurrentRenderTarget->GetViewport();
    float size[2] = {1.0f, 1.0f};
    // Rectangle textures are addressed in texels.
    if (GetFragmentProgramDescriptor().bMap0Rectangle && oCaps.bRectangleTextures)
    {
        size[0] = float(pCurrentRenderTarget->GetSurfaceWidth());
        size[1] = float(pCurrentRenderTarget->GetSurfaceHeight());
    }
    for (uint32 axis = 0; axis < 2; ++axis)
    {
        // A viewport starting at 0.5 with width 0.5 takes 0..1 to 0.5..1. On a rectangle texture
        // 1280 texels wide the same viewport gives 640..1280.
        scale[axis] *= view[2 + axis] * size[axis];
        offset[axis] += view[axis] * size[axis];
    }
    // A frame whose rows start at the top is read upside down.
    if (oCaps.bOriginAtTop)
    {
        // For a viewport covering the whole frame this turns v into 1 - v.
        scale[1] = -scale[1];
        offset[1] += 1.0f;
    }
}

// Like the stage of map 0 but without the frame case, so the override's offset and scale go
// through unchanged.
bool GFXDevice::SetupEffectMap1Stage(uint32 unit)
{
    const InputDatas& inputs = *pInputDatas;
    const GFXMaterialOverrides& overrides = inputs.oOverrides;
    bool noMipmaps = false;
    BindStage(unit, ResolveMap(1, noMipmaps));
    SetupTextureStageSampler(inputs.pMaterial, unit, noMipmaps, false);
    SetupTextureStageCoordinates(inputs.pMaterial ? &inputs.pMaterial->aModifiers[1] : nullptr, overrides.aOffsets[1], overrides.aScales[1],
                                 overrides.aRotations[1], unit);
    return true;
}

// Sets no coordinates of its own, so after BindStage the unit uses the stored ones.
bool GFXDevice::SetupNormalMapStage(uint32 unit)
{
    bool noMipmaps = false;
    BindStage(unit, ResolveMap(2, noMipmaps));
    SetupTextureStageSampler(pInputDatas->pMaterial, unit, noMipmaps, false);
    // A normal map with mipmaps is read trilinearly whatever the material's filtering says. This
    // has to follow the sampler setup, which would overwrite the filters; its wrapping, anisotropy
    // and bias stay.
    if (!noMipmaps)
    {
        GFXDeviceContext& context = *GetCurrentContext();
        context.SetStage(unit, &Stage::iMinFilter, Codes::kMinTrilinear);
        context.SetStage(unit, &Stage::iMagFilter, Codes::kMagLinear);
    }
    return true;
}

bool GFXDevice::SetupSpecularMapStage(uint32 unit)
{
    bool noMipmaps = false;
    BindStage(unit, ResolveMap(3, noMipmaps));
    SetupTextureStageSampler(pInputDatas->pMaterial, unit, noMipmaps, false);
    return true;
}

// The sampler is fixed, clamped and linear without mipmaps, and owes nothing to the material. A
// missing lightmap gets the default texture from BindStage.
bool GFXDevice::SetupLightmapStage(uint32 unit)
{
    GFXDeviceContext& context = *GetCurrentContext();
    const InputDatas& inputs = *pInputDatas;
    BindStage(unit, inputs.pLightmapTexture);
    context.SetStage(unit, &Stage::iWrapS, Codes::kWrapClamp);
    context.SetStage(unit, &Stage::iWrapT, Codes::kWrapClamp);
    context.SetStage(unit, &Stage::iMinFilter, Codes::kMinLinear);
    context.SetStage(unit, &Stage::iMagFilter, Codes::kMagLinear);
    // A modifier built on the spot carries the input's waves, so the lightmap can share the
    // animation code. With the flags at 0 and the neutral values below, no texture matrix is set.
    Modifier modifier;
    modifier.iAnimationFlags = inputs.iTexCoordOverrideFlags;
    for (uint32 i = 0; i < 4; ++i)
        modifier.aWaves[i] = inputs.aTexCoordOverrides[i];
    const float offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f}, rotation[3] = {0.0f, 0.0f, 0.0f};
    SetupTextureStageCoordinates(&modifier, offset, scale, rotation, unit);
    return true;
}

// Binds the default texture with nearest filters and no mipmaps, which suits its single level.
bool GFXDevice::SetupDefaultStage(uint32 unit)
{
    GFXDeviceContext& context = *GetCurrentContext();
    BindStage(unit, nullptr);
    context.SetStage(unit, &Stage::iWrapS, Codes::kWrapRepeat);
    context.SetStage(unit, &Stage::iWrapT, Codes::kWrapRepeat);
    context.SetStage(unit, &Stage::iMinFilter, Codes::kMinNearest);
    context.SetStage(unit, &Stage::iMagFilter, Codes::kMagNearest);
    return true;
}

// Units are handed out in a fixed order: lightmap, effect maps, normal map, specular map. A map
// the descriptor does not ask for takes no unit, so the later ones move down. With a lightmap,
// combine mode 5 and a normal map, unit 0 is the lightmap, 1 is map 1, 2 is map 0 and 3 the normal
// map.
bool GFXDevice::SetupMaterialForPrograms()
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return true;
    const InputDatas& inputs = *pInputDatas;
    const GFXMeshPass& pass = inputs.oPass;
    const GFXDrawMaterial* material = inputs.pMaterial;
    const FragmentProgramDescriptor& descriptor = GetFragmentProgramDescriptor();
    uint32 unit = 0;
    if (descriptor.bLightmapAdd || descriptor.bLightmapModulate)
        SetupLightmapStage(unit++);
    switch (descriptor.iCombineMode)
    {
    case 0: break;
    case 1: SetupEffectMap0Stage(unit++); break;
    // These two modes take map 1 before map 0; swapping the calls would give each sampler the
    // other's texture.
    case 5:
    case 10:
        SetupEffectMap1Stage(unit++);
        SetupEffectMap0Stage(unit++);
        break;
    default:
        SetupEffectMap0Stage(unit++);
        SetupEffectMap1Stage(unit++);
        break;
    }
    if (descriptor.bNormalMap)
        SetupNormalMapStage(unit++);
    if (descriptor.bSpecularMap)
        SetupSpecularMapStage(unit++);
    // unit is now the first one not used, and what an earlier draw left from there on is removed.
    ClearStagesFrom(unit);

    const float alpha[4] = {0.0f, 0.0f, 0.0f, pass.fEffectiveOpacity};
    context->SetFragmentConstant(Codes::kRegisterAlpha, alpha, uint8(GFXProgramUniforms::kAlphaParams));
    float sx = 1.0f, sy = 1.0f;
    // Rectangle textures are addressed in texels, so the effect strength must be too: half the
    // width of a surface of 1280 makes sx 640. In other cases the factors stay 1.
    if ((descriptor.iCombineMode == 5 || descriptor.iCombineMode == 10) && descriptor.bMap0Rectangle && oCaps.bRectangleTextures && pCurrentRenderTarget)
    {
        sx = pCurrentRenderTarget->GetViewport()[2] * float(pCurrentRenderTarget->GetSurfaceWidth());
        sy = pCurrentRenderTarget->GetViewport()[3] * float(pCurrentRenderTarget->GetSurfaceHeight());
    }
    if (descriptor.iCombineMode == 10)
        sy *= 0.5f;
    const float effect[4] = {descriptor.fEffectIntensity * sx, -(descriptor.fEffectIntensity * sy), 1.0f, descriptor.fNormalMapStrength};
    context->SetFragmentConstant(Codes::kRegisterEffect, effect, Codes::kUniformEffect);
    // Additive surfaces fade to black, as adding black leaves the target unchanged, while fog of
    // another colour would be added once more with each layer.
    const uint32 fogColor = pass.bAdditive ? 0x000000FF : inputs.iFogColor;
    const float fog[4] = {Context::GetChannel(fogColor, 24), Context::GetChannel(fogColor, 16), Context::GetChannel(fogColor, 8), inputs.fFogDensity * 1.442695f};
    context->SetFragmentConstant(Codes::kRegisterFog, fog, Codes::kUniformFog);
    // The material's byte becomes 0..1, is mixed with the override and stretched to 128: a byte of
    // 64 left as it is gives about 32. The value sent is never below 1.
    const float shininess = 128.0f * GFXColorMix::MixFloat(material ? float(material->iShininess) / 255.0f : 0.0f, inputs.oOverrides.aShininess);
    const float specular[4] = {Context::GetChannel(pass.iSpecular, 24), Context::GetChannel(pass.iSpecular, 16), Context::GetChannel(pass.iSpecular, 8), shininess > 1.0f ? shininess : 1.0f};
    context->SetFragmentConstant(Codes::kRegisterSpecular, specular, Codes::kUniformSpecular);
    if (descriptor.bFresnelAlpha || descriptor.bFresnelColor || descriptor.bFresnelAlphaInverse)
    {
        // The fourth value is the colour's own lowest byte here, not a separate number as in the
        // rows above.
        const float fresnel[4] = {Context::GetChannel(pass.iFresnel, 24), Context::GetChannel(pass.iFresnel, 16), Context::GetChannel(pass.iFresnel, 8), Context::GetChannel(pass.iFresnel, 0)};
        context->SetFragmentConstant(Codes::kRegisterFresnel, fresnel, Codes::kUniformFresnel);
    }

    // Per-pixel lights in eye space: directional first, then point, then unshaded.
    if (descriptor.iDirLightCount + descriptor.iPointLightCount + descriptor.iUnshadedLightCount == 0)
        return true;
    // The descriptor's counts only decide whether lights are sent at all; the blocks below follow
    // the input lists, so the two have to agree.
    const Matrix44& view = inputs.mView;
    const uint32 diffuse = pass.iDiffuse;
    const auto colour = [diffuse](const GFXLight& light, float w, float (&out)[4])
    {
        // Shifts 24, 16 and 8 in turn. Light and diffuse colour are multiplied here once, so the
        // program receives the finished product.
        for (uint32 i = 0; i < 3; ++i)
            out[i] = Context::GetChannel(light.iColor, 24 - 8 * i) * Context::GetChannel(diffuse, 24 - 8 * i);
        out[3] = w;
    };
    uint32 light = 0;
    const auto set = [&](uint32 part, const float (&value)[4])
    {
        // Each light owns four registers in a row, with uniforms laid out alike: part 3 of light 2
        // lies 4 * 2 + 3 = 11 after the first.
        context->SetFragmentConstant(Codes::kRegisterLights + 4 * light + part, value, uint8(Codes::kUniformLights + 4 * light + part));
    };
    for (const GFXLight* dir : inputs.aLights[InputDatas::kPassDirectionalLights])
    {
        // The stored vector points along the light's rays; turned into eye space and negated, it
        // points from the surface to the light.
        const Vector3 d = -view.TransformVector(Vector3(dir->aVector[0], dir->aVector[1], dir->aVector[2])).GetNormalized();
        // The viewer is taken to lie along +z of eye space for the whole draw, which allows one
        // half vector per light. A light from (1, 0, 0) gives about (0.707, 0, 0.707).
        const Vector3 half = Vector3(d.x, d.y, d.z + 1.0f).GetNormalized();
        float color[4];
        colour(*dir, 0.0f, color);
        set(0, {d.x, d.y, d.z, 0.0f});
        set(1, {half.x, half.y, half.z, 0.0f});
        set(2, color);
        ++light;
    }
    // The light number runs on from the directional ones and across both lists. After one
    // directional light, the first point light's colour goes to part 2 of block 1, 6 registers
    // after the first.
    for (const uint32 list : {InputDatas::kPassPointLights, InputDatas::kPassUnshadedLights})
        for (const GFXLight* point : inputs.aLights[list])
        {
            // Transformed as a point, so the view's translation counts, unlike for the directions
            // above. The inverse range goes out twice, beside the colour and beside the position.
            const Vector3 p = view.TransformPoint(Vector3(point->aVector[0], point->aVector[1], point->aVector[2]));
            float color[4];
            colour(*point, point->fInverseRange, color);
            set(2, color);
            set(3, {p.x, p.y, p.z, point->fInverseRange});
            ++light;
        }
    return true;
}
}
