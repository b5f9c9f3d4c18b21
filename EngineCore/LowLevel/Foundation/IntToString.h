#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Longest text IntToString writes: a sign, 32 binary digits and the terminator.
inline constexpr uint32 kIntToStringSize = 34;

// `value` in `base` (2 to 16) with lower-case digits, most significant first, terminated; negative
// values get a leading '-'. Another base writes an empty text. `buffer` holds kIntToStringSize bytes.
char* IntToString(int value, char* buffer, uint32 base);

// `value` in `base` (2 and up; a digit of 16 or more prints as '0'), most significant first, terminated.
// Returns the number of digits. `buffer` holds kIntToStringSize bytes.
uint32 UIntToString(uint32 value, char* buffer, uint32 base);
}
