#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// A texture to make: `iPixelBytes` bytes at `pPixels` hold level 0, then the further levels of
// formats whose levels come with the data. `iKind` is one of `GFXTexture::Kind`.
struct GFXTextureSettings
{
    uint8 iFormat = 0;
    uint8 iKind = 0;
    uint32 iFlags = 0;
    uint32 iWidth = 0;
    uint32 iHeight = 0;
    uint32 iDepth = 1;
    const uint8* pPixels = nullptr;
    uint64 iPixelBytes = 0;
    // 0 asks for the whole chain.
    uint32 iMipCount = 1;
    uint32 iUserValue = 0;
    uint32 iSampleCount = 1;
};

// Raw pixels of a texture's own format written over it: a rectangle of level 0 (`iLevels` 1), or
// the whole texture level after level. Width and height 0 mean the texture's.
struct GFXTextureUpdate
{
    const uint8* pPixels = nullptr;
    uint64 iPixelBytes = 0;
    uint32 iX = 0;
    uint32 iY = 0;
    uint32 iWidth = 0;
    uint32 iHeight = 0;
    uint32 iLevels = 1;
};
}
