#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceContextGLES.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSender.h"

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

#ifndef GL_TEXTURE_FILTER_CONTROL_EXT
#define GL_TEXTURE_FILTER_CONTROL_EXT 0x8500
#endif
#ifndef GL_TEXTURE_LOD_BIAS_EXT
#define GL_TEXTURE_LOD_BIAS_EXT 0x8501
#endif

constexpr uint32 kMaxLights = 8;

// Client array bits of a draw: vertex, normal, colour, then one a texture unit.
constexpr uint32 kArrayVertex = 0x1;
constexpr uint32 kArrayNormal = 0x2;
constexpr uint32 kArrayColor = 0x4;
constexpr uint32 kArrayTexCoord0 = 0x8;

void SetMaterial(GLenum name, uint32 color)
{
    const GLfloat value[4] = {Context::GetChannel(color, 24), Context::GetChannel(color, 16), Context::GetChannel(color, 8), 0.0f};
    GL().pfnMaterialfv(GL_FRONT_AND_BACK, name, value);
}

// One GL light; `position` has w 0 for a direction.
void SetLight(uint32 index, uint32 color, uint32 diffuse, const Vector3& position, float w, float attenuation)
{
    const GFXGLFunctions& gl = GL();
    const GLenum light = GL_LIGHT0 + index;
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLfloat product[4] = {Context::GetChannel(color, 24) * Context::GetChannel(diffuse, 24), Context::GetChannel(color, 16) * Context::GetChannel(diffuse, 16),
                                Context::GetChannel(color, 8) * Context::GetChannel(diffuse, 8), 0.0f};
    const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    const GLfloat place[4] = {position.x, position.y, position.z, w};
    gl.pfnEnable(light);
    gl.pfnLightfv(light, GL_AMBIENT, ambient);
    gl.pfnLightfv(light, GL_DIFFUSE, product);
    gl.pfnLightfv(light, GL_SPECULAR, specular);
    gl.pfnLightfv(light, GL_POSITION, place);
    gl.pfnLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
    gl.pfnLightf(light, GL_LINEAR_ATTENUATION, attenuation);
    gl.pfnLightf(light, GL_QUADRATIC_ATTENUATION, attenuation);
}

bool CombineSource(uint32 code, GLint& source)
{
    constexpr GLint kSources[] = {GL_PRIMARY_COLOR, GL_PREVIOUS, GL_CONSTANT, GL_TEXTURE, GL_TEXTURE0, GL_TEXTURE1};
    if (code < 6 || code > 11)
        return false;
    source = kSources[code - 6];
    return true;
}

// Every dirty combiner field of the stage, its bit cleared.
void ApplyCombiners(Context::Stage& stage)
{
    const GFXGLFunctions& gl = GL();
    constexpr GLint kColorOps[] = {GL_MODULATE, GL_MODULATE, GL_ADD, GL_INTERPOLATE, GL_REPLACE};
    if ((stage.iDirty & Context::Stage::kDirtyColorOp) && stage.iColorOp < 5)
    {
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, kColorOps[stage.iColorOp]);
        gl.pfnTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, stage.iColorOp == 1 ? 2.0f : 1.0f);
    }
    if ((stage.iDirty & Context::Stage::kDirtyAlphaOp) && stage.iAlphaOp < 5)
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, kColorOps[stage.iAlphaOp == 1 ? 0 : stage.iAlphaOp]);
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
    stage.iDirty &= ~(Context::Stage::kDirtyColorOp | Context::Stage::kDirtyAlphaOp | 7u * Context::Stage::kDirtyColorSource0 |
                      7u * Context::Stage::kDirtyAlphaSource0);
}
}

