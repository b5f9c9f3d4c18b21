#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLightingPasses.h"
#include "EngineCore/LowLevel/Graphics/GFXBakedLighting.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Passes = GFXLightingPasses;
// Black with its full factor: what additive passes force emissive and ambient to.
constexpr uint32 kBlackOverride = 0x000000FF;

// Makes `list` hold `count` lights from `from` on. Keyed on the light records' addresses: a list that
// already holds these lights in this order stays, and lights moved or recoloured in place are read
// through the same addresses.
using LightList = Array<const GFXLight*, kMemoryTagNone>;

// Out of line: the lists mostly stay, and the growth this may need would crowd the passes' loop.
[[gnu::noinline]] void RefillPassList(LightList& list, const GFXLight* const* from, uint32 count)
{
    list.RemoveAll(false, false);
    for (uint32 k = 0; k < count; ++k)
        list.Add(from[k]);
}

void FillPassList(LightList& list, const GFXLight* const* from, uint32 count)
{
    // A plain loop: lists are a few lights long, shorter than a call to compare memory.
    uint32 same = 0;
    if (list.GetCount() == count)
        while (same < count && list[same] == from[same])
            ++same;
    if (list.GetCount() != count || same != count)
        RefillPassList(list, from, count);
}
}

void GFXDevice::SetLightCaps(bool perPixel, uint32 directional, uint32 point, uint32 unshaded)
{
    uint32* caps = perPixel ? oLightCaps.aPixel : oLightCaps.aVertex;
    caps[0] = directional;
    caps[1] = point;
    caps[2] = unshaded;
    UpdateLightLimits();
}

void GFXDevice::UpdateLightLimits()
{
    aLightLimits[0] = Passes::ChooseLimits(oLightCaps, false, iMaxVertexLights);
    aLightLimits[1] = Passes::ChooseLimits(oLightCaps, true, iMaxPixelLights);
}

void GFXDevice::SetScissorToPassLights()
{
    const InputDatas& inputs = *pInputDatas;
    Matrix44 viewProjection;
    viewProjection.Multiply(inputs.mProjection, inputs.mView);
    float bounds[4] = {1e6f, 1e6f, -1e6f, -1e6f};
    for (const uint32 list : {InputDatas::kPassPointLights, InputDatas::kPassUnshadedLights})
        for (const GFXLight* light : inputs.aLights[list])
        {
            const float r = light->fInverseRange < 1e-6f && light->fInverseRange > -1e-6f ? 0.0f : 1.0f / light->fInverseRange;
            float box[4];
            Passes::ComputeScreenBoundsOfBox(box, viewProjection, Vector3(light->aVector[0], light->aVector[1], light->aVector[2]), Vector3(r, r, r));
            bounds[0] = box[0] < bounds[0] ? box[0] : bounds[0];
            bounds[1] = box[1] < bounds[1] ? box[1] : bounds[1];
            bounds[2] = box[2] > bounds[2] ? box[2] : bounds[2];
            bounds[3] = box[3] > bounds[3] ? box[3] : bounds[3];
        }
    for (float& bound : bounds)
        bound = bound < -1.0f ? -1.0f : (bound > 1.0f ? 1.0f : bound);
    SetScissorFromBounds(bounds);
}

