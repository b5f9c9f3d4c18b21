#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceContextGLES2.h"

#include "EngineCore/LowLevel/Foundation/SameBytes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSender.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"

#include <bit>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Context = GFXDeviceContext;
using Uniforms = GFXProgramUniforms;

// How each stream reaches its attribute, in binding order.
struct Attribute
{
    uint32 iStream;
    GLuint iLocation;
    GLint iComponents;
    GLenum eType;
    GLboolean bNormalized;
};
constexpr Attribute kAttributes[] = {{Context::kStreamNormal, 1, 3, GL_FLOAT, GL_FALSE},
                                     {Context::kStreamTangent, 3, 4, GL_FLOAT, GL_FALSE},
                                     {Context::kStreamLightmap, 4, 2, GL_FLOAT, GL_FALSE},
                                     {Context::kStreamTexCoord0, 5, 2, GL_FLOAT, GL_FALSE},
                                     {Context::kStreamTexCoord1, 6, 2, GL_FLOAT, GL_FALSE},
                                     {Context::kStreamWeights, 6, 4, GL_UNSIGNED_BYTE, GL_TRUE},
                                     {Context::kStreamIndices, 7, 4, GL_UNSIGNED_BYTE, GL_FALSE},
                                     {Context::kStreamColor, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE},
                                     {Context::kStreamPosition, 0, 3, GL_FLOAT, GL_FALSE}};
static_assert([]
              {
                  for (const Attribute& attribute : kAttributes)
                      if (attribute.iLocation >= Context::kAttributeLocations)
                          return false;
                  return true;
              }(),
              "a source record a location");

// A program's uniform table and the values last sent through it.
struct UniformTarget
{
    const int32* pLocations;
    float (*pValues)[4];
    int32 operator[](uint32 slot) const { return pLocations[slot]; }
};

// A slot without a location in the program is skipped, and so is a value it already holds: most of a
// material's values come again draw after draw.
void Upload(const UniformTarget& target, uint32 slot, const float* vector)
{
    if (target.pLocations[slot] < 0)
        return;
    float* held = target.pValues[slot];
#if QUORIN_MATH_SSE
    // Compared as floats, the four at once.
    const __m128 value = _mm_loadu_ps(vector);
    if (_mm_movemask_ps(_mm_cmpeq_ps(value, _mm_loadu_ps(held))) == 0xF)
        return;
    _mm_storeu_ps(held, value);
#else
    if (held[0] == vector[0] && held[1] == vector[1] && held[2] == vector[2] && held[3] == vector[3])
        return;
    std::memcpy(held, vector, 4 * sizeof(float));
#endif
    GL().pfnUniform4f(target.pLocations[slot], held[0], held[1], held[2], held[3]);
}
void Upload(const UniformTarget& target, uint32 slot, float x, float y, float z, float w)
{
    const float vector[4] = {x, y, z, w};
    Upload(target, slot, vector);
}

// The four columns of `matrix` to slots `slot` to `slot` + 3.
void UploadColumn(const UniformTarget& target, uint32 slot, const Matrix44& matrix, uint32 column)
{
    const float vector[4] = {matrix.m[column], matrix.m[4 + column], matrix.m[8 + column], matrix.m[12 + column]};
    Upload(target, slot, vector);
}

