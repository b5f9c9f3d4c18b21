#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// A GL texture to make, of format `iFormat` from pixel data of `iSourceFormat`: `iLevelCount` levels,
// each half the one before, read one after the other from `pData` (`iDataSize` bytes; null uploads
// no pixels). A depth of 2 or more makes a 3D texture of one level, its slices one after the other. Storage without pixels whose levels are all written next may be storage another
// texture of the same shape released (`bReuseStorage`), its old pixels still in it.
struct GFXTextureObjectSettings
{
    uint8 iFormat = 0;
    uint32 iWidth = 0;
    uint32 iHeight = 0;
    uint32 iLevelCount = 1;
    uint32 iDepth = 1;
    const void* pData = nullptr;
    uint32 iDataSize = 0;
    uint8 iSourceFormat = 0;
    bool bReuseStorage = false;
};

// A rectangle of level `iLevel` (-1 is 0) of a texture rewritten from uncompressed bytes of
// `iSourceFormat`.
struct GFXTextureUpdateSettings
{
    int32 iLevel = 0;
    uint32 iX = 0;
    uint32 iY = 0;
    uint32 iWidth = 0;
    uint32 iHeight = 0;
    const void* pData = nullptr;
    uint32 iDataSize = 0;
    uint8 iSourceFormat = 0;
};
}
