#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceContextGLES.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceContextGLES2.h"

#include <array>
#include <bit>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

constexpr uint32 kStateResetValues[Context::kStateWordCount] = {
    0, Context::kSrcAlpha, Context::kOneMinusSrcAlpha, 0, Context::kGreater, 0, 0, 15, 0, 0, 0, 0, 0x000000FF, 0, 0, 0, 0, 0,
    0xFFFFFFFF, Context::kAlways, 0, 0xFFFFFFFF, Context::kKeep, Context::kKeep, Context::kKeep, Context::kShadeFlat,
    Context::kFaceBack, 256, Context::kLessEqual, 0, 0, std::bit_cast<uint32>(1.0f), 0, 0, 0x000000FF, 0, 64, 0x000000FF, 0, 0, 0, 0, 0,
    0, 0, 0, Context::kOne, Context::kZero, 1, 0, 0, 0, 0};
static_assert(kStateResetValues[Context::kScissorHeight] == 0);

struct Translation
{
    uint32 iCode;
    GLenum eGL;
};
constexpr Translation kBlendFactors[] = {{Context::kZero, GL_ZERO},
                                         {Context::kOne, GL_ONE},
                                         {Context::kSrcColor, GL_SRC_COLOR},
                                         {Context::kDstColor, GL_DST_COLOR},
                                         {Context::kSrcAlpha, GL_SRC_ALPHA},
                                         {Context::kOneMinusSrcAlpha, GL_ONE_MINUS_SRC_ALPHA},
                                         {Context::kOneMinusSrcColor, GL_ONE_MINUS_SRC_COLOR}};
constexpr Translation kAlphaFuncs[] = {{Context::kGreater, GL_GREATER}, {Context::kLessEqual, GL_LEQUAL}};
constexpr Translation kDepthFuncs[] = {
    {Context::kLessEqual, GL_LEQUAL}, {Context::kGreater, GL_GREATER}, {Context::kNever, GL_NEVER}, {Context::kAlways, GL_ALWAYS}};
constexpr Translation kStencilFuncs[] = {{Context::kLess, GL_LESS},       {Context::kLessEqual, GL_LEQUAL}, {Context::kGreater, GL_GREATER},
                                         {Context::kGreaterEqual, GL_GEQUAL}, {Context::kNever, GL_NEVER},  {Context::kAlways, GL_ALWAYS},
                                         {Context::kEqual, GL_EQUAL},       {Context::kNotEqual, GL_NOTEQUAL}};
constexpr Translation kStencilOps[] = {{Context::kKeep, GL_KEEP},      {Context::kOpZero, GL_ZERO},     {Context::kReplace, GL_REPLACE},
                                       {Context::kIncrement, GL_INCR}, {Context::kDecrement, GL_DECR}, {Context::kInvert, GL_INVERT}};
constexpr Translation kFaces[] = {{Context::kFaceFront, GL_FRONT}, {Context::kFaceBack, GL_BACK}};
constexpr Translation kShadeModels[] = {{Context::kShadeFlat, GL_FLAT}, {Context::kShadeSmooth, GL_SMOOTH}};

// Every code is one bit, so a translation is a table indexed by that bit; a code of no bit or of
// another table's bit has no translation.
constexpr GLenum kNoTranslation = ~GLenum(0);
using CodeTable = std::array<GLenum, 32>;
template <size_t N>
constexpr CodeTable ByBit(const Translation (&list)[N])
{
    CodeTable table = {};
    table.fill(kNoTranslation);
    for (const Translation& entry : list)
        table[std::countr_zero(entry.iCode)] = entry.eGL;
    return table;
}
constexpr CodeTable kBlendFactorCodes = ByBit(kBlendFactors);
constexpr CodeTable kAlphaFuncCodes = ByBit(kAlphaFuncs);
constexpr CodeTable kDepthFuncCodes = ByBit(kDepthFuncs);
constexpr CodeTable kStencilFuncCodes = ByBit(kStencilFuncs);
constexpr CodeTable kStencilOpCodes = ByBit(kStencilOps);
constexpr CodeTable kFaceCodes = ByBit(kFaces);
constexpr CodeTable kShadeModelCodes = ByBit(kShadeModels);