// The four columns of `matrix`, each as one row of `columns`.
void GetColumns(const Matrix44& matrix, float (&columns)[4][4])
{
#if QUORIN_MATH_SSE
    // One transpose instead of four gathers.
    __m128 r0 = _mm_loadu_ps(matrix.m), r1 = _mm_loadu_ps(matrix.m + 4), r2 = _mm_loadu_ps(matrix.m + 8), r3 = _mm_loadu_ps(matrix.m + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(columns[0], r0);
    _mm_storeu_ps(columns[1], r1);
    _mm_storeu_ps(columns[2], r2);
    _mm_storeu_ps(columns[3], r3);
#else
    for (uint32 column = 0; column < 4; ++column)
        for (uint32 row = 0; row < 4; ++row)
            columns[column][row] = matrix.m[4 * row + column];
#endif
}

void UploadColumns(const UniformTarget& target, uint32 slot, const Matrix44& matrix)
{
    float columns[4][4];
    GetColumns(matrix, columns);
    for (uint32 column = 0; column < 4; ++column)
        Upload(target, slot + column, columns[column]);
}

// The columns of `matrix` as the columns of the mat4 at `location`, unless `held` has them already.
void UploadMatrix(int32 location, float (&held)[4][4], const Matrix44& matrix)
{
    float columns[4][4];
    GetColumns(matrix, columns);
    if (std::memcmp(columns, held, sizeof columns) == 0)
        return;
    std::memcpy(held, columns, sizeof columns);
    GL().pfnUniformMatrix4fv(location, 1, GL_FALSE, &held[0][0]);
}

// Visits the range's dirty registers in order with the uniform each feeds, leaving them clean and
// feeding none; nothing when the range is empty. Only writes set a register's byte, and they mark it
// dirty: walking the dirty bits visits every register whose byte is set.
template <typename Visit>
void TakeDirtyRegisters(Context::ConstantRange& range, uint8* uniforms, Visit visit)
{
    const int32 first = range.iFirst;
    const uint32 end = range.iEnd;
    uint32* dirty = range.aDirty;
    if (first < 0 || uint32(first) >= end)
        return;
    for (uint32 word = uint32(first) / 32; word <= (end - 1) / 32; ++word)
    {
        for (uint32 bits = dirty[word]; bits; bits &= bits - 1)
        {
            const uint32 reg = 32 * word + uint32(std::countr_zero(bits));
            const uint8 uniform = uniforms[reg];
            uniforms[reg] = Context::kNoUniform;
            visit(reg, uniform);
        }
        dirty[word] = 0;
    }
}

// The view-space terms of the light `given` (w 0 a direction, 1 a position) under the terms' view.
// Out of line: the light lookup around it, which mostly finds the light as it was, then inlines.
[[gnu::noinline]] void WorkOutLightTerms(const Context::LightTerms& terms, Context::LightTerms::Slot& held, const float (&given)[4])
{
    if (given[3] == 0.0f)
    {
        const Vector3 D = terms.mView.TransformVector(Vector3(given[0], given[1], given[2])).GetNormalized();
        const Vector3 half = Vector3(-D.x, -D.y, 1.0f - D.z).GetNormalized();
        const float toLight[4] = {-D.x, -D.y, -D.z, 0.0f}, halfTerm[4] = {half.x, half.y, half.z, 0.0f};
        std::memcpy(held.aTerms[0], toLight, sizeof toLight);
        std::memcpy(held.aTerms[1], halfTerm, sizeof halfTerm);
    }
    else
    {
        float P[4];
        terms.mView.TransformVector4(P, given);
        const float pw = P[3] != 0.0f ? P[3] : 1.0f;
        const float position[4] = {P[0] / pw, P[1] / pw, P[2] / pw, 0.0f};
        std::memcpy(held.aTerms[0], position, sizeof position);
    }
}

// A light slot's view-space terms for the light given as `source` (w 0 a direction, 1 a position),
// worked out only when the slot was given another light since the view last changed. `sent` tells
// whether the program in use already holds the uniforms made from them and from `key` (light colour,
// material diffuse, inverse range bits); when not, the slot counts as sent from now on: the caller sends.
[[gnu::always_inline]] inline const Context::LightTerms::Slot& GetLightTerms(Context::LightTerms& terms, uint32 slot, const Vector3& source, float w,
                                                                              const uint32 (&key)[3], bool& sent)
{
    Context::LightTerms::Slot& held = terms.aSlots[slot];
    const float given[4] = {source.x, source.y, source.z, w};
    const uint32 bit = 1u << slot;
    // Sent slots are known ones: the common case, a light as it was, decided by two compares.
    sent = (terms.iSentSlots & bit) && std::memcmp(held.aSource, given, sizeof given) == 0 && std::memcmp(held.aSentKey, key, sizeof key) == 0;
    if (sent)
        return held;
    if (!(terms.iKnownSlots & bit) || std::memcmp(held.aSource, given, sizeof given) != 0)
    {
        std::memcpy(held.aSource, given, sizeof given);
        terms.iSentSlots &= ~bit;
        WorkOutLightTerms(terms, held, given);
        terms.iKnownSlots |= bit;
    }
    std::memcpy(held.aSentKey, key, sizeof key);
    terms.iSentSlots |= bit;
    return held;
}

// The uniforms of light slot `slot` from its terms: Dir and Half for a direction (w 0), Pos for a
// position (w 1), and Color, the light colour times the material diffuse with w the inverse range.
// Out of line: most draws find every light as it was sent.
[[gnu::noinline]] void SendLight(const UniformTarget& vertex, uint32 slot, const Context::LightTerms::Slot& held, const Context::SentLight& light)
{
    const float w = light.fW, inverseRange = light.fInverseRange;
    const auto product = [&light](uint32 shift) { return Context::GetChannel(light.iColor, shift) * Context::GetChannel(light.iDiffuse, shift); };
    const uint32 base = Uniforms::kLight + 4 * slot;
    if (w == 0.0f)
    {
        Upload(vertex, base, held.aTerms[0]);
        Upload(vertex, base + 1, held.aTerms[1]);
    }
    Upload(vertex, base + 2, product(24), product(16), product(8), inverseRange);
    if (w != 0.0f)
    {
        const float* position = held.aTerms[0];
        Upload(vertex, base + 3, position[0], position[1], position[2], inverseRange);
    }
}

void DisableAttributes(uint32 attributes)
{
    for (GLuint location = 0; attributes >> location; ++location)
        if ((attributes >> location) & 1)
            GL().pfnDisableVertexAttribArray(location);
}
}

