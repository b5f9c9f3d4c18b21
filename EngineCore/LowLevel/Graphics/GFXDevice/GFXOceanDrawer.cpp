/*
 * Draws the current geometry as a water surface. The draw first resets the context and the pass
 * block, runs the device's usual viewport, state and stream setup, and then puts its own blending
 * and textures on top. With pass programs it picks a program pair by whether a depth texture
 * exists and by the refraction setting, and hands over matrices, wave, fog and colour values as
 * constants. Without them it falls back to one modulated texture. Both ways end in the same
 * triangle draw.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXOceanDrawer.h"

#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXOceanSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace OceanDrawing
{
using Context = GFXDeviceContext;
using Codes = GFXStageCodes;
using Uniforms = GFXProgramUniforms;

// The water programs: plain, faded by the scene depth, and over the scene colour.
constexpr uint32 kVertexProgram = 3;
constexpr uint32 kDepthVertexProgram = 4;
constexpr uint32 kFragmentProgram = 38;
constexpr uint32 kDepthFragmentProgram = 39;
constexpr uint32 kSceneColorFragmentProgram = 56;
// Vertex registers: the two projective matrices (rows 0-3 of sets 0 and 1), then the parameters.
constexpr uint32 kFirstParameterRegister = 8;
// The fragment uniform of constant register r is r + 5.
constexpr uint8 kFirstCustomUniform = 5;
// 1 / ln 2, which turns a power of e into a power of 2: e^x equals 2^(x * 1.442695).
constexpr float kInverseLn2 = 1.442695f;
// What the vertex program's fog takes for fog switch 4: the larger of height and distance fog, or
// the smaller.
constexpr float kJointFogValues[2] = {0.0f, 1.0f};
// Limits the normal map, reflection and refraction; depth and foam are bound with 1.
constexpr uint32 kMaxOceanAnisotropy = 16;

float Channel(uint32 color, uint32 shift) { return Context::GetChannel(color, shift); }

// A half amplitude of a thousandth or less, and no amplitude at all, scale the foam by a thousandth.
float WaveScale(float amplitude)
{
    // The result is the reciprocal of half the amplitude: 0.5 gives a half of 0.25 and a scale of
    // 4.
    const float half = amplitude * 0.5f;
    // Written as a negated comparison so that a NaN amplitude also ends here.
    if (!(std::fabs(half) >= 1e-6f))
        return 0.001f;
    // The floor takes effect for a half above 1000, and for negative amplitudes, whose reciprocal
    // is negative.
    const float scale = 1.0f / half;
    return scale < 0.001f ? 0.001f : scale;
}

// The clip transform of the drawn geometry taken to the texture space of the current view: x and y
// to 0..1 (y mirrored for `flipped`), then into the viewport's part of the target. One row a
// coordinate, for the programs' dot products.
void ProjectiveRows(const Matrix44& clip, bool flipped, const float (&view)[4], float (&rows)[4][4])
{
    float columns[4][4];
    for (uint32 c = 0; c < 4; ++c)
        Codes::Column(clip, c, columns[c]);
    // The mirrored form sends y = 1 to 0 and y = -1 to 1; the plain one does the reverse.
    const float scaleY = flipped ? -0.5f : 0.5f;
    for (uint32 i = 0; i < 4; ++i)
    {
        // The offsets are multiplied by the w column because the division by w comes later. With a
        // view starting at 0.5 and 0.5 wide, a divided x of -1 ends at 0.5 and an x of 1 at 1.0.
        rows[0][i] = view[2] * (0.5f * columns[0][i] + 0.5f * columns[3][i]) + view[0] * columns[3][i];
        rows[1][i] = view[3] * (scaleY * columns[1][i] + 0.5f * columns[3][i]) + view[1] * columns[3][i];
        rows[2][i] = columns[2][i];
        rows[3][i] = columns[3][i];
    }
}
}

// Returns false only when there is no current context, before anything is changed; otherwise the
// draw call is reached and the result is true.
bool GFXOceanDrawer::DrawOcean(const GFXOceanSettings& settings)
{
    using namespace OceanDrawing;
    GFXDeviceContext* context = oDevice.GetCurrentContext();
    if (!context)
        return false;
    GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
    context->Reset();
    // The block goes back to its defaults first, so the overlay flag has to be set after this and
    // before the setup calls.
    inputs.oPass = GFXMeshPass();
    inputs.oPass.bOverlay = settings.bWireframe;
    oDevice.SetupViewport(1.0f, nullptr);
    oDevice.SetupDrawState();
    oDevice.SetupVertexStreams();

    // A texture without a device handle counts as absent. From here on a non-null depth means a
    // usable depth texture, which the blending, the program choice and the constants all rely on.
    const auto exists = [](const GFXTexture* texture) { return texture && texture->GetDeviceHandle(); };
    const GFXTexture* depth = exists(settings.pDepthTexture) ? settings.pDepthTexture : nullptr;
    // Set after SetupDrawState, so that these values stand whatever it chose. Without a depth
    // texture the surface is drawn opaque.
    context->SetState(Context::kBlendEnabled, depth ? 1u : 0u);
    context->SetState(Context::kBlendSrcFactor, Context::kSrcAlpha);
    context->SetState(Context::kBlendDstFactor, Context::kOneMinusSrcAlpha);

    // Units in this order, each only for a texture that exists, so that later ones move down.
    const uint32 level = oDevice.GetAnisotropyLevel();
    const uint32 anisotropy = level < kMaxOceanAnisotropy ? level : kMaxOceanAnisotropy;
    // Reads the texture without a check, so callers test that it exists first. A single-level
    // texture must not get a mipmap filter: GL would treat it as incomplete.
    const auto mipmapFilter = [](const GFXTexture* texture) { return texture->GetMipCount() < 2 ? Codes::kMinLinear : Codes::kMinTrilinear; };
    uint32 unit = 0;
    // The unit number advances only on a successful bind: without depth the normal map sits on
    // unit 0, with depth on unit 1. Textures beyond the last stage are dropped silently.
    const auto bind = [&](const GFXTexture* texture, uint32 wrap, uint32 minFilter, uint32 magFilter, uint32 unitAnisotropy)
    {
        if (!exists(texture) || unit >= Context::kMaxStages)
            return;
        context->SetStage(unit, &Context::Stage::iTexture, texture->GetDeviceHandle());
        context->SetStage(unit, &Context::Stage::iWrapS, wrap);
        context->SetStage(unit, &Context::Stage::iWrapT, wrap);
        context->SetStage(unit, &Context::Stage::iMinFilter, minFilter);
        context->SetStage(unit, &Context::Stage::iMagFilter, magFilter);
        context->SetStage(unit, &Context::Stage::iMaxAnisotropy, unitAnisotropy);
        ++unit;
    };
    // Nearest filtering keeps stored depths as they are; a blend of two neighbours would be a
    // depth that belongs to neither surface.
    bind(depth, Codes::kWrapClamp, Codes::kMinNearest, Codes::kMagNearest, 1);
    if (exists(settings.pNormalMap))
        bind(settings.pNormalMap, Codes::kWrapRepeat, mipmapFilter(settings.pNormalMap), Codes::kMagLinear, anisotropy);
    // With the default texture standing in, foam keeps its unit and the reflection and refraction
    // after it do not move down.
    const GFXTexture* foam = exists(settings.pFoamMap) ? settings.pFoamMap : oDevice.GetDefaultTexture();
    if (exists(foam))
        bind(foam, Codes::kWrapRepeat, mipmapFilter(foam), Codes::kMagLinear, 1);
    bind(settings.pReflection, Codes::kWrapMirrored, Codes::kMinLinear, Codes::kMagLinear, anisotropy);
    // Textures of any size take no repeat of either kind on OpenGL ES 2.0: they are clamped.
    const bool anySize = exists(settings.pRefraction) && (settings.pRefraction->GetDimension() == GFXTexture::kDimensionFlatNonPowerOfTwo ||
                                                settings.pRefraction->GetDimension() == GFXTexture::kDimensionVolumeNonPowerOfTwo);
    bind(settings.pRefraction, anySize ? Codes::kWrapClamp : Codes::kWrapMirrored, Codes::kMinLinear, Codes::kMagLinear, anisotropy);

    if (oDevice.HasPassPrograms())
    {
        const uint32 vertexProgram = depth ? kDepthVertexProgram : kVertexProgram;
        // The scene colour program needs the depth texture as well; without depth the plain pair
        // is used whatever the refraction setting says.
        const uint32 fragmentProgram =
            depth ? (settings.bFramebufferRefraction ? kSceneColorFragmentProgram : kDepthFragmentProgram) : kFragmentProgram;
        if (oDevice.SetupSpecialProgram(vertexProgram, fragmentProgram))
        {
            float view[4];
            oDevice.GetViewportFractions(view);
            Matrix44 modelView, clip;
            modelView.Multiply(inputs.mView, inputs.mModel);
            clip.Multiply(inputs.mProjection, modelView);
            // Set 0 is the mirrored one. Registers run set by set, but uniforms are grouped by
            // row: row 2 of set 1 goes to register 6 and uniform kTexGen + 9.
            for (uint32 set = 0; set < 2; ++set)
            {
                float rows[4][4];
                ProjectiveRows(clip, set == 0, view, rows);
                for (uint32 row = 0; row < 4; ++row)
                    context->SetVertexConstant(4 * set + row, rows[row], uint8(Uniforms::kTexGen + 4 * row + set));
            }
            const Matrix44& model = inputs.mModel;
            const float w = model.m[15];
            // A w of nearly 0 yields a position of 0 instead of infinities.
            const float inverseW = std::fabs(w) < 1e-6f ? 0.0f : 1.0f / w;
            const float fogLevel = inputs.aFogParams[0];
            // The object's position with the foam scale, the tilings, the two negated offsets,
            // then fog. A kind of fog that is off still needs a value: 0 for height, -99999 for
            // distance.
            const float vertex[5][4] = {{model.m[12] * inverseW, model.m[13] * inverseW, model.m[14] * inverseW, WaveScale(settings.fWavesAmplitude)},
                                        {settings.fNormalMapTiling, settings.fFoamMapTiling, 0.0f, 0.0f},
                                        {-settings.oNormalMapOffset.x, -settings.oNormalMapOffset.y, 0.0f, 0.0f},
                                        {-settings.oFoamMapOffset.x, -settings.oFoamMapOffset.y, 0.0f, 0.0f},
                                        {fogLevel, inputs.bHeightFog ? inputs.aFogParams[1] : 0.0f,
                                         inputs.bDistanceFog ? -inputs.aFogParams[2] : -99999.0f, kJointFogValues[inputs.bJointFog ? 1 : 0]}};
            for (uint32 i = 0; i < 5; ++i)
                context->SetVertexConstant(kFirstParameterRegister + i, vertex[i], uint8(Uniforms::kCustom0 + i));

            const float n = settings.fNearDistance, f = settings.fFarDistance;
            // Reciprocals of a zero span or distance count as 0, as a NaN attenuation counts as none.
            const auto reciprocal = [](float value) { return std::fabs(value) < 1e-6f ? 0.0f : 1.0f / value; };
            // The low byte of the surface colour is its factor and is handed over inverted: 255
            // becomes 0, and 64 becomes about 0.75.
            const uint32 factor = settings.iSurfaceColor & 0xFF;
            const Vector3& eye = inputs.vEyePosition;
            // The first two values of the fifth row turn a perspective depth d of 0..1 into a
            // reciprocal distance, 1/n + d * (1/f - 1/n). For n = 1 and f = 100 they are 1 and
            // -0.99, so d = 1 gives 0.01, which is 1/100. An attenuation of 0.5 becomes 2, and one
            // below 1e-6 becomes 9999. The sixth and seventh rows stay zero until the depth branch
            // fills them.
            float fragment[9][4] = {{eye.x, eye.y, eye.z, 1.0f},
                                    {Channel(settings.iSurfaceColor, 24), Channel(settings.iSurfaceColor, 16), Channel(settings.iSurfaceColor, 8),
                                     1.0f - float(factor) / 255.0f},
                                    {settings.fFresnelPower, settings.fFresnelBias, settings.fSurfaceColorMaxDistance, 1.0f},
                                    {settings.fReflectionNoiseScale,
                                     settings.bFramebufferRefraction ? 2.0f * settings.fRefractionNoiseScale : settings.fRefractionNoiseScale, 0.0f,
                                     1.0f},
                                    {reciprocal(n), reciprocal(n * f) * (n - f), reciprocal(f - n),
                                     settings.fDepthAttenuation >= 1e-6f ? 1.0f / settings.fDepthAttenuation : 9999.0f},
                                    {},
                                    {},
                                    {Channel(settings.iUnderwaterFogColor, 24), Channel(settings.iUnderwaterFogColor, 16),
                                     Channel(settings.iUnderwaterFogColor, 8), settings.fUnderwaterFogDensity * kInverseLn2},
                                    {Channel(inputs.iFogColor, 24), Channel(inputs.iFogColor, 16), Channel(inputs.iFogColor, 8), 0.0f}};
            const GFXDrawMaterial* material = inputs.pMaterial;
            // Without a material, or without its fog flag, the density stays 0.
            if (material && (material->iFlags & GFXDrawMaterial::kFlagFog))
                fragment[8][3] = inputs.fFogDensity * kInverseLn2;
            if (depth)
            {
                // The used part of a padded depth texture, where textures must have power-of-two sides.
                float s = 1.0f, t = 1.0f;
                const GFXRenderTarget* target = oDevice.GetCurrentRenderTarget();
                const float width = target ? float(target->GetSurfaceWidth()) : 0.0f;
                const float height = target ? float(target->GetSurfaceHeight()) : 0.0f;
                if (!oDevice.GetCaps().bNonPowerOfTwoTextures && depth->GetWidth() && depth->GetHeight() && width > 0.0f && height > 0.0f)
                {
                    // A target 800 wide in a depth texture 1024 wide gives 0.78125; a target at
                    // least as large as the texture gives 1.
                    s = width < float(depth->GetWidth()) ? width / float(depth->GetWidth()) : 1.0f;
                    t = height < float(depth->GetHeight()) ? height / float(depth->GetHeight()) : 1.0f;
                }
                // Centre plus half times a screen coordinate of -1..1 gives the depth texture
                // coordinate. For a full view and s = 0.78125 both are 0.390625, so -1 maps to 0
                // and 1 to 0.78125.
                const float centre[4] = {s * (view[2] / 2.0f + view[0]), t * (view[3] / 2.0f + view[1]), 0.0f, 0.0f};
                const float half[4] = {s * view[2] / 2.0f, t * view[3] / 2.0f, 1.0f, 1.0f};
                for (uint32 c = 0; c < 4; ++c)
                {
                    fragment[5][c] = centre[c];
                    fragment[6][c] = half[c];
                }
            }
            for (uint32 r = 0; r < 9; ++r)
            {
                // The two depth mapping rows go out only with a depth texture, the underwater fog
                // row only with framebuffer refraction, and the others every time.
                const bool handed = r < 5 || (r < 7 && depth) || (r == 7 && settings.bFramebufferRefraction) || r == 8;
                if (handed)
                    context->SetFragmentConstant(r, fragment[r], uint8(kFirstCustomUniform + r));
            }
        }
    }
    else
    {
        // The fixed pipeline: the first unit's texture modulates the vertex colours; the coordinates
        // follow the screen where the pipeline generates them, else the mesh's.
        GFXTexCoordModifier screen;
        screen.iMode = GFXTexCoordModifier::kModeScreen;
        // Neutral values: no shift, no scaling and no rotation of the generated coordinates.
        const float offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f}, rotation[3] = {0.0f, 0.0f, 0.0f};
        oDevice.SetupTextureStageCoordinates(&screen, offset, scale, rotation, 0);
        oDevice.SetupModulatedStage0(GFXStageCodes::kCombineModulate, GFXStageCodes::kSourcePrimary);
    }
    // The draw uses the state gathered above, so it has to come last.
    oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
    oDevice.DrawCurrentPrimitives();
    return true;
}
}
