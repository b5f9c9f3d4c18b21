/*
 * Draws post-processing passes, by default as one quad over the render target. A block opens with
 * BeginPostProcessPass, which sets the matrices, states and samplers the passes share, and closes
 * with EndPostProcessPass. In between, each effect method fills a PostPass record with textures,
 * program numbers, constants and a blend mode and hands it to DrawPostPass, which draws it and
 * puts the quad and viewport back for the next one. The quad pointer they share marks an open
 * block: without it DrawPostPass refuses to draw.
 */
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostPassValues.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSetting.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace PostProcessFrame
{
using GFXPostPassValues::Clamp;
using Context = GFXDeviceContext;
using Codes = GFXStageCodes;
// The fragment uniform of constant register r is r + 5 (uFPCustom0 onwards).
constexpr uint8 kFirstFragmentCustom = 5;

// BeginPostProcessPass applies these after SetupDrawState, so they override whatever that set.
// Blending starts off, and each pass then chooses its own.
constexpr GFXStateSetting kPassStates[] = {{Context::kFillMode, Context::kFillSolid},
                                           {Context::kShadeModel, Context::kShadeSmooth},
                                           {Context::kAlphaTestEnabled, 0},
                                           {Context::kColorWriteMask, Context::kColorWriteAll},
                                           {Context::kDepthTestEnabled, 0},
                                           {Context::kDepthWriteEnabled, 0},
                                           {Context::kDepthFunc, Context::kLessEqual},
                                           {Context::kLightingEnabled, 0},
                                           {Context::kBlendEnabled, 0},
                                           {Context::kBlendSrcFactor, Context::kSrcAlpha},
                                           {Context::kBlendDstFactor, Context::kOneMinusSrcAlpha},
                                           {Context::kCullFaceEnabled, 0},
                                           {Context::kFogEnabled, 0},
                                           {Context::kColorMaterialEnabled, 0},
                                           {Context::kNormalizeEnabled, 0},
                                           {Context::kPolygonOffsetEnabled, 0}};

// Source and destination factor for each blend mode. Mode 2, for instance, multiplies the target
// by the source colour, and mode 6 adds the two. The index must stay below 7, which
// SetPostProcessBlendMode checks.
constexpr uint32 kBlendFactors[7][2] = {{Context::kSrcAlpha, Context::kZero},     {Context::kSrcAlpha, Context::kOneMinusSrcAlpha},
                                        {Context::kZero, Context::kSrcColor},     {Context::kDstColor, Context::kSrcColor},
                                        {Context::kSrcAlpha, Context::kOne},      {Context::kOne, Context::kSrcAlpha},
                                        {Context::kOne, Context::kOne}};

// A channel byte scaled by `factor`, saturated to a byte.
uint32 ScaleChannel(uint32 byte, float factor)
{
    // Capped at 1 before scaling back, so a byte of 200 at factor 2 gives 255 and does not wrap.
    // Fractions are cut off, and zero or negative factors give 0.
    float v = factor * float(byte) / 255.0f;
    v = v < 1.0f ? v : 1.0f;
    const float scaled = v * 255.0f;
    return !(scaled > 0.0f) ? 0u : (scaled > 255.0f ? 255u : uint32(scaled));
}
}

// Starts a pass with a single input. The nearest-filter field holds one bit per texture unit, so 1
// means unit 0 is sampled without filtering. The texture is not checked here: DrawPostPass turns
// away a null one or one without a device handle.
GFXDevice::PostPass GFXDevice::TexturePass(const GFXTexture* texture, uint32 fragmentProgram, uint32 blendMode, float opacity, bool linear)
{
    PostPass pass;
    pass.iFragmentProgram = fragmentProgram;
    pass.aInputs[0] = texture;
    pass.iInputCount = 1;
    pass.iNearestUnits = linear ? 0u : 1u;
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return pass;
}

