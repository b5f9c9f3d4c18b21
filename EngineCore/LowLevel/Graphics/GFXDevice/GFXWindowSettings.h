#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The window a device is initialised with: its place and size in pixels, and how the platform shows it.
struct GFXWindowSettings
{
    uint16 iX = 0;
    uint16 iY = 0;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    bool bFullscreen = false;
    bool bSecondWindow = false;
    // What the client asks of the drawable and the renderer. The platform made the drawable before the
    // client chose: the device logs what it asked and what it was granted.
    uint32 iMultisampleTaps = 0;
    bool bPostRenderOff = false;
    bool bReducedRenderer = false;
    bool bMinimalRenderer = false;
    bool bExperimentalRenderer = false;
    // The platform's view; none on this platform.
    void* pWindow = nullptr;
};
}
