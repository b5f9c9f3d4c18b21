#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <array>
#include <bit>

namespace Quorin::EngineCore
{
// The GL calls of the state words. A back end names its words in the order it sends them; every word
// and its call are known when the apply is compiled, so an apply costs a bit test a listed word and a
// direct call a changed one, with no table of appliers between.
class GFXStateSender
{
public:
    using Context = GFXDeviceContext;

    // How many words, from `word` on, one GL call carries.
    [[nodiscard]] static constexpr uint32 GetGroupSize(uint32 word)
    {
        if (word == Context::kStencilFunc || word == Context::kStencilFailOp)
            return 3;
        return word == Context::kBlendSrcFactor || word == Context::kAlphaFunc ? 2 : 1;
    }
    [[nodiscard]] static constexpr uint64 GetGroupBits(uint32 word) { return ((uint64(1) << GetGroupSize(word)) - 1) << word; }

    // Sends the words of `Words` that `dirty` marks, in that order, a group once, and copies them to
    // `applied`. Returns the dirty words it left.
    // A clean list costs one test, so a back end splits its words into lists that change together.
    template <uint8... Words>
    static uint64 Send(const uint32* state, uint32* applied, uint64 dirty)
    {
        constexpr uint64 kBits = (GetGroupBits(Words) | ...);
        if ((dirty & kBits) == 0)
            return dirty;
        ((dirty & GetGroupBits(Words) ? SendGroup<Words>(state, applied) : void()), ...);
        return dirty & ~kBits;
    }

private:
    struct Translation
    {
        uint32 iCode;
        GLenum eGL;
    };
    // Every code is one bit, and a one-bit value times this de Bruijn sequence has its own top five
    // bits: a translation is a table of 32 slots, each holding its code, so that a value of several
    // bits, or of none, which lands on a slot too, does not match.
    [[nodiscard]] static constexpr uint32 GetSlot(uint32 code) { return (code * 0x077CB531u) >> 27; }
    struct Slot
    {
        uint32 iCode;
        GLenum eGL;
    };
    using CodeTable = std::array<Slot, 32>;
    template <size_t N>
    static constexpr CodeTable ByBit(const Translation (&list)[N]);
    static const CodeTable kBlendFactorCodes;
    static const CodeTable kAlphaFuncCodes;
    static const CodeTable kDepthFuncCodes;
    static const CodeTable kStencilFuncCodes;
    static const CodeTable kStencilOpCodes;
    static const CodeTable kFaceCodes;
    static const CodeTable kShadeModelCodes;

    static bool Translate(const CodeTable& table, uint32 code, GLenum& value)
    {
        const Slot& slot = table[GetSlot(code)];
        value = slot.eGL;
        return slot.iCode == code;
    }
    // A code outside the table is taken as a GL value already.
    [[nodiscard]] static GLenum ToBlendFactor(uint32 code)
    {
        GLenum factor = code;
        return Translate(kBlendFactorCodes, code, factor) ? factor : code;
    }
    // A word whose value is one code of `table`, sent through the GL entry `send`.
    template <auto GFXGLFunctions::*send>
    static void SendCode(const CodeTable& table, uint32 code)
    {
        GLenum value = 0;
        if (Translate(table, code, value))
            (GL().*send)(value);
    }
    [[nodiscard]] static GLfixed ToFixed(uint32 bits) { return GLfixed(std::bit_cast<float>(bits) * 65536.0f); }

    // The capability an enable word switches, 0 for other words.
    [[nodiscard]] static constexpr GLenum GetCapability(uint32 word)
    {
        switch (word)
        {
        case Context::kBlendEnabled: return GL_BLEND;
        case Context::kAlphaTestEnabled: return GL_ALPHA_TEST;
        case Context::kColorMaterialEnabled: return GL_COLOR_MATERIAL;
        case Context::kCullFaceEnabled: return GL_CULL_FACE;
        case Context::kDepthTestEnabled: return GL_DEPTH_TEST;
        case Context::kFogEnabled: return GL_FOG;
        case Context::kLightingEnabled: return GL_LIGHTING;
        case Context::kNormalizeEnabled: return GL_NORMALIZE;
        case Context::kStencilTestEnabled: return GL_STENCIL_TEST;
        case Context::kPolygonOffsetEnabled: return GL_POLYGON_OFFSET_FILL;
        case Context::kLineSmoothEnabled: return GL_LINE_SMOOTH;
        default: return 0;
        }
    }

