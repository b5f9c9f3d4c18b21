/*
 * Turns arrays of particles into triangles in a dynamic vertex ring and draws each array with one
 * call. BeginParticleSystems opens a section with the state and programs its systems share,
 * DrawParticleSystem then runs once per system, and EndParticleSystems closes the section. Each
 * draw locks a range of the ring, fills in positions and colours, adds texture coordinates for an
 * atlas, unlocks the range and draws it. Two flags set at the start of the section, soft and low
 * resolution, decide how later draws treat depth testing, blending and fading, so a draw relies on
 * a begin that succeeded.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleDrawer.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleQuads.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSetting.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXParticle.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Mode = GFXParticleQuads::Mode;

// 4096 vertices hold 682 whole particles; the last 4 vertices are too few for another.
constexpr uint32 kParticleBufferVertices = GFXParticleDrawer::kRingVertices;
constexpr uint32 kVerticesPerParticle = GFXParticleDrawer::kVerticesPerParticle;
// Special programs: the coloured texture, and the soft particle that reads the scene's depth.
constexpr uint32 kParticleVertexProgram = 5;
constexpr uint32 kParticleFragmentProgram = 65;
constexpr uint32 kSoftVertexProgram = 6;
constexpr uint32 kSoftFragmentProgram = 45;
// The fragment uniform of constant register r is r + 5.
constexpr uint8 kFirstCustomUniform = 5;

// The six vertices of each particle: BL, BR, TR, TL, BL, TR.
constexpr uint32 kCornerOfVertex[kVerticesPerParticle] = {0, 1, 2, 3, 0, 2};

// Positions and colours of `count` particles, in one loop per orientation mode and opacity case.
template <Mode kMode, bool kFade>
void WriteQuads(uint8* vertices, const GFXVertexFormat& format, const GFXParticle* particles, uint32 count, const GFXParticleQuads& quads,
                float opacity)
{
    for (uint32 i = 0; i < count; ++i)
    {
        const GFXParticle& p = particles[i];
        Vector3 corners[4];
        quads.GetCorners<kMode>(p, corners);
        // The colour word holds red in its top byte and alpha in its lowest. Shifting the bytes
        // out gives the same order in memory on any processor.
        uint8 rgba[4] = {uint8(p.iColor >> 24), uint8(p.iColor >> 16), uint8(p.iColor >> 8), uint8(p.iColor)};
        if constexpr (kFade)
        {
            // Only alpha is scaled: 200 at opacity 0.5 becomes 100. The clamp keeps a negative
            // opacity from wrapping round to a nearly opaque byte.
            const int32 alpha = int32(float(rgba[3]) * opacity);
            rgba[3] = uint8(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
        }
        for (uint32 v = 0; v < kVerticesPerParticle; ++v)
        {
            // The index is widened before the multiplication by the stride, so the byte offset is
            // computed in 64 bits.
            uint8* vertex = vertices + uint64(i * kVerticesPerParticle + v) * format.iStride;
            std::memcpy(vertex + format.iPosition, &corners[kCornerOfVertex[v]], sizeof(Vector3));
            // Texture coordinates are not touched here; atlas draws get theirs from
            // WriteAtlasCoordinates.
            std::memcpy(vertex + format.iColor, rgba, sizeof rgba);
        }
    }
}

template <Mode kMode>
void WriteQuads(uint8* vertices, const GFXVertexFormat& format, const GFXParticle* particles, uint32 count, const GFXParticleQuads& quads,
                float opacity)
{
    // The opacity case is chosen once per draw, so the loop itself has no test for it. Opacity of
    // practically 1 or more leaves the particle's own alpha unchanged.
    if (opacity < 0.999999f)
        WriteQuads<kMode, true>(vertices, format, particles, count, quads, opacity);
    else
        WriteQuads<kMode, false>(vertices, format, particles, count, quads, opacity);
}

// The atlas cell of each particle's frame: frame 0 is the left cell of the top row.
void WriteAtlasCoordinates(uint8* vertices, const GFXVertexFormat& format, const GFXParticle* particles, uint32 count, uint32 columns,
                           uint32 rows, float rate, bool inSeconds)
{
    // Columns and rows must both be non-zero, since the code below divides by them and takes a
    // remainder by their product. The caller's atlas test ensures it.
    const uint32 frames = columns * rows;
    for (uint32 i = 0; i < count; ++i)
    {
        const GFXParticle& p = particles[i];
        // Outside seconds mode the age is taken as a share of the particle's life, so a rate of 1
        // plays the whole atlas once per life. A life of 0 gives a factor of 0 and so frame 0.
        const float perLife = inSeconds ? 1.0f : (p.iLife ? 1.0f / float(p.iLife) : 0.0f);
        const float position = p.fAge * rate * float(frames) * perLife;
        // The remainder makes the animation loop: at rate 1 a particle exactly at the end of its
        // life is back on frame 0. A negative position also shows frame 0.
        const uint32 frame = (position > 0.0f ? uint32(uint64(position) % frames) : 0u);
        // With 4 columns, 2 rows, rate 1, age 50 and life 100, the position is 4, giving row 1,
        // column 0: u runs from 0 to 0.25 and v from 0 to 0.5.
        const uint32 row = frame / columns, column = frame % columns;
        const float uL = float(column) / float(columns), uR = float(column + 1) / float(columns);
        // Rows count down from the top while v grows upwards, hence the subtraction from the row
        // count.
        const float vB = float(rows - row - 1) / float(rows), vT = float(rows - row) / float(rows);
        // Same corner order as the positions, so kCornerOfVertex pairs each vertex with its own
        // texture corner.
        const float uv[4][2] = {{uL, vB}, {uR, vB}, {uR, vT}, {uL, vT}};
        for (uint32 v = 0; v < kVerticesPerParticle; ++v)
            std::memcpy(vertices + uint64(i * kVerticesPerParticle + v) * format.iStride + format.iTexCoord0, uv[kCornerOfVertex[v]], sizeof uv[0]);
    }
}
}

bool GFXParticleDrawer::BeginParticleSystems(const GFXTexture* depthTexture, float nearDistance, float farDistance, bool lowResolution)
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    if (!context)
        return false;
    context->Reset();
    // The quads are written out as six vertices each, so no index buffer is used.
    oDevice.SetIndexBuffer(nullptr);
    oDevice.SetVertexBuffer(2, nullptr);
    oDevice.SetupViewport(1.0f, nullptr);
    oDevice.SetupDrawState();
    // Depth is tested but not written, so particles do not hide one another; a low-resolution
    // section does not test it at all. The destination blend factor is missing here because each
    // system sets its own.
    const GFXStateSetting states[] = {{Context::kDepthTestEnabled, lowResolution ? 0u : 1u},
                                      {Context::kDepthWriteEnabled, 0},
                                      {Context::kDepthFunc, Context::kLessEqual},
                                      {Context::kLightingEnabled, 0},
                                      {Context::kBlendEnabled, 1},
                                      {Context::kBlendSrcFactor, Context::kSrcAlpha},
                                      {Context::kAlphaTestEnabled, 0},
                                      {Context::kAlphaRef, 0},
                                      {Context::kCullFaceEnabled, 0},
                                      {Context::kFogEnabled, 0},
                                      {Context::kShadeModel, Context::kShadeFlat},
                                      {Context::kNormalizeEnabled, 0},
                                      {Context::kPolygonOffsetEnabled, 0}};
    ApplyStateSettings(*context, states);
    // Cleared before the programs are requested, so a failed soft setup does not leave the flag on
    // from an earlier section.
    bSoftParticles = false;
    bLowResolutionParticles = lowResolution;
    if (depthTexture)
    {
        if (!oDevice.SetupSpecialPrograms(kSoftVertexProgram, kSoftFragmentProgram))
            return false;
        context->SetStage(1, &Context::Stage::iTexture, depthTexture->GetDeviceHandle());
        context->SetStage(1, &Context::Stage::iWrapS, 21u);
        context->SetStage(1, &Context::Stage::iWrapT, 21u);
        context->SetStage(1, &Context::Stage::iMinFilter, 23u);
        context->SetStage(1, &Context::Stage::iMagFilter, 29u);
        float view[4];
        oDevice.GetViewportFractions(view);
        const float fx = view[0], fy = view[1], fw = view[2], fh = view[3];
        const float n = nearDistance, f = farDistance;
        // The first two terms make the reciprocal of distance a straight line over depth: with
        // near 1 and far 100, 1 - 0.99 * d is 1 at depth 0 and 0.01 at depth 1. Near and far must
        // be non-zero and different. The last two rows hold the centre and half size of the
        // viewport, which take -1..1 to its fractions: a full viewport gives 0.5 and 0.5, so -1
        // becomes 0 and 1 stays 1.
        const float constants[4][4] = {{1.0f / n, (n - f) / (n * f), 1.0f / (f - n), 0.0f},
                                       {float(depthTexture->GetWidth()), float(depthTexture->GetHeight()), 0.0f, 0.0f},
                                       {fx + fw / 2.0f, fy + fh / 2.0f, 0.0f, 0.0f},
                                       {fw / 2.0f, fh / 2.0f, 1.0f, 1.0f}};
        // Registers 0 to 3 hold for the whole section; register 4, the fade distance, is set by
        // each draw.
        for (uint32 r = 0; r < 4; ++r)
            context->SetFragmentConstant(r, constants[r], uint8(kFirstCustomUniform + r));
        bSoftParticles = true;
    }
    else
    {
        const GFXDeviceCaps& caps = oDevice.GetCaps();
        if (caps.bFixedFunctionPipeline && caps.bTextureCombine)
            oDevice.SetupModulatedStage0(GFXStageCodes::kCombineModulate, GFXStageCodes::kSourcePrimary);
        if (!oDevice.SetupSpecialPrograms(kParticleVertexProgram, kParticleFragmentProgram))
            return false;
    }
    // Clamped, mipmapped.
    oDevice.SetupSectionStage0(21u, 21u, 27u, 30u);
    // Switched on only once the programs are current, so a begin that returns false never reaches
    // it.
    oDevice.SetDrawSource(GFXDevice::kDrawSourceParticles, true);
    return true;
}

bool GFXParticleDrawer::DrawParticleSystem(const GFXParticle* particles, uint32 count, const GFXParticleSettings& settings)
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    // Nothing to draw counts as success; false is kept for a ring that cannot be made.
    if (!particles || !count || !context)
        return true;
    // A zero among columns and rows would divide by zero: such an atlas is drawn whole.
    const bool atlas = uint32(settings.iAtlasColumns) + settings.iAtlasRows >= 3 && settings.iAtlasColumns && settings.iAtlasRows;
    // Among non-zero sizes only 1 by 1 sums to less than 3; its single cell is the whole texture,
    // so it is drawn as a plain system.
    if (atlas && !oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferParticles2, kParticleBufferVertices))
        return false;
    // Required for atlas draws too, so they also fail when the plain ring cannot be made.
    if (!oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBufferParticles1, kParticleBufferVertices))
        return false;
    const GFXDevice::DynamicBuffer which = atlas ? GFXDevice::kDynamicBufferParticles2 : GFXDevice::kDynamicBufferParticles1;
    GFXDynamicVertexBuffer* buffer = oDevice.GetDynamicBuffer(which);
    const uint32 limit = buffer->GetVertexCount() / kVerticesPerParticle;
    // Particles beyond the ring's capacity are dropped, not drawn in a second batch: of 1000, the
    // first 682 are shown.
    const uint32 q = count < limit ? count : limit;
    uint8* vertices = buffer->LockNextRange(q * kVerticesPerParticle);
    if (!vertices)
        return true;
    const uint32 first = buffer->GetFirstVertex();
    // Bound on every draw, since atlas and plain systems can alternate within a section and use
    // different rings.
    oDevice.SetDynamicVertexBuffer(0, which);
    oDevice.SetDynamicVertexBuffer(1, which);
    oDevice.SetupVertexStreams();
    oDevice.SetupDrawMatrices();

    const uint32 name = settings.pTexture && settings.pTexture->GetDeviceHandle() ? settings.pTexture->GetDeviceHandle() : oDevice.GetDefaultTextureName();
    context->SetStage(0, &Context::Stage::iTexture, name);
    context->SetStage(0, &Context::Stage::iMinFilter, settings.pTexture ? GFXStageCodes::kMinLinearMipmap : GFXStageCodes::kMinLinear);
    // Additive systems add their alpha-weighted colour to the target; the others also dim the
    // target by the same alpha.
    context->SetState(Context::kBlendDstFactor, settings.bAdditive ? Context::kOne : Context::kOneMinusSrcAlpha);
    if (bLowResolutionParticles && !settings.bAdditive)
    {
        // Keeps the low-resolution target's alpha as the coverage left for the frame behind; no
        // OpenGL ES apply sends these words, so the request changes nothing on this platform.
        context->SetState(Context::kSeparateAlphaBlend, 1);
        context->SetState(Context::kAlphaBlendSrcFactor, Context::kZero);
        context->SetState(Context::kAlphaBlendDstFactor, Context::kOneMinusSrcAlpha);
    }
    // Only ordinary sections follow the system's own setting; low-resolution and soft ones keep
    // the depth test chosen at the start of the section.
    if (!bLowResolutionParticles && !bSoftParticles)
        context->SetState(Context::kDepthTestEnabled, settings.bDepthTest ? 1u : 0u);

    const GFXDevice::InputDatas& inputs = oDevice.GetInputDatas();
    const Vector3 cameraAxes[3] = {Vector3(inputs.mCameraAxes[0][0], inputs.mCameraAxes[0][1], inputs.mCameraAxes[0][2]),
                                   Vector3(inputs.mCameraAxes[1][0], inputs.mCameraAxes[1][1], inputs.mCameraAxes[1][2]),
                                   Vector3(inputs.mCameraAxes[2][0], inputs.mCameraAxes[2][1], inputs.mCameraAxes[2][2])};
    // Built once per draw from the camera axes and the model matrix; every particle of the system
    // shares it. Without an axis of its own, the system gets the Y axis.
    const GFXParticleQuads quads(cameraAxes, settings.bFixedAxis, settings.pAxis ? *settings.pAxis : Vector3(0.0f, 1.0f, 0.0f), settings.bLocalSpace,
                                 oDevice.GetInverseModelMatrix(), settings.fAspect, settings.bRotation, settings.bVelocityAligned, settings.bStretch,
                                 settings.fMaxStretch);
    const GFXVertexFormat& format = buffer->GetFormat();
    // The run-time mode picks a loop compiled for it, so the mode is not tested again for each
    // particle.
    switch (quads.GetMode())
    {
    case GFXParticleQuads::kModeRotating:
        WriteQuads<GFXParticleQuads::kModeRotating>(vertices, format, particles, q, quads, settings.fOpacity);
        break;
    case GFXParticleQuads::kModeVelocityAligned:
        WriteQuads<GFXParticleQuads::kModeVelocityAligned>(vertices, format, particles, q, quads, settings.fOpacity);
        break;
    default:
        WriteQuads<GFXParticleQuads::kModePlain>(vertices, format, particles, q, quads, settings.fOpacity);
        break;
    }
    if (atlas)
        WriteAtlasCoordinates(vertices, format, particles, q, settings.iAtlasColumns, settings.iAtlasRows, settings.fAnimationRate,
                              settings.bAnimationInSeconds);
    // All vertex writes, atlas coordinates included, must come before this, and the draw after it.
    buffer->Unlock(oDevice);

    if (bSoftParticles)
    {
        // The constant is a reciprocal: a fade distance of 2 gives 0.5. The lower bound of 0.001
        // prevents a division by zero and caps the value at 1000.
        const float fade[4] = {1.0f / (settings.fFadeDistance > 0.001f ? settings.fFadeDistance : 0.001f), 1.0f, 1.0f, 1.0f};
        context->SetFragmentConstant(4, fade, uint8(kFirstCustomUniform + 4));
    }
    // Limits the draw to the vertices just written: 100 particles starting at vertex 600 run from
    // 600 to 1200.
    buffer->SetDrawRange(first, first + q * kVerticesPerParticle);
    oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
    oDevice.DrawCurrentPrimitives();
    // Only non-additive systems switch this on, so without the reset an additive system drawn next
    // would inherit it.
    if (bLowResolutionParticles)
        context->SetState(Context::kSeparateAlphaBlend, 0);
    return true;
}

// Detaches the ring from both streams and undoes the draw source and flags set at the start of the
// section.
bool GFXParticleDrawer::EndParticleSystems()
{
    oDevice.SetVertexBuffer(0, nullptr);
    oDevice.SetVertexBuffer(1, nullptr);
    oDevice.SetDrawSource(GFXDevice::kDrawSourceParticles, false);
    bSoftParticles = false;
    bLowResolutionParticles = false;
    return true;
}
}
