/*
 * Turns a material's combine mode and a few flags into a list of texture-environment units for the
 * fixed pipeline. Build screens out modes and hardware that need no real plan, then hands the rest
 * to TryMode, which appends units through Add; a mode TryMode refuses is planned again as mode 1.
 * Unit order is the order of evaluation, since later units read the previous one's result. Memo
 * keeps the last plan with the keys it was built from, so whatever Build starts to read must also
 * go into those keys.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCombinerPlan.h"

#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"

namespace Quorin::EngineCore
{
// There is no bounds check here. The longest lists TryMode makes have three units (the lightmap
// and two maps, or the chained blend), which fits the four slots. The returned reference points
// into the fixed array, so it stays valid while further units are added; mode 1 relies on that.
GFXCombinerPlan::Unit& GFXCombinerPlan::Add(const Unit& unit)
{
    aUnits[iCount] = unit;
    return aUnits[iCount++];
}

GFXCombinerPlan GFXCombinerPlan::Build(const Inputs& inputs, const GFXDeviceCaps& caps)
{
    GFXCombinerPlan plan;
    plan.iMode = inputs.iCombineMode;
    // Mode 12, for example, comes back with no units, its own number in iMode and the unsupported
    // flag set, and is not replaced by mode 1.
    if (inputs.iCombineMode > kHighestMode)
    {
        plan.bUnsupported = true;
        return plan;
    }
    // Without the combine functions the plan has at most one unit, texture times primary colour.
    // Mode 0 gets an empty plan, and iMode still reports the mode asked for, not a fall-back.
    if (!caps.bTextureCombine)
    {
        if (inputs.iCombineMode != 0)
            plan.Add({.iBinding = kBindMap0,
                      .iColorOp = kCombineModulate,
                      .aColor = {kSourceTexture, kSourcePrimary},
                      .iAlphaOp = kCombineModulate,
                      .aAlpha = {kSourceTexture, kSourcePrimary}});
        return plan;
    }
    if (!plan.TryMode(inputs.iCombineMode, inputs, caps))
    {
        // The refused attempt is thrown away whole, so that mode 1 starts from a count of zero.
        // Modes 5, 10 and 11 have no case in TryMode and end up here too.
        plan = GFXCombinerPlan();
        plan.iMode = 1;
        plan.TryMode(1, inputs, caps);
    }
    return plan;
}

// The slow path of Get, which has already packed both keys. The result refers to the memo's own
// plan, so the next rebuild overwrites what an earlier caller still holds.
const GFXCombinerPlan& GFXCombinerPlan::Memo::Rebuild(const Inputs& inputs, const GFXDeviceCaps& caps, uint64 inputsKey, uint64 capsKey)
{
    oPlan = Build(inputs, caps);
    iInputsKey = inputsKey;
    iCapsKey = capsKey;
    bKnown = true;
    return oPlan;
}

// Each refusal comes before the first Add, and the number of units a mode needs decides whether it
// can be drawn.
bool GFXCombinerPlan::TryMode(uint8 mode, const Inputs& inputs, const GFXDeviceCaps& caps)
{
    const uint32 units = caps.iMaxTextureUnits < kMaxUnits ? caps.iMaxTextureUnits : kMaxUnits;
    // Where the extra combine modes are missing, the lightmap is dropped and the mode is planned
    // as if none had been asked for.
    const bool lightmap = inputs.bLightmapAdd && caps.bTextureCombineModes;
    const bool crossbar = caps.bTextureCrossbar;
    const auto addLightmap = [&]
    {
        if (lightmap)
            Add({.iBinding = kBindLightmap,
                 .iColorOp = kCombineAdd,
                 .aColor = {kSourcePrimary, kSourceTexture},
                 .iAlphaOp = kCombineReplace,
                 .aAlpha = {kSourcePrimary}});
    };
    // What the first effect map combines with: the primary colour, or the lightmap's result before it.
    const uint8 in = lightmap ? kSourcePrevious : kSourcePrimary;
    switch (mode)
    {
    case 0:
        addLightmap();
        // Mode 0 reads no material map: the default texture fills the unit, and the vertex alpha,
        // when wanted, takes the place of the texture's alpha.
        Add({.iBinding = kBindDefault,
             .iColorOp = kCombineModulate2,
             .aColor = {in, kSourceTexture},
             .iAlphaOp = kCombineModulate,
             .aAlpha = {kSourceConstant, inputs.bVertexColorAlpha ? kSourcePrimary : kSourceTexture}});
        return true;
    case 1:
    {
        addLightmap();
        Unit& unit = Add({.iBinding = kBindMap0,
                          .iColorOp = kCombineModulate2,
                          .aColor = {in, kSourceTexture},
                          .iAlphaOp = kCombineModulate,
                          .aAlpha = {kSourceConstant, kSourceTexture}});
        // Constant, texture and vertex alpha are three factors, but one modulate takes two. At an
        // opacity above 0.999999 the constant gives way to the vertex alpha and one unit is
        // enough. Below that, a further unit multiplies the vertex alpha in, if one is left: with
        // two units and a lightmap both are used by now, and the vertex alpha is left out.
        if (inputs.bVertexColorAlpha && inputs.bLayerAlpha)
        {
            if (inputs.fOpacity > 0.999999f)
                unit.aAlpha[0] = kSourcePrimary;
            else if (iCount < units)
                Add({.iBinding = kBindDefault,
                     .iColorOp = kCombineReplace,
                     .aColor = {kSourcePrevious},
                     .iAlphaOp = kCombineModulate,
                     .aAlpha = {kSourcePrevious, kSourcePrimary}});
        }
        else if (inputs.bVertexColorAlpha)
            unit.aAlpha[1] = kSourcePrimary;
        return true;
    }
    case 2:
    case 8:
    case 9:
        // The lightmap takes a unit ahead of the two maps, so together they need three.
        if (lightmap && units < 3)
            return false;
        addLightmap();
        if (mode == 2)
        {
            Add({.iBinding = kBindMap0,
                 .iColorOp = kCombineModulate,
                 .aColor = {in, kSourceTexture},
                 .iAlphaOp = kCombineModulate,
                 .aAlpha = {kSourceConstant, kSourceTexture}});
            Add({.iBinding = kBindMap1,
                 .iColorOp = kCombineModulate2,
                 .aColor = {kSourcePrevious, kSourceTexture},
                 .iAlphaOp = kCombineReplace,
                 .aAlpha = {kSourcePrevious}});
        }
        else
        {
            Add({.iBinding = kBindMap0,
                 .iColorOp = kCombineModulate2,
                 .aColor = {in, kSourceTexture},
                 .iAlphaOp = kCombineModulate,
                 .aAlpha = {kSourceConstant, kSourceTexture}});
            if (mode == 8)
                Add({.iBinding = kBindMap1,
                     .iColorOp = kCombineReplace,
                     .aColor = {kSourcePrevious},
                     .iAlphaOp = kCombineModulate,
                     .aAlpha = {kSourcePrevious, kSourceTexture}});
            else
                Add({.iBinding = kBindMap1,
                     .iColorOp = kCombineInterpolate,
                     .aColor = {kSourcePrevious, kSourceTexture, kSourcePrevious},
                     .iAlphaOp = kCombineModulate,
                     .aAlpha = {kSourcePrevious, kSourceTexture}});
        }
        return true;
    case 3:
    case 4:
    case 6:
    case 7:
    {
        // The blends read the primary colour directly and leave no place for a lightmap before
        // them; modes 6 and 7 add, which needs the extra combine modes.
        if (lightmap || ((mode == 6 || mode == 7) && !caps.bTextureCombineModes))
            return false;
        // The blend of the two maps: with the crossbar on one unit from both textures, else on the
        // second unit from the first's result. Modes 3, 4, then 6 and 7.
        struct Blend
        {
            uint8 iOp, aSources[3];
        };
        constexpr Blend kCrossbar[3] = {{kCombineInterpolate, {kSourceTexture0, kSourceTexture1, kSourcePrimary}}, {kCombineInterpolate, {kSourceTexture1, kSourceTexture0, kSourceTexture1}},
                                        {kCombineAdd, {kSourceTexture0, kSourceTexture1, 0}}};
        constexpr Blend kChained[3] = {{kCombineInterpolate, {kSourcePrevious, kSourceTexture, kSourcePrimary}}, {kCombineInterpolate, {kSourceTexture, kSourcePrevious, kSourceTexture}},
                                       {kCombineAdd, {kSourceTexture, kSourcePrevious, 0}}};
        // Modes 6 and 7 share the additive row and so give the same units.
        const uint32 row = mode == 3 ? 0 : (mode == 4 ? 1 : 2);
        if (crossbar && units >= 2)
        {
            const Blend& blend = kCrossbar[row];
            Add({.iBinding = kBindMap0,
                 .iColorOp = blend.iOp,
                 .aColor = {blend.aSources[0], blend.aSources[1], blend.aSources[2]},
                 .iAlphaOp = kCombineReplace,
                 .aAlpha = {kSourceTexture0}});
            // Binding the second map here is what lets the unit before it read that map through
            // the crossbar; this unit itself only applies the primary colour and the constant
            // alpha.
            Add({.iBinding = kBindMap1,
                 .iColorOp = kCombineModulate2,
                 .aColor = {kSourcePrevious, kSourcePrimary},
                 .iAlphaOp = kCombineModulate,
                 .aAlpha = {kSourcePrevious, kSourceConstant}});
            return true;
        }
        // Without the crossbar a unit sees only its own texture and the previous result, so
        // loading, blending and lighting take one unit each.
        if (units < 3)
            return false;
        const Blend& blend = kChained[row];
        Add({.iBinding = kBindMap0,
             .iColorOp = kCombineReplace,
             .aColor = {kSourceTexture},
             .iAlphaOp = kCombineReplace,
             .aAlpha = {kSourceTexture}});
        Add({.iBinding = kBindMap1,
             .iColorOp = blend.iOp,
             .aColor = {blend.aSources[0], blend.aSources[1], blend.aSources[2]},
             .iAlphaOp = kCombineReplace,
             .aAlpha = {kSourcePrevious}});
        // Neither function reads the default texture, but a GL texture unit combines only while it
        // has a texture enabled.
        Add({.iBinding = kBindDefault,
             .iColorOp = kCombineModulate2,
             .aColor = {kSourcePrevious, kSourcePrimary},
             .iAlphaOp = kCombineModulate,
             .aAlpha = {kSourcePrevious, kSourceConstant}});
        return true;
    }
    default: return false;
    }
}
}
