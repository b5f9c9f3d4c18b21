#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Decodes a VAG image (ADPCM blocks after a "VAGp" header) into 16-bit little-endian PCM, at most
// `capacity` bytes; `outBytes` tells how many were written. The header's own fields are not read.
bool DecodeVAG(const uint8* data, uint32 size, uint32 capacity, uint8* output, uint32& outBytes);
}
