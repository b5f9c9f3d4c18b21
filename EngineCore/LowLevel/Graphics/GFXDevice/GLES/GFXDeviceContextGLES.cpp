#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceContextGLES.h"

#include "EngineCore/LowLevel/Foundation/SameBytes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSender.h"

#include <bit>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Sent = GFXDeviceContext::FixedFunctionSent;

#ifndef GL_TEXTURE_FILTER_CONTROL_EXT
#define GL_TEXTURE_FILTER_CONTROL_EXT 0x8500
#endif
#ifndef GL_TEXTURE_LOD_BIAS_EXT
#define GL_TEXTURE_LOD_BIAS_EXT 0x8501
#endif

// What a unit without a texture matrix of its own holds.
constexpr Matrix44 kIdentityMatrix;

// Client array slots: vertex, normal, colour, then one a texture unit.
constexpr uint32 kSlotVertex = 0;
constexpr uint32 kSlotNormal = 1;
constexpr uint32 kSlotColor = 2;
constexpr uint32 kSlotTexCoord0 = 3;
// The array of each slot, the last for every texture unit.
constexpr GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};

void SetMaterial(GLenum name, uint32 color)
{
    const GLfloat value[4] = {Context::GetChannel(color, 24), Context::GetChannel(color, 16), Context::GetChannel(color, 8), 0.0f};
    GL().pfnMaterialfv(GL_FRONT_AND_BACK, name, value);
}

bool SameFloats(const float* a, const float* b, uint32 count) { return std::memcmp(a, b, count * sizeof(float)) == 0; }

void SelectClientUnit(Sent& sent, uint32 unit)
{
    if (sent.iClientUnit == unit)
        return;
    GL().pfnClientActiveTexture(GL_TEXTURE0 + unit);
    sent.iClientUnit = unit;
}

// The light's position, unless GL holds it under the model-view matrix it has now.
void SetLightPosition(Sent& sent, uint32 index, const GLfloat place[4])
{
    const uint32 bit = 1u << index;
    if ((sent.iLightPositions & bit) && SameFloats(sent.aLightPosition[index], place, 4))
        return;
    GL().pfnLightfv(GL_LIGHT0 + index, GL_POSITION, place);
    std::memcpy(sent.aLightPosition[index], place, 4 * sizeof(GLfloat));
    sent.iLightPositions |= bit;
}

// Everything of a light that GL may not hold, in the order the light is set up.
[[gnu::noinline]] void SendLight(Sent& sent, uint32 index, uint32 color, uint32 diffuse, const GLfloat place[4], float attenuation)
{
    const GFXGLFunctions& gl = GL();
    const GLenum light = GL_LIGHT0 + index;
    const uint32 bit = 1u << index;
    const bool colorKnown = (sent.iLightColors & bit) != 0;
    const uint64 colors = color | uint64(diffuse) << 32;
    if (!(sent.iKnownLights & sent.iEnabledLights & bit))
        gl.pfnEnable(light);
    if (!(sent.iLightConstants & bit))
    {
        const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        gl.pfnLightfv(light, GL_AMBIENT, ambient);
    }
    // The product is worked out only for colours other than those it was last sent from.
    if (!colorKnown || sent.aLightColorKeys[index] != colors)
    {
        const GLfloat product[4] = {Context::GetChannel(color, 24) * Context::GetChannel(diffuse, 24),
                                    Context::GetChannel(color, 16) * Context::GetChannel(diffuse, 16),
                                    Context::GetChannel(color, 8) * Context::GetChannel(diffuse, 8), 0.0f};
        if (!colorKnown || !SameFloats(sent.aLightDiffuse[index], product, 4))
            gl.pfnLightfv(light, GL_DIFFUSE, product);
        std::memcpy(sent.aLightDiffuse[index], product, sizeof product);
        sent.aLightColorKeys[index] = colors;
    }
    if (!(sent.iLightConstants & bit))
    {
        const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        gl.pfnLightfv(light, GL_SPECULAR, specular);
    }
    SetLightPosition(sent, index, place);
    if (!(sent.iLightConstants & bit))
        gl.pfnLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
    if (!colorKnown || sent.aLightAttenuation[index] != attenuation)
    {
        gl.pfnLightf(light, GL_LINEAR_ATTENUATION, attenuation);
        gl.pfnLightf(light, GL_QUADRATIC_ATTENUATION, attenuation);
    }
    sent.aLightAttenuation[index] = attenuation;
    sent.iEnabledLights |= bit;
    sent.iKnownLights |= bit;
    sent.iLightConstants |= bit;
    sent.iLightColors |= bit;
}

