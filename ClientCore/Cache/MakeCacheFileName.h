#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// The download cache's file name of a URI: "%.8x%.8x1" from the CRC-32 of its first half and of the
// rest (for one character, its CRC and 0), always 17 characters.
EngineCore::String MakeCacheFileName(const EngineCore::String& uri);
}
