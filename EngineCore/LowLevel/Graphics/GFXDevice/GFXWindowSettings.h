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
    // Only logged.
    uint32 iMultisampleTaps = 0;
};
}