    template <uint32 Word>
    static void SendGroup(const uint32* state, uint32* applied)
    {
        for (uint32 word = Word; word < Word + GetGroupSize(Word); ++word)
            applied[word] = state[word];
        SendWord<Word>(state);
    }
    // The call of word `Word` (of its group, for a group's first word) from the state words.
    template <uint32 Word>
    static void SendWord(const uint32* state)
    {
        const GFXGLFunctions& gl = GL();
        if constexpr (GetCapability(Word) != 0)
            (state[Word] ? gl.pfnEnable : gl.pfnDisable)(GetCapability(Word));
        else if constexpr (Word == Context::kBlendSrcFactor)
            gl.pfnBlendFunc(ToBlendFactor(state[Context::kBlendSrcFactor]), ToBlendFactor(state[Context::kBlendDstFactor]));
        else if constexpr (Word == Context::kAlphaFunc)
        {
            GLenum func = 0;
            if (Translate(kAlphaFuncCodes, state[Context::kAlphaFunc], func))
                gl.pfnAlphaFuncx(func, ToFixed(state[Context::kAlphaRef]));
        }
        else if constexpr (Word == Context::kColorWriteMask)
        {
            const uint32 mask = state[Context::kColorWriteMask];
            gl.pfnColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
        }
        else if constexpr (Word == Context::kCullFace)
            SendCode<&GFXGLFunctions::pfnCullFace>(kFaceCodes, state[Word]);
        else if constexpr (Word == Context::kDepthFunc)
            SendCode<&GFXGLFunctions::pfnDepthFunc>(kDepthFuncCodes, state[Word]);
        else if constexpr (Word == Context::kShadeModel)
            SendCode<&GFXGLFunctions::pfnShadeModel>(kShadeModelCodes, state[Word]);
        else if constexpr (Word == Context::kDepthWriteEnabled)
            gl.pfnDepthMask(state[Word] ? GL_TRUE : GL_FALSE);
        else if constexpr (Word == Context::kFogDensity)
            gl.pfnFogx(GL_FOG_DENSITY, ToFixed(state[Word]));
        else if constexpr (Word == Context::kFogColor)
        {
            const uint32 color = state[Word];
            const GLfloat value[4] = {Context::GetChannel(color, 24), Context::GetChannel(color, 16), Context::GetChannel(color, 8), 1.0f};
            gl.pfnFogfv(GL_FOG_COLOR, value);
        }
        else if constexpr (Word == Context::kStencilWriteMask)
            gl.pfnStencilMask(state[Word]);
        else if constexpr (Word == Context::kStencilFunc)
        {
            GLenum func = 0;
            if (Translate(kStencilFuncCodes, state[Context::kStencilFunc], func))
                gl.pfnStencilFunc(func, GLint(state[Context::kStencilRef]), state[Context::kStencilFuncMask]);
        }
        else if constexpr (Word == Context::kStencilFailOp)
        {
            GLenum fail = 0, depthFail = 0, pass = 0;
            if (Translate(kStencilOpCodes, state[Context::kStencilFailOp], fail) &&
                Translate(kStencilOpCodes, state[Context::kStencilDepthFailOp], depthFail) &&
                Translate(kStencilOpCodes, state[Context::kStencilPassOp], pass))
                gl.pfnStencilOp(fail, depthFail, pass);
        }
        else if constexpr (Word == Context::kPolygonOffset)
        {
            const float offset = std::bit_cast<float>(state[Word]);
            gl.pfnPolygonOffset(offset, offset);
        }
        else
        {
            static_assert(Word == Context::kLineWidth, "a word without a call of its own");
            gl.pfnLineWidthx(ToFixed(state[Word]));
        }
    }
};
}
