/*
 * Translates the current mesh pass, material, fog and lights into the context's state words before
 * a draw. `SetupDrawState` runs the steps in a fixed order, and one compare at the end finds the
 * words that changed. Some steps leave results for others in the shared pass: the blend step mixes
 * the material's colours, which the colour step then reads. The steps also bridge the two kinds of
 * back end, since the fixed pipeline wants lights in object space and normals renormalised by GL.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Material = GFXDrawMaterial;

// Opaque black in 0xRRGGBBAA: only the alpha byte is set.
constexpr uint32 kBlack = 0x000000FF;
// The steps store only words that the collect compares.
static_assert(Context::kFogParams1 < Context::kCollectedWordCount && Context::kLineSmoothEnabled < Context::kCollectedWordCount);

// Determinant of the upper 3x3 part, without the translation. Its sign tells whether the matrix
// mirrors and its size how volume scales: scale (2, 1, 1) gives 2, and (-1, 1, 1) gives -1.
float Determinant3(const Matrix44& m)
{
    const float* a = m.m;
    return a[0] * (a[5] * a[10] - a[6] * a[9]) - a[1] * (a[4] * a[10] - a[6] * a[8]) + a[2] * (a[4] * a[9] - a[5] * a[8]);
}

}

bool GFXDevice::SetupDrawState()
{
    SetupDrawMatrices();
    Context* context = GetCurrentContext();
    // Without a context there is nothing to store, and that does not count as a failure.
    if (!context)
        return true;
    // The pass's lights, counted once for the steps that ask: shaded ones (directional and point),
    // and any.
    const auto& lights = pInputDatas->aLights;
    // Unshaded lights are left out because this count decides on renormalising normals; they still
    // count in `anyLights`, which switches lighting on.
    const uint32 shaded = lights[InputDatas::kPassDirectionalLights].GetCount() + lights[InputDatas::kPassPointLights].GetCount();
    const bool anyLights = shaded + lights[InputDatas::kPassUnshadedLights].GetCount() != 0;
    SetupDrawRasterState(*context);
    SetupDrawCullState(*context, shaded != 0);
    // Has to run before `SetupDrawMaterialColors`, which uses the mixed colours and the pass's
    // diffuse and specular written here.
    SetupDrawBlendState(*context);
    SetupDrawFogState(*context);
    SetupDrawMaterialColors(*context, anyLights);
    SetupDrawLights(*context, anyLights);
    // The steps store each word once: one compare of the whole state marks the ones that changed.
    context->CollectDirtyWords();
    return true;
}

inline void GFXDevice::SetupDrawRasterState(Context& context)
{
    const GFXMeshPass& pass = pInputDatas->oPass;
    context.StoreStateFloat(Context::kLineWidth, pass.fLineWidth);
    bool offset = true;
    // An overlay is drawn as lines and always takes the polygon offset, even with a bias of 0.
    // Solid passes take it only when the bias is at least 1e-6 in size.
    if (pass.bOverlay)
        context.StoreState(Context::kFillMode, Context::kFillLines);
    else
    {
        context.StoreState(Context::kFillMode, Context::kFillSolid);
        offset = !(pass.fDepthBias < 1e-6f && pass.fDepthBias > -1e-6f);
    }
    context.StoreState(Context::kPolygonOffsetEnabled, offset);
    // An unused bias is stored as 0, so a leftover value cannot make the state look changed.
    context.StoreStateFloat(Context::kPolygonOffset, offset ? pass.fDepthBias : 0.0f);
    // Past the collected words: marked as it is stored.
    if (offset)
        context.SetState(Context::kStateWord48, pInputDatas->bShadowOffset);
}

inline void GFXDevice::SetupDrawCullState(Context& context, bool shadedLights)
{
    InputDatas& inputs = *pInputDatas;
    GFXMeshPass& pass = inputs.oPass;
    const Material* material = inputs.pMaterial;
    // A two-sided material turns culling off, except in a pass that culls front faces: there it
    // stays on. Without a material it is on too.
    context.StoreState(Context::kCullFaceEnabled, !(material && (material->iFlags & Material::kFlagTwoSided) && !pass.bFrontFaceCulling));
    float d = Determinant3(inputs.mModel);
    // A mirrored image reverses the winding once more, so a mirroring model in a mirrored draw is
    // back to normal.
    if (inputs.bMirror)
        d = -d;
    // A model with d = -1 culls front faces in a usual pass, and back faces in one that asks for
    // front-face culling.
    const bool back = (d >= 0.0f) != pass.bFrontFaceCulling;
    context.StoreState(Context::kCullFace, back ? Context::kFaceBack : Context::kFaceFront);
    // Measures how far d is from 1, so a uniform scale of 2 (d = 8) sets the flag as well, and so
    // does any negative d.
    pass.bNonUniformScale = !(d - 1.0f < 1e-6f && d - 1.0f > -1e-6f);
    // The fixed pipeline lights normals as they come, and meshes carry normals shorter than 1 (face
    // normals are crosses of unit edges): it renormalises every lit pass, as the programs do.
    const bool renormalize = IsFixedFunctionBackend() ? shadedLights : pass.bNonUniformScale;
    context.StoreState(Context::kNormalizeEnabled, !aProgramSwitches[0] && renormalize);
}

// Needs a material unless map 0 is overridden; `SetupDrawBlendState` has checked for one before it
// asks.
bool GFXDevice::HasMap0Alpha() const
{
    const Material* material = pInputDatas->pMaterial;
    const GFXMaterialOverrides::Map& override = pInputDatas->oOverrides.aMaps[0];
    // An override replaces the material's map entirely: one without a texture means no alpha,
    // whatever the material's own map has.
    if (override.iKind != GFXMaterialOverrides::kKindNone)
        return override.pTexture && ImageUtils::HasAlphaChannel(override.pTexture->iFormat);
    // The offscreen colour is no layer of the material's own.
    if ((material->iFlags & Material::kFlagMap0) == 0 && (material->iFlags2 & 0x12) == Material::kFlags2OffscreenColor)
        return false;
    return material->aMaps[0] && ImageUtils::HasAlphaChannel(material->aMaps[0]->iFormat);
}

[[gnu::always_inline]] inline void GFXDevice::SetupDrawBlendState(Context& context)
{
    InputDatas& inputs = *pInputDatas;
    GFXMeshPass& pass = inputs.oPass;
    const Material* material = inputs.pMaterial;
    const GFXMaterialOverrides& overrides = inputs.oOverrides;
    // A pixel must exceed the reference to pass, so a reference of 0 drops just the pixels with
    // alpha 0.
    context.StoreState(Context::kAlphaFunc, Context::kGreater);
    // Without a material the draw is opaque, and depth follows the device's flags alone. The pass
    // results are still filled in, so none remain from an earlier draw.
    if (!material)
    {
        context.StoreState(Context::kDepthTestEnabled, bDepthTestFlag);
        context.StoreState(Context::kDepthWriteEnabled, bDepthWriteFlag);
        context.StoreState(Context::kDepthFunc, Context::kLessEqual);
        context.StoreState(Context::kBlendEnabled, 0);
        context.StoreState(Context::kAlphaTestEnabled, 0);
        pass.fEffectiveOpacity = 1.0f;
        pass.bBlendNeeded = pass.bAlphaTest = false;
        return;
    }
    const bool testWanted = bDepthTestFlag && (material->iFlags2 & Material::kFlags2DepthTest);
    // Additive passes leave depth alone.
    const bool write = bDepthWriteFlag && (material->iFlags & Material::kFlagDepthWrite) && !pass.bAdditive;
    // GL writes no depth while the depth test is off. A material that writes without testing
    // therefore gets the test switched on with a function that lets every pixel through.
    context.StoreState(Context::kDepthTestEnabled, testWanted || write);
    context.StoreState(Context::kDepthWriteEnabled, write);
    context.StoreState(Context::kDepthFunc, write && !testWanted ? Context::kAlways : Context::kLessEqual);

    GFXMaterialColors& colors = inputs.oMaterialColors;
    // Must precede the three reads below, which take the colours that it brings up to date.
    colors.Update(*material, overrides, inputs.iGlobalAmbient);
    pass.iDiffuse = colors.GetDiffuse();
    pass.iSpecular = colors.GetSpecular();
    pass.iFresnel = colors.GetFresnel();

    const bool textureAlpha = HasMap0Alpha();
    // Map alpha calls for blending in alpha mode 0 only; in mode 1 it leads to the alpha test
    // further down.
    pass.bLayerAlpha = textureAlpha && material->GetAlphaMode() == 0;
    // The material's byte becomes 0..1 before the override is mixed in: 255 is 1.0 and 51 is 0.2.
    // The pass's own opacity then scales the result.
    pass.fEffectiveOpacity = pass.fOpacity * GFXColorMix::MixFloat(float(material->iOpacity) / 255.0f, overrides.aOpacity);
    pass.bBlendNeeded = pass.fEffectiveOpacity < 1.0f || pass.bLayerAlpha || (material->iFlags & Material::kFlagBlend) ||
                        (material->iFlags2 & Material::kFlags2VertexColorAlpha) || material->iCombineMode == 8 || material->iCombineMode == 11;
    const bool additive = (material->iFlags & Material::kFlagAdditive) != 0;
    const bool thresholdSet = (material->iFlags2 & Material::kFlags2OpacityThreshold) != 0;
    const float threshold = thresholdSet ? GFXColorMix::MixFloat(float(material->iOpacityThreshold) / 255.0f, overrides.aOpacityThreshold) : 0.0f;
    bool alphaTest = false;
    // Blending weighs the source by its alpha. An additive material or pass adds to the target,
    // while others cover it by the remaining share.
    if (pass.bBlendNeeded || pass.bAdditive)
    {
        context.StoreState(Context::kBlendEnabled, 1);
        context.StoreState(Context::kBlendSrcFactor, Context::kSrcAlpha);
        context.StoreState(Context::kBlendDstFactor, additive || pass.bAdditive ? Context::kOne : Context::kOneMinusSrcAlpha);
        // A blended draw that writes depth is tested even with threshold 0: otherwise its fully
        // transparent pixels would still enter the depth buffer and hide what is drawn behind them
        // later.
        alphaTest = threshold >= 1e-6f || write;
    }
    else if (additive)
    {
        // With no need for alpha, an additive material adds its colour at full strength.
        context.StoreState(Context::kBlendEnabled, 1);
        context.StoreState(Context::kBlendSrcFactor, Context::kOne);
        context.StoreState(Context::kBlendDstFactor, Context::kOne);
    }
    else if (material->GetAlphaMode() == 1 && textureAlpha)
    {
        // Cut-out drawing: pixels are kept or dropped by the threshold, without blending.
        context.StoreState(Context::kBlendEnabled, 0);
        alphaTest = true;
    }
    else
        context.StoreState(Context::kBlendEnabled, 0);
    context.StoreState(Context::kAlphaTestEnabled, alphaTest);
    // Stored as 0 when the test is off, so that an unused threshold does not count as a change.
    context.StoreStateFloat(Context::kAlphaRef, alphaTest ? threshold : 0.0f);
    pass.bAlphaTest = alphaTest;
}

inline void GFXDevice::SetupDrawFogState(Context& context)
{
    const InputDatas& inputs = *pInputDatas;
    // Height fog needs `aProgramSwitches[0]`; without it, such a scene is drawn with no fog here.
    const bool fog = inputs.bFog && inputs.fFogDensity > 0.0f && (!inputs.bHeightFog || aProgramSwitches[0]);
    context.StoreState(Context::kFogEnabled, fog);
    // The other fog words keep their old values, which do not matter while fog is off.
    if (!fog)
        return;
    context.StoreStateFloat(Context::kFogDensity, inputs.fFogDensity);
    // The base pass has already brought in the fog's colour. Additive passes fade to black
    // instead, or each would add that colour again.
    context.StoreState(Context::kFogColor, inputs.oPass.bAdditive ? kBlack : inputs.iFogColor);
    context.StoreStateFloat(Context::kFogParams0, inputs.aFogParams[1]);
    context.StoreStateFloat(Context::kFogParams1, inputs.aFogParams[2]);
}

inline void GFXDevice::SetupDrawMaterialColors(Context& context, bool lights)
{
    const InputDatas& inputs = *pInputDatas;
    const GFXMeshPass& pass = inputs.oPass;
    const Material* material = inputs.pMaterial;
    // Flat shading is enough only when neither material nor lights vary the colour over a
    // triangle.
    context.StoreState(Context::kShadeModel, !material && !lights ? Context::kShadeFlat : Context::kShadeSmooth);
    if (!material)
    {
        if (!lights)
        {
            context.StoreState(Context::kColor, 0x808080FF);
            return;
        }
        // A lit draw without a material shows the lights' own colours: white diffuse and specular,
        // with nothing added.
        context.StoreState(Context::kMaterialEmissive, kBlack);
        context.StoreState(Context::kMaterialAmbient, kBlack);
        context.StoreState(Context::kMaterialDiffuse, 0xFFFFFFFF);
        context.StoreState(Context::kMaterialSpecular, 0xFFFFFFFF);
        context.StoreState(Context::kMaterialShininess, 1);
        return;
    }
    // The blend state brought the mixed colours up to date for this pass.
    const GFXMaterialColors& colors = inputs.oMaterialColors;
    const uint8 baked = (material->iFlags & Material::kFlagBakedLighting) ? material->iBakedLightingMode : 0;
    const bool colorBuffer = inputs.pVertexBuffer2 && inputs.pVertexBuffer2->HasComponent(GFXVertexBuffer::kColor);
    // Baked lighting takes the place of emissive and ambient, but only when its data is there:
    // modes 1 and 2 need the colour buffer, mode 3 both the lightmap and its coordinates.
    // Otherwise the usual base colour stays, so the mesh is not left without it.
    uint32 base = 0;
    if (!(((baked == 1 || baked == 2) && colorBuffer) || (baked == 3 && inputs.pLightmapCoordBuffer && inputs.pLightmapTexture)))
        base = colors.GetEmissiveAndAmbient();
    // Doubling applies only where neither fragment programs nor texture combining are available.
    const bool doubled = !oCaps.bFragmentPrograms && !oCaps.bTextureCombine;
    const auto twice = [doubled](uint32 color) { return doubled ? GFXColorMix::Double(color) : color; };
    context.StoreState(Context::kMaterialEmissive, twice(base));
    if (!lights)
    {
        // With lighting off GL ignores the material colours, so the base colour goes out as the
        // plain colour.
        context.StoreState(Context::kColor, twice(base));
        return;
    }
    // Ambient light is already part of the emissive base; a colour here would add it twice.
    context.StoreState(Context::kMaterialAmbient, 0);
    context.StoreState(Context::kMaterialDiffuse, twice(pass.iDiffuse));
    context.StoreState(Context::kMaterialSpecular, pass.iSpecular);
    context.StoreState(Context::kMaterialShininess, colors.GetShininess());
    context.StoreState(Context::kColor, pass.iDiffuse);
}

inline void GFXDevice::SetupDrawLights(Context& context, bool lights)
{
    const InputDatas& inputs = *pInputDatas;
    const Material* material = inputs.pMaterial;
    // All four conditions must hold. Such a draw then gets no lights from this step, and its
    // lighting state is switched off.
    const bool perPixel = aProgramSwitches[1] && material && (material->iFlags & Material::kFlagPerPixelLighting) && inputs.oPass.bPerPixelAllowed;
    auto& dirLights = context.EditDirLights();
    auto& pointLights = context.EditPntLights();
    // Emptied before the early return, so that an unlit draw does not keep the previous draw's
    // lights.
    dirLights.RemoveAll(false, false);
    pointLights.RemoveAll(false, false);
    if (!lights || perPixel)
    {
        context.StoreState(Context::kLightingEnabled, 0);
        return;
    }
    context.StoreState(Context::kLightingEnabled, 1);
    // The fixed pipeline lights in the object's space; programs take world values.
    const bool objectSpace = IsFixedFunctionBackend();
    // Fetched only for the fixed pipeline, since the call may have to invert the model matrix.
    const Matrix44* inverse = objectSpace ? &GetInverseModelMatrix() : nullptr;
    for (const GFXLight* light : inputs.aLights[InputDatas::kPassDirectionalLights])
    {
        // `aVector` is a direction for directional lights and a position for the others. In object
        // space the direction is also negated, while programs get it as stored.
        Vector3 direction(light->aVector[0], light->aVector[1], light->aVector[2]);
        if (objectSpace)
            direction = -inverse->TransformVector(direction);
        dirLights.Add({light->iColor, direction});
    }
    // Point then unshaded lights, which lie next to each other: a loop over a list of the two would
    // build it on the stack at every draw.
    static_assert(InputDatas::kPassUnshadedLights == InputDatas::kPassPointLights + 1, "point and unshaded lists are neighbours");
    for (uint32 list = InputDatas::kPassPointLights; list <= InputDatas::kPassUnshadedLights; ++list)
        for (const GFXLight* light : inputs.aLights[list])
        {
            Vector3 position(light->aVector[0], light->aVector[1], light->aVector[2]);
            if (objectSpace)
                position = inverse->TransformPoint(position);
            pointLights.Add({light->iColor, position, light->fInverseRange});
        }
}
}