// One GL light; `position` has w 0 for a direction. What `sent` shows GL to hold already is not sent
// again; the position is, whenever the model-view matrix it goes through was loaded since.
void SetLight(Sent& sent, uint32 index, const Vector3& position, const Context::SentLight& light)
{
    const uint32 color = light.iColor, diffuse = light.iDiffuse;
    const float attenuation = light.fInverseRange;
    const GLfloat place[4] = {position.x, position.y, position.z, light.fW};
    // A light switched on with its constants, colours and attenuation sent needs at most its position.
    const uint32 steady = sent.iKnownLights & sent.iEnabledLights & sent.iLightConstants & sent.iLightColors;
    if ((steady >> index & 1) && sent.aLightColorKeys[index] == (color | uint64(diffuse) << 32) && sent.aLightAttenuation[index] == attenuation)
        SetLightPosition(sent, index, place);
    else
        SendLight(sent, index, color, diffuse, place, attenuation);
}

bool CombineSource(uint32 code, GLint& source)
{
    constexpr GLint kSources[] = {GL_PRIMARY_COLOR, GL_PREVIOUS, GL_CONSTANT, GL_TEXTURE, GL_TEXTURE0, GL_TEXTURE1};
    if (code < GFXStageCodes::kSourcePrimary || code > GFXStageCodes::kSourceTexture1)
        return false;
    source = kSources[code - GFXStageCodes::kSourcePrimary];
    return true;
}

// Every dirty combiner field of the stage, its bit cleared.
void ApplyCombiners(Context::Stage& stage)
{
    constexpr uint32 kCombinerBits = Context::Stage::kDirtyColorOp | Context::Stage::kDirtyAlphaOp | 7u * Context::Stage::kDirtyColorSource0 |
                                     7u * Context::Stage::kDirtyAlphaSource0;
    if (!(stage.iDirty & kCombinerBits))
        return;
    const GFXGLFunctions& gl = GL();
    // By operation code; the alpha takes no scale, so its modulate-2 is a plain modulate.
    constexpr GLint kColorOps[] = {GL_MODULATE, GL_MODULATE, GL_ADD, GL_INTERPOLATE, GL_REPLACE};
    if ((stage.iDirty & Context::Stage::kDirtyColorOp) && stage.iColorOp <= GFXStageCodes::kCombineReplace)
    {
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, kColorOps[stage.iColorOp]);
        gl.pfnTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, stage.iColorOp == GFXStageCodes::kCombineModulate2 ? 2.0f : 1.0f);
    }
    if ((stage.iDirty & Context::Stage::kDirtyAlphaOp) && stage.iAlphaOp <= GFXStageCodes::kCombineReplace)
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, kColorOps[stage.iAlphaOp]);
    constexpr uint32 Context::Stage::*kColorSources[3] = {&Context::Stage::iColorSource0, &Context::Stage::iColorSource1,
                                                           &Context::Stage::iColorSource2};
    constexpr uint32 Context::Stage::*kAlphaSources[3] = {&Context::Stage::iAlphaSource0, &Context::Stage::iAlphaSource1,
                                                           &Context::Stage::iAlphaSource2};
    for (uint32 i = 0; i < 3; ++i)
    {
        GLint source = 0;
        if ((stage.iDirty & (Context::Stage::kDirtyColorSource0 << i)) && CombineSource(stage.*kColorSources[i], source))
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SRC0_RGB + i), source);
        if ((stage.iDirty & (Context::Stage::kDirtyAlphaSource0 << i)) && CombineSource(stage.*kAlphaSources[i], source))
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SRC0_ALPHA + i), source);
    }
    stage.iDirty &= ~kCombinerBits;
}
}

