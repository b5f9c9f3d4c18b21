/*
 * Keeps a shadow copy of the GL state so that GL is sent the differences. Setters write aState and
 * mark bits in iDirty; ApplyRenderStates hands the context to the back end's apply, and
 * aAppliedState holds the words as last settled. Textures, buffers and programs have records of
 * their own, where kUnknown or program 0 means that nothing may be assumed. Init has to come
 * first, since it gives the device and size and, through Reset, the first values of records that
 * have no initialiser. A draw runs the back end's prepare step, then issues its GL call.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__) && !defined(QUORIN_NO_SIMD)
#include <emmintrin.h>
#endif

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;

// The words a reset gives, by name; every word not named starts at 0 (switches off, rectangles empty).
struct StateResetValues
{
    // Same length and order as aState, so Reset can copy the whole block with one memcpy.
    uint32 aWords[Context::kStateWordCount] = {};

    // Evaluated at compile time. Depth writes are among the words left at 0, so they are off after
    // a reset; Clear switches the depth mask on for itself.
    constexpr StateResetValues()
    {
        aWords[Context::kBlendSrcFactor] = Context::kSrcAlpha;
        aWords[Context::kBlendDstFactor] = Context::kOneMinusSrcAlpha;
        aWords[Context::kAlphaFunc] = Context::kGreater;
        aWords[Context::kColorWriteMask] = Context::kColorWriteAll;
        aWords[Context::kFogColor] = 0x000000FF;
        aWords[Context::kStencilWriteMask] = 0xFFFFFFFF;
        aWords[Context::kStencilFunc] = Context::kAlways;
        aWords[Context::kStencilFuncMask] = 0xFFFFFFFF;
        aWords[Context::kStencilFailOp] = Context::kKeep;
        aWords[Context::kStencilPassOp] = Context::kKeep;
        aWords[Context::kStencilDepthFailOp] = Context::kKeep;
        aWords[Context::kShadeModel] = Context::kShadeFlat;
        aWords[Context::kCullFace] = Context::kFaceBack;
        aWords[Context::kFillMode] = Context::kFillSolid;
        aWords[Context::kDepthFunc] = Context::kLessEqual;
        // Float words are kept by their bits, so 1.0f is stored as 0x3F800000 and compared with
        // the applied copy as an integer.
        aWords[Context::kLineWidth] = std::bit_cast<uint32>(1.0f);
        // Opaque black in the 0xRRGGBBAA packing.
        aWords[Context::kMaterialDiffuse] = 0x000000FF;
        aWords[Context::kMaterialShininess] = 64;
        aWords[Context::kTextureEnvColor] = 0x000000FF;
        aWords[Context::kAlphaBlendSrcFactor] = Context::kOne;
        aWords[Context::kAlphaBlendDstFactor] = Context::kZero;
        aWords[Context::kStateWord48] = 1;
    }
};
constexpr StateResetValues kStateResetValues;
}

// Not owned, and not cleared when its context is destroyed: MakeCurrent with another context or
// null has to come before that.
GFXDeviceContext* GFXDeviceContext::pCurrent = nullptr;
const GFXDeviceBackend* GFXDeviceContext::pBackend = nullptr;

// With apply, the context being left is reset, applied and flushed while it is still the current
// one, so its start values go out before the new one sends its own. A null context leaves none
// current. Without apply just the pointer moves.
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
        // The reset marks all state words dirty, so the apply does not rely on what this context
        // last believed GL to hold.
        context->Reset();
        context->ApplyRenderStates();
    }
    return true;
}

// Device and size are stored before the reset because Reset reads them for the stage count and the
// two rectangles. Frame state and lights are cleared here since Reset does not touch them.
void GFXDeviceContext::Init(GFXDevice* device, uint16 width, uint16 height)
{
    pDevice = device;
    iWidth = width;
    iHeight = height;
    iFrameState = 0;
    aDirLights.RemoveAll();
    aPntLights.RemoveAll();
    // The colour is left alone by `Reset`; it starts opaque white.
    aState[kColor] = 0xFFFFFFFF;
    Reset();
}

// Drops records of what GL holds, then puts the state back to its start values. aAppliedState is
// left alone; the dirty bits are what make the next apply take up the words again.
void GFXDeviceContext::Reset()
{
    // Another context may have drawn since: the units and arrays it left are not known any more.
    ForgetTextures();
    for (AttributeSource& source : aAttributeSources)
        source.iBuffer = kUnknown;
    oBoundStreams.bValid = false;
    iSamplerProgram = 0;
    if (pBackend)
        pBackend->pfnReleaseStreams(*this);
    oFixedSent = {};
    // The other records count as unknown through their zeroed masks, but client unit 0 is a real
    // unit and needs the explicit mark.
    oFixedSent.iClientUnit = kUnknown;
    mProjection.SetIdentity();
    mView.SetIdentity();
    mModel.SetIdentity();
    // The matrices have just been replaced, so products worked out from the old ones no longer
    // hold.
    oProducts.bKnown = oProducts.bInverseKnown = false;
    oLightTerms.iKnownSlots = 0;
    SetProgram(0, nullptr, nullptr, nullptr);
    // A minimum of -1 with an end of 0 is the empty range; a first constant feeding uniform 5
    // makes it 5 to 6.
    iVertexUniformMin = -1;
    iVertexUniformEnd = 0;
    oVertexConstantRange = {};
    oFragmentConstantRange = {};
    // Outside the written range the uploads expect registers that feed nothing.
    std::memset(aVertexConstantUniform, kNoUniform, sizeof aVertexConstantUniform);
    std::memset(aFragmentConstantUniform, kNoUniform, sizeof aFragmentConstantUniform);
    iStageCount = 0;
    iKnownTextureUnits = 0;
    iUniformValuesProgram = 0;
    if (pDevice)
    {
        // The larger of the two limits counts here, cut to kMaxStages: 2 and 16 give 8 stages, 2
        // and 4 give 4. GetTextureUnitCount uses the first limit alone.
        const GFXDeviceCaps& caps = pDevice->GetCaps();
        const uint32 units = caps.iMaxTextureUnits > caps.iMaxTextureImageUnits ? caps.iMaxTextureUnits : caps.iMaxTextureImageUnits;
        iStageCount = units < kMaxStages ? units : kMaxStages;
    }
    ClearOcclusionQuery();
    ClearStreams();
    // Colour and fog parameters outlive a reset, so they are saved before the block copy
    // overwrites them.
    const uint32 color = aState[kColor];
    const uint32 fogParams[2] = {aState[kFogParams0], aState[kFogParams1]};
    std::memcpy(aState, kStateResetValues.aWords, sizeof aState);
    aState[kColor] = color;
    aState[kFogParams0] = fogParams[0];
    aState[kFogParams1] = fogParams[1];
    // A window starts with itself as view; a zero rectangle would hide every draw until the next setup.
    aState[kViewportWidth] = aState[kScissorWidth] = iWidth;
    aState[kViewportHeight] = aState[kScissorHeight] = iHeight;
    // Sets bits 0 to 52, one for each of the 53 words, including words that equal their applied
    // copy.
    iDirty = kAllStateBits;
    iTexturedStageEnd = 0;
    for (Stage& stage : aStage)
    {
        // Zeroing leaves code 0 in the fields, so the start codes are written after it.
        stage = Stage{};
        stage.iDirty = ~0u;
        stage.iColorOp = stage.iAlphaOp = GFXStageCodes::kCombineReplace;
        stage.iColorSource0 = stage.iColorSource1 = stage.iColorSource2 = GFXStageCodes::kSourcePrevious;
        stage.iAlphaSource0 = stage.iAlphaSource1 = stage.iAlphaSource2 = GFXStageCodes::kSourcePrevious;
        stage.iTexGenCode = GFXStageCodes::kTexGenNone;
        stage.iWrapS = stage.iWrapT = GFXStageCodes::kWrapRepeat;
        stage.iMinFilter = GFXStageCodes::kMinNearest;
        stage.iMagFilter = GFXStageCodes::kMagNearest;
        stage.iMaxAnisotropy = 1;
    }
    iLastProgram = 0;
}

// Builds a difference mask over the 41 words before the viewport. With SSE2, words 0 to 31 go in
// two steps of sixteen, 32 to 39 in two steps of four, and word 40 in the scalar loop; without
// SSE2 the scalar loop compares them all.
uint64 GFXDeviceContext::GetChangedWords() const
{
    uint32 word = 0;
    uint64 changed = 0;
#if defined(__SSE2__) && !defined(QUORIN_NO_SIMD)
    // Sixteen words to one mask: the lanes' results are narrowed to bytes before they are gathered.
    const auto same = [this](uint32 first)
    {
        // Unaligned loads, because neither array is declared with 16-byte alignment.
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(aState + first)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(aAppliedState + first)));
    };
    uint64 equal = 0;
    for (; word + 16 <= kCollectedWordCount; word += 16)
    {
        // An equal lane is all ones, that is -1, and signed saturation keeps -1 and 0 as they are,
        // so one byte a word remains, in word order.
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(same(word), same(word + 4)), _mm_packs_epi32(same(word + 8), same(word + 12)));
        equal |= uint64(uint32(_mm_movemask_epi8(bytes))) << word;
    }
    // The mask is widened before the shift: word is 32 or 36 here, too far for a 32-bit value.
    for (; word + 4 <= kCollectedWordCount; word += 4)
        equal |= uint64(uint32(_mm_movemask_ps(_mm_castsi128_ps(same(word))))) << word;
    // The inversion also sets bits of words not compared yet, so it is cut to those done: at word
    // 40 the low 40 bits stay. The test avoids a shift by 64, which is undefined.
    changed = ~equal & (word < 64 ? (uint64(1) << word) - 1 : ~uint64(0));
#endif
    for (; word < kCollectedWordCount; ++word)
        changed |= uint64(aState[word] != aAppliedState[word]) << word;
    return changed;
}

// Without a device or back end nothing is sent, yet the dirty words are copied to the applied
// state and the mask is cleared.
void GFXDeviceContext::ApplyRenderStates()
{
    if (pDevice && pBackend)
        pBackend->pfnApply(*this);
    else
        Commit(iDirty);
}

void GFXDeviceContext::FlushCommands(bool finish)
{
    if (finish)
        GL().pfnFinish();
    else
        GL().pfnFlush();
}

// Frame and scene are separate bits and neither checks the other. A repeated begin returns before
// the hook, so the hook runs once for each frame opened.
bool GFXDeviceContext::OpenBracket(uint32 bit)
{
    if (iFrameState & bit)
        return false;
    // The only hook that does something: the fixed-function frame takes the full ambient light.
    if (bit == kFrameOpen && pBackend && pBackend->pfnBeginFrame)
        pBackend->pfnBeginFrame();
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

// glClear obeys the write masks, so each buffer asked for has its mask set first. The rectangles
// are taken from aState as they stand, without waiting for an apply.
void GFXDeviceContext::Clear(bool color, bool depth, bool stencil, uint32 rgba, const bool colorWrite[4])
{
    if (!pDevice)
        return;
    const GFXGLFunctions& gl = GL();
    // The fixed-function back end sets every clear value; the other only those it clears.
    const bool fixedFunction = pBackend && pBackend->bFixedFunction;
    // The masks the clear needs are left in GL: the applied copy says so, and the next apply restores the state's.
    GLbitfield mask = 0;
    if (color)
    {
        gl.pfnColorMask(colorWrite[0], colorWrite[1], colorWrite[2], colorWrite[3]);
        // One bit a channel from red upwards: red, green and blue without alpha give 1 + 2 + 4 =
        // 7.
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
    // The fixed-function back end clears stencil whenever asked; the other one needs a surface
    // that has stencil bits.
    const bool clearStencil = stencil && (fixedFunction || HasStencil());
    if (clearStencil)
    {
        gl.pfnStencilMask(~GLuint(0));
        aAppliedState[kStencilWriteMask] = ~0u;
        MarkDirty(kStencilWriteMask);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Both rectangles are sent just below and copied to the applied state, so their pending marks
    // can go.
    iDirty &= ~kRectangleBits;
    gl.pfnViewport(GLint(aState[kViewportX]), GLint(aState[kViewportY]), GLsizei(aState[kViewportWidth]), GLsizei(aState[kViewportHeight]));
    // glClear is limited by the scissor test, so the box has to reach GL before the clear.
    SendScissor();
    std::memcpy(aAppliedState + kViewportX, aState + kViewportX, 4 * sizeof(uint32));
    std::memcpy(aAppliedState + kScissorX, aState + kScissorX, 4 * sizeof(uint32));
    // Red is the top byte and alpha the lowest: 0xFF000080 gives 1, 0, 0 and 128 / 255, about 0.5.
    if (color || fixedFunction)
        gl.pfnClearColor(GetChannel(rgba, 24), GetChannel(rgba, 16), GetChannel(rgba, 8), GetChannel(rgba, 0));
    if (depth || fixedFunction)
        gl.pfnClearDepthf(1.0f);
    if (clearStencil || fixedFunction)
        gl.pfnClearStencil(0);
    gl.pfnClear(mask);
}

// The prepare step comes first because it binds what the draw reads. When it refuses, issue is not
// run, so the index buffer binding is not changed here either.
template <typename Issue>
bool GFXDeviceContext::Draw(Issue issue)
{
    if (!pBackend || !pBackend->pfnPrepareDraw(*this))
        return false;
    issue();
    return true;
}

// Call and record belong together: the indexed draws compare with iBoundIndexBuffer to decide
// whether a bind can be skipped.
void GFXDeviceContext::BindIndexBuffer(uint32 name)
{
    const GFXGLFunctions& gl = GL();
    gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    iBoundIndexBuffer = name;
}

bool GFXDeviceContext::DrawIndexed(uint32 mode, uint32 byteOffset, uint32 count, uint32 type, const GFXBufferObject* indexBuffer)
{
    return Draw(
        [&]
        {
            const uint32 name = indexBuffer ? indexBuffer->iName : 0;
            // After ForgetBufferBindings the record is kUnknown, which differs from the wanted
            // name and forces a bind.
            if (iBoundIndexBuffer != name)
                BindIndexBuffer(name);
            // With an index buffer bound, GL reads the last argument as a byte offset into it,
            // hence a number cast to a pointer.
            GL().pfnDrawElements(mode, GLsizei(count), type, reinterpret_cast<const void*>(uintptr_t(byteOffset)));
        });
}

bool GFXDeviceContext::DrawIndexedFromMemory(uint32 mode, uint32 byteOffset, uint32 count, uint32 type, const void* indices)
{
    return Draw(
        [&]
        {
            // A bound index buffer would make GL take the pointer for an offset. kUnknown is not 0
            // either, so an uncertain binding is also cleared.
            if (iBoundIndexBuffer)
                BindIndexBuffer(0);
            GL().pfnDrawElements(mode, GLsizei(count), type, static_cast<const uint8*>(indices) + byteOffset);
        });
}

bool GFXDeviceContext::DrawArrays(uint32 mode, uint32 first, uint32 count)
{
    return Draw([&] { GL().pfnDrawArrays(mode, GLint(first), GLsizei(count)); });
}

float GFXDeviceContext::GetStateFloat(uint32 word) const { return std::bit_cast<float>(aState[word]); }

void GFXDeviceContext::SetProgram(uint32 program, const int32* vertexLocations, const int32* fragmentLocations, const int32* samplerLocations)
{
    iProgram = program;
    // Programs are deleted while none is current: a new one may come back under the same name.
    if (program == 0)
        iUniformValuesProgram = iSamplerProgram = 0;
    // The caller must keep these arrays alive until another program is set or this one is
    // forgotten.
    pVertexUniformLocations = vertexLocations;
    pFragmentUniformLocations = fragmentLocations;
    pSamplerLocations = samplerLocations;
}

// The records are tested one by one, as the held uniform values or samplers may belong to a
// program other than the one in use.
void GFXDeviceContext::ForgetProgram(uint32 program)
{
    if (iProgram == program)
        SetProgram(0, nullptr, nullptr, nullptr);
    if (iUniformValuesProgram == program)
        iUniformValuesProgram = 0;
    if (iSamplerProgram == program)
        iSamplerProgram = 0;
}

bool GFXDeviceContext::SetOcclusionQuery(uint32 id, uint32 first, uint32 second)
{
    // Id 0 marks an empty slot, so it is refused and a query set earlier stays.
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

// Cut to kMaxStages because units index arrays of that size; 0 without a device.
uint32 GFXDeviceContext::GetTextureUnitCount() const
{
    const uint32 units = pDevice ? pDevice->GetCaps().iMaxTextureUnits : 0;
    return units < kMaxStages ? units : kMaxStages;
}

// GL takes each rectangle whole, so one dirty word among its four sends them all. Dirty bits and
// applied copy are not changed here; that is left to the caller.
void GFXDeviceContext::SendRectangles()
{
    const GFXGLFunctions& gl = GL();
    if ((iDirty & uint64(0xF) << kViewportX) != 0)
        gl.pfnViewport(GLint(aState[kViewportX]), GLint(aState[kViewportY]), GLsizei(aState[kViewportWidth]), GLsizei(aState[kViewportHeight]));
    if ((iDirty & uint64(0xF) << kScissorX) != 0)
        SendScissor();
}

// On a 1280 x 720 target, a box of 1280 x 720 at 0, 0 switches the test off, while 1280 x 700
// sends the box and switches it on.
void GFXDeviceContext::SendScissor()
{
    const GFXGLFunctions& gl = GL();
    const uint32 x = aState[kScissorX], y = aState[kScissorY], width = aState[kScissorWidth], height = aState[kScissorHeight];
    // A box over the whole target clips nothing: the test stays off and spares the renderer its
    // per-draw scissor work.
    if (iScissorTargetWidth && iScissorTargetHeight && x == 0 && y == 0 && width >= iScissorTargetWidth && height >= iScissorTargetHeight)
    {
        // GL keeps its old box meanwhile; this method sends a new one whenever it enables the test
        // again.
        gl.pfnDisable(GL_SCISSOR_TEST);
        return;
    }
    gl.pfnScissor(GLint(x), GLint(y), GLsizei(width), GLsizei(height));
    gl.pfnEnable(GL_SCISSOR_TEST);
}

// Needs a device, as the anisotropy capability is read without a null test. The three facts become
// part of the key, so a change in one leads to a new translation.
void GFXDeviceContext::ApplyTextureParameters(uint32 unit, bool mirrored, bool mipmaps)
{
    const uint32 translation = GetSamplerTranslation(mirrored, mipmaps, pDevice->GetCaps().bAnisotropicFiltering);
    if (!HoldsTextureParameters(unit, translation))
        SendTextureParameters(unit, translation);
}

void GFXDeviceContext::SendTextureParameters(uint32 unit, uint32 translation)
{
    const Stage& stage = aStage[unit];
    TextureParameters& applied = aAppliedTextureParameters[unit];
    SamplerCodes codes;
    // Copies the five codes from iWrapS to iMaxAnisotropy in one block, so the order of those
    // fields in Stage matters.
    std::memcpy(codes.aStage, &stage.iWrapS, sizeof codes.aStage);
    codes.iTranslation = translation;
    const bool mirrored = translation & kTranslateMirrored, mipmaps = translation & kTranslateMipmaps;
    const bool anisotropic = translation & kTranslateAnisotropic;
    const auto wrap = [mirrored](uint32 code) -> GLint
    {
        // Both clamp codes become clamp to edge. Mirroring falls back to repeat where it is not
        // supported, as does a code not named here.
        if (code == GFXStageCodes::kWrapClamp || code == GFXStageCodes::kWrapSecondClamp)
            return GL_CLAMP_TO_EDGE;
        return code == GFXStageCodes::kWrapMirrored && mirrored ? GL_MIRRORED_REPEAT_OES : GL_REPEAT;
    };
    // The magnification code decides between nearest and linear for both filters; the minification
    // code contributes just its mipmap choice.
    const bool linear = stage.iMagFilter == GFXStageCodes::kMagLinear;
    // Minification codes, nearest then linear: no mipmap, nearest and linear mipmaps.
    const uint32 mipmap = mipmaps && stage.iMinFilter >= GFXStageCodes::kMinNearest && stage.iMinFilter <= GFXStageCodes::kMinTrilinear
                              ? (stage.iMinFilter - GFXStageCodes::kMinNearest) % 3
                              : 0;
    // Row by linear, column by mipmap. A code 4 past kMinNearest, if within the range tested,
    // gives column 4 % 3 = 1, so linear magnification yields GL_LINEAR_MIPMAP_NEAREST.
    constexpr GLint kMinFilters[2][3] = {{GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
                                         {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
    // Same order as the values in wanted, since one index runs through both.
    constexpr GLenum kNames[4] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER};
    const TextureParameters wanted = {stage.iTexture,
                                      {wrap(stage.iWrapS), wrap(stage.iWrapT), linear ? GL_LINEAR : GL_NEAREST, kMinFilters[linear][mipmap]},
                                      anisotropic ? float(stage.iMaxAnisotropy) : 0.0f,
                                      codes};
    // The texture object holds its settings: a unit that last sent them for this texture sends only
    // what differs, and the other units' records of it are stale once they change.
    const bool known = applied.iTexture == wanted.iTexture;
    // Different codes can translate to equal values, as the two clamps do. Storing the new codes
    // lets the next HoldsTextureParameters succeed without translating.
    if (known && std::memcmp(applied.aValues, wanted.aValues, sizeof wanted.aValues) == 0 && applied.fAnisotropy == wanted.fAnisotropy)
    {
        applied.oCodes = codes;
        return;
    }
    // This unit's own record is marked too, which is why known was worked out before. Its old
    // values stay readable for the comparisons below, and the final assignment makes the record
    // valid again.
    for (TextureParameters& other : aAppliedTextureParameters)
        if (other.iTexture == wanted.iTexture)
            other.iTexture = kUnknown;
    const GFXGLFunctions& gl = GL();
    // glTexParameter acts on the texture bound to the active unit, so the stage's texture must
    // already be bound there.
    SelectTextureUnit(unit);
    const GLenum target = stage.bVolume ? GL_TEXTURE_3D_OES : GL_TEXTURE_2D;
    for (uint32 i = 0; i < 4; ++i)
        if (!known || applied.aValues[i] != wanted.aValues[i])
            gl.pfnTexParameteri(target, kNames[i], wanted.aValues[i]);
    // The parameter belongs to an extension, so it is sent only where the device reports
    // anisotropic filtering.
    if (anisotropic && (!known || applied.fAnisotropy != wanted.fAnisotropy))
        gl.pfnTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, wanted.fAnisotropy);
    applied = wanted;
}

void GFXDeviceContext::SendActiveTextureUnit(uint32 unit)
{
    GL().pfnActiveTexture(GL_TEXTURE0 + unit);
    iActiveTextureUnit = unit;
}

void GFXDeviceContext::SendTextureBinding(uint32 unit, uint32 texture)
{
    // glBindTexture works on the active unit, so the unit has to be selected first.
    SelectTextureUnit(unit);
    // A unit keeps one texture of each target; a program's sampler reads the one of its kind.
    GL().pfnBindTexture(aStage[unit].bVolume ? GL_TEXTURE_3D_OES : GL_TEXTURE_2D, texture);
    aBoundTextures[unit] = texture;
}

// Marking iTexture is enough for the parameter records: their other fields count only when the
// texture matches.
void GFXDeviceContext::ForgetTextures()
{
    iActiveTextureUnit = kUnknown;
    for (uint32 unit = 0; unit < kMaxStages; ++unit)
    {
        aBoundTextures[unit] = kUnknown;
        aAppliedTextureParameters[unit].iTexture = kUnknown;
    }
}

void GFXDeviceContext::ForgetTextureBindings()
{
    // Does nothing while no context is current.
    if (pCurrent)
        pCurrent->ForgetTextures();
}

void GFXDeviceContext::ForgetBufferBindings(uint32 deletedBuffer)
{
    // The current context only: another is reset when made current again (or is new), which forgets as much.
    if (!pCurrent)
        return;
    // Done for uploads as well as deletions, since either may have changed the index buffer
    // binding.
    pCurrent->iBoundIndexBuffer = kUnknown;
    // With 0 no buffer was deleted, so the attribute arrays still read what they did.
    if (deletedBuffer == 0)
        return;
    // GL may hand the deleted name out again, so an equal record would no longer prove that the
    // arrays are bound as recorded.
    pCurrent->oBoundStreams.bValid = false;
    // Arrays reading other buffers keep their records and need not be sent again.
    for (AttributeSource& source : pCurrent->aAttributeSources)
        if (source.iBuffer == deletedBuffer)
            source.iBuffer = kUnknown;
}
}