bool GFXDevice::DrawLightingPasses(float depthBiasBase, uint32 group, bool previous)
{
    InputDatas& inputs = *pInputDatas;
    GFXMeshPass& pass = inputs.oPass;
    GFXMaterialOverrides& overrides = inputs.oOverrides;
    const GFXDrawMaterial* material = inputs.pMaterial;
    GFXDeviceContext* context = GetCurrentContext();
    if (!context || !material)
        return false;
    const auto* groupLists = &inputs.aLights[group ? InputDatas::kSecondDirectionalLights : InputDatas::kDirectionalLights];
    const uint32 counts[Passes::kListCount] = {groupLists[0].GetCount(), groupLists[1].GetCount(), groupLists[2].GetCount()};
    const uint32 total = counts[0] + counts[1] + counts[2];
    bool lit = false;
    if (total > 0)
    {
        GFXMaterialColors& colors = inputs.oMaterialColors;
        colors.Update(*material, overrides, inputs.iGlobalAmbient);
        // Vertices without normals take no light, on either pipeline: their colours are the material's
        // and the baked lighting's alone.
        lit = (colors.GetDiffuse() > 0xFF || colors.GetSpecular() > 0xFF) && inputs.pVertexBuffer &&
              inputs.pVertexBuffer->HasComponent(GFXVertexBuffer::kNormal);
    }
    else if (previous)
        return false;

    const bool savedPermission = pass.bPerPixelAllowed;
    const uint32 savedEmissive = overrides.iEmissive, savedAmbient = overrides.iAmbient;
    pass.bPerPixelAllowed = group == 0 && savedPermission;
    const bool perPixel = lit && aProgramSwitches[1] && (material->iFlags & GFXDrawMaterial::kFlagPerPixelLighting) && pass.bPerPixelAllowed;
    // Worked out when the caps or the per-pass settings change.
    const Passes::Limits limits = aLightLimits[perPixel ? 1 : 0];
    const uint32 lightPasses = Passes::CountPasses(limits, counts, lit);
    uint32 passes = lightPasses;
    // The fixed pipeline lays baked vertex-colour lighting down in a pass of its own, before the lights.
    const uint8 baked = (material->iFlags & GFXDrawMaterial::kFlagBakedLighting) ? material->iBakedLightingMode : 0;
    const bool basePass = !previous && inputs.pVertexBuffer2 && inputs.pVertexBuffer2->HasComponent(GFXVertexBuffer::kColor) &&
                          GFXBakedLighting::BakesVertexColors(baked) && !aProgramSwitches[0];
    passes += basePass ? 1 : 0;

    // Saved at the first pass that cuts it, which only these passes do; restored only then.
    uint32 savedScissor[4] = {};
    bool scissorCut = false;
    Passes::Cursor cursor;
    // Sets pass `i` up; false for a pass held back.
    const auto preparePass = [&](uint32 i) __attribute__((always_inline))
    {
        pass.bAdditive = i > 0 || previous;
        pass.fDepthBias = -depthBiasBase - (pass.bAdditive ? 1.0f : 0.0f);
        if (pass.bAdditive)
            overrides.iEmissive = overrides.iAmbient = kBlackOverride;
        const bool takes = lit && (pass.bAdditive || !basePass);
        // Lights that fit one pass are each list's first up to its cap: the split has nothing to
        // work out (the total fits the pass, or there would be more).
        const bool whole = lightPasses == 1;
        if (takes && !whole)
            Passes::TakePass(limits, counts, cursor);
        for (uint32 list = 0; list < Passes::kListCount; ++list)
        {
            const uint32 cap = limits.aCaps[list];
            const uint32 taken = !takes ? 0 : (!whole ? cursor.aTaken[list] : (counts[list] < cap ? counts[list] : cap));
            FillPassList(inputs.aLights[InputDatas::kPassDirectionalLights + list], groupLists[list].GetData() + cursor.aFirst[list], taken);
        }
        if (inputs.iPassSelection != InputDatas::kPassesAll && pass.bAdditive != (inputs.iPassSelection == InputDatas::kPassesAdditive))
        {
            inputs.bAdditivePassesHeldBack = inputs.bAdditivePassesHeldBack || pass.bAdditive;
            return false;
        }
        // Additive per-pixel point lights reach only part of the screen.
        if (pass.bAdditive && perPixel && inputs.aLights[InputDatas::kPassDirectionalLights].GetCount() == 0)
        {
            if (!scissorCut)
            {
                for (uint32 k = 0; k < 4; ++k)
                    savedScissor[k] = context->GetState(Context::kScissorX + k);
                scissorCut = true;
            }
            SetScissorToPassLights();
        }
        // The first pass draws with the overrides the colours were brought up to date with above.
        if (total > 0 && !pass.bAdditive)
            inputs.oMaterialColors.HoldForNextUpdate();
        return true;
    };
    bool drawn = true;
    // A draw mostly takes one pass: it goes straight to it, with nothing of a loop kept over the call.
    if (passes == 1)
        drawn = !preparePass(0) || DrawMeshPass();
    else
        for (uint32 i = 0; i < passes && drawn; ++i)
            if (preparePass(i))
                drawn = DrawMeshPass();

    // A pass that stopped before its blend state leaves no hold for another material's draw.
    inputs.oMaterialColors.DropHold();
    pass.bAdditive = false;
    overrides.iEmissive = savedEmissive;
    overrides.iAmbient = savedAmbient;
    pass.bPerPixelAllowed = savedPermission;
    if (scissorCut)
        context->SetScissor(uint16(savedScissor[0]), uint16(savedScissor[1]), uint16(savedScissor[2]), uint16(savedScissor[3]));
    if (drawn)
    {
        // A draw of additive passes alone follows its base pass, which counted the lights.
        if (inputs.iPassSelection != InputDatas::kPassesAdditive)
        {
            aLightStatistics[0] += total;
            aLightStatistics[1] = total > aLightStatistics[1] ? total : aLightStatistics[1];
        }
        return true;
    }
    uint32& perPass = perPixel ? iMaxPixelLights : iMaxVertexLights;
    if (!lit || perPass < 2)
        return false;
    perPass -= 1;
    UpdateLightLimits();
    Log::WarningF(LogCategory::kRendering, perPixel ? "Falling back to max %d pixel light(s) per pass" : "Falling back to max %d vertex light(s) per pass",
                  int(perPass));
    return DrawLightingPasses(depthBiasBase, group, previous);
}
}
