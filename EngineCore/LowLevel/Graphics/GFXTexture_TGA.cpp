/*
 * Loads 24-bit and 32-bit true-colour TGA files, plain or run-length encoded, and turns frame
 * strips into volume textures. The image is decoded at its own size, resized when GetTargetSide
 * asks for other sides, and then passed to Create from a scratch block that is freed before
 * returning. GetTargetSide also serves the JPG loader, so a change to its rounding affects both
 * formats.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kTGAHeaderSize = 18;
constexpr uint32 kFooterSize = 26;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";
// The terminating zero counts too: 17 characters and the zero make the 18 bytes that end the file.
constexpr uint32 kSignatureSize = sizeof kFooterSignature;

// The smallest power of two at or above the side; 0 becomes 2.
uint32 RoundUpToPowerOfTwo(uint32 side)
{
    if (side == 0)
        return 2;
    uint32 power = 1;
    while (power < side)
        power <<= 1;
    return power;
}

// The frame count of a "QelX" frame strip named by the TGA 2.0 footer; 1 without one.
uint32 ReadFrameCount(const uint8* data, uint64 size, uint64 pixelStart)
{
    // The size test comes first so that the subtraction in the comparison cannot wrap.
    if (size < pixelStart + kSignatureSize || std::memcmp(data + size - kSignatureSize, kFooterSignature, kSignatureSize) != 0 ||
        size < kFooterSize)
        return 1;
    // The four bytes just ahead of the signature hold the offset of the block that may describe
    // the strip. It is kept in 64 bits so that adding 7 below cannot wrap.
    const uint64 offset = ImageBytes::ReadU32(data + size - kSignatureSize - 4);
    // Seven bytes are needed at the offset: the four of the tag, one that must be zero, and a
    // 16-bit frame count.
    if (offset < pixelStart || offset + 7 > size || std::memcmp(data + offset, "QelX", 4) != 0 || data[offset + 4] != 0)
        return 1;
    const uint32 count = ImageBytes::ReadU16(data + offset + 5);
    // A strip of no frames is one image.
    return count ? count : 1;
}
}

// Halving a power of two keeps it one, even when the limit is not: with a limit of 3000, a side of
// 2500 goes to 4096 and then 2048. Without a device host, or with a limit of 0, the side is only
// rounded up.
uint32 GFXTexture::GetTargetSide(uint32 side)
{
    uint32 target = RoundUpToPowerOfTwo(side);
    const GFXTextureHost* host = GetDeviceHost();
    const uint32 limit = host ? host->pfnGetCaps(host->pDevice).iMaxTextureSize : 0;
    while (limit && target > limit)
        target /= 2;
    return target;
}

bool GFXTexture::LoadTGA(const String& path)
{
    File file;
    if (!OpenCandidate(path, file))
        return false;
    const uint8* data = file.GetData();
    const uint32 size = file.GetDataSize();
    if (size < kTGAHeaderSize)
    {
        Log::WarningF(LogCategory::kLoadSave, "Invalid size image file : '%s'", path.GetBuffer());
        return false;
    }
    // Type 2 is uncompressed true colour and type 10 its run-length encoded form.
    if (data[2] != 2 && data[2] != 10)
    {
        Log::WarningF(LogCategory::kLoadSave, "Unknown TGA image format (%d) : '%s'", int(data[2]), path.GetBuffer());
        return false;
    }
    if (data[1] != 0 || (data[16] != 24 && data[16] != 32))
    {
        Log::WarningF(LogCategory::kLoadSave, "Unknown TGA image format (%d/%d) : '%s'", int(data[1]), int(data[16]), path.GetBuffer());
        return false;
    }
    // An origin other than 0, 0 only earns a warning; loading goes on as if it were 0, 0.
    if (ImageBytes::ReadU16(data + 8) || ImageBytes::ReadU16(data + 10))
        Log::WarningF(LogCategory::kLoadSave, "TGA internal offset not supported, image wil be incorrect : '%s'", path.GetBuffer());
    const uint32 bytesPerPixel = data[16] == 32 ? 4 : 3;
    const uint32 width = ImageBytes::ReadU16(data + 12), height = ImageBytes::ReadU16(data + 14);
    if (width == 0 || height == 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "Invalid size image file : '%s'", path.GetBuffer());
        return false;
    }
    const uint32 targetWidth = GetTargetSide(width), targetHeight = GetTargetSide(height);
    const uint64 targetBytes = ImageUtils::GetImageSize(targetWidth, targetHeight, bytesPerPixel);
    const uint64 fileBytes = ImageUtils::GetImageSize(width, height, bytesPerPixel);
    uint8* target = ImageUtils::AllocateScratch(targetBytes);
    if (!target)
        return false;
    // When the size already fits, decoded is the target block itself. That saves a copy, and it is
    // why decoded is freed separately below only after a resize.
    const bool resize = targetWidth != width || targetHeight != height;
    uint8* decoded = resize ? ImageUtils::AllocateScratch(fileBytes) : target;
    bool created = false;
    if (decoded && ImageUtils::DecodeTGA(data, size, width, height, decoded))
    {
        if (resize)
        {
            Log::WarningF(LogCategory::kLoadSave, "Resizing texture '%s' from %dx%d to %dx%d", path.GetBuffer(), int(width), int(height), int(targetWidth),
                          int(targetHeight));
            ImageUtils::Resize(width, height, bytesPerPixel, decoded, targetWidth, targetHeight, target);
        }
        // A strip's frames are the slices of a volume texture, the bottom frame first.
        const uint32 frames = ReadFrameCount(data, size, kTGAHeaderSize + uint64(data[0]));
        // Four frames on a 64 x 256 target make a texture of 64 x 64 with depth 4. With more
        // frames than target rows the slice height would be 0, so such a strip is refused.
        const GFXTextureHost* host = GetDeviceHost();
        const bool volumes = host && host->pfnGetCaps(host->pDevice).bTexture3D;
        if (frames > 1 && (!volumes || targetHeight / frames == 0))
            Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" holds a strip of %u frames: this device makes no volume textures of it",
                          path.GetBuffer(), frames);
        else
            created = Create({.iFormat = bytesPerPixel == 4 ? ImageUtils::kFormatRGBA : ImageUtils::kFormatRGB,
                              .iFlags = kFlagCompressAtUpload,
                              .iWidth = targetWidth,
                              .iHeight = targetHeight / frames,
                              .iDepth = frames,
                              .pPixels = target,
                              .iPixelBytes = targetBytes,
                              .iMipCount = 0});
    }
    else if (decoded)
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" is too short for its %ux%u image", path.GetBuffer(), width, height);
    if (resize)
        ImageUtils::FreeScratch(decoded, fileBytes);
    ImageUtils::FreeScratch(target, targetBytes);
    return created;
}
}