void GFXDeviceContextGLES::Apply(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    const uint32* state = context.aState;
    context.ApplyRectangles();

    gl.pfnMatrixMode(GL_PROJECTION);
    gl.pfnLoadMatrixf(context.mProjection.m);
    gl.pfnMatrixMode(GL_MODELVIEW);
    gl.pfnLoadMatrixf(context.mView.m);
    gl.pfnMultMatrixf(context.mModel.m);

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

    const uint32 color = state[Context::kColor];
    const auto fixed = [color](uint32 shift) { return GLfixed(((color >> shift) & 0xFF) * 65536 / 255); };
    gl.pfnColor4x(fixed(24), fixed(16), fixed(8), fixed(0));
    if (context.IsStateDirty(Context::kMaterialEmissive))
        SetMaterial(GL_EMISSION, state[Context::kMaterialEmissive]);
    SetMaterial(GL_AMBIENT, state[Context::kMaterialAmbient]);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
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

void GFXDeviceContextGLES::ApplyLights(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    const uint32 diffuse = context.aState[Context::kMaterialDiffuse];
    uint32 light = 0;
    for (const Context::DirLight& dir : context.aDirLights)
        if (light < kMaxLights)
            SetLight(light++, dir.iColor, diffuse, dir.vDirection, 0.0f, 0.0f);
    for (const Context::PntLight& point : context.aPntLights)
        if (light < kMaxLights)
            SetLight(light++, point.iColor, diffuse, point.vPosition, 1.0f, point.fInverseRange);
    for (; light < kMaxLights; ++light)
        gl.pfnDisable(GL_LIGHT0 + light);
}

void GFXDeviceContextGLES::ApplyTextureUnits(GFXDeviceContext& context, uint32 units)
{
    const GFXGLFunctions& gl = GL();
    const GFXDeviceCaps& caps = context.pDevice->GetCaps();
    const uint32* state = context.aState;
    const uint32 envColor = state[Context::kTextureEnvColor];
    const GLfloat envColorValue[4] = {Context::GetChannel(envColor, 24), Context::GetChannel(envColor, 16), Context::GetChannel(envColor, 8), Context::GetChannel(envColor, 0)};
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
            gl.pfnMatrixMode(GL_TEXTURE);
            gl.pfnLoadMatrixf(stage.bTexMatrixEnabled ? stage.mTexture.m : Matrix44().m);
            gl.pfnMatrixMode(GL_MODELVIEW);
        }
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        gl.pfnTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColorValue);
        ApplyCombiners(stage);
        context.ApplyTextureParameters(unit, caps.bMirroredRepeat, caps.bMipmaps);
        if ((stage.iDirty & Context::Stage::kDirtyLodBias) && caps.bLodBias)
        {
            stage.iDirty &= ~Context::Stage::kDirtyLodBias;
            gl.pfnTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, stage.fLodBias);
        }
    }
}

uint32 GFXDeviceContextGLES::BindClientArrays(const GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    uint32 arrays = 0;
    const auto bind = [&](uint32 stream, uint32 bit, GLenum array)
    {
        if (!context.HasStream(stream))
            return false;
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, context.GetStreamBufferName(stream));
        gl.pfnEnableClientState(array);
        arrays |= bit;
        return true;
    };
    const auto stride = [&](uint32 stream) { return GLsizei(context.aStreamStride[stream]); };
    if (bind(Context::kStreamPosition, kArrayVertex, GL_VERTEX_ARRAY))
        gl.pfnVertexPointer(3, GL_FLOAT, stride(Context::kStreamPosition), context.GetStreamAddress(Context::kStreamPosition));
    if (bind(Context::kStreamNormal, kArrayNormal, GL_NORMAL_ARRAY))
        gl.pfnNormalPointer(GL_FLOAT, stride(Context::kStreamNormal), context.GetStreamAddress(Context::kStreamNormal));
    if (bind(Context::kStreamColor, kArrayColor, GL_COLOR_ARRAY))
        gl.pfnColorPointer(4, GL_UNSIGNED_BYTE, stride(Context::kStreamColor), context.GetStreamAddress(Context::kStreamColor));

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
        gl.pfnClientActiveTexture(GL_TEXTURE0 + unit);
        if (bind(stream, kArrayTexCoord0 << unit, GL_TEXTURE_COORD_ARRAY))
            gl.pfnTexCoordPointer(2, GL_FLOAT, stride(stream), context.GetStreamAddress(stream));
    }
    gl.pfnClientActiveTexture(GL_TEXTURE0);
    return arrays;
}

void GFXDeviceContextGLES::UnbindClientArrays(uint32 arrays)
{
    const GFXGLFunctions& gl = GL();
    constexpr GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};
    for (uint32 i = 0; i < 3; ++i)
        if (arrays & (1u << i))
            gl.pfnDisableClientState(kArrays[i]);
    for (uint32 unit = 0; unit < Context::kMaxStages; ++unit)
        if (arrays & (kArrayTexCoord0 << unit))
        {
            gl.pfnClientActiveTexture(GL_TEXTURE0 + unit);
            gl.pfnDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    if (arrays >> 4)
        gl.pfnClientActiveTexture(GL_TEXTURE0);
}
}