bool Translate(const CodeTable& table, uint32 code, GLenum& value)
{
    // Not std::has_single_bit: without a popcount instruction in the baseline ISA it is a library call.
    if (code == 0 || (code & (code - 1)) != 0)
        return false;
    value = table[uint32(std::countr_zero(code))];
    return value != kNoTranslation;
}

// Enable words and the capability each switches.
struct Capability
{
    uint32 iWord;
    GLenum eCap;
};
constexpr Capability kCapabilityList[] = {{Context::kBlendEnabled, GL_BLEND},
                                        {Context::kAlphaTestEnabled, GL_ALPHA_TEST},
                                        {Context::kColorMaterialEnabled, GL_COLOR_MATERIAL},
                                        {Context::kCullFaceEnabled, GL_CULL_FACE},
                                        {Context::kDepthTestEnabled, GL_DEPTH_TEST},
                                        {Context::kFogEnabled, GL_FOG},
                                        {Context::kLightingEnabled, GL_LIGHTING},
                                        {Context::kNormalizeEnabled, GL_NORMALIZE},
                                        {Context::kStencilTestEnabled, GL_STENCIL_TEST},
                                        {Context::kPolygonOffsetEnabled, GL_POLYGON_OFFSET_FILL},
                                        {Context::kLineSmoothEnabled, GL_LINE_SMOOTH}};

constexpr auto kCapabilities = []
{
    std::array<GLenum, Context::kStateWordCount> capabilities = {};
    for (const Capability& capability : kCapabilityList)
        capabilities[capability.iWord] = capability.eCap;
    return capabilities;
}();

GLfixed ToFixed(float value) { return GLfixed(value * 65536.0f); }

// A code outside the table is taken as a GL value already.
GLenum ToBlendFactor(uint32 code)
{
    GLenum factor = code;
    return Translate(kBlendFactorCodes, code, factor) ? factor : code;
}

float ToFloat(uint32 bits) { return std::bit_cast<float>(bits); }

// Sends word `word`'s call (its group's, for a group's first word) from the state words.
using StateApplier = void (*)(const uint32* state, uint32 word);

void ApplyCapability(const uint32* state, uint32 word) { (state[word] ? GL().pfnEnable : GL().pfnDisable)(kCapabilities[word]); }

// A word whose value is one code of `table`, sent through the GL entry `send`.
template <const CodeTable& table, auto GFXGLFunctions::*send>
void ApplyCode(const uint32* state, uint32 word)
{
    GLenum value = 0;
    if (Translate(table, state[word], value))
        (GL().*send)(value);
}

