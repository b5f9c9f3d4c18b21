/*
 * Programs the fixed-function texture units for the current material pass. The fragment
 * descriptor, the pass opacity and the device caps select a combiner plan from a cache; each unit
 * in the plan then has its texture binding set up first and its combiner operations and sources
 * second. Units past the plan go to ClearStagesFrom, as an earlier material may have used more of
 * them. Without a current context nothing is touched and the call still succeeds.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCombinerPlan.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"

namespace Quorin::EngineCore
{
bool GFXDevice::SetupMaterialFixedFunction()
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return true;
    using Stage = GFXDeviceContext::Stage;
    using Plan = GFXCombinerPlan;
    const GFXMeshPass& pass = pInputDatas->oPass;
    FragmentProgramDescriptor& descriptor = pProgramCaches->oFragmentDescriptor;
    // Clamped before the cast below, since converting a float outside the range of uint32 is
    // undefined; an opacity of 0.5 gives 127.5, which truncates to 127.
    float opacity = pass.fEffectiveOpacity * 255.0f;
    opacity = opacity < 0.0f ? 0.0f : (opacity > 255.0f ? 255.0f : opacity);
    context->SetState(GFXDeviceContext::kTextureEnvColor, uint32(opacity));

    const Plan& plan = pProgramCaches->oCombinerPlan.Get({descriptor.iCombineMode, descriptor.bVertexColorAlpha != 0, descriptor.bLightmapAdd != 0, pass.bLayerAlpha,
                                   pass.fEffectiveOpacity},
                                  oCaps);
    if (plan.bUnsupported)
        Log::Warning(LogCategory::kRendering, "FFP : Material texture combinaison not currently supported");
    // Written back only after the plan was chosen from the old mode, so later readers of the
    // descriptor see the mode that the plan uses.
    descriptor.iCombineMode = plan.iMode;
    for (uint32 unit = 0; unit < plan.iCount; ++unit)
    {
        const Plan::Unit& combiner = plan.aUnits[unit];
        switch (combiner.iBinding)
        {
        case Plan::kBindMap0: SetupEffectMap0Stage(unit); break;
        case Plan::kBindMap1: SetupEffectMap1Stage(unit); break;
        case Plan::kBindLightmap: SetupLightmapStage(unit); break;
        default: SetupDefaultStage(unit); break;
        }
        // Only what changes is marked: llvmpipe builds a new fragment program for every combiner call.
        const Stage& current = context->GetStage(unit);
        // Compares with what the binding setup above left in the stage, so it has to run after the
        // switch.
        const auto set = [&](uint32 Stage::*field, uint8 value, uint32 dirtyBit)
        {
            if (current.*field != value)
                context->SetStage(unit, field, uint32(value), dirtyBit);
        };
        set(&Stage::iColorOp, combiner.iColorOp, Stage::kDirtyColorOp);
        set(&Stage::iAlphaOp, combiner.iAlphaOp, Stage::kDirtyAlphaOp);
        constexpr uint32 Stage::*kColor[3] = {&Stage::iColorSource0, &Stage::iColorSource1, &Stage::iColorSource2};
        constexpr uint32 Stage::*kAlpha[3] = {&Stage::iAlphaSource0, &Stage::iAlphaSource1, &Stage::iAlphaSource2};
        // The shifts need the dirty bits of the three sources to be consecutive: i = 2 marks the
        // bit two places above that of source 0.
        for (uint32 i = 0; i < 3; ++i)
        {
            set(kColor[i], combiner.aColor[i], Stage::kDirtyColorSource0 << i);
            set(kAlpha[i], combiner.aAlpha[i], Stage::kDirtyAlphaSource0 << i);
        }
    }
    // A plan of two units clears from unit 2 on.
    ClearStagesFrom(plan.iCount);
    return true;
}
}
