/*
 * Maps texture format codes to their GL upload parameters through one constant table and works out
 * how many bytes a mip level takes. Both lookups return pointers into that table, so callers
 * neither free them nor see them change, and null means that the code is not accepted. The lookups
 * do not test the capability an entry names in pNeeds; that is left to the caller.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextureFormat.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <GLES2/gl2ext.h>

namespace Quorin::EngineCore
{
namespace
{
using Format = GFXTextureFormat;
using Caps = GFXDeviceCaps;

// The code ranges do not overlap, so the order of entries does not matter. Codes in the gaps, such
// as 2 or 28, are unsupported. A null last field means that no capability is needed, and the PVRTC
// size rules ignore the unit bytes.
constexpr Format kTextureFormats[] = {
    {1, 1, false, GL_RGB, GL_UNSIGNED_BYTE, Format::kSizePixels, 3, nullptr},
    {3, 4, false, GL_RGBA, GL_UNSIGNED_BYTE, Format::kSizePixels, 4, nullptr},
    {5, 6, false, GL_BGRA_EXT, GL_UNSIGNED_BYTE, Format::kSizePixels, 4, &Caps::bTextureBGRA8888},
    {11, 11, false, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, Format::kSizeBlocks, 8, &Caps::bTextureDXT},
    {12, 12, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, Format::kSizeBlocks, 16, &Caps::bTextureDXT},
    {13, 13, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, Format::kSizeBlocks, 16, &Caps::bTextureDXT},
    {14, 16, true, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, Format::kSizePixels, 2, &Caps::bDepthTextures},
    {17, 17, true, GL_DEPTH_STENCIL_OES, GL_UNSIGNED_INT_24_8_OES, Format::kSizePixels, 2, &Caps::bDepthTextures},
    {18, 18, false, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, Format::kSizePVRTC2, 0, &Caps::bTexturePVRTC},
    {19, 19, false, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, Format::kSizePVRTC4, 0, &Caps::bTexturePVRTC},
    {20, 20, false, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, Format::kSizePVRTC2, 0, &Caps::bTexturePVRTC},
    {21, 21, false, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, Format::kSizePVRTC4, 0, &Caps::bTexturePVRTC},
    {22, 22, false, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, Format::kSizePixels, 2, nullptr},
    {23, 23, false, GL_ETC1_RGB8_OES, 0, Format::kSizeBlocks, 8, &Caps::bTextureETC1},
    {27, 27, false, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, Format::kSizePixels, 2, nullptr},
    {29, 29, false, GL_ATC_RGB_AMD, 0, Format::kSizeBlocks, 8, &Caps::bTextureATC},
    {30, 30, false, GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 0, Format::kSizeBlocks, 16, &Caps::bTextureATC},
    {31, 31, false, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, Format::kSizePixels, 2, nullptr},
    {32, 32, false, GL_LUMINANCE, GL_UNSIGNED_BYTE, Format::kSizePixels, 1, nullptr},
    {33, 33, false, GL_ALPHA, GL_UNSIGNED_BYTE, Format::kSizePixels, 1, nullptr},
};

// Exact codes, not ranges: 3 is accepted and 4 is not, though they share an entry.
constexpr uint8 kUpdateSources[] = {1, 3, 5, 31, 32, 33};
}

const GFXTextureFormat* GFXTextureFormat::Find(uint8 format, uint8 source)
{
    // Format 3 takes source 3 or 4 but not 1; format 15 takes any source, because depth entries
    // ignore it.
    for (const Format& entry : kTextureFormats)
        if (format >= entry.iFirstFormat && format <= entry.iLastFormat)
            return entry.bAnySource || (source >= entry.iFirstFormat && source <= entry.iLastFormat) ? &entry : nullptr;
    return nullptr;
}

const GFXTextureFormat* GFXTextureFormat::FindUpdateSource(uint8 source)
{
    for (const uint8 accepted : kUpdateSources)
        if (source == accepted)
            return Find(source, source);
    return nullptr;
}

bool GFXTextureFormat::HasData() const { return iGLFormat != GL_DEPTH_COMPONENT && iGLFormat != GL_DEPTH_STENCIL_OES; }

uint64 GFXTextureFormat::GetLevelSize(uint32 width, uint32 height) const
{
    // Widened before multiplying, as 65536 by 65536 would overflow 32 bits.
    const uint64 pixels = uint64(width) * height;
    switch (eSizeRule)
    {
    case kSizePixels:
        return pixels * iUnitBytes;
    case kSizeBlocks:
        // Sides round up to whole blocks: 5 by 5 pixels at 8 bytes a block take 2 * 2 * 8 = 32
        // bytes.
        return uint64((width + 3) / 4) * ((height + 3) / 4) * iUnitBytes;
    case kSizePVRTC2:
        // Two bits a pixel with a floor of 32 bytes: 16 by 16 gives 64, 8 by 8 gives 32.
        return pixels > 131 ? pixels / 4 : 32;
    case kSizePVRTC4:
        // Four bits a pixel with the same floor: 16 by 16 gives 128, 4 by 4 gives 32.
        return pixels > 65 ? pixels / 2 : 32;
    }
    return 0;
}
}
