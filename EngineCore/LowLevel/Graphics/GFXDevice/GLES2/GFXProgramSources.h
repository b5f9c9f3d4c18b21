#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The hand-written GLSL ES sources of the program keys that have one: static texts, the same pointer
// for the life of the process; the empty text where a key has none.
class GFXProgramSources
{
public:
    [[nodiscard]] static const char* GetGenericVertexProgramSource(uint32 keyLow, uint32 keyHigh);
    [[nodiscard]] static const char* GetSpecialVertexProgramSource(uint32 keyLow, uint32 keyHigh);
    [[nodiscard]] static const char* GetGenericFragmentProgramSource(uint32 keyLow, uint32 keyHigh);
    [[nodiscard]] static const char* GetSpecialFragmentProgramSource(uint32 keyLow, uint32 keyHigh);
    // Family 0 generic, 1 special; type 0 vertex, 1 fragment.
    [[nodiscard]] static const char* Get(uint32 family, uint8 programType, uint32 keyLow, uint32 keyHigh);
};
}
