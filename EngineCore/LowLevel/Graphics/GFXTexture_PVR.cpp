#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPVRHeaderSize = 52;
constexpr uint32 kVersion3 = 0x03525650;
constexpr uint32 kLegacyMagic = 0x21525650;
constexpr uint32 kETC1PixelFormat = 6;
constexpr uint32 kETC1PixelType = 54;
// Version 3's plain layouts: channel names in the low word, their bits in the high one.
constexpr uint32 kPlainRGBNames = 'r' | 'g' << 8 | 'b' << 16, kPlainRGBBits = 0x080808;
constexpr uint32 kPlainRGBANames = kPlainRGBNames | uint32('a') << 24, kPlainRGBABits = 0x08080808;
constexpr uint32 kUnsignedByteNormalised = 0;

// The header's u32 fields in the byte order the file was written in.
struct HeaderReader
{
    const uint8* pData;
    bool bSwapped;
    uint32 operator()(uint32 offset) const
    {
        const uint32 value = ImageBytes::ReadU32(pData + offset);
        return bSwapped ? __builtin_bswap32(value) : value;
    }
};

// The plain 8-bit R,G,B or R,G,B,A format of a version 3 pixel format; 0 for another one.
uint8 GetPlainFormat(uint32 names, uint32 bits, uint32 channelType)
{
    if (channelType != kUnsignedByteNormalised)
        return 0;
    if (names == kPlainRGBNames && bits == kPlainRGBBits)
        return ImageUtils::kFormatRGB;
    return names == kPlainRGBANames && bits == kPlainRGBABits ? ImageUtils::kFormatRGBA : 0;
}

// The PVRTC texture format of a legacy pixel type; 0 for another type.
uint8 GetLegacyPVRTCFormat(uint32 type, bool alpha)
{
    if (type == 12 || type == 24)
        return alpha ? ImageUtils::kFormatPVRTC2RGBA : ImageUtils::kFormatPVRTC2RGB;
    if (type == 13 || type == 25)
        return alpha ? ImageUtils::kFormatPVRTC4RGBA : ImageUtils::kFormatPVRTC4RGB;
    return 0;
}
}

bool GFXTexture::LoadPVR(const String& path) { return LoadPVRContainer(path, false); }

bool GFXTexture::LoadETC(const String& path) { return LoadPVRContainer(path, true); }

bool GFXTexture::LoadPVRContainer(const String& path, bool etc)
{
    File file;
    // PVRTC has a software decoder; ETC1 has none.
    if ((etc && !DeviceTakes(&GFXDeviceCaps::bTextureETC1)) || !OpenCandidate(path, file) || file.GetDataSize() <= kPVRHeaderSize)
        return false;
    const uint8* data = file.GetData();
    const uint64 size = file.GetDataSize();
    const char* kind = etc ? "etc" : "pvr";
    const char* compression = etc ? "ETC1" : "PVRTC2 or PVRTC4";
    const uint32 first = ImageBytes::ReadU32(data);
    uint8 format = 0;
    uint32 width, height, mipCount;
    uint64 start, dataBytes;
    if (first == kVersion3 || first == __builtin_bswap32(kVersion3))
    {
        const HeaderReader read{data, first != kVersion3};
        // A pixel format with channel names in its high word is no compressed format.
        const uint32 pixelFormat = read(read.bSwapped ? 12 : 8), channels = read(read.bSwapped ? 8 : 12);
        static constexpr uint8 kPVRTCFormats[4] = {ImageUtils::kFormatPVRTC2RGB, ImageUtils::kFormatPVRTC2RGBA, ImageUtils::kFormatPVRTC4RGB,
                                                   ImageUtils::kFormatPVRTC4RGBA};
        if (channels == 0)
            format = etc ? (pixelFormat == kETC1PixelFormat ? kFormatETC1 : 0) : (pixelFormat < 4 ? kPVRTCFormats[pixelFormat] : 0);
        else if (!etc)
            // Plain texels: what must not wrap at its edges (a terrain chunk's cut picture) is kept so.
            format = GetPlainFormat(pixelFormat, channels, read(20));
        height = read(24);
        width = read(28);
        mipCount = read(44);
        start = kPVRHeaderSize + uint64(read(48));
        if (start > size)
            start = size;
        dataBytes = size - start;
    }
    else
    {
        const HeaderReader read{data, ImageBytes::ReadU32(data + 44) == __builtin_bswap32(kLegacyMagic)};
        if (read(44) != kLegacyMagic)
        {
            Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be a valid .%s file !", path.GetBuffer(), kind);
            return false;
        }
        const uint32 type = read(16) & 0xFF;
        format = etc ? (type == kETC1PixelType ? kFormatETC1 : 0) : GetLegacyPVRTCFormat(type, read(40) != 0);
        height = read(4);
        width = read(8);
        // Legacy files count the levels below the top one.
        mipCount = read(12) + 1;
        start = kPVRHeaderSize;
        dataBytes = read(20);
        if (dataBytes > size - start)
            dataBytes = size - start;
    }
    if (!format)
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be compressed using %s !", path.GetBuffer(), compression);
        return false;
    }
    if (!CheckImageSize(path, width, height, format, dataBytes))
        return false;
    // The texture keeps the levels there are; the author learns that the file claims more.
    uint64 levelBytes = 0;
    if (const uint32 present = CountLevels(format, width, height, mipCount, dataBytes, levelBytes); present < mipCount)
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" claims %u mip levels, but its data holds %u", path.GetBuffer(), mipCount, present);
    return Create({.iFormat = format,
                   .iFlags = kFlagCompressAtUpload,
                   .iWidth = width,
                   .iHeight = height,
                   .pPixels = data + start,
                   .iPixelBytes = dataBytes,
                   .iMipCount = mipCount > 0xFF ? 0xFF : mipCount});
}
}
