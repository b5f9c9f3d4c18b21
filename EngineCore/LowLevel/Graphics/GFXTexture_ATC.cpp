/*
 * Reads a KTX container of ATC-compressed levels and creates the texture from it. The identifier,
 * format and image size are checked first; then the levels are packed back to back, without their
 * size fields, into a scratch block that Create reads.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kKTXHeaderSize = 64;
constexpr uint8 kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32 kGLATCRGB = 0x8C92;
constexpr uint32 kGLATCRGBAExplicitAlpha = 0x8C93;
}

bool GFXTexture::LoadATC(const String& path)
{
    File file;
    // More than 64 bytes are required, so every header field read below lies inside the file.
    if (!DeviceTakes(&GFXDeviceCaps::bTextureATC) || !OpenCandidate(path, file) || file.GetDataSize() <= kKTXHeaderSize)
        return false;
    const uint8* data = file.GetData();
    const uint64 size = file.GetDataSize();
    if (std::memcmp(data, kIdentifier, sizeof kIdentifier) != 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be a valid .atc file !", path.GetBuffer());
        return false;
    }
    // A KTX header keeps the internal format at byte 28, width and height at 36 and 40, the level
    // count at 56 and the length of the key/value data at 60.
    const uint32 internalFormat = ImageBytes::ReadU32(data + 28);
    const uint8 format = internalFormat == kGLATCRGB ? kFormatATCRGB : internalFormat == kGLATCRGBAExplicitAlpha ? kFormatATCRGBA : 0;
    if (!format)
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be compressed using ATC !", path.GetBuffer());
        return false;
    }
    const uint32 width = ImageBytes::ReadU32(data + 36), height = ImageBytes::ReadU32(data + 40);
    // A stored count of 0 is taken as one level.
    const uint32 mipCount = ImageBytes::ReadU32(data + 56) ? ImageBytes::ReadU32(data + 56) : 1;
    if (!CheckImageSize(path, width, height, format, size - kKTXHeaderSize))
        return false;

    // Each level is its size and its bytes. Levels are gathered while they are whole and of the size
    // their format gives; the block never outgrows the file.
    uint8* block = ImageUtils::AllocateScratch(size - kKTXHeaderSize);
    if (!block)
        return false;
    // The first level follows the key/value data. If that length runs past the file, the loop is
    // not entered and the image is reported as too short.
    uint64 cursor = kKTXHeaderSize + uint64(ImageBytes::ReadU32(data + 60)), filled = 0;
    uint32 levels = 0;
    for (uint32 w = width, h = height; levels < mipCount && cursor + 4 <= size; ++levels, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    {
        const uint64 imageSize = ImageBytes::ReadU32(data + cursor);
        // A bad level ends the gathering but keeps the whole ones before it. The 64-bit sum cannot
        // wrap on a huge stored size.
        if (imageSize != GetLevelBytes(format, w, h) || cursor + 4 + imageSize > size)
            break;
        std::memcpy(block + filled, data + cursor + 4, imageSize);
        filled += imageSize;
        cursor += 4 + imageSize;
    }
    // Create is told the number of levels gathered, which can be lower than the header's count.
    const bool created = levels > 0 && Create({.iFormat = format,
                                               .iFlags = kFlagCompressAtUpload,
                                               .iWidth = width,
                                               .iHeight = height,
                                               .pPixels = block,
                                               .iPixelBytes = filled,
                                               .iMipCount = levels});
    if (levels == 0)
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" is too short for its %ux%u image", path.GetBuffer(), width, height);
    ImageUtils::FreeScratch(block, size - kKTXHeaderSize);
    return created;
}
}
