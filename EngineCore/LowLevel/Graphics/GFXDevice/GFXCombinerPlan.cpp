#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCombinerPlan.h"

#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"

namespace Quorin::EngineCore
{
GFXCombinerPlan::Unit& GFXCombinerPlan::Add(uint8 binding, uint8 colorOp, uint8 c0, uint8 c1, uint8 c2, uint8 alphaOp, uint8 a0, uint8 a1, uint8 a2)
{
    Unit& unit = aUnits[iCount++];
    unit = {binding, colorOp, {c0, c1, c2}, alphaOp, {a0, a1, a2}};
    return unit;
}

GFXCombinerPlan GFXCombinerPlan::Build(const Inputs& inputs, const GFXDeviceCaps& caps)
{
    GFXCombinerPlan plan;
    plan.iMode = inputs.iCombineMode;
    if (inputs.iCombineMode > kHighestMode)
    {
        plan.bUnsupported = true;
        return plan;
    }
    if (!caps.bTextureCombine)
    {
        if (inputs.iCombineMode != 0)
            plan.Add(kBindMap0, kModulate, kTexture, kPrimary, 0, kModulate, kTexture, kPrimary);
        return plan;
    }
    if (!plan.TryMode(inputs.iCombineMode, inputs, caps))
    {
        plan = GFXCombinerPlan();
        plan.iMode = 1;
        plan.TryMode(1, inputs, caps);
    }
    return plan;
}

const GFXCombinerPlan& GFXCombinerPlan::Memo::Rebuild(const Inputs& inputs, const GFXDeviceCaps& caps, uint64 inputsKey, uint64 capsKey)
{
    oPlan = Build(inputs, caps);
    iInputsKey = inputsKey;
    iCapsKey = capsKey;
    bKnown = true;
    return oPlan;
}

bool GFXCombinerPlan::TryMode(uint8 mode, const Inputs& inputs, const GFXDeviceCaps& caps)
{
    const uint32 units = caps.iMaxTextureUnits < kMaxUnits ? caps.iMaxTextureUnits : kMaxUnits;
    const bool lightmap = inputs.bLightmapAdd && caps.bTextureCombineModes;
    const bool crossbar = caps.bTextureCrossbar;
    const auto addLightmap = [&]
    {
        if (lightmap)
            Add(kBindLightmap, kAdd, kPrimary, kTexture, 0, kReplace, kPrimary);
    };
    // What the first effect map combines with: the primary colour, or the lightmap's result before it.
    const uint8 in = lightmap ? kPrevious : kPrimary;
    switch (mode)
    {
    case 0:
        addLightmap();
        Add(kBindDefault, kModulate2, in, kTexture, 0, kModulate, kConstant, inputs.bVertexColorAlpha ? kPrimary : kTexture);
        return true;
    case 1:
    {
        addLightmap();
        Unit& unit = Add(kBindMap0, kModulate2, in, kTexture, 0, kModulate, kConstant, kTexture);
        if (inputs.bVertexColorAlpha && inputs.bLayerAlpha)
        {
            if (inputs.fOpacity > 0.999999f)
                unit.aAlpha[0] = kPrimary;
            else if (iCount < units)
                Add(kBindDefault, kReplace, kPrevious, 0, 0, kModulate, kPrevious, kPrimary);
        }
        else if (inputs.bVertexColorAlpha)
            unit.aAlpha[1] = kPrimary;
        return true;
    }
    case 2:
    case 8:
    case 9:
        if (lightmap && units < 3)
            return false;
        addLightmap();
        if (mode == 2)
        {
            Add(kBindMap0, kModulate, in, kTexture, 0, kModulate, kConstant, kTexture);
            Add(kBindMap1, kModulate2, kPrevious, kTexture, 0, kReplace, kPrevious);
        }
        else
        {
            Add(kBindMap0, kModulate2, in, kTexture, 0, kModulate, kConstant, kTexture);
            if (mode == 8)
                Add(kBindMap1, kReplace, kPrevious, 0, 0, kModulate, kPrevious, kTexture);
            else
                Add(kBindMap1, kInterpolate, kPrevious, kTexture, kPrevious, kModulate, kPrevious, kTexture);
        }
        return true;
    case 3:
    case 4:
    case 6:
    case 7:
    {
        if (lightmap || ((mode == 6 || mode == 7) && !caps.bTextureCombineModes))
            return false;
        // The blend of the two maps: with the crossbar on one unit from both textures, else on the
        // second unit from the first's result. Modes 3, 4, then 6 and 7.
        struct Blend
        {
            uint8 iOp, aSources[3];
        };
        constexpr Blend kCrossbar[3] = {{kInterpolate, {kTexture0, kTexture1, kPrimary}}, {kInterpolate, {kTexture1, kTexture0, kTexture1}},
                                        {kAdd, {kTexture0, kTexture1, 0}}};
        constexpr Blend kChained[3] = {{kInterpolate, {kPrevious, kTexture, kPrimary}}, {kInterpolate, {kTexture, kPrevious, kTexture}},
                                       {kAdd, {kTexture, kPrevious, 0}}};
        const uint32 row = mode == 3 ? 0 : (mode == 4 ? 1 : 2);
        if (crossbar && units >= 2)
        {
            const Blend& blend = kCrossbar[row];
            Add(kBindMap0, blend.iOp, blend.aSources[0], blend.aSources[1], blend.aSources[2], kReplace, kTexture0);
            Add(kBindMap1, kModulate2, kPrevious, kPrimary, 0, kModulate, kPrevious, kConstant);
            return true;
        }
        if (units < 3)
            return false;
        const Blend& blend = kChained[row];
        Add(kBindMap0, kReplace, kTexture, 0, 0, kReplace, kTexture);
        Add(kBindMap1, blend.iOp, blend.aSources[0], blend.aSources[1], blend.aSources[2], kReplace, kPrevious);
        Add(kBindDefault, kModulate2, kPrevious, kPrimary, 0, kModulate, kPrevious, kConstant);
        return true;
    }
    default: return false;
    }
}
}