constexpr auto kStateAppliers = []
{
    using Context = GFXDeviceContext;
    std::array<StateApplier, Context::kStateWordCount> appliers = {};
    // Words without a call of their own are read by other calls or by the back ends directly.
    appliers.fill([](const uint32*, uint32) {});
    for (const Capability& capability : kCapabilityList)
        appliers[capability.iWord] = ApplyCapability;
    appliers[Context::kBlendSrcFactor] = [](const uint32* state, uint32)
    { GL().pfnBlendFunc(ToBlendFactor(state[Context::kBlendSrcFactor]), ToBlendFactor(state[Context::kBlendDstFactor])); };
    appliers[Context::kAlphaFunc] = [](const uint32* state, uint32)
    {
        GLenum func = 0;
        if (Translate(kAlphaFuncCodes, state[Context::kAlphaFunc], func))
            GL().pfnAlphaFuncx(func, ToFixed(ToFloat(state[Context::kAlphaRef])));
    };
    appliers[Context::kColorWriteMask] = [](const uint32* state, uint32)
    {
        const uint32 mask = state[Context::kColorWriteMask];
        GL().pfnColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    };
    appliers[Context::kCullFace] = ApplyCode<kFaceCodes, &GFXGLFunctions::pfnCullFace>;
    appliers[Context::kDepthFunc] = ApplyCode<kDepthFuncCodes, &GFXGLFunctions::pfnDepthFunc>;
    appliers[Context::kShadeModel] = ApplyCode<kShadeModelCodes, &GFXGLFunctions::pfnShadeModel>;
    appliers[Context::kDepthWriteEnabled] = [](const uint32* state, uint32)
    { GL().pfnDepthMask(state[Context::kDepthWriteEnabled] ? GL_TRUE : GL_FALSE); };
    appliers[Context::kFogDensity] = [](const uint32* state, uint32)
    { GL().pfnFogx(GL_FOG_DENSITY, ToFixed(ToFloat(state[Context::kFogDensity]))); };
    appliers[Context::kFogColor] = [](const uint32* state, uint32)
    {
        const uint32 color = state[Context::kFogColor];
        const GLfloat value[4] = {Context::GetChannel(color, 24), Context::GetChannel(color, 16), Context::GetChannel(color, 8), 1.0f};
        GL().pfnFogfv(GL_FOG_COLOR, value);
    };
    appliers[Context::kStencilWriteMask] = [](const uint32* state, uint32) { GL().pfnStencilMask(state[Context::kStencilWriteMask]); };
    appliers[Context::kStencilFunc] = [](const uint32* state, uint32)
    {
        GLenum func = 0;
        if (Translate(kStencilFuncCodes, state[Context::kStencilFunc], func))
            GL().pfnStencilFunc(func, GLint(state[Context::kStencilRef]), state[Context::kStencilFuncMask]);
    };
    appliers[Context::kStencilFailOp] = [](const uint32* state, uint32)
    {
        GLenum fail = 0, depthFail = 0, pass = 0;
        if (Translate(kStencilOpCodes, state[Context::kStencilFailOp], fail) &&
            Translate(kStencilOpCodes, state[Context::kStencilDepthFailOp], depthFail) &&
            Translate(kStencilOpCodes, state[Context::kStencilPassOp], pass))
            GL().pfnStencilOp(fail, depthFail, pass);
    };
    appliers[Context::kPolygonOffset] = [](const uint32* state, uint32)
    {
        const float offset = ToFloat(state[Context::kPolygonOffset]);
        GL().pfnPolygonOffset(offset, offset);
    };
    appliers[Context::kLineWidth] = [](const uint32* state, uint32) { GL().pfnLineWidthx(ToFixed(ToFloat(state[Context::kLineWidth]))); };
    return appliers;
}();
}

GFXDeviceContext* GFXDeviceContext::pCurrent = nullptr;
uint8 GFXDeviceContext::iBackendType = kBackendNone;

bool GFXDeviceContext::MakeCurrent(GFXDeviceContext* context, bool apply)
{
    if (context == pCurrent)
        return true;
    if (pCurrent && apply)
    {
        pCurrent->Reset();
        pCurrent->ApplyRenderStates();
        pCurrent->FlushCommands(false);
    }
    pCurrent = context;
    if (context && apply)
    {
        context->Reset();
        context->ApplyRenderStates();
    }
    return true;
}

void GFXDeviceContext::Init(GFXDevice* device, uint16 width, uint16 height)
{
    pDevice = device;
    iWidth = width;
    iHeight = height;
    iFrameState = 0;
    aDirLights.RemoveAll();
    aPntLights.RemoveAll();
    std::memset(aVertexConstantUniform, kNoUniform, sizeof aVertexConstantUniform);
    std::memset(aFragmentConstantUniform, kNoUniform, sizeof aFragmentConstantUniform);
    // The colour is left alone by `Reset`; it starts opaque white.
    aState[kColor] = 0xFFFFFFFF;
    Reset();
}