// Returns false without a context or without the quad. The quad pointer is set only after both
// checks, and the device's matrices, buffers and material inputs are changed from here on, so mesh
// draws must set their own again after the block.
bool GFXDevice::BeginPostProcessPass()
{
    using namespace PostProcessFrame;
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return false;
    context->Reset();
    EmptyLightLists();

    InputDatas& inputs = *pInputDatas;
    const Matrix44 identity;
    SetViewMatrix(identity, &identity);
    // The unit square onto [-1, 1], flattened.
    Matrix44 model, inverseModel;
    model.m[0] = model.m[5] = 2.0f;
    model.m[10] = 0.0f;
    model.m[12] = model.m[13] = -1.0f;
    // The inverse is written out by hand: 0.5 * p + 0.5 takes -1 back to 0 and 1 back to 1. The
    // flattened z axis has no inverse, so its scale is zero here too.
    inverseModel.m[0] = inverseModel.m[5] = 0.5f;
    inverseModel.m[10] = 0.0f;
    inverseModel.m[12] = inverseModel.m[13] = 0.5f;
    SetModelMatrix(model, &inverseModel);
    // Over a sub-rectangle the quad still spans the whole target, so a target-sized input lines up.
    const float* view = pCurrentRenderTarget->GetViewport();
    // The viewport is given in fractions of the target, and the projection shows just that window
    // of the quad. For the right half, (0.5, 0, 0.5, 1), x runs from 0 to 1 and y from -1 to 1, so
    // the right half of the image lands there at its true size.
    const float left = 2.0f * view[0] - 1.0f, bottom = 2.0f * view[1] - 1.0f;
    inputs.mProjection.CreateOrthographicProjection(Vector2(left, bottom), Vector2(left + 2.0f * view[2], bottom + 2.0f * view[3]), -1.0f, 1.0f, false);

    static constexpr GFX2DLayer::TextureRect kUnit = {0.0f, 0.0f, 1.0f, 1.0f};
    GFXVertexBuffer* quad = p2DLayer->GetUnitShape(GFX2DLayer::kUnitQuad, kUnit, 5, GFX2DLayer::WriteUnitQuadVertex);
    if (!quad)
        return false;
    // Four corners are enough for the triangle fan. The quad is cached and shared, so
    // EndPostProcessPass has to give it its full count back.
    quad->SetDrawCount(4);
    pPostPassQuad = quad;
    SetIndexBuffer(nullptr);
    SetVertexBuffer(0, quad);
    SetVertexBuffer(1, nullptr);
    SetVertexBuffer(2, nullptr);
    SetupViewport(1.0f, nullptr);
    // A default pass record keeps the last mesh draw's bias, culling and blend values out of the
    // state set up next.
    inputs.oPass = GFXMeshPass();
    SetupDrawState();
    SetupVertexStreams();
    SetupDrawMatrices();

    ApplyStateSettings(*context, kPassStates);
    const uint32 units = oCaps.iMaxTextureUnits < Context::kMaxStages ? oCaps.iMaxTextureUnits : Context::kMaxStages;
    // Clamped and linear is the state every pass may count on at its start. DrawPostPass returns
    // the units it used to it, except those a pass asks to keep.
    for (uint32 unit = 0; unit < units; ++unit)
    {
        if (context->GetStage(unit).iTexture)
            context->SetStage(unit, &Context::Stage::iTexture, 0u);
        context->SetStage(unit, &Context::Stage::iWrapS, Codes::kWrapClamp);
        context->SetStage(unit, &Context::Stage::iWrapT, Codes::kWrapClamp);
        context->SetStage(unit, &Context::Stage::iMinFilter, Codes::kMinLinear);
        context->SetStage(unit, &Context::Stage::iMagFilter, Codes::kMagLinear);
        context->SetStageTextureMatrix(unit, false, identity);
        context->SetStage(unit, &Context::Stage::iTexGenCode, Codes::kTexGenNone, Context::Stage::kDirtyTexGen);
    }
    return true;
}

// Closes the block. It copes with a begin that found no quad, as the vertex count is restored only
// when there is one.
bool GFXDevice::EndPostProcessPass()
{
    // The 2D layer draws the same cached quad's outline with all five vertices.
    if (pPostPassQuad)
        pPostPassQuad->SetDrawCount(pPostPassQuad->GetVertexCount());
    pPostPassQuad = nullptr;
    ReleaseDrawBuffers();
    // A mesh draw after the pass names its own material; the one before must not leak into it.
    pInputDatas->pMaterial = nullptr;
    // Drops the programs and descriptors of the last pass, so the next mesh draw builds its own.
    ResetDrawSetup();
    return true;
}