void GFXDeviceContextGLES::Apply(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    const uint32* state = context.aState;
    context.ApplyRectangles();

    ApplyMatrices(context);

    using Sender = GFXStateSender;
    uint64 left = Sender::Send<Context::kBlendEnabled, Context::kBlendSrcFactor, Context::kAlphaTestEnabled, Context::kAlphaFunc,
                               Context::kColorMaterialEnabled, Context::kColorWriteMask, Context::kCullFaceEnabled, Context::kCullFace,
                               Context::kDepthTestEnabled, Context::kDepthFunc, Context::kDepthWriteEnabled>(state, context.aAppliedState, context.iDirty);
    left = Sender::Send<Context::kFogEnabled, Context::kFogDensity, Context::kFogColor, Context::kLightingEnabled, Context::kNormalizeEnabled>(
        state, context.aAppliedState, left);
    left = Sender::Send<Context::kStencilTestEnabled, Context::kStencilWriteMask, Context::kStencilFunc, Context::kStencilFailOp>(state, context.aAppliedState,
                                                                                                                                  left);
    left = Sender::Send<Context::kPolygonOffsetEnabled, Context::kPolygonOffset, Context::kLineWidth, Context::kLineSmoothEnabled, Context::kShadeModel>(
        state, context.aAppliedState, left);

    // With colour material on, the current colour stands for the ambient and diffuse material and GL
    // ignores material calls for them: they are sent again once it is off.
    Context::FixedFunctionSent& sent = context.oFixedSent;
    const uint32 color = state[Context::kColor];
    if (!(sent.iKnown & Sent::kColor) || sent.iColor != color)
    {
        const auto fixed = [color](uint32 shift) { return GLfixed(((color >> shift) & 0xFF) * 65536 / 255); };
        gl.pfnColor4x(fixed(24), fixed(16), fixed(8), fixed(0));
        sent.iColor = color;
        sent.iKnown |= Sent::kColor;
    }
    if (context.IsStateDirty(Context::kMaterialEmissive))
        SetMaterial(GL_EMISSION, state[Context::kMaterialEmissive]);
    if (state[Context::kColorMaterialEnabled])
        sent.iKnown &= ~Sent::kMaterial;
    else if (!(sent.iKnown & Sent::kMaterial) || sent.iAmbient != state[Context::kMaterialAmbient])
    {
        SetMaterial(GL_AMBIENT, state[Context::kMaterialAmbient]);
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        sent.iAmbient = state[Context::kMaterialAmbient];
        sent.iKnown |= Sent::kMaterial;
    }
    if (context.IsStateDirty(Context::kMaterialSpecular))
        SetMaterial(GL_SPECULAR, state[Context::kMaterialSpecular]);
    if (context.IsStateDirty(Context::kMaterialShininess))
        gl.pfnMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, float(state[Context::kMaterialShininess]));

    if (state[Context::kLightingEnabled])
        ApplyLights(context);

    // A new environment colour reaches every unit; otherwise only the units drawing code touched.
    const uint32 units = context.IsStateDirty(Context::kTextureEnvColor) ? context.GetTextureUnitCount() : context.iTouchedStageCount;
    if (units != 0)
        ApplyTextureUnits(context, units);
    context.SelectTextureUnit(0);
    context.iTouchedStageCount = 0;
    context.Commit(left);
}

