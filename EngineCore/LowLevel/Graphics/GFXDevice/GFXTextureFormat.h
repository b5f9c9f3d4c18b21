#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"

namespace Quorin::EngineCore
{
// How a texture format code uploads: the GL format and type (a compressed format has type 0 and its
// GL format is the internal one), the bytes of a level, and the capability the context needs for it.
struct GFXTextureFormat
{
    enum SizeRule : uint8
    {
        kSizePixels,
        kSizeBlocks,
        kSizePVRTC2,
        kSizePVRTC4
    };

    uint8 iFirstFormat;
    uint8 iLastFormat;
    bool bAnySource;
    uint32 iGLFormat;
    uint32 iGLType;
    SizeRule eSizeRule;
    // Bytes per pixel, or per block of 4 by 4.
    uint8 iUnitBytes;
    bool GFXDeviceCaps::*pNeeds;

    // The entry for a texture of `format` from pixel data of `source`; null for a pair not accepted.
    [[nodiscard]] static const GFXTextureFormat* Find(uint8 format, uint8 source);
    // The entry for a sub-image upload from `source`; null for a source code not accepted there.
    [[nodiscard]] static const GFXTextureFormat* FindUpdateSource(uint8 source);

    [[nodiscard]] bool IsCompressed() const { return iGLType == 0; }
    // Depth formats upload no data.
    [[nodiscard]] bool HasData() const;
    // The bytes of a level of `width` by `height` pixels (each at least 1).
    [[nodiscard]] uint64 GetLevelSize(uint32 width, uint32 height) const;
};
}
