#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What the device needs to know of a texture resource to attach it to a framebuffer or sample it: a
// GL texture or a renderbuffer, its GL name and its size. Texture resources keep one beside their
// pixels; the device keeps its own for the textures it owns.
struct GFXTextureObject
{
    static constexpr uint8 kKindTexture = 2;
    static constexpr uint8 kKindRenderBuffer = 3;

    uint8 iKind = 0;
    uint8 iFormat = 0;
    uint8 iLevelCount = 0;
    uint8 iSampleCount = 0;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    uint32 iName = 0;
};
}
