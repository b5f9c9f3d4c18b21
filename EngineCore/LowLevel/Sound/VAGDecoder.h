#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The predictor pairs a block's filter byte selects: s = d + c0 * s1 + c1 * s2.
inline constexpr double kVAGCoefficients[5][2] = {{0.0, 0.0}, {0.9375, 0.0}, {1.796875, -0.8125}, {1.53125, -0.859375}, {1.90625, -0.9375}};

// Decodes a VAG image (ADPCM blocks after a "VAGp" header) into 16-bit little-endian PCM, at most
// `capacity` bytes; `outBytes` tells how many were written. The header's own fields are not read.
bool DecodeVAG(const uint8* data, uint32 size, uint32 capacity, uint8* output, uint32& outBytes);
}
