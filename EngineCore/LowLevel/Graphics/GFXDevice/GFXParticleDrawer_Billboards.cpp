#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleDrawer.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBillboardSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSetting.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "EngineCore/LowLevel/Graphics/GFXEntityAnchor.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Codes = GFXStageCodes;

constexpr uint32 kBillboardBufferVertices = 1024;
constexpr uint32 kVerticesPerBillboard = 6;
// Special programs: the swaying quad, and the coloured texture that discards what the alpha test drops.
constexpr uint32 kSwayVertexProgram = 0;
constexpr uint32 kAlphaTestedFragmentProgram = 98;
constexpr uint32 kFixedAlphaTestFragmentProgram = 44;
constexpr uint32 kSwayRegisters = 3;
// The corners BL, BR, TR, TL of the quad in the record's own frame, and the six vertices of the two
// triangles: BL, BR, TR, TL, BL, TR.
constexpr float kCorners[4][2] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}};
constexpr uint32 kCornerOfBillboardVertex[kVerticesPerBillboard] = {0, 1, 2, 3, 0, 2};
// The two series of the sway program: the constant term of the cosine with the x^3, x^5 and x^7
// coefficients of the sine, then the x^2 to x^8 coefficients of the cosine.
constexpr float kSineSeries[4] = {1.0f, -0.16161616f, 0.0083333f, -0.00019841f};
constexpr float kCosineSeries[4] = {-0.5f, 0.041666664f, -0.0013888889f, 0.000024801588f};

// Filter codes of each filtering mode: nearest with nearest mipmaps, linear with nearest mipmaps,
// trilinear, nearest, linear.
struct FilterCodes
{
    uint32 iMin;
    uint32 iMag;
};
constexpr FilterCodes kFilterModes[] = {{Codes::kMinNearestMipmap, Codes::kMagNearest},
                                        {Codes::kMinLinearMipmap, Codes::kMagLinear},
                                        {Codes::kMinTrilinear, Codes::kMagLinear},
                                        {Codes::kMinNearest, Codes::kMagNearest},
                                        {Codes::kMinLinear, Codes::kMagLinear}};

// A texture without its mip chain samples black through a mipmapping filter: it takes the filter's
// own level alone.
uint32 WithoutMipmaps(uint32 minFilter)
{
    switch (minFilter)
    {
    case Codes::kMinNearestMipmap: return Codes::kMinNearest;
    case Codes::kMinLinearMipmap:
    case Codes::kMinTrilinear: return Codes::kMinLinear;
    default: return minFilter;
    }
}

Vector3 Place(const Matrix44& m, float x, float y)
{
    return Vector3(x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13], x * m.m[2] + y * m.m[6] + m.m[14]);
}

// Positions and colours of `count` anchors; the top corners moved by the wind when `amplitude` is set.
void WriteBillboards(uint8* vertices, const GFXVertexFormat& format, const GFXEntityAnchor* anchors, uint32 count, float amplitude, float phase)
{
    for (uint32 i = 0; i < count; ++i)
    {
        const GFXEntityAnchor& anchor = anchors[i];
        Vector3 corners[4];
        for (uint32 c = 0; c < 4; ++c)
            corners[c] = Place(anchor.oMatrix, kCorners[c][0], kCorners[c][1]);
        if (amplitude > 0.0f)
        {
            Vector3& tr = corners[2];
            Vector3& tl = corners[3];
            const float right = amplitude * std::cos(tr.x + phase) * std::sin(tr.z + phase);
            const float left = amplitude * std::sin(tl.x + phase) * std::cos(tl.z + phase);
            tr += Vector3(right, right, right);
            tl += Vector3(left, left, left);
        }
        const uint8 rgba[4] = {uint8(anchor.iColor >> 24), uint8(anchor.iColor >> 16), uint8(anchor.iColor >> 8), uint8(anchor.iColor)};
        for (uint32 v = 0; v < kVerticesPerBillboard; ++v)
        {
            uint8* vertex = vertices + uint64(i * kVerticesPerBillboard + v) * format.iStride;
            std::memcpy(vertex + format.iPosition, &corners[kCornerOfBillboardVertex[v]], sizeof(Vector3));
            std::memcpy(vertex + format.iColor, rgba, sizeof rgba);
        }
    }
}
}