void GFXDeviceContext::Reset()
{
    mProjection.SetIdentity();
    mView.SetIdentity();
    mModel.SetIdentity();
    SetProgram(0, nullptr, nullptr, nullptr);
    iVertexUniformMin = -1;
    iVertexUniformEnd = 0;
    iVertexConstantFirst = iFragmentConstantFirst = -1;
    iVertexConstantEnd = iFragmentConstantEnd = 0;
    std::memset(aVertexConstantDirty, 0, sizeof aVertexConstantDirty);
    std::memset(aFragmentConstantDirty, 0, sizeof aFragmentConstantDirty);
    iStageCount = 0;
    if (pDevice)
    {
        const GFXDeviceCaps& caps = pDevice->GetCaps();
        const uint32 units = caps.iMaxTextureUnits > caps.iMaxTextureImageUnits ? caps.iMaxTextureUnits : caps.iMaxTextureImageUnits;
        iStageCount = units < kMaxStages ? units : kMaxStages;
    }
    ClearOcclusionQuery();
    ClearStreams();
    const uint32 color = aState[kColor];
    const uint32 fogParams[2] = {aState[kFogParams0], aState[kFogParams1]};
    std::memcpy(aState, kStateResetValues, sizeof aState);
    aState[kColor] = color;
    aState[kFogParams0] = fogParams[0];
    aState[kFogParams1] = fogParams[1];
    // A window starts with itself as view; a zero rectangle would hide every draw until the next setup.
    aState[kViewportWidth] = aState[kScissorWidth] = iWidth;
    aState[kViewportHeight] = aState[kScissorHeight] = iHeight;
    iDirty0 = iDirty1 = ~0u;
    for (Stage& stage : aStage)
    {
        stage = Stage{};
        stage.iDirty = ~0u;
        stage.iColorOp = stage.iAlphaOp = 4;
        stage.iColorSource0 = stage.iColorSource1 = stage.iColorSource2 = 7;
        stage.iAlphaSource0 = stage.iAlphaSource1 = stage.iAlphaSource2 = 7;
        stage.iTexGenCode = 31;
        stage.iWrapS = stage.iWrapT = 19;
        stage.iMinFilter = 23;
        stage.iMagFilter = 29;
        stage.iMaxAnisotropy = 1;
    }
    iLastProgram = 0;
}

void GFXDeviceContext::ApplyRenderStates()
{
    // Each back end sends its state words once, which also brings the applied copy up to date.
    if (pDevice && iBackendType == kBackendGLES)
        GFXDeviceContextGLES::Apply(*this);
    else if (pDevice && iBackendType == kBackendGLES2)
        GFXDeviceContextGLES2::Apply(*this);
    else
        for (uint64 dirty = GetDirtyMask(); dirty; dirty &= dirty - 1)
        {
            const uint32 word = uint32(std::countr_zero(dirty));
            aAppliedState[word] = aState[word];
        }
    iDirty0 = iDirty1 = 0;
}

void GFXDeviceContext::FlushCommands(bool finish)
{
    if (finish)
        GL().pfnFinish();
    else
        GL().pfnFlush();
}

bool GFXDeviceContext::OpenBracket(uint32 bit)
{
    if (iFrameState & bit)
        return false;
    // The only hook that does something: the fixed-function frame takes the full ambient light.
    if (bit == kFrameOpen && iBackendType == kBackendGLES)
        GFXDeviceGLES::BeginFrameHook();
    iFrameState |= bit;
    return true;
}

bool GFXDeviceContext::CloseBracket(uint32 bit)
{
    if (!(iFrameState & bit))
        return false;
    iFrameState &= ~bit;
    return true;
}

bool GFXDeviceContext::BeginFrame() { return OpenBracket(kFrameOpen); }
bool GFXDeviceContext::EndFrame() { return CloseBracket(kFrameOpen); }
bool GFXDeviceContext::BeginScene() { return OpenBracket(kSceneOpen); }
bool GFXDeviceContext::EndScene() { return CloseBracket(kSceneOpen); }

bool GFXDeviceContext::HasStencil() const { return pDevice && pDevice->GetCaps().iSurfaceStencilBits != 0; }