inline void GFXDeviceContextGLES::ApplyLights(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    const uint32 diffuse = context.aState[Context::kMaterialDiffuse];
    Context::FixedFunctionSent& sent = context.oFixedSent;
    uint32 light = 0;
    for (const Context::DirLight& dir : context.aDirLights)
        if (light < Sent::kMaxLights)
            SetLight(sent, light++, dir.vDirection, {.fW = 0.0f, .iColor = dir.iColor, .iDiffuse = diffuse, .fInverseRange = 0.0f});
    for (const Context::PntLight& point : context.aPntLights)
        if (light < Sent::kMaxLights)
            SetLight(sent, light++, point.vPosition, {.fW = 1.0f, .iColor = point.iColor, .iDiffuse = diffuse, .fInverseRange = point.fInverseRange});
    // Of the slots past those in use only the ones on, or never switched, go off.
    const uint32 unused = Sent::kAllLights & ~((1u << light) - 1);
    for (uint32 off = unused & (sent.iEnabledLights | ~sent.iKnownLights); off; off &= off - 1)
        gl.pfnDisable(GL_LIGHT0 + uint32(std::countr_zero(off)));
    sent.iEnabledLights &= ~unused;
    sent.iKnownLights |= unused;
}

inline void GFXDeviceContextGLES::ApplyMatrices(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    Context::FixedFunctionSent& sent = context.oFixedSent;
    // The apply leaves the model-view matrix selected; only the first apply after a reset selects it
    // without loading the projection.
    if (!(sent.iKnown & Sent::kProjection) || !SameBytes<sizeof(Matrix44)>(&sent.mProjection, &context.mProjection))
    {
        gl.pfnMatrixMode(GL_PROJECTION);
        gl.pfnLoadMatrixf(context.mProjection.m);
        gl.pfnMatrixMode(GL_MODELVIEW);
        sent.mProjection = context.mProjection;
        sent.iKnown |= Sent::kProjection | Sent::kModelViewMode;
    }
    else if (!(sent.iKnown & Sent::kModelViewMode))
    {
        gl.pfnMatrixMode(GL_MODELVIEW);
        sent.iKnown |= Sent::kModelViewMode;
    }
    // The model matrix first, with a compare that stops at the first difference: it is the one that
    // changes from draw to draw.
    if ((sent.iKnown & Sent::kModelView) && SameFloats(sent.mModel.m, context.mModel.m, 16) && SameBytes<sizeof(Matrix44)>(&sent.mView, &context.mView))
        return;
    gl.pfnLoadMatrixf(context.mView.m);
    gl.pfnMultMatrixf(context.mModel.m);
    sent.mView = context.mView;
    sent.mModel = context.mModel;
    sent.iKnown |= Sent::kModelView;
    // GL took the light positions through the matrix it held: each is sent again under the new one.
    sent.iLightPositions = 0;
}