// A mode above 6 leaves the blend state as it was, so the factor table is never read past its end.
void GFXDevice::SetPostProcessBlendMode(uint32 mode, float opacity)
{
    using namespace PostProcessFrame;
    GFXDeviceContext* context = GetCurrentContext();
    if (!context || mode > 6)
        return;
    // At full opacity modes 0 and 1 simply overwrite the target, which also ignores the alpha the
    // texture itself holds. A caller that wants that alpha used has to pass an opacity below 1.
    if (mode < 2 && opacity >= 1.0f)
    {
        context->SetState(Context::kBlendEnabled, 0);
        return;
    }
    context->SetState(Context::kBlendEnabled, 1);
    context->SetState(Context::kBlendSrcFactor, kBlendFactors[mode][0]);
    context->SetState(Context::kBlendDstFactor, kBlendFactors[mode][1]);
}

// Draws one pass of an open block. Inputs are checked before any state is changed, and false means
// nothing was drawn.
bool GFXDevice::DrawPostPass(const PostPass& pass)
{
    using namespace PostProcessFrame;
    GFXDeviceContext* context = GetCurrentContext();
    if (!context || !pPostPassQuad)
        return false;
    for (uint32 i = 0; i < pass.iInputCount; ++i)
        if (!pass.aInputs[i] || !pass.aInputs[i]->GetDeviceHandle())
            return false;
    const bool programs = HasPassPrograms();
    // Without programs only a pass marked as having a fixed pipeline form may go on. Others are
    // refused rather than drawn as something else.
    if (programs ? !SetupSpecialProgram(pass.iVertexProgram, pass.iFragmentProgram) : !pass.bFixedFunction)
        return false;
    if (programs)
    {
        for (uint32 i = 0; i < pass.iVertexCount; ++i)
            context->SetVertexConstant(i, pass.aVertex[i], uint8(GFXProgramUniforms::kCustom0 + i));
        for (uint32 i = 0; i < pass.iFragmentCount; ++i)
            context->SetFragmentConstant(i, pass.aFragment[i], uint8(kFirstFragmentCustom + i));
        // The kernel follows the pass's own constants in the registers but has its own range of
        // uniforms. After two fragment constants, kernel entry 0 goes to register 2 and uniform
        // kKernel.
        for (uint32 i = 0; i < pass.iKernelCount; ++i)
            context->SetFragmentConstant(pass.iFragmentCount + i, pass.pKernel[i], uint8(GFXProgramUniforms::kKernel + i));
    }
    context->SetState(Context::kColor, pass.iColor);
    context->SetState(Context::kMaterialEmissive, pass.iColor);
    // The fixed pipeline's unit 0: the texel times the current colour.
    if (!programs && pass.iInputCount && oCaps.bTextureCombine)
        SetupModulatedStage0(GFXStageCodes::kCombineModulate, GFXStageCodes::kSourcePrimary);
    // The previous pass leaves its texture on unit 0, so a pass without inputs has to unbind it or
    // its plain colour would be textured.
    if (!pass.iInputCount && context->GetStage(0).iTexture)
        context->SetStage(0, &Context::Stage::iTexture, 0u);
    for (uint32 unit = 0; unit < pass.iInputCount; ++unit)
    {
        const bool nearest = (pass.iNearestUnits >> unit) & 1;
        const GFXTexture* input = pass.aInputs[unit];
        // A depth of 2 or more marks a volume texture, which is bound through its own call.
        if (input->GetDepth() >= 2)
            context->SetStageVolumeTexture(unit, input->GetDeviceHandle());
        else
            context->SetStage(unit, &Context::Stage::iTexture, input->GetDeviceHandle());
        context->SetStage(unit, &Context::Stage::iWrapS, pass.aWrapS[unit]);
        context->SetStage(unit, &Context::Stage::iWrapT, pass.aWrapT[unit]);
        context->SetStage(unit, &Context::Stage::iMinFilter, nearest ? Codes::kMinNearest : Codes::kMinLinear);
        context->SetStage(unit, &Context::Stage::iMagFilter, nearest ? Codes::kMagNearest : Codes::kMagLinear);
    }
    SetPostProcessBlendMode(pass.iBlendMode, pass.fOpacity);
    if (pass.pScissor)
    {
        float bounds[4];
        // SetScissorFromBounds relies on this range, as a rectangle reaching past the left or
        // bottom edge would otherwise give negative positions.
        for (uint32 i = 0; i < 4; ++i)
            bounds[i] = Clamp(pass.pScissor[i], -1.0f, 1.0f);
        SetScissorFromBounds(bounds);
    }
    if (pass.pVertices)
    {
        SetIndexBuffer(pass.pIndices);
        SetVertexBuffer(0, pass.pVertices);
        SetupVertexStreams();
    }
    // The quad's four vertices form two triangles as a fan, while a pass that brings its own
    // vertices has them drawn as separate triangles.
    iPrimitiveKind = pass.pVertices ? kPrimitiveTriangles : kPrimitiveTriangleFan;
    DrawCurrentPrimitives();
    // The next pass of the block gets the unit quad and the whole viewport back.
    if (pass.pVertices)
    {
        SetIndexBuffer(nullptr);
        SetVertexBuffer(0, pPostPassQuad);
        SetupVertexStreams();
        SetupDrawState();
    }
    if (pass.pScissor)
        SetupViewport();
    for (uint32 unit = 0; unit < pass.iInputCount; ++unit)
    {
        // Unit 0 stays bound, since the next pass either replaces its texture or clears it above.
        // The higher units are emptied so that a pass with fewer inputs does not inherit them.
        if (unit > 0)
            context->SetStage(unit, &Context::Stage::iTexture, 0u);
        // A set bit leaves the unit's wrap and filter modes as this pass set them. Colour grading
        // uses this for its tables.
        if ((pass.iKeptSamplingUnits >> unit) & 1)
            continue;
        context->SetStage(unit, &Context::Stage::iWrapS, Codes::kWrapClamp);
        context->SetStage(unit, &Context::Stage::iWrapT, Codes::kWrapClamp);
        context->SetStage(unit, &Context::Stage::iMinFilter, Codes::kMinLinear);
        context->SetStage(unit, &Context::Stage::iMagFilter, Codes::kMagLinear);
    }
    return true;
}