void GFXDeviceContext::Clear(bool color, bool depth, bool stencil, uint32 rgba, const bool colorWrite[4])
{
    if (!pDevice)
        return;
    const GFXGLFunctions& gl = GL();
    // The fixed-function back end sets every clear value; the other only those it clears.
    const bool fixedFunction = iBackendType == kBackendGLES;
    // The masks the clear needs are left in GL: the applied copy says so, and the next apply restores the state's.
    GLbitfield mask = 0;
    if (color)
    {
        gl.pfnColorMask(colorWrite[0], colorWrite[1], colorWrite[2], colorWrite[3]);
        aAppliedState[kColorWriteMask] = uint32(colorWrite[0]) | uint32(colorWrite[1]) << 1 | uint32(colorWrite[2]) << 2 | uint32(colorWrite[3]) << 3;
        MarkDirty(kColorWriteMask);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth)
    {
        gl.pfnDepthMask(GL_TRUE);
        aAppliedState[kDepthWriteEnabled] = 1;
        MarkDirty(kDepthWriteEnabled);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    const bool clearStencil = stencil && (fixedFunction || HasStencil());
    if (clearStencil)
    {
        gl.pfnStencilMask(~GLuint(0));
        aAppliedState[kStencilWriteMask] = ~0u;
        MarkDirty(kStencilWriteMask);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    for (uint32 word = kViewportX; word <= kViewportHeight; ++word)
        ClearDirty(word);
    for (uint32 word = kScissorX; word <= kScissorHeight; ++word)
        ClearDirty(word);
    gl.pfnViewport(GLint(aState[kViewportX]), GLint(aState[kViewportY]), GLsizei(aState[kViewportWidth]), GLsizei(aState[kViewportHeight]));
    gl.pfnScissor(GLint(aState[kScissorX]), GLint(aState[kScissorY]), GLsizei(aState[kScissorWidth]), GLsizei(aState[kScissorHeight]));
    gl.pfnEnable(GL_SCISSOR_TEST);
    std::memcpy(aAppliedState + kViewportX, aState + kViewportX, 4 * sizeof(uint32));
    std::memcpy(aAppliedState + kScissorX, aState + kScissorX, 4 * sizeof(uint32));
    if (color || fixedFunction)
        gl.pfnClearColor(GetChannel(rgba, 24), GetChannel(rgba, 16), GetChannel(rgba, 8), GetChannel(rgba, 0));
    if (depth || fixedFunction)
        gl.pfnClearDepthf(1.0f);
    if (clearStencil || fixedFunction)
        gl.pfnClearStencil(0);
    gl.pfnClear(mask);
}

template <typename Issue>
bool GFXDeviceContext::Draw(Issue issue)
{
    if (iBackendType == kBackendGLES)
    {
        const uint32 arrays = GFXDeviceContextGLES::BindClientArrays(*this);
        issue();
        GFXDeviceContextGLES::UnbindClientArrays(arrays);
        return true;
    }
    if (iBackendType != kBackendGLES2 || !iProgram || !pVertexUniformLocations || !pFragmentUniformLocations)
        return false;
    const uint32 attributes = GFXDeviceContextGLES2::BindAttributes(*this);
    GFXDeviceContextGLES2::UploadUniforms(*this);
    issue();
    GFXDeviceContextGLES2::DisableAttributes(attributes);
    return true;
}

bool GFXDeviceContext::DrawIndexed(uint32 mode, uint32 byteOffset, uint32 count, uint32 type, const GFXBufferObject* indexBuffer)
{
    return Draw(
        [&]
        {
            const GFXGLFunctions& gl = GL();
            gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer ? indexBuffer->iName : 0);
            gl.pfnDrawElements(mode, GLsizei(count), type, reinterpret_cast<const void*>(uintptr_t(byteOffset)));
            gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        });
}

bool GFXDeviceContext::DrawIndexedFromMemory(uint32 mode, uint32 byteOffset, uint32 count, uint32 type, const void* indices)
{
    return Draw([&] { GL().pfnDrawElements(mode, GLsizei(count), type, static_cast<const uint8*>(indices) + byteOffset); });
}

bool GFXDeviceContext::DrawArrays(uint32 mode, uint32 first, uint32 count)
{
    return Draw([&] { GL().pfnDrawArrays(mode, GLint(first), GLsizei(count)); });
}

void GFXDeviceContext::SetStateFloat(uint32 word, float value) { SetState(word, std::bit_cast<uint32>(value)); }

float GFXDeviceContext::GetStateFloat(uint32 word) const { return std::bit_cast<float>(aState[word]); }

void GFXDeviceContext::TouchStage(uint32 stage, uint32 dirtyBit)
{
    aStage[stage].iDirty |= dirtyBit;
    if (iTouchedStageCount < stage + 1)
        iTouchedStageCount = stage + 1;
}

void GFXDeviceContext::SetStageTexGen(uint32 stage, uint32 code, const float planes[4][4])
{
    std::memcpy(aStage[stage].aTexGenPlane, planes, sizeof aStage[stage].aTexGenPlane);
    SetStage(stage, &Stage::iTexGenCode, code, Stage::kDirtyTexGen);
}

void GFXDeviceContext::SetStageTextureMatrix(uint32 stage, bool enabled, const Matrix44& matrix)
{
    aStage[stage].mTexture = matrix;
    SetStage(stage, &Stage::bTexMatrixEnabled, enabled, Stage::kDirtyTextureMatrix);
}

void GFXDeviceContext::SetStream(uint32 stream, const GFXBufferObject* buffer, const void* pointer, uint32 stride, uint32 offset, bool baseOffset)
{
    if (stream >= kStreamCount)
        return;
    aStreamBuffer[stream] = buffer;
    aStreamPointer[stream] = buffer ? nullptr : pointer;
    aStreamStride[stream] = stride;
    aStreamOffset[stream] = offset;
    // One flag bit a stream, in the order of the streams after the position, the tangent in the second byte.
    const uint16 bit = uint16(stream == kStreamTangent ? 0x100 : (stream == kStreamPosition ? 0 : 1u << stream));
    iStreamBaseOffsetFlags = uint16(baseOffset ? iStreamBaseOffsetFlags | bit : iStreamBaseOffsetFlags & ~bit);
}

void GFXDeviceContext::ClearStreams()
{
    std::memset(aStreamPointer, 0, sizeof aStreamPointer);
    std::memset(aStreamBuffer, 0, sizeof aStreamBuffer);
    std::memset(aStreamStride, 0, sizeof aStreamStride);
    std::memset(aStreamOffset, 0, sizeof aStreamOffset);
    iStreamBaseOffsetFlags = 0;
    iBaseVertexOffset = 0;
}

uint32 GFXDeviceContext::GetStreamBufferName(uint32 stream) const { return aStreamBuffer[stream] ? aStreamBuffer[stream]->iName : 0; }

const void* GFXDeviceContext::GetStreamAddress(uint32 stream) const
{
    const uint16 bit = uint16(stream == kStreamTangent ? 0x100 : 1u << stream);
    const bool displaced = stream == kStreamPosition || (iStreamBaseOffsetFlags & bit) != 0;
    const uintptr_t base = aStreamBuffer[stream] ? 0 : reinterpret_cast<uintptr_t>(aStreamPointer[stream]);
    return reinterpret_cast<const void*>(base + aStreamOffset[stream] + (displaced ? iBaseVertexOffset : 0));
}

namespace
{
// Registers and their bookkeeping, alike for both kinds.
void WriteConstant(float (&registers)[GFXDeviceContext::kConstantRegisters][4], uint8* uniforms, uint32* dirty, int32& first, uint32& end,
                   uint32 reg, const float value[4], uint8 uniform)
{
    std::memcpy(registers[reg], value, 4 * sizeof(float));
    uniforms[reg] = uniform;
    if (first < 0 || int32(reg) < first)
        first = int32(reg);
    if (end < reg + 1)
        end = reg + 1;
    dirty[reg / 32] |= 1u << (reg % 32);
}
}

void GFXDeviceContext::SetVertexConstant(uint32 reg, const float value[4], uint8 uniform)
{
    if (reg >= kConstantRegisters)
        return;
    WriteConstant(aVertexConstants, aVertexConstantUniform, aVertexConstantDirty, iVertexConstantFirst, iVertexConstantEnd, reg, value, uniform);
    if (iVertexUniformMin < 0 || int32(uniform) < iVertexUniformMin)
        iVertexUniformMin = uniform;
    if (iVertexUniformEnd < uint32(uniform) + 1)
        iVertexUniformEnd = uint32(uniform) + 1;
}

void GFXDeviceContext::SetFragmentConstant(uint32 reg, const float value[4], uint8 uniform)
{
    if (reg >= kConstantRegisters)
        return;
    WriteConstant(aFragmentConstants, aFragmentConstantUniform, aFragmentConstantDirty, iFragmentConstantFirst, iFragmentConstantEnd, reg, value,
                  uniform);
}

void GFXDeviceContext::SetProgram(uint32 program, const int32* vertexLocations, const int32* fragmentLocations, const int32* samplerLocations)
{
    iProgram = program;
    pVertexUniformLocations = vertexLocations;
    pFragmentUniformLocations = fragmentLocations;
    pSamplerLocations = samplerLocations;
}

bool GFXDeviceContext::SetOcclusionQuery(uint32 id, uint32 first, uint32 second)
{
    if (!id)
        return false;
    iOcclusionQueryId = id;
    aOcclusionQueryParams[0] = first;
    aOcclusionQueryParams[1] = second;
    return true;
}

void GFXDeviceContext::ClearOcclusionQuery()
{
    iOcclusionQueryId = 0;
    aOcclusionQueryParams[0] = aOcclusionQueryParams[1] = 0;
}

uint32 GFXDeviceContext::GetTextureUnitCount() const
{
    const uint32 units = pDevice ? pDevice->GetCaps().iMaxTextureUnits : 0;
    return units < kMaxStages ? units : kMaxStages;
}

void GFXDeviceContext::SendRectangles()
{
    const GFXGLFunctions& gl = GL();
    if (((iDirty1 >> (kViewportX - 32)) & 0xF) != 0)
        gl.pfnViewport(GLint(aState[kViewportX]), GLint(aState[kViewportY]), GLsizei(aState[kViewportWidth]), GLsizei(aState[kViewportHeight]));
    if (((iDirty1 >> (kScissorX - 32)) & 0xF) != 0)
    {
        gl.pfnScissor(GLint(aState[kScissorX]), GLint(aState[kScissorY]), GLsizei(aState[kScissorWidth]), GLsizei(aState[kScissorHeight]));
        gl.pfnEnable(GL_SCISSOR_TEST);
    }
}

void GFXDeviceContext::ApplyStateWords(const StateOrder& order, uint32 slotMask)
{
    // One pass over the dirty words copies them and gathers their slots, so a group sends one call and
    // the order holds. A clean word already equals its applied copy.
    uint32 slots = 0;
    for (uint64 dirty = GetDirtyMask(); dirty; dirty &= dirty - 1)
    {
        const uint32 word = uint32(std::countr_zero(dirty));
        aAppliedState[word] = aState[word];
        slots |= order.aWordSlotBit[word];
    }
    for (slots &= slotMask; slots; slots &= slots - 1)
    {
        const uint32 word = order.aSlotWord[uint32(std::countr_zero(slots))];
        kStateAppliers[word](aState, word);
    }
}

void GFXDeviceContext::ApplyTextureParameters(uint32 unit, bool mirrored, bool mipmaps)
{
    const GFXGLFunctions& gl = GL();
    const Stage& stage = aStage[unit];
    const auto wrap = [mirrored](uint32 code) -> GLint
    {
        if (code == 21 || code == 22)
            return GL_CLAMP_TO_EDGE;
        return code == 20 && mirrored ? GL_MIRRORED_REPEAT_OES : GL_REPEAT;
    };
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(stage.iWrapS));
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(stage.iWrapT));
    const bool linear = stage.iMagFilter == 30;
    // Minification codes 23 to 28: none, nearest and linear mipmaps, twice over.
    const uint32 mipmap = mipmaps && stage.iMinFilter >= 23 && stage.iMinFilter <= 28 ? (stage.iMinFilter - 23) % 3 : 0;
    constexpr GLint kMinFilters[2][3] = {{GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
                                         {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMinFilters[linear][mipmap]);
    if (pDevice->GetCaps().bAnisotropicFiltering)
        gl.pfnTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(stage.iMaxAnisotropy));
}
}
