/*
 * Draws shadows onto receiving geometry with fragment programs that read one or more shadow maps.
 * BeginShadowReceiverPass sets the blending and binds the maps, DrawShadowReceiversCascaded then
 * draws one receiver at a time, and EndShadowReceiverPass takes the pass flags back. For each
 * receiver SetupShadowReceiverPrograms lists the programs that suit light, filter and map kind,
 * takes the first that can be created and fills its constants in the layout of its Family. Begin
 * and the draws both read oShadowReceivers, so its maps should not change between them: the draws
 * set texture coordinates but bind no maps.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <initializer_list>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Codes = GFXStageCodes;

constexpr uint8 kReceiverFirstUniform = 5;
// uFPLight0Dir.
constexpr uint8 kReceiverLightUniform = 15;
constexpr float kReceiverSmallestOffset = 0.0000000001f;

// The uniform layouts of the receiver programs.
enum Family : uint8
{
    kCascadedEightTaps,
    kCascadedFourTaps,
    kCascadedOneTap,
    kSingleEightTaps,
    kSingleFourTaps,
    kSingleOneTap,
    kPointLight
};

struct Candidate
{
    uint32 iProgram;
    Family eFamily;
};

// Single-split programs by taps (eight, four, one), then lit, packed and fade.
constexpr uint32 kSinglePrograms[3][2][2][2] = {
    {{{84, 48}, {90, 70}}, {{86, 50}, {92, 72}}},
    {{{83, 47}, {89, 69}}, {{85, 49}, {91, 71}}},
    {{{81, 13}, {87, 67}}, {{82, 24}, {88, 68}}},
};

// What picks a receiver program: the cascade's splits, the filter (taps when filtered), the light
// term, the depth kind, the fade and the light's kind.
struct ReceiverForm
{
    uint32 iSplits = 1;
    bool bFiltered = false;
    uint8 iFilterSize = 0;
    bool bLit = false;
    bool bPacked = false;
    bool bFade = false;
    bool bDirectional = false;
    bool bPoint = false;
};

// The programs to try, best first: a filtered form falls back to fewer taps.
uint32 ListCandidates(const ReceiverForm& form, Candidate (&out)[3])
{
    const uint32 splits = form.iSplits;
    const bool filtered = form.bFiltered, lit = form.bLit, packed = form.bPacked, fade = form.bFade;
    const uint8 filterSize = form.iFilterSize;
    uint32 count = 0;
    // With four splits, filter size 8 and a light term the list becomes 34, 33, 32: eight taps,
    // four taps, one tap. That is also the longest list possible, which is why three entries are
    // enough.
    if (splits == 4 && filtered && filterSize == 8)
        out[count++] = {lit ? 34u : 23u, kCascadedEightTaps};
    if (splits == 4 && filtered && (filterSize == 8 || filterSize == 4))
        out[count++] = {lit ? 33u : 22u, kCascadedFourTaps};
    if (splits >= 2)
    {
        // Indexed by split count, then by the light term. Rows 0 and 1 only fill the table, as
        // this branch starts at two splits, and a count above 4 would read past its end. Two or
        // three splits have a one-tap form only, whatever the filter says.
        constexpr uint32 kOneTap[5][2] = {{0, 0}, {0, 0}, {15, 26}, {18, 29}, {21, 32}};
        out[count++] = {kOneTap[splits][lit], kCascadedOneTap};
        return count;
    }
    // The filtered single-map programs need a directional light; without one the list has just the
    // single entry added last.
    if (form.bDirectional && filtered && filterSize == 8)
        out[count++] = {kSinglePrograms[0][lit][packed][fade], kSingleEightTaps};
    if (form.bDirectional && filtered && (filterSize == 8 || filterSize == 4))
        out[count++] = {kSinglePrograms[1][lit][packed][fade], kSingleFourTaps};
    if (form.bPoint)
        out[count++] = {lit ? 25u : 14u, kPointLight};
    else
        out[count++] = {kSinglePrograms[2][lit][packed][fade], kSingleOneTap};
    return count;
}

// Determinant of the upper 3x3 part, the model matrix without its translation. Only its sign is
// used: a scale of (-1, 1, 1) gives -1 and marks the receiver as mirrored.
float ReceiverTurnDeterminant(const Matrix44& m)
{
    const float* a = m.m;
    return a[0] * (a[5] * a[10] - a[6] * a[9]) - a[1] * (a[4] * a[10] - a[6] * a[8]) + a[2] * (a[4] * a[9] - a[5] * a[8]);
}
}

// Without a current context this still returns true, but the pass flags stay unset and no state is
// touched.
bool GFXDevice::BeginShadowReceiverPass(bool additive, const float* subRect)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return true;
    const InputDatas& inputs = *pInputDatas;
    context->Reset();
    SetupViewport(1.0f, subRect);
    context->SetProjectionMatrix(inputs.mProjection);
    context->SetViewMatrix(inputs.mView);
    context->SetState(Context::kFillMode, Context::kFillSolid);
    context->SetState(Context::kPolygonOffsetEnabled, 1);
    context->SetState(Context::kStateWord48, inputs.bShadowOffset);
    context->SetStateFloat(Context::kPolygonOffset, -1.0f);
    context->SetState(Context::kCullFaceEnabled, 1);
    context->SetState(Context::kNormalizeEnabled, 0);
    context->SetState(Context::kBlendEnabled, 1);
    // The additive form adds the source to the target. The other one multiplies the target by the
    // source colour, so white leaves a pixel as it was and darker colours darken it.
    context->SetState(Context::kBlendSrcFactor, additive ? Context::kOne : Context::kZero);
    context->SetState(Context::kBlendDstFactor, additive ? Context::kOne : Context::kSrcColor);
    context->SetState(Context::kAlphaTestEnabled, 0);
    context->SetStateFloat(Context::kAlphaRef, 0.0f);
    context->SetState(Context::kDepthWriteEnabled, 0);
    context->SetState(Context::kFogEnabled, 1);
    context->SetStateFloat(Context::kFogDensity, inputs.fFogDensity);
    context->SetState(Context::kFogColor, inputs.iFogColor);
    context->SetState(Context::kLightingEnabled, 0);
    context->SetState(Context::kShadeModel, Context::kShadeFlat);
    context->SetState(Context::kColor, 0x000000FF);
    for (uint32 split = 0; split < kMaxShadowSplits; ++split)
    {
        // A depth map wins over a colour map in the same split. The first split with neither ends
        // the list, so the maps have to fill the splits from 0 upwards without a gap.
        const GFXTexture* map = oShadowReceivers.aDepthMaps[split] ? oShadowReceivers.aDepthMaps[split] : oShadowReceivers.aColorMaps[split];
        if (!map)
            break;
        SetupShadowMapUnit(*map, split);
    }
    bShadowReceiverPass = true;
    iDrawSourceFlags |= kDrawSourceShadowReceiver;
    return true;
}

// Binds one map and empties all stages above it. Units must therefore be set up in rising order:
// setting unit 0 after unit 1 would unbind the map in unit 1.
void GFXDevice::SetupShadowMapUnit(const GFXTexture& map, uint32 unit)
{
    GFXDeviceContext* context = GetCurrentContext();
    context->SetStage(unit, &Context::Stage::iTexture, map.GetDeviceHandle());
    context->SetStageSampler(unit, {.iWrapS = Codes::kWrapSecondClamp, .iWrapT = Codes::kWrapSecondClamp});
    for (uint32 above = unit + 1; above < context->GetStageCount(); ++above)
        context->SetStage(above, &Context::Stage::iTexture, 0u);
}

bool GFXDevice::EndShadowReceiverPass()
{
    bShadowReceiverPass = false;
    iDrawSourceFlags &= uint8(~kDrawSourceShadowReceiver);
    return true;
}

// Returns true on every path, so the result does not tell whether anything was drawn. The splits
// are counted here by the same rule as in BeginShadowReceiverPass, which keeps texture units and
// coordinate rows in step.
bool GFXDevice::DrawShadowReceiversCascaded(const Vector3* lightDirection, const Vector3* lightPosition, float range, float bias, bool fade)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return true;
    const InputDatas& inputs = *pInputDatas;
    context->SetModelMatrix(inputs.mModel);
    uint32 splits = 0;
    while (splits < kMaxShadowSplits && (oShadowReceivers.aDepthMaps[splits] || oShadowReceivers.aColorMaps[splits]))
    {
        context->SetStageTexGen(splits, Codes::kTexGenEye, oShadowReceivers.aTexGenRows[splits]);
        ++splits;
    }
    if (splits == 0)
        return true;
    // Mirrored receivers turn their faces inside out.
    context->SetState(Context::kCullFace, ReceiverTurnDeterminant(inputs.mModel) >= 0.0f ? Context::kFaceBack : Context::kFaceFront);
    if (!SetupVertexProgramInputs())
        return true;
    // The receiver programs exist only where fragment programs do.
    if (aProgramSwitches[1] && SetupShadowReceiverPrograms(splits, lightDirection, lightPosition, range, bias, fade))
        DrawCurrentPrimitives();
    // Also reached when no receiver program could be set up and the draw was skipped.
    ResetDrawSetup();
    return true;
}

bool GFXDevice::SetupShadowReceiverPrograms(uint32 splits, const Vector3* lightDirection, const Vector3* lightPosition, float range, float bias,
                                            bool fade)
{
    GFXDeviceContext* context = GetCurrentContext();
    const ShadowReceiverSettings& settings = oShadowReceivers;
    // Split 0 decides the map kind for the whole cascade, so splits should not mix depth and
    // colour maps.
    const bool packed = !settings.aDepthMaps[0] && settings.aColorMaps[0];
    const GFXTexture* first = settings.aDepthMaps[0] ? settings.aDepthMaps[0] : settings.aColorMaps[0];
    const float size = first ? float(first->GetWidth()) : 0.0f;
    // The filter radius goes from texels to texture coordinates: a radius of 2 on a map 1024 wide
    // gives about 0.00195. A missing map or zero width gives 0, which also switches filtering off
    // below.
    const float e = size > 0.0f ? settings.fFilterRadius / size : 0.0f;
    const float texel = size > 0.0f ? 1.0f / size : 0.0f;
    const float fadeSpan = settings.fFadeEnd - settings.fFadeStart;
    // Inverse length of the fade: a start of 40 and an end of 50 give 0.1. The lower bound of
    // 0.001 avoids a division by zero when both are equal or swapped, and keeps k at 1000 or less.
    const float k = 1.0f / (fadeSpan > 0.001f ? fadeSpan : 0.001f);
    const bool programBackend = HasProgramBackend();
    // The program back end gets tap offsets already scaled by e; otherwise they are plain steps of
    // 1 and 2, and e itself travels only in offsetRow.
    const float z = programBackend ? e : 1.0f, g = programBackend ? -e : -1.0f, h = programBackend ? 2.0f * e : 2.0f;
    const bool lit = settings.bLit;
    const bool point = lightPosition && range > 0.0f;

    Candidate candidates[3];
    const uint32 count = ListCandidates({.iSplits = splits,
                                         .bFiltered = e > kReceiverSmallestOffset,
                                         .iFilterSize = settings.iFilterSize,
                                         .bLit = lit,
                                         .bPacked = packed,
                                         .bFade = fade,
                                         .bDirectional = lightDirection != nullptr,
                                         .bPoint = point},
                                        candidates);
    const Candidate* chosen = nullptr;
    // Stops at the first program that can be created, so a failing eight-tap program costs quality
    // but not the shadow.
    for (uint32 i = 0; i < count && !chosen; ++i)
        if (CheckCreateSpecialFragmentProgram(candidates[i].iProgram))
            chosen = &candidates[i];
    if (!chosen)
        return false;

    const uint32 color = settings.iShadowColor;
    float registers[8][4] = {{Context::GetChannel(color, 24), Context::GetChannel(color, 16), Context::GetChannel(color, 8), 1.0f}};
    const float fadeRow[4] = {settings.fFadeStart, k, 0.0f, bias};
    const float offsetRow[4] = {e, 2.0f, -1.0f, texel};
    uint32 used = 1;
    const auto add = [&](std::initializer_list<float> values)
    {
        uint32 c = 0;
        for (float value : values)
            registers[used][c++] = value;
        ++used;
    };
    const auto addRow = [&](const float (&row)[4]) { add({row[0], row[1], row[2], row[3]}); };
    // The filter offsets: (e, e), (-e, e), and for eight taps (2e, 0), (0, 2e).
    const auto addOffsets = [&](bool eight)
    {
        add({z, z, 0.0f, 0.0f});
        add({g, z, 0.0f, 0.0f});
        if (eight)
        {
            add({h, 0.0f, 0.0f, 0.0f});
            add({0.0f, h, 0.0f, 0.0f});
        }
    };
    // The order of the rows is the layout the chosen family reads. The cascaded eight-tap form is
    // the longest: colour, split distances, fade, offsets and four taps fill all 8 registers, so
    // one more row there needs a larger array.
    switch (chosen->eFamily)
    {
    case kCascadedEightTaps:
    case kCascadedFourTaps:
    case kCascadedOneTap:
        addRow(settings.aSplitDistances);
        addRow(fadeRow);
        if (chosen->eFamily == kCascadedOneTap)
            add({1.0f, 0.0f, 0.1f, -0.5f});
        else
        {
            addRow(offsetRow);
            addOffsets(chosen->eFamily == kCascadedEightTaps);
        }
        break;
    case kSingleEightTaps:
    case kSingleFourTaps:
        addRow(fadeRow);
        addRow(offsetRow);
        addOffsets(chosen->eFamily == kSingleEightTaps);
        break;
    case kSingleOneTap:
        addRow(fadeRow);
        add({1.0f, 0.001f, 0.1f, -0.5f});
        break;
    case kPointLight:
        addRow(fadeRow);
        add({lightPosition->x, lightPosition->y, lightPosition->z, range});
        add({1.0f, 0.00005f, 0.1f, -0.5f});
        break;
    }
    // Register r goes to uniform 5 + r; the longest form thus ends at uniform 12, below the
    // light's uniform 15.
    for (uint32 r = 0; r < used; ++r)
        context->SetFragmentConstant(r, registers[r], uint8(kReceiverFirstUniform + r));
    if (lit && lightDirection)
    {
        // Turned round to point towards the light. It takes the first register after the rows,
        // while its uniform stays fixed at 15 for all families.
        const float towards[4] = {-lightDirection->x, -lightDirection->y, -lightDirection->z, 0.0f};
        context->SetFragmentConstant(used, towards, kReceiverLightUniform);
    }
    // A receiver skinned on the GPU is skinned by its receiver program too: by its bone count, after
    // the plain ones (only the one-map forms exist).
    const uint32 maps = chosen->eFamily == kPointLight ? 1u : splits;
    // Unskinned programs are numbered 10 to 17: one map unlit is 10, four maps lit 10 + 6 + 1 =
    // 17. Skinned ones follow from 18 with the bone count added: two bones, one map and lit give 2
    // + 17 + 0 + 4 = 23.
    const uint32 vertexProgram = bSkinningOnGPU ? GetVertexProgramDescriptor().iSkinBonesPerVertex + 17u + 8u * (maps - 1u) + 4u * lit
                                                : 10u + 2u * (maps - 1u) + lit;
    return SetupSpecialProgram(vertexProgram, chosen->iProgram);
}
}
