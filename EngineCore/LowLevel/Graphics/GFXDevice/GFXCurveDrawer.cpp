/*
 * Draws curves as coloured line strips written into a dynamic vertex buffer that is used as a
 * ring. BeginCurves binds the ring, the render states and the programs once; each DrawCurve then
 * sizes the ring, fills a locked range with positions and colours and issues one strip; EndCurves
 * gives up the draw source. The calls must come in that order, because DrawCurve counts on the
 * streams and states of BeginCurves.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCurveDrawer.h"

#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSetting.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

// Only the starting size: DrawCurve asks for more when one curve needs it.
constexpr uint32 kCurveBufferVertices = 512;
// Special programs: the position by the model-view-projection rows, the vertex colour unchanged.
constexpr uint32 kCurveVertexProgram = 52;
constexpr uint32 kCurveFragmentProgram = 41;

// The fraction is cut off, then the value is clamped: 0.5 gives 127, 1.5 gives 382 and so 255, and
// -0.1 gives -25 and so 0.
uint8 ToByte(float channel)
{
    const int32 value = int32(channel * 255.0f);
    return uint8(value < 0 ? 0 : (value > 255 ? 255 : value));
}

float Channel(uint32 packed, uint32 shift) { return float((packed >> shift) & 0xFF) / 255.0f; }
}

bool GFXCurveDrawer::BeginCurves()
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    if (!context || !oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferCurve, kCurveBufferVertices))
        return false;
    oDevice.SetDrawSource(GFXDevice::kDrawSourceCurve, true);
    oDevice.SetIndexBuffer(nullptr);
    oDevice.SetDynamicVertexBuffer(0, GFXDevice::kDynamicBufferCurve);
    oDevice.SetDynamicVertexBuffer(1, GFXDevice::kDynamicBufferCurve);
    oDevice.SetVertexBuffer(2, nullptr);
    GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
    inputs.oPass.bFrontFaceCulling = false;
    inputs.oPass.fLineWidth = 1.0f;
    oDevice.SetupViewport(1.0f, nullptr);
    oDevice.SetupDrawState();
    oDevice.SetupVertexStreams();
    oDevice.ClearStagesFrom(0);
    constexpr GFXStateSetting kCurveStates[] = {{Context::kDepthTestEnabled, 1},
                                                {Context::kDepthWriteEnabled, 1},
                                                {Context::kDepthFunc, Context::kLessEqual},
                                                {Context::kLightingEnabled, 0},
                                                {Context::kBlendEnabled, 1},
                                                {Context::kBlendSrcFactor, Context::kSrcAlpha},
                                                {Context::kBlendDstFactor, Context::kOneMinusSrcAlpha},
                                                {Context::kCullFaceEnabled, 0},
                                                {Context::kFogEnabled, 0}};
    // Applied after SetupDrawState, so that these values replace whatever it put on the context.
    ApplyStateSettings(*context, kCurveStates);
    return oDevice.SetupSpecialPrograms(kCurveVertexProgram, kCurveFragmentProgram);
}

bool GFXCurveDrawer::DrawCurve(GFXCurve* curve, uint32 segments, float alphaRamp)
{
    const uint32 n = curve ? curve->GetPointCount() : 0;
    const uint32 start = curve ? curve->GetStartColor() : 0, end = curve ? curve->GetEndColor() : 0;
    // Fewer than two points make no line, and with both end alphas at 0 the strip would blend to
    // nothing. Neither counts as a failure, and a null curve lands here as well.
    if (n < 2 || ((start & 0xFF) == 0 && (end & 0xFF) == 0))
        return true;
    oDevice.SetupDrawMatrices();
    // A linear curve gets one vertex per control point. Otherwise 4 points with 10 segments give 3
    // * 10 + 1 = 31 vertices, and 0 segments count as 1, giving 4. The product is taken in 64 bits
    // so that it cannot wrap before it is checked against the 32-bit limit.
    const bool polyline = curve->GetType() == Curve3::kTypeLinear;
    // At least one vertex an interval, so that the ends are always drawn.
    const uint64 count = polyline ? n : uint64(n - 1) * (segments ? segments : 1) + 1;
    const GFXDynamicVertexBuffer* ring = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferCurve);
    const uint32 before = ring ? ring->GetVertexCount() : 0;
    GFXDynamicVertexBuffer* buffer = count <= 0xFFFFFFFFu ? oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferCurve, uint32(count)) : nullptr;
    if (!buffer)
        return false;
    // A ring that has changed size needs its vertex streams set up again before anything is drawn
    // from it.
    if (buffer->GetVertexCount() != before)
        oDevice.SetupVertexStreams();
    if (curve->GetType() > Curve3::kTypeCatmullRom)
        return true;
    const uint32 m = uint32(count);
    uint8* vertices = buffer->LockNextRange(m);
    // A failed lock skips this curve but is not reported, as false stands for a ring that cannot
    // grow.
    if (!vertices)
        return true;
    const GFXVertexFormat& format = buffer->GetFormat();
    for (uint32 i = 0; i < m; ++i)
    {
        // Runs from exactly 0 at the first vertex to 1 at the last. On a polyline it counts
        // points, not distance, so the colour changes by the same step between neighbouring points
        // however far apart they are.
        const float t = m > 1 ? float(i) / float(m - 1) : 0.0f;
        uint8* vertex = vertices + uint64(i) * format.iStride;
        Vector3 position;
        if (polyline)
            position = curve->GetPoint(i).vPosition;
        else
            curve->Evaluate(position, t, true);
        std::memcpy(vertex + format.iPosition, &position, sizeof position);
        uint8 color[4];
        for (uint32 c = 0; c < 3; ++c)
        {
            const float c0 = Channel(start, 24 - 8 * c), c1 = Channel(end, 24 - 8 * c);
            color[c] = ToByte(c0 + t * (c1 - c0));
        }
        const float a0 = Channel(start, 0), a1 = Channel(end, 0);
        // A ramp of 1 reaches the end alpha at the last vertex, 0 keeps the start alpha
        // throughout, and 2 reaches the end alpha halfway; ToByte clamps what goes beyond the byte
        // range.
        color[3] = ToByte(a0 + alphaRamp * t * (a1 - a0));
        std::memcpy(vertex + format.iColor, color, sizeof color);
    }
    // The range is handed back before the draw that reads it.
    buffer->Unlock(oDevice);
    oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveLineStrip);
    oDevice.DrawCurrentPrimitives();
    return true;
}

bool GFXCurveDrawer::EndCurves()
{
    oDevice.SetDrawSource(GFXDevice::kDrawSourceCurve, false);
    return true;
}
}