bool GFXParticleDrawer::BeginParticles()
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    if (!context)
        return false;
    context->Reset();
    if (!oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferBillboard, kBillboardBufferVertices))
        return false;
    oDevice.SetIndexBuffer(nullptr);
    oDevice.SetDynamicVertexBuffer(0, GFXDevice::kDynamicBufferBillboard);
    oDevice.SetDynamicVertexBuffer(1, GFXDevice::kDynamicBufferBillboard);
    oDevice.SetVertexBuffer(2, nullptr);
    oDevice.SetupViewport(1.0f, nullptr);
    oDevice.SetupDrawState();
    oDevice.SetupVertexStreams();
    constexpr GFXStateSetting kBillboardStates[] = {{Context::kDepthTestEnabled, 1},
                                                    {Context::kDepthWriteEnabled, 1},
                                                    {Context::kDepthFunc, Context::kLessEqual},
                                                    {Context::kLightingEnabled, 0},
                                                    {Context::kAlphaTestEnabled, 1},
                                                    {Context::kAlphaFunc, Context::kGreater},
                                                    {Context::kBlendEnabled, 1},
                                                    {Context::kBlendSrcFactor, Context::kSrcAlpha},
                                                    {Context::kBlendDstFactor, Context::kOneMinusSrcAlpha},
                                                    {Context::kCullFaceEnabled, 0},
                                                    {Context::kFogEnabled, 0},
                                                    {Context::kShadeModel, Context::kShadeFlat},
                                                    {Context::kNormalizeEnabled, 0},
                                                    {Context::kPolygonOffsetEnabled, 0}};
    ApplyStateSettings(*context, kBillboardStates);
    const GFXDeviceCaps& caps = oDevice.GetCaps();
    if (caps.bFixedFunctionPipeline && caps.bTextureCombine)
        oDevice.SetupModulatedStage0(Codes::kCombineModulate, Codes::kSourcePrimary);
    if (!oDevice.SetupSpecialPrograms(kSwayVertexProgram, caps.bFixedAlphaTest ? kFixedAlphaTestFragmentProgram : kAlphaTestedFragmentProgram))
        return false;
    // The program reads the alpha reference through this register; the apply fills it from the state.
    const float alpha[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->SetFragmentConstant(0, alpha, uint8(GFXProgramUniforms::kAlphaParams));
    // Clamped, mipmapped.
    oDevice.SetupSectionStage0(Codes::kWrapClamp, Codes::kWrapClamp, Codes::kMinLinearMipmap, Codes::kMagLinear);
    oDevice.SetDrawSource(GFXDevice::kDrawSourceBillboard, true);
    return true;
}

bool GFXParticleDrawer::DrawParticles(const GFXBillboardSettings& settings)
{
    const GFXEntityAnchor* anchors = settings.pAnchors;
    const uint32 count = settings.iCount, filteringMode = settings.iFilteringMode;
    const GFXTexture* texture = settings.pTexture;
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    GFXDynamicVertexBuffer* buffer = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferBillboard);
    if (!anchors || !count || !context || !buffer)
        return true;
    const GFXTexture* sampled = texture && texture->GetDeviceHandle() ? texture : nullptr;
    context->SetStage(0, &Context::Stage::iTexture, sampled ? sampled->GetDeviceHandle() : 0u);
    context->SetStateFloat(Context::kAlphaRef, settings.fAlphaRef);
    uint32 minFilter = context->GetStage(0).iMinFilter;
    if (filteringMode < sizeof kFilterModes / sizeof kFilterModes[0])
    {
        minFilter = kFilterModes[filteringMode].iMin;
        context->SetStage(0, &Context::Stage::iMagFilter, kFilterModes[filteringMode].iMag);
    }
    context->SetStage(0, &Context::Stage::iMinFilter, sampled && sampled->GetMipCount() > 1 ? minFilter : WithoutMipmaps(minFilter));
    oDevice.SetupDrawMatrices();
    // The fixed pipeline sways on the processor; the sway program does it on OpenGL ES 2.0, where a run
    // without sway gets a zero amplitude, since the program stays current for the section.
    const float phase = oDevice.GetFrameTime() * settings.fSwayFrequency;
    const bool programSway = !oDevice.GetCaps().bFixedFunctionPipeline;
    const float cpuAmplitude = programSway ? 0.0f : settings.fSwayAmplitude;
    const float programAmplitude = programSway && settings.fSwayAmplitude > 0.0f ? settings.fSwayAmplitude : 0.0f;
    const uint32 perBatch = buffer->GetVertexCount() / kVerticesPerBillboard;
    const GFXVertexFormat& format = buffer->GetFormat();
    // A batch whose vertices could not be had is skipped; the run still counts as done.
    for (uint32 done = 0; done < count && perBatch;)
    {
        const uint32 q = count - done < perBatch ? count - done : perBatch;
        const GFXEntityAnchor* batch = anchors + done;
        done += q;
        uint8* vertices = buffer->LockNextRange(q * kVerticesPerBillboard);
        if (!vertices)
            continue;
        WriteBillboards(vertices, format, batch, q, cpuAmplitude, phase);
        buffer->Unlock(oDevice);
        if (programSway)
        {
            const float sway[kSwayRegisters][4] = {{phase, programAmplitude, 0.0f, 1.0f},
                                                   {kSineSeries[0], kSineSeries[1], kSineSeries[2], kSineSeries[3]},
                                                   {kCosineSeries[0], kCosineSeries[1], kCosineSeries[2], kCosineSeries[3]}};
            for (uint32 r = 0; r < kSwayRegisters; ++r)
                context->SetVertexConstant(r, sway[r], uint8(GFXProgramUniforms::kCustom0 + r));
        }
        oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
        oDevice.DrawCurrentPrimitives();
    }
    return true;
}

bool GFXParticleDrawer::EndParticles()
{
    oDevice.SetVertexBuffer(0, nullptr);
    oDevice.SetVertexBuffer(1, nullptr);
    oDevice.SetDrawSource(GFXDevice::kDrawSourceBillboard, false);
    return true;
}
}
