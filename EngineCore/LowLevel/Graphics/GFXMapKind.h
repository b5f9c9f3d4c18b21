#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What a material map or its override shows; the values are the script's map type constants.
enum class GFXMapKind : uint8
{
    kNone = 0,
    kTexture = 1,
    kTextureClip = 2,
    kRenderMap = 3,
    kMovie = 4,
    kPixelMap = 5
};
}
