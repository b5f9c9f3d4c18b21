#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What a clear of the current target clears, and with which colour and channel writes.
struct GFXClearSettings
{
    bool bColor = false;
    bool bDepth = false;
    bool bStencil = false;
    // The viewport first covers the target's view.
    bool bRefreshViewport = false;
    // 0xRRGGBBAA.
    uint32 iColor = 0x000000FF;
    // Red, green, blue and alpha writes of the colour clear.
    bool aColorWrite[4] = {true, true, true, true};
};
}