void GFXDeviceContextGLES2::Apply(GFXDeviceContext& context)
{
    context.ApplyRectangles();
    using Sender = GFXStateSender;
    uint64 left = Sender::Send<Context::kBlendEnabled, Context::kBlendSrcFactor, Context::kColorWriteMask, Context::kCullFaceEnabled, Context::kCullFace,
                               Context::kDepthTestEnabled, Context::kDepthFunc, Context::kDepthWriteEnabled>(context.aState, context.aAppliedState,
                                                                                                            context.iDirty);
    left = Sender::Send<Context::kPolygonOffsetEnabled, Context::kPolygonOffset>(context.aState, context.aAppliedState, left);
    // The stencil words come last and only on a surface with stencil bits.
    constexpr uint64 kStencilBits = Sender::GetGroupBits(Context::kStencilTestEnabled) | Sender::GetGroupBits(Context::kStencilWriteMask) |
                                    Sender::GetGroupBits(Context::kStencilFunc) | Sender::GetGroupBits(Context::kStencilFailOp);
    if ((left & kStencilBits) != 0 && context.pDevice->GetCaps().iSurfaceStencilBits != 0)
        left = Sender::Send<Context::kStencilTestEnabled, Context::kStencilWriteMask, Context::kStencilFunc, Context::kStencilFailOp>(context.aState,
                                                                                                                                      context.aAppliedState, left);
    if (context.iProgram && context.pSamplerLocations)
        ApplyProgram(context);
    context.Commit(left);
}

void GFXDeviceContextGLES2::ApplyProgram(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    if (context.iProgram != context.iLastProgram)
    {
        gl.pfnUseProgram(context.iProgram);
        context.iLastProgram = context.iProgram;
    }
    // Only the units the program samples: a unit it does not read may keep what it holds. A sampler
    // always reads the unit of its own number, so a program is told once, and its units are found once.
    const bool samplersKnown = context.iSamplerProgram == context.iProgram;
    if (!samplersKnown)
    {
        context.iSamplerUnits = 0;
        const uint32 units = context.GetTextureUnitCount();
        for (uint32 unit = 0; unit < units; ++unit)
            if (context.pSamplerLocations[unit] >= 0)
                context.iSamplerUnits |= 1u << unit;
    }
    for (uint32 units = context.iSamplerUnits; units; units &= units - 1)
    {
        const uint32 unit = uint32(std::countr_zero(units));
        const int32 sampler = context.pSamplerLocations[unit];
        const uint32 texture = context.aStage[unit].iTexture;
        context.BindTextureUnit(unit, texture);
        if (!samplersKnown)
            gl.pfnUniform1i(sampler, GLint(unit));
        if (texture)
            context.ApplyTextureParameters(unit, true, true);
    }
    context.iSamplerProgram = context.iProgram;
    // Uploads outside the applies expect the first unit, as the fixed-function apply leaves it.
    context.SelectTextureUnit(0);
    context.iTouchedStageCount = 0;
}

