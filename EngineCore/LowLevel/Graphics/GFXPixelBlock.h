#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Pixels read back from a render target: R,G,B,A bytes, the bottom row first, rows `iStride`
// bytes apart. A view: whoever fills it keeps the bytes alive while it is used.
struct GFXPixelBlock
{
    const uint8* pPixels = nullptr;
    uint32 iWidth = 0;
    uint32 iHeight = 0;
    uint32 iStride = 0;
};
}