inline void GFXDeviceContextGLES::ApplyTextureUnits(GFXDeviceContext& context, uint32 units)
{
    const GFXGLFunctions& gl = GL();
    const GFXDeviceCaps& caps = context.pDevice->GetCaps();
    const uint32* state = context.aState;
    const uint32 envColor = state[Context::kTextureEnvColor];
    const uint32 translation = Context::GetSamplerTranslation(caps.bMirroredRepeat, caps.bMipmaps, caps.bAnisotropicFiltering);
    Context::FixedFunctionSent& sent = context.oFixedSent;
    for (uint32 unit = 0; unit < units; ++unit)
    {
        Context::Stage& stage = context.aStage[unit];
        // The environment and matrix calls below are the unit's own.
        context.SelectTextureUnit(unit);
        context.BindTextureUnit(unit, stage.iTexture);
        const uint32 bit = 1u << unit;
        const bool enabled = stage.iTexture != 0;
        if (!(context.iKnownTextureUnits & bit) || ((context.iEnabledTextureUnits & bit) != 0) != enabled)
        {
            (enabled ? gl.pfnEnable : gl.pfnDisable)(GL_TEXTURE_2D);
            context.iKnownTextureUnits |= bit;
            context.iEnabledTextureUnits = (context.iEnabledTextureUnits & ~bit) | (enabled ? bit : 0);
        }
        if (!enabled)
            continue;
        if (stage.iDirty & Context::Stage::kDirtyTextureMatrix)
        {
            stage.iDirty &= ~Context::Stage::kDirtyTextureMatrix;
            // Stages are set to no matrix at every draw: a unit known to hold the identity skips the compare.
            const bool identity = !stage.bTexMatrixEnabled;
            const Matrix44& matrix = identity ? kIdentityMatrix : stage.mTexture;
            if (!identity || !(sent.iIdentityTextureMatrices & bit))
            {
                if (!(sent.iTextureMatrices & bit) || !SameFloats(sent.aTextureMatrix[unit].m, matrix.m, 16))
                {
                    gl.pfnMatrixMode(GL_TEXTURE);
                    gl.pfnLoadMatrixf(matrix.m);
                    gl.pfnMatrixMode(GL_MODELVIEW);
                    sent.aTextureMatrix[unit] = matrix;
                    sent.iTextureMatrices |= bit;
                }
                sent.iIdentityTextureMatrices = identity ? sent.iIdentityTextureMatrices | bit : sent.iIdentityTextureMatrices & ~bit;
            }
        }
        // The environment is the unit's own and stays until changed.
        if (!(sent.iEnvModes & bit))
        {
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            sent.iEnvModes |= bit;
        }
        if (!(sent.iEnvColors & bit) || sent.aEnvColor[unit] != envColor)
        {
            // Worked out only when sent: the colour stays from draw to draw.
            const GLfloat envColorValue[4] = {Context::GetChannel(envColor, 24), Context::GetChannel(envColor, 16), Context::GetChannel(envColor, 8),
                                              Context::GetChannel(envColor, 0)};
            gl.pfnTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColorValue);
            sent.aEnvColor[unit] = envColor;
            sent.iEnvColors |= bit;
        }
        ApplyCombiners(stage);
        if (!context.HoldsTextureParameters(unit, translation))
            context.SendTextureParameters(unit, translation);
        if ((stage.iDirty & Context::Stage::kDirtyLodBias) && caps.bLodBias)
        {
            stage.iDirty &= ~Context::Stage::kDirtyLodBias;
            if (!(sent.iLodBiases & bit) || sent.aLodBias[unit] != stage.fLodBias)
            {
                gl.pfnTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, stage.fLodBias);
                sent.aLodBias[unit] = stage.fLodBias;
                sent.iLodBiases |= bit;
            }
        }
    }
}

void GFXDeviceContextGLES::BindClientArrays(GFXDeviceContext& context)
{
    Context::FixedFunctionSent& sent = context.oFixedSent;
    uint32 wanted = 0;
    // An array keeps its source while it stays on and no buffer under it is deleted: only an array
    // with a new source, or one that was off, is sent.
    const auto bind = [&](uint32 slot, uint32 stream)
    {
        if (!context.HasStream(stream))
            return;
        const Context::AttributeSource source = {context.GetStreamBufferName(stream), context.aStreamStride[stream], context.GetStreamAddress(stream),
                                                 nullptr};
        const uint32 bit = 1u << slot;
        wanted |= bit;
        if (!(context.aAttributeSources[slot] == source) || !(sent.iEnabledArrays & bit))
            SendClientArray(context, slot, source.iBuffer, source.iStride, source.pAddress);
    };
    bind(kSlotVertex, Context::kStreamPosition);
    bind(kSlotNormal, Context::kStreamNormal);
    bind(kSlotColor, Context::kStreamColor);

    // Lightmap coordinates take the first unit when there are any; the texture sets follow.
    const bool lightmap = context.HasStream(Context::kStreamLightmap);
    const bool second = context.HasStream(Context::kStreamTexCoord1);
    const uint32 units = context.GetTextureUnitCount();
    for (uint32 unit = 0; unit < units && context.aStage[unit].iTexture; ++unit)
    {
        uint32 stream = Context::kStreamTexCoord0;
        if (unit == 0 && lightmap)
            stream = Context::kStreamLightmap;
        else if ((unit == 1 && !lightmap && second) || (unit == 2 && lightmap && second))
            stream = Context::kStreamTexCoord1;
        bind(kSlotTexCoord0 + unit, stream);
    }
    if (const uint32 unwanted = sent.iEnabledArrays & ~wanted)
        DisableClientArrays(context, unwanted);
    sent.iEnabledArrays = wanted;
    SelectClientUnit(sent, 0);
    // A draw with a colour array leaves the current colour undefined.
    if (wanted & (1u << kSlotColor))
        sent.iKnown &= ~Sent::kColor;
}