void GFXDeviceContextGLES2::BindAttributes(GFXDeviceContext& context)
{
    // Keyed on every stream record by value: buffer object, client pointer, stride, offset, base-offset
    // flags and the base vertex offset, which give each array's buffer name and address. A buffer
    // object keeps its name for its life; its deletion clears the key's validity. A steady scene draws
    // mesh after mesh from the same buffer: the records come back as they were.
    const Context::BoundStreams& bound = context.oBoundStreams;
    if (bound.bValid && SameBytes<sizeof bound.aPointer>(bound.aPointer, context.aStreamPointer) &&
        SameBytes<sizeof bound.aBuffer>(bound.aBuffer, context.aStreamBuffer) && SameBytes<sizeof bound.aStride>(bound.aStride, context.aStreamStride) &&
        SameBytes<sizeof bound.aOffset>(bound.aOffset, context.aStreamOffset) && bound.iBaseVertexOffset == context.iBaseVertexOffset &&
        bound.iBaseOffsetFlags == context.iStreamBaseOffsetFlags)
        return;
    SendAttributes(context);
}

void GFXDeviceContextGLES2::SendAttributes(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    uint32 enabled = 0;
    // Two streams on one location (second coordinates and weights) send both at every draw, the last
    // winning: the records alone then do not tell what GL holds.
    bool shared = false;
    // No buffer is known to be bound before the first stream.
    int64 bound = -1;
    for (const Attribute& attribute : kAttributes)
    {
        const uint32 stream = attribute.iStream;
        if (!context.HasStream(stream))
            continue;
        const Context::AttributeSource source = {context.GetStreamBufferName(stream), context.aStreamStride[stream], context.GetStreamAddress(stream),
                                                 &attribute};
        // An array keeps its source while switched off: only a new one is sent.
        Context::AttributeSource& applied = context.aAttributeSources[attribute.iLocation];
        const bool changed = !(applied == source);
        if (changed && int64(source.iBuffer) != bound)
        {
            bound = source.iBuffer;
            gl.pfnBindBuffer(GL_ARRAY_BUFFER, source.iBuffer);
        }
        if (!(context.iEnabledAttributes & (1u << attribute.iLocation)))
            gl.pfnEnableVertexAttribArray(attribute.iLocation);
        shared |= (enabled >> attribute.iLocation) & 1;
        enabled |= 1u << attribute.iLocation;
        if (!changed)
            continue;
        gl.pfnVertexAttribPointer(attribute.iLocation, attribute.iComponents, attribute.eType, attribute.bNormalized, GLsizei(source.iStride),
                                  source.pAddress);
        applied = source;
    }
    DisableAttributes(context.iEnabledAttributes & ~enabled);
    context.iEnabledAttributes = enabled;

    Context::BoundStreams& held = context.oBoundStreams;
    std::memcpy(held.aPointer, context.aStreamPointer, sizeof held.aPointer);
    std::memcpy(held.aBuffer, context.aStreamBuffer, sizeof held.aBuffer);
    std::memcpy(held.aStride, context.aStreamStride, sizeof held.aStride);
    std::memcpy(held.aOffset, context.aStreamOffset, sizeof held.aOffset);
    held.iBaseVertexOffset = context.iBaseVertexOffset;
    held.iBaseOffsetFlags = context.iStreamBaseOffsetFlags;
    held.bValid = !shared;
}

void GFXDeviceContextGLES2::ReleaseAttributes(GFXDeviceContext& context)
{
    DisableAttributes(context.iEnabledAttributes);
    context.iEnabledAttributes = 0;
    context.oBoundStreams.bValid = false;
    if (context.iBoundIndexBuffer)
        context.BindIndexBuffer(0);
}

