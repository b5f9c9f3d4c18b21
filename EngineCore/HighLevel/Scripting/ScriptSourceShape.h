#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstddef>

namespace Quorin::EngineCore
{
// The shapes of source text that Lua 5.1's compiler takes quadratic time over: it walks a whole jump
// list at every `and` and `or` of one expression and at every `elseif` of one `if`. A cheap scan of
// the text, before it reaches the compiler, refuses a run longer than the bound, so that compiling
// costs about what the text's length says: scripts at run time, model code at load and the tools
// share it.
class ScriptSourceShape
{
public:
    // `and` and `or` operators in one run: one expression at one level of brackets.
    static constexpr uint32 kMaxOperatorRun = 512;
    // `elseif` branches of one `if`.
    static constexpr uint32 kMaxElseIfs = 512;

    // True when the text keeps within both bounds; otherwise false, with "NAME:LINE: why" in `error`
    // (`name` as the compiler's messages give it).
    static bool Check(const char* text, size_t length, const char* name, char* error, size_t errorSize);
};
}
