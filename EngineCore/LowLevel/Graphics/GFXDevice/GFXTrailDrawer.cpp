/*
 * Draws polygon trails as textured, coloured triangle strips. BeginPolygonTrails binds the shared
 * trail buffer and sets the states and programs, DrawPolygonTrail then runs once per trail, and
 * EndPolygonTrails releases the streams. Each draw copies the trail's ring of points, oldest
 * first, into a newly locked range of the buffer as two vertices per point, and issues one strip
 * for each unbroken run of points.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTrailDrawer.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSetting.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Point = GFXPolygonTrailInstance::Point;

constexpr uint32 kTrailBufferVertices = GFXTrailDrawer::kRingVertices;
constexpr uint32 kMaxTrailPoints = GFXTrailDrawer::kMostPoints;
// The strips one draw may cut.
constexpr uint32 kMaxBreaks = 256;
// Special programs: the coloured texture.
constexpr uint32 kTrailVertexProgram = 5;
constexpr uint32 kTrailFragmentProgram = 65;

int32 ClampByte(int32 value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// The colour of a point at age fraction `t`: from the start colour to the middle one before the
// middle position `m`, from the middle one to the end one after it, with the opacity `o` on alpha.
void PointColor(const GFXPolygonTrail& trail, float t, float m, float o, uint8 (&rgba)[4])
{
    // The colours are packed with the first channel in the top byte and alpha in the lowest. A
    // point exactly at the middle position belongs to the second half.
    const bool first = t < m;
    const uint32 from = first ? trail.GetStartColor() : trail.GetMiddleColor();
    const uint32 to = first ? trail.GetMiddleColor() : trail.GetEndColor();
    // d is the distance into the current half and span that half's length. span is zero only in
    // the second half with m = 1, which the test below catches before the division.
    const float d = first ? t : t - m, span = first ? m : 1.0f - m;
    for (uint32 c = 0; c < 4; ++c)
    {
        const uint32 shift = 24 - 8 * c;
        const float cFrom = float((from >> shift) & 0xFF) / 255.0f, cTo = float((to >> shift) & 0xFF) / 255.0f;
        int32 channel;
        // A point at the very end of a life whose middle is its end takes the end colour.
        if (span <= 0.0f)
            channel = int32((to >> shift) & 0xFF);
        else
        {
            // Each share is cut to an integer before adding. Halfway through a first half of 0.5,
            // two channels of 255 give 127 + 126 = 253.
            const float s = d / span;
            const int32 out = ClampByte(int32(255.0f * (cFrom * (1.0f - s) < 1.0f ? cFrom * (1.0f - s) : 1.0f)));
            const int32 in = ClampByte(int32(float(int32(255.0f * (cTo * d < 1.0f ? cTo * d : 1.0f))) / span));
            channel = out + in < 255 ? out + in : 255;
        }
        // Opacity scales alpha alone, and the clamp keeps an opacity above 1 from wrapping the
        // byte.
        rgba[c] = uint8(c == 3 ? ClampByte(int32(float(channel) * o)) : channel);
    }
}

// Writes the two vertices of point `point` with texture row `v`.
void WritePair(uint8* vertices, const GFXVertexFormat& format, uint32 index, const GFXPolygonTrail& trail, const Point& point, float v, float o)
{
    const float lifetime = trail.GetLifetime();
    // Without a lifetime a point counts as fully aged; the cap below lets points older than the
    // lifetime keep the end colour and width.
    float t = lifetime > 0.0f ? point.fAge / lifetime : 1.0f;
    t = t < 1.0f ? t : 1.0f;
    uint8 rgba[4];
    PointColor(trail, t, float(trail.GetMiddlePosition()) / 255.0f, o, rgba);
    // Narrowed toward the middle line as the point ages.
    const float inset = 0.5f * t * (1.0f - trail.GetEndWidthFactor());
    const Vector3 across = point.vEdge1 - point.vEdge0;
    const Vector3 positions[2] = {point.vEdge0 + across * inset, point.vEdge1 - across * inset};
    for (uint32 side = 0; side < 2; ++side)
    {
        uint8* vertex = vertices + uint64(index + side) * format.iStride;
        // u runs across the ribbon from vEdge0 to vEdge1, v along it.
        const float uv[2] = {float(side), v};
        std::memcpy(vertex + format.iPosition, &positions[side], sizeof positions[side]);
        std::memcpy(vertex + format.iColor, rgba, sizeof rgba);
        std::memcpy(vertex + format.iTexCoord0, uv, sizeof uv);
    }
}
}

bool GFXTrailDrawer::BeginPolygonTrails()
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    if (!context)
        return false;
    context->Reset();
    // The buffer has to exist before the streams below can be bound to it.
    if (!oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferTrail, kTrailBufferVertices))
        return false;
    oDevice.SetIndexBuffer(nullptr);
    oDevice.SetDynamicVertexBuffer(0, GFXDevice::kDynamicBufferTrail);
    oDevice.SetDynamicVertexBuffer(1, GFXDevice::kDynamicBufferTrail);
    oDevice.SetVertexBuffer(2, nullptr);
    oDevice.SetupViewport(1.0f, nullptr);
    oDevice.SetupDrawState();
    oDevice.SetupVertexStreams();
    // The blend destination factor is absent because each trail sets its own in DrawPolygonTrail.
    // Culling is off so that a ribbon shows from both sides.
    constexpr GFXStateSetting kTrailStates[] = {{Context::kDepthTestEnabled, 1},
                                                {Context::kLightingEnabled, 0},
                                                {Context::kBlendEnabled, 1},
                                                {Context::kBlendSrcFactor, Context::kSrcAlpha},
                                                {Context::kAlphaTestEnabled, 0},
                                                {Context::kAlphaRef, 0},
                                                {Context::kCullFaceEnabled, 0},
                                                {Context::kFogEnabled, 0},
                                                {Context::kShadeModel, Context::kShadeSmooth},
                                                {Context::kNormalizeEnabled, 0},
                                                {Context::kPolygonOffsetEnabled, 0}};
    ApplyStateSettings(*context, kTrailStates);
    // Texture times the vertex colour, as the program pair draws it.
    const GFXDeviceCaps& caps = oDevice.GetCaps();
    if (caps.bFixedFunctionPipeline && caps.bTextureCombine)
        oDevice.SetupModulatedStage0(GFXStageCodes::kCombineModulate, GFXStageCodes::kSourcePrimary);
    if (!oDevice.SetupSpecialPrograms(kTrailVertexProgram, kTrailFragmentProgram))
        return false;
    // Clamped across the ribbon, repeated along it; linear without mipmaps.
    oDevice.SetupSectionStage0(21u, 19u, 26u, 30u);
    oDevice.SetDrawSource(GFXDevice::kDrawSourceTrail, true);
    return true;
}

// A trail with nothing to draw, or no room for it in the buffer, is skipped and still returns
// true.
bool GFXTrailDrawer::DrawPolygonTrail(const GFXPolygonTrailInstance* instance, float opacity)
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    const GFXPolygonTrail* trail = instance ? instance->GetTrail() : nullptr;
    const uint32 capacity = instance ? instance->GetRingSize() : 0;
    GFXDynamicVertexBuffer* buffer = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferTrail);
    // The test of capacity also protects the modulo operations below.
    if (!context || !trail || !capacity || !instance->GetPoints() || !buffer)
        return true;
    // A trail longer than the ring takes is cut to its newest points.
    const uint32 present = instance->GetCount() < capacity ? instance->GetCount() : capacity;
    const uint32 p = present < kMaxTrailPoints ? present : kMaxTrailPoints;
    if (p == 0)
        return true;
    // The head is the oldest point, and cutting moves the start forward. With 8 slots, head 6 and
    // 5 points, all of them are slots 6, 7, 0, 1, 2; cut to 3 they are 0, 1, 2.
    const uint32 oldest = (instance->GetHead() + (present - p)) % capacity;
    // Two vertices per point and one spare pair for the seam of the ring. p never exceeds the
    // capacity, so the last slot is passed at most once and one pair is enough.
    uint8* vertices = buffer->LockNextRange(2 * p + 2);
    if (!vertices)
        return true;
    const uint32 first = buffer->GetFirstVertex();
    oDevice.SetupDrawMatrices();

    const GFXTexture* texture = trail->GetTexture();
    // A trail without a usable texture draws with the device's default one.
    const uint32 name = texture && texture->GetDeviceHandle() ? texture->GetDeviceHandle() : oDevice.GetDefaultTextureName();
    context->SetStage(0, &Context::Stage::iTexture, name);
    context->SetStage(0, &Context::Stage::iMinFilter, texture ? 27u : 26u);
    oDevice.ClearStagesFrom(1);
    context->SetState(Context::kBlendDstFactor, (trail->GetFlags() & GFXPolygonTrail::kFlagAdditive) ? Context::kOne : Context::kOneMinusSrcAlpha);

    const GFXVertexFormat& format = buffer->GetFormat();
    const Point* points = instance->GetPoints();
    // With this flag v follows the ring slot, so a point keeps its v while others come and go;
    // without it v follows the point's place in the trail. Slot 6 of 8 gets 0.75 in the first
    // case, and the third of 5 points gets 0.4 in the second.
    const bool overRing = (trail->GetFlags() & GFXPolygonTrail::kFlagTextureOverRing) != 0;
    uint32 written = 0, breaks[kMaxBreaks], breakCount = 0;
    for (uint32 j = 0; j < p; ++j)
    {
        const uint32 r = (oldest + j) % capacity;
        const Point& point = points[r];
        WritePair(vertices, format, written, *trail, point, overRing ? float(r) / float(capacity) : float(j) / float(p), opacity);
        written += 2;
        // The strip ends after this point. Its end is kept as a vertex count from the start of the
        // locked range; past kMaxBreaks it is not recorded and the strip runs on.
        if (point.iBreak == 1)
        {
            if (breakCount < kMaxBreaks)
                breaks[breakCount++] = written;
        }
        else if (overRing && r == capacity - 1 && j + 1 < p)
        {
            // The texture reaches its end before the coordinates start again at the ring's first slot.
            WritePair(vertices, format, written, *trail, points[0], 1.0f, opacity);
            written += 2;
        }
    }
    buffer->Unlock(oDevice);
    // A single point gives two vertices, which make no triangle.
    if (written < 3)
        return true;
    oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangleStrip);
    uint32 start = 0;
    // One round more than there are breaks, for the strip after the last one. With a break at 6
    // and 14 vertices written, the strips are 0 to 6 and 6 to 14.
    for (uint32 b = 0; b <= breakCount; ++b)
    {
        const uint32 stop = b < breakCount ? breaks[b] : written;
        // Drops strips too short for a triangle, including the empty one left when the newest
        // point is a break.
        if (stop >= start + 3)
        {
            buffer->SetDrawRange(first + start, first + stop);
            oDevice.DrawCurrentPrimitives();
        }
        start = stop;
    }
    // Puts the draw range back to the whole locked range after the per-strip ones.
    buffer->SetDrawRange(first, first + 2 * p + 2);
    return true;
}

// Unbinds the two streams that Begin tied to the trail buffer and clears the draw source. It puts
// no render state back, so the next section has to set its own.
bool GFXTrailDrawer::EndPolygonTrails()
{
    oDevice.SetVertexBuffer(0, nullptr);
    oDevice.SetVertexBuffer(1, nullptr);
    oDevice.SetDrawSource(GFXDevice::kDrawSourceTrail, false);
    return true;
}
}