void GFXDeviceContextGLES2::UploadUniforms(GFXDeviceContext& context)
{
    const GFXGLFunctions& gl = GL();
    const uint32* state = context.aState;
    if (context.iProgram != context.iLastProgram)
    {
        gl.pfnUseProgram(context.iProgram);
        context.iLastProgram = context.iProgram;
    }
    // The values held are the current program's: another program starts with none known (NaN bits).
    static_assert(sizeof context.aVertexUniformValues / sizeof context.aVertexUniformValues[0] >= Uniforms::kVertexCount);
    static_assert(sizeof context.aFragmentUniformValues / sizeof context.aFragmentUniformValues[0] >= Uniforms::kFragmentCount);
    Context::ProgramFacts& facts = context.oProgramFacts;
    if (context.iUniformValuesProgram != context.iProgram)
    {
        std::memset(context.aVertexUniformValues, 0xFF, sizeof context.aVertexUniformValues);
        std::memset(context.aModelViewProjValues, 0xFF, sizeof context.aModelViewProjValues);
        std::memset(context.aFragmentUniformValues, 0xFF, sizeof context.aFragmentUniformValues);
        context.oLightTerms.iSentSlots = 0;
        facts.bMaterialSent = false;
        facts.bStageSlots = false;
        for (uint32 slot = Uniforms::kTexGen; slot < Uniforms::kTexMod + 8; ++slot)
            facts.bStageSlots |= context.pVertexUniformLocations[slot] >= 0;
        context.iUniformValuesProgram = context.iProgram;
    }
    const UniformTarget vertex = {context.pVertexUniformLocations, context.aVertexUniformValues};
    const UniformTarget fragment = {context.pFragmentUniformLocations, context.aFragmentUniformValues};

    UpdateProducts(context);
    auto& products = context.oProducts;
    const Matrix44& modelView = products.mModelView;
    if (vertex[Uniforms::kModelViewProj] >= 0)
        UploadMatrix(vertex[Uniforms::kModelViewProj], context.aModelViewProjValues, products.mModelViewProj);
    if (vertex[Uniforms::kModelViewITRow0] >= 0)
    {
        if (!products.bInverseKnown)
        {
            products.mModelViewInverse.Invert(modelView);
            products.bInverseKnown = true;
        }
        for (uint32 row = 0; row < 3; ++row)
            Upload(vertex, Uniforms::kModelViewITRow0 + row, products.mModelViewInverse.m + 4 * row);
    }
    if (vertex[Uniforms::kModelViewRow0] >= 0)
        UploadColumns(vertex, Uniforms::kModelViewRow0, modelView);
    else
        UploadColumn(vertex, Uniforms::kModelViewRow0 + 2, modelView, 2);

    // Keyed on the three packed words: only this family writes its slots.
    const uint32 material[3] = {state[Context::kMaterialEmissive], state[Context::kMaterialSpecular], state[Context::kMaterialShininess]};
    if (!facts.bMaterialSent || std::memcmp(facts.aMaterial, material, sizeof material) != 0)
    {
        const uint32 emissive = material[0], specular = material[1];
        const float shininess = float(material[2]);
        Upload(vertex, Uniforms::kEmissive, Context::GetChannel(emissive, 24), Context::GetChannel(emissive, 16), Context::GetChannel(emissive, 8),
               Context::GetChannel(emissive, 0));
        Upload(vertex, Uniforms::kSpecular, Context::GetChannel(specular, 24), Context::GetChannel(specular, 16), Context::GetChannel(specular, 8), shininess);
        Upload(vertex, Uniforms::kShininess, shininess, 0.0f, 0.0f, 0.0f);
        std::memcpy(facts.aMaterial, material, sizeof material);
        facts.bMaterialSent = true;
    }

    for (uint32 stage = 0; facts.bStageSlots && stage < 4; ++stage)
    {
        const Context::Stage& settings = context.aStage[stage];
        if (settings.iTexGenCode != 31)
            for (uint32 row = 0; row < 4; ++row)
                Upload(vertex, Uniforms::kTexGen + 4 * row + stage, settings.aTexGenPlane[row]);
        if (settings.bTexMatrixEnabled)
            for (uint32 row = 0; row < 2; ++row)
                UploadColumn(vertex, Uniforms::kTexMod + 4 * row + stage, settings.mTexture, row);
    }

    if (state[Context::kLightingEnabled])
    {
        const uint32 diffuse = state[Context::kMaterialDiffuse];
        static_assert(Context::LightTerms::kSlots >= Uniforms::kVertexLights);
        Context::LightTerms& terms = context.oLightTerms;
        if (terms.iKnownSlots == 0 || std::memcmp(terms.mView.m, context.mView.m, sizeof terms.mView.m) != 0)
        {
            terms.mView = context.mView;
            terms.iKnownSlots = terms.iSentSlots = 0;
        }
        // A slot whose light, colour inputs and view are those its uniforms were sent from sends nothing.
        uint32 slot = 0;
        bool sent = false;
        for (const Context::DirLight& light : context.aDirLights)
        {
            if (slot >= Uniforms::kVertexLights)
                break;
            const Context::LightTerms::Slot& held = GetLightTerms(terms, slot, light.vDirection, 0.0f, {light.iColor, diffuse, 0}, sent);
            if (!sent)
                SendLight(vertex, slot, held, {.fW = 0.0f, .iColor = light.iColor, .iDiffuse = diffuse, .fInverseRange = 0.0f});
            ++slot;
        }
        for (const Context::PntLight& light : context.aPntLights)
        {
            if (slot >= Uniforms::kVertexLights)
                break;
            const Context::LightTerms::Slot& held =
                GetLightTerms(terms, slot, light.vPosition, 1.0f, {light.iColor, diffuse, std::bit_cast<uint32>(light.fInverseRange)}, sent);
            if (!sent)
                SendLight(vertex, slot, held, {.fW = 1.0f, .iColor = light.iColor, .iDiffuse = diffuse, .fInverseRange = light.fInverseRange});
            ++slot;
        }
    }

    // Only registers from first to end were written since the last upload: only they are visited.
    TakeDirtyRegisters(context.oVertexConstantRange, context.aVertexConstantUniform, [&](uint32 reg, uint8 uniform)
    {
        const float* value = context.aVertexConstants[reg];
        // Texture generation rows come as registers from drawing that sets whole matrices of its own.
        if (uniform == Uniforms::kModelMatrixRow1 || uniform == Uniforms::kHeightFogParams ||
            (uniform >= Uniforms::kCustom0 && uniform < Uniforms::kCustom0 + 8) || (uniform >= Uniforms::kTexGen && uniform < Uniforms::kTexMod))
            Upload(vertex, uniform, value);
        else if (uniform == Uniforms::kSkinMatrices && context.iVertexUniformEnd > Uniforms::kSkinMatrices && vertex[uniform] >= 0)
        {
            // The array never reads past the registers.
            uint32 count = context.iVertexUniformEnd - Uniforms::kSkinMatrices;
            count = count < Context::kConstantRegisters - reg ? count : Context::kConstantRegisters - reg;
            gl.pfnUniform4fv(vertex[uniform], GLsizei(count), value);
            // The array's first entry is no longer what the table holds.
            std::memset(context.aVertexUniformValues[uniform], 0xFF, sizeof context.aVertexUniformValues[uniform]);
        }
    });
    context.iVertexUniformMin = -1;
    context.iVertexUniformEnd = 0;
    context.oVertexConstantRange.iFirst = -1;
    context.oVertexConstantRange.iEnd = 0;

    // The alpha reference lives in the state; a program that reads it through the register gets it fresh.
    if (context.aFragmentConstantUniform[0] == Uniforms::kAlphaParams)
    {
        context.aFragmentConstants[0][0] = std::bit_cast<float>(state[Context::kAlphaRef]);
        context.oFragmentConstantRange.aDirty[0] |= 1;
        context.oFragmentConstantRange.iFirst = 0;
        if (context.oFragmentConstantRange.iEnd < 1)
            context.oFragmentConstantRange.iEnd = 1;
    }
    TakeDirtyRegisters(context.oFragmentConstantRange, context.aFragmentConstantUniform,
                       [&](uint32 reg, uint8 uniform)
                       {
                           if (uniform == Uniforms::kKernel && fragment[uniform] >= 0)
                           {
                               // The array runs over the registers tagged with the numbers after it.
                               uint32 count = 1;
                               while (reg + count < Context::kConstantRegisters &&
                                      context.aFragmentConstantUniform[reg + count] == Uniforms::kKernel + count)
                                   ++count;
                               gl.pfnUniform4fv(fragment[uniform], GLsizei(count), context.aFragmentConstants[reg]);
                               std::memset(context.aFragmentUniformValues[uniform], 0xFF, sizeof context.aFragmentUniformValues[uniform]);
                           }
                           else if (uniform < Uniforms::kFragmentCount)
                               Upload(fragment, uniform, context.aFragmentConstants[reg]);
                       });
    context.oFragmentConstantRange.iFirst = -1;
    context.oFragmentConstantRange.iEnd = 0;
}

void GFXDeviceContextGLES2::UpdateProducts(GFXDeviceContext& context)
{
    auto& products = context.oProducts;
    const auto same = [](const Matrix44& a, const Matrix44& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; };
    if (products.bKnown && same(products.mModel, context.mModel) && same(products.mView, context.mView) &&
        same(products.mProjection, context.mProjection))
        return;
    // Model first, then view: row vectors.
    products.mModelView.Multiply(context.mView, context.mModel);
    products.mModelViewProj.Multiply(context.mProjection, products.mModelView);
    products.mModel = context.mModel;
    products.mView = context.mView;
    products.mProjection = context.mProjection;
    products.bKnown = true;
    products.bInverseKnown = false;
}

bool GFXDeviceContextGLES2::PrepareDraw(GFXDeviceContext& context)
{
    if (!context.iProgram || !context.pVertexUniformLocations || !context.pFragmentUniformLocations)
        return false;
    BindAttributes(context);
    UploadUniforms(context);
    return true;
}
}
