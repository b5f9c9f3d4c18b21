/*
 * Draws screen-space items, given in -1..1 coordinates, through the device. `Begin2D` makes the
 * ring buffer, projection and render states current; `Setup2DItem` then sets matrix, texture,
 * blending, program and colour for one item. Its vertices follow either through the ring (lock,
 * write, unlock, draw) or as a cached unit shape that the model matrix stretches into place. The
 * calls in between rely on the context, the ring and vertex stream 0 that `Begin2D` set up, so
 * they belong between a `Begin2D` that returned true and `End2D`. The cached shapes outlive the
 * section and stay until `Release2DCaches`.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferObjectHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DItemSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSetting.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

// Rotations and crops this small count as none.
bool IsRotation(float rotation) { return rotation > 1e-6f || rotation < -1e-6f; }

// Every 2D fragment program a section may draw with, made when it opens.
constexpr uint32 k2DFragmentPrograms[] = {40, 99, 55};

// The 2D colour is half-scale; where no combiner doubles it, it is doubled before use.
uint32 Double2DColor(uint32 color)
{
    // Alpha is full-scale already and passes through unchanged; only the three colour bytes
    // double, with 128 and above held at 255 so that no carry spills into the next channel.
    // 0x40208080 becomes 0x8040FF80.
    uint32 doubled = color & 0xFF;
    for (uint32 shift = 8; shift < 32; shift += 8)
    {
        const uint32 channel = (color >> shift) & 0xFF;
        doubled |= (channel >= 128 ? 255 : channel * 2) << shift;
    }
    return doubled;
}
}

// Made up front, whether or not the driver hands out program binaries, so that no draw of the
// section compiles a shader.
bool GFX2DLayer::Create2DPrograms()
{
    // Stops at the first program that cannot be made, which makes `Begin2D` fail as well, so no
    // section opens with a program of this list missing.
    if (!oDevice.CheckCreateSpecialVertexProgram(k2DVertexProgram))
        return false;
    for (const uint32 fragment : k2DFragmentPrograms)
        if (!oDevice.CheckCreateSpecialFragmentProgram(fragment))
            return false;
    return true;
}

bool GFX2DLayer::Begin2D(bool noOrientation, float viewportScale)
{
    // The item calls fetch the current context again without testing it; this test is what they
    // rely on.
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    if (!context)
        return false;
    context->Reset();
    if (!oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBuffer2D, k2DBufferVertices))
        return false;
    oDevice.EmptyLightLists();

    GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
    // The rotation is in whole degrees, and 0 or `noOrientation` leaves the plain projection.
    const int16 screenRotation = oDevice.GetScreenRotation();
    inputs.mView.SetIdentity();
    inputs.mProjection.CreateOrthographicProjection(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), -1.0f, 1.0f, false);
    if (!noOrientation && screenRotation != 0)
    {
        // The picture turns by the screen's rotation before the projection.
        Quaternion rotation;
        // Degrees to radians about z, the axis that points out of the screen: 90 becomes about
        // 1.5708.
        rotation.SetEuler(0.0f, 0.0f, float(screenRotation) * 3.14159265358979f / 180.0f);
        Vector3 axes[3];
        rotation.GetAxes(axes[0], axes[1], axes[2]);
        Matrix44 turn;
        // The rotated axes fill the rows of the upper 3x3 part; the fourth row and column stay
        // those of the identity that a new matrix holds.
        for (uint32 row = 0; row < 3; ++row)
        {
            turn.m[row * 4 + 0] = axes[row].x;
            turn.m[row * 4 + 1] = axes[row].y;
            turn.m[row * 4 + 2] = axes[row].z;
        }
        inputs.mProjection.Multiply(inputs.mProjection, turn);
    }
    // 2D draws take their vertices in order from stream 0, so the index buffer and the other two
    // streams of an earlier draw must not stay bound.
    oDevice.SetIndexBuffer(nullptr);
    oDevice.SetDynamicVertexBuffer(0, GFXDevice::kDynamicBuffer2D);
    oDevice.SetVertexBuffer(1, nullptr);
    oDevice.SetVertexBuffer(2, nullptr);
    oDevice.SetupViewport(viewportScale, nullptr);
    // The draw state of an empty pass first, as under any draw; the 2D states below then win.
    oDevice.SetupDrawState();
    oDevice.SetupVertexStreams();

    // With the depth test off, items cover each other in the order they are drawn. With culling
    // off, the winding of an item does not matter, so one whose min and max are swapped is not
    // dropped. Blending starts in alpha mode, and each `Setup2DItem` chooses it anew.
    constexpr GFXStateSetting k2DStates[] = {{Context::kFillMode, Context::kFillSolid},
                                             {Context::kShadeModel, Context::kShadeSmooth},
                                             {Context::kAlphaTestEnabled, 0},
                                             {Context::kAlphaRef, 0},
                                             {Context::kColorWriteMask, Context::kColorWriteAll},
                                             {Context::kDepthTestEnabled, 0},
                                             {Context::kDepthWriteEnabled, 0},
                                             {Context::kDepthFunc, Context::kLessEqual},
                                             {Context::kLightingEnabled, 0},
                                             {Context::kBlendEnabled, 1},
                                             {Context::kBlendSrcFactor, Context::kSrcAlpha},
                                             {Context::kBlendDstFactor, Context::kOneMinusSrcAlpha},
                                             {Context::kCullFaceEnabled, 0},
                                             {Context::kFogEnabled, 0},
                                             {Context::kColorMaterialEnabled, 0},
                                             {Context::kNormalizeEnabled, 0},
                                             {Context::kPolygonOffsetEnabled, 0},
                                             {Context::kLineSmoothEnabled, 1}};
    ApplyStateSettings(*context, k2DStates);
    context->SetStateFloat(Context::kLineWidth, 1.0f);

    const GFXDeviceCaps& caps = oDevice.GetCaps();
    if (!caps.bFixedFunctionPipeline && !Create2DPrograms())
        return false;
    // The half-scale 2D colour is the combiner's constant, doubled there.
    if (caps.bFixedFunctionPipeline && caps.bTextureCombine)
        oDevice.SetupModulatedStage0(GFXStageCodes::kCombineModulate2, GFXStageCodes::kSourceConstant);
    // Starting values for stage 0 only: `Setup2DItem` sets wrap and filters again for each item,
    // while the texture matrix and the coordinate generation set below are not touched by it.
    context->SetStage(0, &Context::Stage::iWrapS, 21u);
    context->SetStage(0, &Context::Stage::iWrapT, 21u);
    context->SetStage(0, &Context::Stage::iMinFilter, 26u);
    context->SetStage(0, &Context::Stage::iMagFilter, 30u);
    context->SetStageTextureMatrix(0, false, Matrix44());
    context->SetStage(0, &Context::Stage::iTexGenCode, GFXStageCodes::kTexGenNone, Context::Stage::kDirtyTexGen);
    // Set last, so the early returns above leave the draw source as it was.
    oDevice.SetDrawSource(GFXDevice::kDrawSource2D, true);
    return true;
}

// Puts back line smoothing alone of the states `Begin2D` set; blending, depth and culling stay as
// the section left them, and the next pass has to set its own. Without a context the state is
// skipped, but the buffers and the draw source are still let go.
bool GFX2DLayer::End2D()
{
    if (GFXDeviceContext* context = oDevice.GetCurrentContext())
        context->SetState(Context::kLineSmoothEnabled, 0);
    oDevice.ReleaseDrawBuffers();
    oDevice.SetDrawSource(GFXDevice::kDrawSource2D, false);
    return true;
}

// Does not ask for a larger ring: a writer that may need more than the `k2DBufferVertices` of the
// section calls `Reserve2DRing` first. A range that is not null must be finished with
// `Draw2DRing`, which unlocks it.
uint8* GFX2DLayer::Lock2DRing(uint32 count)
{
    GFXDynamicVertexBuffer* buffer = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D);
    // Appended behind the last draw while that fits, so the GPU need not wait for it; else from 0.
    return buffer ? buffer->LockNextRange(count) : nullptr;
}

// Only valid after a `Lock2DRing` that returned a range, as the ring is not tested here. No count
// is passed: what is drawn is the range that was locked last. The unlock comes first because the
// draw reads what was just written.
void GFX2DLayer::Draw2DRing(uint32 kind)
{
    oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D)->Unlock(oDevice);
    oDevice.SetPrimitiveKind(kind);
    oDevice.DrawCurrentPrimitives();
}

// Call it before `Lock2DRing`, never between lock and draw. Growth is seen by comparing vertex
// counts, a missing ring counting as 0: any size other than the earlier one, say 4096, sets the
// streams again, and an unchanged size costs nothing more.
GFXDynamicVertexBuffer* GFX2DLayer::Reserve2DRing(uint32 count)
{
    const GFXDynamicVertexBuffer* before = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D);
    const uint32 ringBefore = before ? before->GetVertexCount() : 0;
    GFXDynamicVertexBuffer* ring = oDevice.CheckCreateDynamicBuffer(GFXDevice::kDynamicBuffer2D, count);
    // Growing may have moved the vertices.
    if (ring && ring->GetVertexCount() != ringBefore)
        oDevice.SetupVertexStreams();
    return ring;
}

// Positions and texture coordinates are found through the ring's own format, so a writer need not
// know the vertex layout. It must accept a null texture coordinate if the format may lack one.
bool GFX2DLayer::Draw2DVertices(uint32 count, uint32 kind, VertexWriter write, const void* data)
{
    uint8* vertices = Lock2DRing(count);
    if (!vertices)
        return false;
    const GFXVertexFormat& format = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D)->GetFormat();
    // The locked range may still hold vertices of earlier draws; zeroing it gives the components
    // that `write` does not fill a defined value.
    std::memset(vertices, 0, uint64(count) * format.iStride);
    for (uint32 i = 0; i < count; ++i)
    {
        uint8* vertex = vertices + uint64(i) * format.iStride;
        write(reinterpret_cast<float*>(vertex + format.iPosition),
              format.iTexCoord0 >= 0 ? reinterpret_cast<float*>(vertex + format.iTexCoord0) : nullptr, i, data);
    }
    Draw2DRing(kind);
    return true;
}

float GFX2DLayer::Get2DAspect() const { return oDevice.GetViewportAspect(); }

float GFX2DLayer::Get2DPixelWidth() const
{
    // The x axis lands on the screen's x or, turned with the screen, on its y: pixels per unit from both.
    const Matrix44& projection = oDevice.GetInputDatas().mProjection;
    // The view is two units wide, hence the half. On a 1280x720 viewport without rotation m[0] is
    // 1 and m[1] is 0, giving 640 pixels a unit and a result of 1/640; turned by 90 degrees the
    // height counts instead, giving 1/360.
    const float pixels = (std::fabs(projection.m[0]) * float(oDevice.GetViewportWidth()) + std::fabs(projection.m[1]) * float(oDevice.GetViewportHeight())) * 0.5f;
    return pixels > 0.0f ? 1.0f / pixels : 0.0f;
}

Matrix44 GFX2DLayer::Build2DModelMatrix(float rotation, const Vector2& centre) const
{
    // Turned about the centre, corrected for the viewport's shape so that the item keeps its pixel shape.
    Matrix44 model;
    if (IsRotation(rotation))
    {
        // Units of x and y differ in pixels, so the sine terms convert between them. On a 1280x720
        // viewport at scale 1, k is 0.5625: a quarter turn takes a point 0.5 right of the centre
        // (320 pixels) to 0.5 / 0.5625 = 0.889 below it, again 320 pixels. k must not be 0 here.
        const float k = Get2DAspect();
        const float c = std::cos(rotation), s = std::sin(rotation);
        model.m[0] = c;
        model.m[1] = -s / k;
        model.m[4] = s * k;
        model.m[5] = c;
        // The translation is whatever the turn moves the centre by, taken back, so that the centre
        // maps onto itself.
        model.m[12] = centre.x - (centre.x * model.m[0] + centre.y * model.m[4]);
        model.m[13] = centre.y - (centre.x * model.m[1] + centre.y * model.m[5]);
    }
    return model;
}

void GFX2DLayer::Set2DBlendFactors(int32 blendMode)
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    context->SetState(Context::kBlendEnabled, 1);
    // An unknown mode leaves blending on with the factors of the item before.
    if (blendMode < 0 || blendMode > 2)
        return;
    // Source and destination factor by mode. Alpha mixes by source alpha; multiply drops the
    // source term and scales the frame by the source colour, so white changes nothing; add keeps
    // the whole frame and adds the source weighted by its alpha.
    constexpr uint32 kFactors[3][2] = {{Context::kSrcAlpha, Context::kOneMinusSrcAlpha}, {Context::kZero, Context::kSrcColor}, {Context::kSrcAlpha, Context::kOne}};
    context->SetState(Context::kBlendSrcFactor, kFactors[blendMode][0]);
    context->SetState(Context::kBlendDstFactor, kFactors[blendMode][1]);
}

bool GFX2DLayer::Setup2DProgram(int32 blendMode, uint32 fragment, uint32 multiplyFragment)
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    const GFXDeviceCaps& caps = oDevice.GetCaps();
    if (caps.bTextureCombine)
    {
        if (blendMode == 1)
        {
            // Stage 1 fades the texel toward white as its alpha falls, so the multiply leaves the frame
            // alone where the item is transparent.
            context->SetStage(1, &Context::Stage::iTexture, oDevice.GetDefaultTextureName());
            context->SetStage(1, &Context::Stage::iColorOp, GFXStageCodes::kCombineInterpolate, Context::Stage::kDirtyColorOp);
            context->SetStage(1, &Context::Stage::iColorSource0, GFXStageCodes::kSourcePrevious, Context::Stage::kDirtyColorSource0);
            // The dirty bits of the three colour sources are consecutive, so sources 1 and 2 are
            // reached by shifting the bit of source 0.
            context->SetStage(1, &Context::Stage::iColorSource1, GFXStageCodes::kSourceTexture, Context::Stage::kDirtyColorSource0 << 1);
            context->SetStage(1, &Context::Stage::iColorSource2, GFXStageCodes::kSourcePrevious, Context::Stage::kDirtyColorSource0 << 2);
            context->SetStage(1, &Context::Stage::iAlphaOp, GFXStageCodes::kCombineReplace, Context::Stage::kDirtyAlphaOp);
            context->SetStage(1, &Context::Stage::iAlphaSource0, GFXStageCodes::kSourcePrevious, Context::Stage::kDirtyAlphaSource0);
        }
        else if (context->GetStage(1).iTexture)
            context->SetStage(1, &Context::Stage::iTexture, 0u);
    }
    if (!oDevice.SetupSpecialPrograms(k2DVertexProgram, blendMode == 1 ? multiplyFragment : fragment))
        return false;
    if (!caps.bFixedFunctionPipeline)
    {
        // Vertex program 7 places the coordinate by this offset and scale.
        constexpr float kOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f}, kScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        context->SetVertexConstant(0, kOffset, uint8(GFXProgramUniforms::kCustom0));
        context->SetVertexConstant(1, kScale, uint8(GFXProgramUniforms::kCustom0 + 1));
    }
    return true;
}

void GFX2DLayer::Set2DColor(uint32 color, bool textured)
{
    // The combiner doubles the half-scale colour; where none runs it is doubled here.
    const GFXDeviceCaps& caps = oDevice.GetCaps();
    // An untextured item gets no doubling from the combiner even where one exists, so it counts
    // with the devices that have none. Without the fixed-function pipeline the programs receive
    // the half-scale colour.
    const bool doubled = caps.bFixedFunctionPipeline && (!caps.bTextureCombine || !textured);
    const uint32 drawn = doubled ? Double2DColor(color) : color;
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    // The same colour goes to all three words, as the path in use decides which is read: the
    // combiner set up in `Begin2D` takes its constant from the texture environment colour.
    context->SetState(Context::kColor, drawn);
    context->SetState(Context::kMaterialEmissive, drawn);
    context->SetState(Context::kTextureEnvColor, drawn);
}

bool GFX2DLayer::Setup2DItem(const GFXQuadSettings& settings)
{
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    // This matrix only turns the item about its midpoint. The vertices drawn after it must
    // therefore already lie at their place between `oMin` and `oMax`.
    oDevice.SetModelMatrix(
        Build2DModelMatrix(settings.fRotation, Vector2((settings.oMin.x + settings.oMax.x) * 0.5f, (settings.oMin.y + settings.oMax.y) * 0.5f)),
        nullptr);
    oDevice.SetupDrawMatrices();

    const uint32 name = settings.pTexture ? settings.pTexture->iName : oDevice.GetDefaultTextureName();
    context->SetStage(0, &Context::Stage::iTexture, name);
    context->SetStage(0, &Context::Stage::iWrapS, settings.bClampU ? GFXStageCodes::kWrapClamp : GFXStageCodes::kWrapRepeat);
    context->SetStage(0, &Context::Stage::iWrapT, settings.bClampV ? GFXStageCodes::kWrapClamp : GFXStageCodes::kWrapRepeat);
    const bool nearest = settings.iFilter == 3;
    context->SetStage(0, &Context::Stage::iMinFilter, nearest ? GFXStageCodes::kMinNearest : GFXStageCodes::kMinLinear);
    context->SetStage(0, &Context::Stage::iMagFilter, nearest ? GFXStageCodes::kMagNearest : GFXStageCodes::kMagLinear);

    // An opaque filled item without alpha in its texture needs no blending.
    const bool opaque = settings.iBlendMode == 0 && settings.iFilled == 1 && (settings.iColor & 0xFF) == 0xFF &&
                        (!settings.pTexture || !ImageUtils::HasAlphaChannel(settings.pTexture->iFormat));
    if (opaque)
    {
        context->SetState(Context::kBlendEnabled, 0);
        context->SetState(Context::kAlphaTestEnabled, 0);
    }
    else
        Set2DBlendFactors(settings.iBlendMode);
    if (!Setup2DProgram(settings.iBlendMode, k2DFragmentProgram, k2DMultiplyFragmentProgram))
        return false;
    // Goes by the name that is bound, not by `pTexture`: an item without a texture of its own
    // still samples the default one, and so still has its colour doubled by the combiner.
    Set2DColor(settings.iColor, name != 0);
    return true;
}

bool GFX2DLayer::IsUntransformed2D(const GFXQuadSettings& settings)
{
    // Such an item is a mere stretch and shift of the unit shape, which is all that
    // `DrawCached2DShape` can express. The crops share the threshold of the rotation.
    return !IsRotation(settings.fRotation) && !IsRotation(settings.fCropLeft) && !IsRotation(settings.fCropRight) && !IsRotation(settings.fCropTop) &&
           !IsRotation(settings.fCropBottom);
}

void GFX2DLayer::WriteUnitQuadVertex(float* position, float* texCoord, uint32 index, const void* data)
{
    const TextureRect& r = *static_cast<const TextureRect*>(data);
    // Runs around the square from (0,0) over (1,0), (1,1) and (0,1); the fifth corner repeats the
    // first to close the outline. With offset 0.25 and span 0.5, corner 2 gets the texture
    // coordinate 0.25 + 0.5 = 0.75 on both axes. `index` must stay below 5, and both pointers must
    // be valid.
    constexpr uint8 kRight[5] = {0, 1, 1, 0, 0}, kTop[5] = {0, 0, 1, 1, 0};
    position[0] = kRight[index];
    position[1] = kTop[index];
    texCoord[0] = r.fU + r.fScaleU * kRight[index];
    texCoord[1] = r.fV + r.fScaleV * kTop[index];
}

// Packs the two opposite corners, not offset and span. The whole texture (0, 0, 1, 1) gives
// 0xFFFFFFFF00000000. Values outside 0..1 do not fit into 16 bits, so a rectangle has to pass
// `IsInUnitSquare` before it is used as a key.
uint64 GFX2DLayer::Get2DCacheKey(const TextureRect& rect)
{
    // 16 bits a corner coordinate, so that no two rectangles share a buffer.
    return uint64(uint16(rect.fU * 65535.0f)) | uint64(uint16(rect.fV * 65535.0f)) << 16 | uint64(uint16((rect.fU + rect.fScaleU) * 65535.0f)) << 32 |
           uint64(uint16((rect.fV + rect.fScaleV) * 65535.0f)) << 48;
}

// Shape and rectangle alone identify a buffer: on a hit `count` and `write` are ignored, so a
// given shape must always be asked for with the same pair. The cache owns the result and callers
// must not release it. A failure is not remembered, and the next call tries again.
GFXVertexBuffer* GFX2DLayer::GetUnitShape(UnitShape shape, const TextureRect& rect, uint32 count, VertexWriter write)
{
    Cache2D& cache = aUnitShapes[shape];
    const uint64 key = Get2DCacheKey(rect);
    if (GFXVertexBuffer* const* found = cache.Get(key))
        return *found;
    GFXVertexBuffer* buffer = nullptr;
    const GFXBufferObjectHost host = oDevice.GetBufferObjectHost();
    if (!GFXVertexBuffer::Create(oDevice.GetCaps().bAlternativeVertexLayout ? 21 : 20, GFXBufferData::kDynamicStatic, 0, count, buffer, &host))
        return nullptr;
    if (!buffer->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart))
    {
        buffer->Release();
        return nullptr;
    }
    for (uint32 i = 0; i < count; ++i)
        write(buffer->GetLockedComponent<float>(i, GFXVertexBuffer::kPosition), buffer->GetLockedComponent<float>(i, GFXVertexBuffer::kTexCoord0), i,
              &rect);
    buffer->Unlock();
    // A buffer that the table did not take would never be reached by `Release2DCaches`, so it is
    // released here.
    if (!cache.Add(key, buffer))
    {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Replaces the model matrix of `Setup2DItem`, and any turn in it, so it suits only items that pass
// `IsUntransformed2D`.
void GFX2DLayer::DrawCached2DShape(GFXVertexBuffer* shape, const Vector2& min, const Vector2& max, uint32 kind)
{
    // The unit shape stretched over the item by the model matrix: no vertex is written.
    oDevice.SetVertexBuffer(0, shape);
    oDevice.SetupVertexStreams();
    Matrix44 model;
    // Scale is the size, translation the minimum. From (-0.5, -0.25) to (0.5, 0.25) the scale is
    // (1, 0.5), and the unit corner (1, 1) lands on (1 - 0.5, 0.5 - 0.25) = (0.5, 0.25).
    model.m[0] = max.x - min.x;
    model.m[5] = max.y - min.y;
    model.m[12] = min.x;
    model.m[13] = min.y;
    oDevice.SetModelMatrix(model, nullptr);
    oDevice.SetupDrawMatrices();
    oDevice.SetPrimitiveKind(kind);
    oDevice.DrawCurrentPrimitives();
    // Ring draws do not bind stream 0 themselves; without this the next one would read the unit
    // shape's buffer.
    oDevice.SetDynamicVertexBuffer(0, GFXDevice::kDynamicBuffer2D);
    oDevice.SetupVertexStreams();
}

// Has to run before the layer goes, which has no destructor of its own to release the buffers. The
// tables are emptied so that no released pointer can be found again, and a later `GetUnitShape`
// simply builds its shape anew.
void GFX2DLayer::Release2DCaches()
{
    for (Cache2D& cache : aUnitShapes)
    {
        for (GFXVertexBuffer* buffer : cache.GetValues())
            buffer->Release();
        cache.RemoveAll();
    }
}}