// Copies a texture over the target. Mode 0 passes full opacity and so draws with blending off. The
// 0.999 of the other modes only steers that choice and is not handed to the program as a constant.
bool GFXDevice::DrawFullScreenTexture(const GFXTexture* texture, uint32 blendMode, bool linear)
{
    // Below full opacity, so that mode 1 blends by the texture's own alpha.
    PostPass pass = TexturePass(texture, PostPass::kCopyFragmentProgram, blendMode, blendMode == 0 ? 1.0f : 0.999f, linear);
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawTextureWithAlpha(const GFXTexture* texture, uint32 blendMode, float opacity, bool linear)
{
    PostPass pass = TexturePass(texture, 6, blendMode, opacity, linear);
    GFXPostPassValues::Set(pass.aFragment[0], 0.0f, 0.0f, 0.0f, opacity);
    pass.iFragmentCount = 1;
    // The fixed pipeline takes the alpha from the current colour.
    pass.iColor = 0xFFFFFF00 | PostProcessFrame::ScaleChannel(255, opacity);
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawFullScreenColor(uint32 color, uint32 blendMode, float factor)
{
    using namespace PostProcessFrame;
    PostPass pass;
    pass.iVertexProgram = 59;
    pass.iFragmentProgram = 41;
    // All four channels are scaled, alpha included, so 0xFFFFFFFF at a factor of 0.5 becomes
    // 0x7F7F7F7F. The factor is also the pass's opacity, so in modes 0 and 1 a factor of 1 or more
    // draws with blending off.
    pass.iColor = ScaleChannel(color >> 24, factor) << 24 | ScaleChannel((color >> 16) & 0xFF, factor) << 16 |
                  ScaleChannel((color >> 8) & 0xFF, factor) << 8 | ScaleChannel(color & 0xFF, factor);
    pass.iBlendMode = blendMode;
    pass.fOpacity = factor;
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawMonochrome(const GFXMonochromeSettings& settings)
{
    PostPass pass = TexturePass(settings.pTexture, 1, settings.iBlendMode, settings.fOpacity, settings.bLinear);
    // The tint and the opacity share one constant, with the opacity in its fourth component. The
    // opacity also goes to TexturePass, where it decides whether modes 0 and 1 blend.
    GFXPostPassValues::Set(pass.aFragment[0], settings.fRed, settings.fGreen, settings.fBlue, settings.fOpacity);
    pass.iFragmentCount = 1;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawMonochromeBlend(const GFXTexture* texture, float amount, float red, float green, float blue, bool linear)
{
    // Mode 0 at full opacity overwrites the target, so any mixing by `amount` has to happen in the
    // program, which receives it in the constant's fourth component.
    PostPass pass = TexturePass(texture, 66, 0, 1.0f, linear);
    GFXPostPassValues::Set(pass.aFragment[0], red, green, blue, amount);
    pass.iFragmentCount = 1;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawColorContrast(const GFXTexture* texture, uint32 blendMode, float contrast, bool linear)
{
    // The contrast doubles as the pass's opacity: in modes 0 and 1, a contrast of 1 or more turns
    // blending off.
    PostPass pass = TexturePass(texture, 2, blendMode, contrast, linear);
    GFXPostPassValues::Set(pass.aFragment[0], 0.5f, 0.5f, 0.5f, 0.5f);
    GFXPostPassValues::Set(pass.aFragment[1], contrast, contrast, contrast, contrast);
    pass.iFragmentCount = 2;
    return DrawPostPass(pass);
}

// The rectangle is left, bottom, right and top in [-1, 1]. It cuts the picture and does not scale
// it: the texture still spans the whole quad. Mode 6 adds the texture to the target, while mode 5
// first scales the target by the texture's alpha.
bool GFXDevice::DrawTextureRect(const GFXTexture* texture, bool additive, const float (&rect)[4])
{
    PostPass pass = TexturePass(texture, PostPass::kCopyFragmentProgram, additive ? 6 : 5, 1.0f, true);
    pass.pScissor = rect;
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawColorGrading(const GFXColorGradingSettings& settings)
{
    using GFXPostPassValues::Clamp;
    const GFXTexture* gradingA = settings.pGradingA;
    const GFXTexture* gradingB = settings.pGradingB;
    // At least one table is needed, and each one given must be a volume texture, hence the depth
    // of 2 or more.
    if ((!gradingA && !gradingB) || (gradingA && gradingA->GetDepth() < 2) || (gradingB && gradingB->GetDepth() < 2))
        return false;
    float intensity = Clamp(settings.fIntensity, 0.0f, 1.0f);
    const float fade = Clamp(settings.fFade, 0.0f, 1.0f);
    // A lone table takes the first slot whichever side it came from. With intensity 0.8 and fade
    // 0.25, A alone is applied at 0.8 * 0.25 = 0.2 and B alone at 0.8 * 0.75 = 0.6.
    const GFXTexture* first = gradingA ? gradingA : gradingB;
    const GFXTexture* second = gradingA ? gradingB : nullptr;
    // One table fades in (A) or out (B) by the intensity; two are mixed in the program.
    if (!second)
        intensity *= gradingA ? fade : 1.0f - fade;
    // The image is read texel for texel; the tables by the filter mode.
    PostPass pass = TexturePass(settings.pTexture, second ? 78 : 77, 1, intensity, false);
    pass.aInputs[1] = first;
    // This may be null. The input count below then stops at 2, so DrawPostPass never looks at it.
    pass.aInputs[2] = second;
    pass.iInputCount = second ? 3 : 2;
    const bool nearestTables = settings.iFilterMode == 0 || settings.iFilterMode == 3;
    // Bits 1 and 2 stand for the two table units, so 6 covers both and 2 only the first. Bit 0,
    // for the image, is already set by TexturePass.
    pass.iNearestUnits |= nearestTables ? (second ? 6u : 2u) : 0u;
    pass.iKeptSamplingUnits = second ? 6u : 2u;
    // Into the cubes' texel centres: u * (N - 1) / N + 0.5 / N.
    const auto centres = [](float (&vector)[4], const GFXTexture& table, float z)
    {
        // Only the width is read, so the tables must be cubes. At a size of 16 the scale is 0.9375
        // and the offset 0.03125: 0 maps to 0.03125, the middle of the first texel, and 1 to
        // 0.96875, the middle of the last.
        const float n = float(table.GetWidth());
        GFXPostPassValues::Set(vector, (n - 1.0f) / n, 0.5f / n, z, 0.0f);
    };
    // The third component carries the intensity for the first table and the fade between the two
    // for the second.
    centres(pass.aFragment[0], *first, intensity);
    pass.iFragmentCount = 1;
    if (second)
    {
        centres(pass.aFragment[1], *second, fade);
        pass.iFragmentCount = 2;
    }
    return DrawPostPass(pass);
}

bool GFXDevice::DrawGammaCorrection(const GFXTexture* texture, float gamma, bool linear)
{
    PostPass pass = TexturePass(texture, 61, 0, 1.0f, linear);
    pass.iVertexProgram = 53;
    // The program gets 1 / gamma in each colour channel, so a gamma of 2 is passed on as 0.5.
    const float inverse = GFXPostPassValues::Reciprocal(gamma);
    GFXPostPassValues::Set(pass.aFragment[0], inverse, inverse, inverse, 0.0f);
    pass.iFragmentCount = 1;
    return DrawPostPass(pass);
}
}
