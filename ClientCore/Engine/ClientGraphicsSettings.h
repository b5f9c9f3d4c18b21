#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::ClientCore
{
// What the graphics device is started with: the view's place and size in pixels, the display
// option levels, and the platform's window.
struct ClientGraphicsSettings
{
    uint16 iX = 0;
    uint16 iY = 0;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    int32 iAntiAliasLevel = 0;
    int32 iShadowLevel = 0;
    int32 iPostRenderLevel = 0;
    void* pWindow = nullptr;
};
}