void GFXDeviceContextGLES::SendClientArray(GFXDeviceContext& context, uint32 slot, uint32 buffer, uint32 stride, const void* address)
{
    const GFXGLFunctions& gl = GL();
    Context::FixedFunctionSent& sent = context.oFixedSent;
    const Context::AttributeSource source = {buffer, stride, address, nullptr};
    Context::AttributeSource& applied = context.aAttributeSources[slot];
    // Texture-coordinate calls name the client unit: it is switched only for an array sent, and given
    // back to the first unit before the apply's caller sees it.
    if (slot >= kSlotTexCoord0)
        SelectClientUnit(sent, slot - kSlotTexCoord0);
    if (!(applied == source))
    {
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, source.iBuffer);
        const GLsizei stride = GLsizei(source.iStride);
        switch (slot)
        {
        case kSlotVertex: gl.pfnVertexPointer(3, GL_FLOAT, stride, source.pAddress); break;
        case kSlotNormal: gl.pfnNormalPointer(GL_FLOAT, stride, source.pAddress); break;
        case kSlotColor: gl.pfnColorPointer(4, GL_UNSIGNED_BYTE, stride, source.pAddress); break;
        default: gl.pfnTexCoordPointer(2, GL_FLOAT, stride, source.pAddress); break;
        }
        applied = source;
    }
    if (!(sent.iEnabledArrays & (1u << slot)))
        gl.pfnEnableClientState(kArrays[slot < kSlotTexCoord0 ? slot : kSlotTexCoord0]);
}

void GFXDeviceContextGLES::DisableClientArrays(GFXDeviceContext& context, uint32 arrays)
{
    const GFXGLFunctions& gl = GL();
    Context::FixedFunctionSent& sent = context.oFixedSent;
    for (uint32 left = arrays; left; left &= left - 1)
    {
        const uint32 slot = uint32(std::countr_zero(left));
        if (slot < kSlotTexCoord0)
            gl.pfnDisableClientState(kArrays[slot]);
        else
        {
            SelectClientUnit(sent, slot - kSlotTexCoord0);
            gl.pfnDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    sent.iEnabledArrays &= ~arrays;
}

void GFXDeviceContextGLES::ReleaseClientArrays(GFXDeviceContext& context)
{
    DisableClientArrays(context, context.oFixedSent.iEnabledArrays);
    const uint32 unit = context.oFixedSent.iClientUnit;
    if (unit != 0 && unit != Context::kUnknown)
        GL().pfnClientActiveTexture(GL_TEXTURE0);
    if (context.iBoundIndexBuffer)
        context.BindIndexBuffer(0);
}

void GFXDeviceContextGLES::ReleaseStreams(GFXDeviceContext& context)
{
    if (context.pDevice)
        ReleaseClientArrays(context);
}

bool GFXDeviceContextGLES::PrepareDraw(GFXDeviceContext& context)
{
    BindClientArrays(context);
    return true;
}
}
