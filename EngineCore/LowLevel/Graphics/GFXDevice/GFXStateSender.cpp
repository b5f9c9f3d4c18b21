/*
 * Builds, at compile time, the tables that turn a one-bit state code into its GL value with a
 * multiply, a shift and one comparison. Each kind of state has its own table, made from a short
 * list of pairs, and Translate reads it when a changed word is sent.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStateSender.h"

namespace Quorin::EngineCore
{
template <size_t N>
constexpr GFXStateSender::CodeTable GFXStateSender::ByBit(const Translation (&list)[N])
{
    CodeTable table = {};
    // An empty slot holds a value that lands elsewhere.
    for (uint32 slot = 0; slot < 32; ++slot)
        table[slot].iCode = slot == GetSlot(0) ? ~0u : 0;
    // Value 0 lands on slot 0, so an empty slot 0 filled with 0 would match it. The filler ~0
    // lands on slot 31 and cannot match there.
    static_assert(GetSlot(~0u) != GetSlot(0));
    // One-bit codes never share a slot: 1, 2 and 4 go to slots 0, 1 and 3.
    for (const Translation& entry : list)
        table[GetSlot(entry.iCode)] = {entry.iCode, entry.eGL};
    return table;
}

constexpr GFXStateSender::CodeTable GFXStateSender::kBlendFactorCodes =
    ByBit({{Context::kZero, GL_ZERO},
           {Context::kOne, GL_ONE},
           {Context::kSrcColor, GL_SRC_COLOR},
           {Context::kDstColor, GL_DST_COLOR},
           {Context::kSrcAlpha, GL_SRC_ALPHA},
           {Context::kOneMinusSrcAlpha, GL_ONE_MINUS_SRC_ALPHA},
           {Context::kOneMinusSrcColor, GL_ONE_MINUS_SRC_COLOR}});
// For a code not listed here no call is made, so GL keeps its previous alpha function and
// reference.
constexpr GFXStateSender::CodeTable GFXStateSender::kAlphaFuncCodes = ByBit({{Context::kGreater, GL_GREATER}, {Context::kLessEqual, GL_LEQUAL}});
constexpr GFXStateSender::CodeTable GFXStateSender::kDepthFuncCodes =
    ByBit({{Context::kLessEqual, GL_LEQUAL}, {Context::kGreater, GL_GREATER}, {Context::kNever, GL_NEVER}, {Context::kAlways, GL_ALWAYS}});
constexpr GFXStateSender::CodeTable GFXStateSender::kStencilFuncCodes =
    ByBit({{Context::kLess, GL_LESS},
           {Context::kLessEqual, GL_LEQUAL},
           {Context::kGreater, GL_GREATER},
           {Context::kGreaterEqual, GL_GEQUAL},
           {Context::kNever, GL_NEVER},
           {Context::kAlways, GL_ALWAYS},
           {Context::kEqual, GL_EQUAL},
           {Context::kNotEqual, GL_NOTEQUAL}});
// The three stencil operations are looked up here, and a single miss holds back their shared call.
constexpr GFXStateSender::CodeTable GFXStateSender::kStencilOpCodes = ByBit({{Context::kKeep, GL_KEEP},
                                                                             {Context::kOpZero, GL_ZERO},
                                                                             {Context::kReplace, GL_REPLACE},
                                                                             {Context::kIncrement, GL_INCR},
                                                                             {Context::kDecrement, GL_DECR},
                                                                             {Context::kInvert, GL_INVERT}});
constexpr GFXStateSender::CodeTable GFXStateSender::kFaceCodes = ByBit({{Context::kFaceFront, GL_FRONT}, {Context::kFaceBack, GL_BACK}});
constexpr GFXStateSender::CodeTable GFXStateSender::kShadeModelCodes = ByBit({{Context::kShadeFlat, GL_FLAT}, {Context::kShadeSmooth, GL_SMOOTH}});
}
