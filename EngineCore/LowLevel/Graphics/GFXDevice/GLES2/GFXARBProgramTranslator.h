#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Turns the engine's program texts (the subset of the ARB vertex and fragment program language that its
// generators write) into GLSL ES, line by line, without parsing expressions: declarations are known by
// their first word and their names, each instruction becomes one assignment whose operands are wrapped
// in constructors of the destination's width. It never fails; a text the compiler rejects is its log.
class GFXARBProgramTranslator
{
public:
    // The GLSL ES text of `text` for the program key (only its low word is read). The result lives in one
    // static buffer shared by every call: it is valid until the next translation.
    [[nodiscard]] static const char* TranslateARBProgramToGLSL(uint32 keyLow, uint32 keyHigh, const char* text);
    // Whether coordinate varyings (and the base coordinates) are four-wide for this key and kind.
    [[nodiscard]] static bool HasWideTexCoords(uint32 keyLow, bool fragment);
};
}
