/*
 * Turns an image description into a device texture or renderbuffer. CreateImage checks the
 * settings against the device's limits, then either passes a compressed image to a background
 * decoder or has PrepareSource decode, convert and build levels before the device call. The
 * shorthand creators settle the format and fill in missing pixels, then take the same path. When
 * levels are to follow in slices, creation stops at bare storage and an upload object, and
 * FinishUpload later completes the texture.
 */
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "EngineCore/LowLevel/Graphics/ImageDecompressor.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// A power of two has a single bit, which the mask removes: 8 & 7 is 0, while 12 & 11 is 8. Zero is
// refused.
bool IsPowerOfTwo(uint32 value) { return value && !(value & (value - 1)); }

// log2 of a power of two; 0 for other sides, 1 for 0.
uint32 ChainSteps(uint32 side)
{
    if (side == 0)
        return 1;
    if (!IsPowerOfTwo(side))
        return 0;
    uint32 steps = 0;
    while (side >>= 1)
        ++steps;
    return steps;
}

// Levels from width x height down to 1 x 1.
uint32 FullChain(uint32 width, uint32 height)
{
    // An 8x2 image gives 8x2, 4x1, 2x1 and 1x1, so 4 levels: the shorter side stays at 1 while the
    // longer one goes on halving.
    uint32 levels = 1;
    while (width > 1 || height > 1)
    {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

// Formats the device may lack, with the decoder that turns their top level into plain pixels.
struct SoftwareDecoder
{
    uint8 iFormat;
    // The capability that makes this decoder unnecessary.
    bool GFXDeviceCaps::*pSupport;
    uint8 iOutput;
    ImageUtils::ImageDecompressor::DecodeFunction pfnDecode;
};

// The conversion to RGB runs in place, so the destination needs four bytes a pixel even when only
// three are kept.
template <bool TwoBit, bool Alpha>
bool DecodePVRTC(const uint8* blocks, uint32 size, uint32 width, uint32 height, uint8* destination)
{
    // The decoder writes R,G,B,A; an opaque format keeps R,G,B.
    return ImageUtils::DecompressPVRTC(blocks, size, TwoBit, width, height, destination) &&
           (Alpha || ImageUtils::Convert(width, height, destination, ImageUtils::kFormatRGBA, destination, ImageUtils::kFormatRGB));
}

// The lambdas put the arguments into the order DecodeFunction expects. DXT1 is unpacked to RGB, so
// transparency in its blocks is not carried over.
constexpr SoftwareDecoder kSoftwareDecoders[] = {
    {ImageUtils::kFormatDXT1, &GFXDeviceCaps::bTextureDXT, ImageUtils::kFormatRGB,
     [](const uint8* b, uint32 s, uint32 w, uint32 h, uint8* d) { return ImageUtils::DecompressDXT1(w, h, b, s, d, ImageUtils::kFormatRGB); }},
    {ImageUtils::kFormatDXT3, &GFXDeviceCaps::bTextureDXT, ImageUtils::kFormatRGBA,
     [](const uint8* b, uint32 s, uint32 w, uint32 h, uint8* d) { return ImageUtils::DecompressDXT3(w, h, b, s, d, ImageUtils::kFormatRGBA); }},
    {ImageUtils::kFormatDXT5, &GFXDeviceCaps::bTextureDXT, ImageUtils::kFormatRGBA,
     [](const uint8* b, uint32 s, uint32 w, uint32 h, uint8* d) { return ImageUtils::DecompressDXT5(w, h, b, s, d, ImageUtils::kFormatRGBA); }},
    {ImageUtils::kFormatPVRTC2RGB, &GFXDeviceCaps::bTexturePVRTC, ImageUtils::kFormatRGB, &DecodePVRTC<true, false>},
    {ImageUtils::kFormatPVRTC4RGB, &GFXDeviceCaps::bTexturePVRTC, ImageUtils::kFormatRGB, &DecodePVRTC<false, false>},
    {ImageUtils::kFormatPVRTC2RGBA, &GFXDeviceCaps::bTexturePVRTC, ImageUtils::kFormatRGBA, &DecodePVRTC<true, true>},
    {ImageUtils::kFormatPVRTC4RGBA, &GFXDeviceCaps::bTexturePVRTC, ImageUtils::kFormatRGBA, &DecodePVRTC<false, true>},
};

const SoftwareDecoder* FindSoftwareDecoder(uint8 format, const GFXDeviceCaps& caps)
{
    // Null means either that the device takes the format itself or that no decoder is listed for
    // it; callers pass the data on unchanged in both cases.
    for (const SoftwareDecoder& decoder : kSoftwareDecoders)
        if (decoder.iFormat == format && !(caps.*decoder.pSupport))
            return &decoder;
    return nullptr;
}

// One switch for all textures. While it is off, PrepareSource decodes during the creating call.
bool gBackgroundDecoding = false;
}

void GFXTexture::SetBackgroundDecoding(bool enabled) { gBackgroundDecoding = enabled; }

// Returns a decoder holding its own copy of the top level, which the caller takes over. Null is
// not an error: CreateImage then carries on and does the work itself.
ImageUtils::ImageDecompressor* GFXTexture::MakeBackgroundDecoder(const GFXTextureSettings& settings)
{
    const GFXTextureHost* host = GetDeviceHost();
    const uint8* pixels = settings.pPixels;
    // Only flat, plain textures with pixels qualify. kFlagsUnchanged rules decoding out here just
    // as it does in PrepareSource.
    if (!gBackgroundDecoding || !Resource::GetFactory() || !host || !pixels || settings.iKind != kKindTexture || settings.iDepth != 1 ||
        (settings.iFlags & kFlagsUnchanged))
        return nullptr;
    const uint8 format = settings.iFormat;
    const uint32 width = settings.iWidth, height = settings.iHeight;
    const GFXDeviceCaps& caps = host->pfnGetCaps(host->pDevice);
    const SoftwareDecoder* software = FindSoftwareDecoder(format, caps);
    // A short image is refused by creation itself, with its line.
    const uint64 topBytes = GetLevelBytes(format, width, height);
    // The block size is passed on as 32 bits, so a larger top level is turned down.
    if (!software || !topBytes || settings.iPixelBytes < topBytes || topBytes > 0xFFFFFFFFu)
        return nullptr;
    // The decoders write R,G,B,A before an opaque format keeps R,G,B.
    auto* decoder = new (QUORIN_HERE) ImageUtils::ImageDecompressor("ImageDecompressorThread", software->pfnDecode, software->iOutput, 4);
    if (!decoder)
        return nullptr;
    uint8* blocks = decoder->AllocateCompressedData(uint32(topBytes));
    // The levels below the top one are made again from the decoded pixels, as creation would.
    const bool chain = settings.iMipCount != 1 && caps.bMipmaps && IsPowerOfTwo(width) && IsPowerOfTwo(height);
    // A level count of 0 also asks for a chain here, because 0 stands for all levels.
    if (!blocks || !decoder->AllocatePixels(width, height, chain))
    {
        delete decoder;
        return nullptr;
    }
    // With this copy the decoder does not depend on the caller's pixels, which may be freed once
    // creation returns.
    std::memcpy(blocks, pixels, topBytes);
    return decoder;
}

// A block that creation allocates for the data it hands the device, freed with it.
struct GFXTexture::Scratch
{
    uint8* pData = nullptr;
    uint64 iSize = 0;

    Scratch() = default;
    // A copy would free the same block twice. Ownership moves by swapping both the pointer and the
    // size, as PrepareSource does.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { ImageUtils::FreeScratch(pData, iSize); }

    // The old block goes first, so its contents are lost even if the new allocation fails; the
    // size is then 0 to match the null pointer.
    bool Allocate(uint64 size)
    {
        ImageUtils::FreeScratch(pData, iSize);
        pData = ImageUtils::AllocateScratch(size);
        iSize = pData ? size : 0;
        return pData != nullptr;
    }
};

// Passing false says the pixels hold no ready-made generated chain, so PrepareSource builds one
// when levels are wanted.
bool GFXTexture::Create(const GFXTextureSettings& settings) { return CreateImage(settings, false); }

// `chainMade` says the pixels already include the generated levels. `sliceLevels` asks for storage
// now and the levels later through pUpload, which keeps a pointer to the caller's pixels, so they
// must outlive the upload.
bool GFXTexture::CreateImage(const GFXTextureSettings& settings, bool chainMade, bool sliceLevels)
{
    const GFXTextureHost* hostPointer = GetDeviceHost();
    if (!hostPointer || !hostPointer->pfnIsInitialized(hostPointer->pDevice))
    {
        Log::Warning(LogCategory::kNone, "Graphic device not initialized");
        return false;
    }
    // The object can be created again: an earlier image or pending decoder is cleared first. This
    // comes before the checks below, so settings they refuse still cost the texture its old image.
    if (iPixelFormat || pDecompressor)
        Clear();
    bImageMissing = false;
    const GFXTextureHost& host = *hostPointer;
    const GFXDeviceCaps& caps = host.pfnGetCaps(host.pDevice);

    uint8 format = settings.iFormat;
    const uint8 kind = settings.iKind;
    const uint32 width = settings.iWidth, height = settings.iHeight, depth = settings.iDepth, sampleCount = settings.iSampleCount;
    const uint8* pixels = settings.pPixels;
    uint32 mipCount = settings.iMipCount;
    const bool powerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    if (!powerOfTwo && !caps.bNonPowerOfTwoTextures && !caps.bRectangleTextures)
    {
        Log::Warning(LogCategory::kNone, "Graphic device does not support non power of two textures");
        return false;
    }
    // Sides and depth are kept in 16 bits, so values above 0xFFFF are refused even where the
    // device would allow them.
    if (width == 0 || height == 0 || depth == 0 || width > caps.iMaxTextureSize || height > caps.iMaxTextureSize || width > 0xFFFF ||
        height > 0xFFFF || depth > 0xFFFF || format == 0 || format > kLastFormat || kind > kKindRenderBuffer)
        return false;
    // Once a decoder has the image, this call goes no further: the fields below are not set here
    // and no device object is requested here.
    if (ImageUtils::ImageDecompressor* decoder = MakeBackgroundDecoder(settings))
        return RunDecompressor(decoder);

    // These fields have to be set before PrepareSource runs, because it reads the size, depth and
    // flags from the object and not from the settings. The format is provisional and is written
    // again after a conversion.
    iPixelFormat = format;
    iKind = kind;
    iCreationFlags = settings.iFlags;
    iWidth = uint16(width);
    iHeight = uint16(height);
    iDepth = uint16(depth);
    iUserValue = settings.iUserValue;
    iSampleCount = uint16(sampleCount > caps.iMaxRenderSamples ? caps.iMaxRenderSamples : sampleCount);
    // The 1 added for other sides relies on each dimension value being followed by its
    // non-power-of-two counterpart.
    iDimension = uint8((depth >= 2 ? kDimensionVolume : kDimensionFlat) + (powerOfTwo ? 0 : 1));

    // The longer side decides: 256x64 has 8 and 6 steps, giving 9 levels.
    if (mipCount == 0)
        mipCount = (ChainSteps(width) > ChainSteps(height) ? ChainSteps(width) : ChainSteps(height)) + 1;
    // Images without pixels, with other sides or with depth get a single level, as does everything
    // on a device without mipmaps.
    if (!pixels || !powerOfTwo || !caps.bMipmaps || depth >= 2)
        mipCount = 1;

    Scratch scratch;
    const uint8* data = pixels;
    uint64 dataBytes = pixels ? settings.iPixelBytes : 0;
    // Volume textures only where the device makes 3D textures, and only as sampled textures.
    const bool volume = depth >= 2;
    // PrepareSource may replace the format, data, size and level count through its references. The
    // 32-bit limit is tested after it, so it applies to the prepared bytes that are handed to the
    // device.
    bool created = (!volume || (caps.bTexture3D && kind == kKindTexture)) &&
                   (!pixels || PrepareSource(scratch, format, data, dataBytes, mipCount, chainMade)) && dataBytes <= 0xFFFFFFFFu;
    // Only storage now when the levels follow in slices: making it is the costly part on a software
    // device, writing into it is cheap.
    const bool sliced = sliceLevels && created && data == pixels && kind == kKindTexture && !volume;
    uint32 name = 0;
    if (created && kind == kKindRenderBuffer)
        created = host.pfnCreateRenderBuffer(host.pDevice, name, format, width, height, iSampleCount);
    else if (created)
        created = host.pfnCreateTextureObject(host.pDevice, name,
                                              {.iFormat = format,
                                               .iWidth = width,
                                               .iHeight = height,
                                               .iLevelCount = mipCount,
                                               .iDepth = depth,
                                               .pData = sliced ? nullptr : data,
                                               .iDataSize = sliced ? 0 : uint32(dataBytes),
                                               .iSourceFormat = format,
                                               .bReuseStorage = sliced});
    // Slicing requires data to still be the caller's pixels: a converted image lives in scratch,
    // which is freed on return, while the upload goes on reading in later calls.
    if (created && sliced)
    {
        pUpload = new (QUORIN_HERE) GFXTextureUpload({GFXTextureObject::kKindTexture, format, uint8(mipCount), 1, iWidth, iHeight, name}, data,
                                                     dataBytes);
        // Without an upload object nothing would own the new storage, so it is destroyed at once.
        created = pUpload != nullptr;
        if (!created)
            host.pfnDestroyTextureObject(host.pDevice, name);
    }
    if (!created)
    {
        // The fields were filled in before the device was asked, so a failure has to reset them.
        ResetImage();
        return false;
    }
    // Records what the device holds, which can differ from the request: a DXT1 image decoded in
    // software ends up as RGB or the host's preferred 24-bit format.
    iPixelFormat = format;
    iMipCount = uint8(mipCount);
    // The device object and the memory count are left to FinishUpload, so an unfinished texture
    // has neither yet.
    if (pUpload)
        return true;
    oDeviceObject = {kind == kKindRenderBuffer ? GFXTextureObject::kKindRenderBuffer : GFXTextureObject::kKindTexture,
                     format,
                     iMipCount,
                     uint8(iSampleCount),
                     iWidth,
                     iHeight,
                     name};
    Memory::AddGraphicMemory(kMemoryTagTextures, GetDataSize());
    return true;
}

// Expects pUpload to be set and its last level written. The object is copied out before the upload
// is deleted, and its sample count, given as 1 when the upload was made, is replaced by the
// texture's own.
void GFXTexture::FinishUpload()
{
    bStreamedStorage = true;
    oDeviceObject = pUpload->GetObject();
    oDeviceObject.iSampleCount = uint8(iSampleCount);
    delete pUpload;
    pUpload = nullptr;
    Memory::AddGraphicMemory(kMemoryTagTextures, GetDataSize());
}

// Works in stages: software decoding, conversion to the host's preferred format, then the levels.
// On success `data` points either at the caller's pixels or into `scratch`, so `scratch` must live
// until the device has read it.
bool GFXTexture::PrepareSource(Scratch& scratch, uint8& format, const uint8*& data, uint64& dataBytes, uint32& mipCount, bool chainMade)
{
    // Kept to tell later whether the data is still the caller's own or was replaced on the way.
    const uint8* const pixels = data;
    const GFXTextureHost& host = *GetDeviceHost();
    const GFXDeviceCaps& caps = host.pfnGetCaps(host.pDevice);
    const uint32 width = iWidth, height = iHeight;
    // The data must hold level 0 whatever happens to it next.
    const uint64 topBytes = GetLevelBytes(format, width, height) * iDepth;
    if (topBytes == 0 || dataBytes < topBytes)
    {
        Log::WarningF(LogCategory::kNone, "Texture data too short: %ux%u of format %u needs %llu bytes, %llu given", width, height, unsigned(format),
                      static_cast<unsigned long long>(topBytes), static_cast<unsigned long long>(dataBytes));
        return false;
    }
    const bool convert = !(iCreationFlags & kFlagsUnchanged);

    if (const SoftwareDecoder* decoder = convert ? FindSoftwareDecoder(format, caps) : nullptr)
    {
        // Room for R,G,B,A whatever the output keeps; the top level only, the chain is made again.
        if (iDepth != 1 || !scratch.Allocate(ImageUtils::GetImageSize(width, height, 4)) ||
            !decoder->pfnDecode(data, uint32(dataBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : dataBytes), width, height, scratch.pData))
            return false;
        format = decoder->iOutput;
        data = scratch.pData;
        dataBytes = GetLevelBytes(format, width, height);
    }

    // Decoded images pass through here too, so DXT1 can go to RGB and then to the preferred 24-bit
    // format. Other plain formats are left as they are.
    if (convert && (format == ImageUtils::kFormatRGB || format == ImageUtils::kFormatRGBA))
    {
        const uint8 preferred = format == ImageUtils::kFormatRGB ? host.iPreferred24BitFormat : host.iPreferred32BitFormat;
        if (preferred != format)
        {
            // A second block is needed because `data` may point into `scratch`. After the swap the
            // old block is freed with `converted`. Slices are converted as one tall image: 64x64
            // with depth 4 is treated as 64x256.
            Scratch converted;
            const uint64 size = GetLevelBytes(preferred, width, height) * iDepth;
            if (!size || !converted.Allocate(size) || !ImageUtils::Convert(width, height * iDepth, data, format, converted.pData, preferred))
                return false;
            std::swap(scratch.pData, converted.pData);
            std::swap(scratch.iSize, converted.iSize);
            format = preferred;
            data = scratch.pData;
            dataBytes = size;
        }
    }

    const uint32 fullChain = FullChain(width, height);
    // Formats 1 to 10 have their levels generated from level 0; others use the levels in their
    // data. A request for 3 levels of a 256x256 image becomes 9.
    if (mipCount > 1 && convert && format >= 1 && format <= 10)
    {
        // Generated levels always reach 1 x 1: a shorter chain would leave the texture incomplete
        // for a mipmapping sampler.
        mipCount = fullChain;
        const uint32 bytesPerPixel = GetBytesPerPixel(format);
        const uint64 chainBytes = ImageUtils::GetMipChainSize(width, height, bytesPerPixel);
        // A chain the caller made from these very pixels is taken as it stands; after a conversion
        // it is made again from the converted level.
        if (chainMade && data == pixels && chainBytes && dataBytes >= chainBytes)
        {
            // Bytes beyond the chain are left out of the upload.
            dataBytes = chainBytes;
            return true;
        }
        Scratch chain;
        if (!chain.Allocate(chainBytes))
        {
            Log::WarningF(LogCategory::kNone, "Could not allocate memory for texture (%dx%d)", int(width), int(height));
            return false;
        }
        // Only level 0 is copied; MakeMipChain fills the rest of the block from it. The source may
        // be `scratch` itself, hence the separate block and the swap.
        std::memcpy(chain.pData, data, uint64(width) * height * bytesPerPixel);
        ImageUtils::MakeMipChain(width, height, bytesPerPixel, chain.pData);
        std::swap(scratch.pData, chain.pData);
        std::swap(scratch.iSize, chain.iSize);
        data = scratch.pData;
        dataBytes = chainBytes;
        return true;
    }

    // Levels that come with the data: only those present are used, and a chain that stops before
    // 1 x 1 is cut to its first level.
    uint64 present = 0;
    const uint32 complete = CountLevels(format, width, height, mipCount, dataBytes, present);
    // A 256x256 image needs 9 levels, so one that comes with 5 whole ones is made with just the
    // first.
    mipCount = complete < fullChain ? 1 : complete;
    // A volume has one level, and its byte count covers all its slices.
    dataBytes = mipCount == 1 ? GetLevelBytes(format, width, height) * iDepth : present;
    return true;
}

// Shared path of the creators below. `lastKind` is the highest kind the creator accepts, and
// `pixelsAllowed` false drops the caller's pixels. The settings come by value, so the changes made
// here do not reach the caller.
bool GFXTexture::CreateShorthand(GFXTextureSettings settings, uint8 format, uint8 lastKind, bool pixelsAllowed)
{
    const uint8 kind = settings.iKind;
    if (kind > lastKind || !GetDeviceHost())
        return false;
    settings.iFormat = format;
    const bool withPixels = pixelsAllowed && settings.pPixels && (kind == kKindTexture || kind == kKindRenderTexture);
    if (withPixels)
        return Create(settings);
    // Without usable pixels the size and level count are reset as well, so that they agree with
    // the null pointer.
    settings.pPixels = nullptr;
    settings.iPixelBytes = 0;
    settings.iMipCount = 1;
    if (kind != kKindTexture)
        return Create(settings);
    // Opaque white in place of the missing pixels.
    const uint64 size = GetLevelBytes(format, settings.iWidth, settings.iHeight) * settings.iDepth;
    uint8* white = ImageUtils::AllocateScratch(size);
    if (!white)
        return false;
    std::memset(white, 0xFF, size);
    settings.pPixels = white;
    settings.iPixelBytes = size;
    const bool created = Create(settings);
    // Create must be done with the block when it returns, just as CreateImage frees its own
    // scratch on return.
    ImageUtils::FreeScratch(white, size);
    return created;
}

// Depth creators ignore pixels, so a plain texture starts out filled with 0xFF bytes. They also
// accept renderbuffers, which the colour creators below refuse.
bool GFXTexture::CreateDepth16(const GFXTextureSettings& settings) { return CreateShorthand(settings, kFormatDepth16, kKindRenderBuffer, false); }

bool GFXTexture::CreateDepth(const GFXTextureSettings& settings) { return CreateShorthand(settings, kFormatDepth24, kKindRenderBuffer, false); }

bool GFXTexture::CreateRGB(const GFXTextureSettings& settings)
{
    const GFXTextureHost* host = GetDeviceHost();
    // The caller's format counts only for a plain texture with pixels. Without a host the format
    // is 0, but CreateShorthand returns before using it.
    const bool preferred = settings.iKind != kKindTexture || !settings.pPixels;
    return CreateShorthand(settings, preferred ? (host ? host->iPreferred16BitFormat : 0) : settings.iFormat, kKindRenderTextureEmpty, true);
}

bool GFXTexture::CreateRGB24(const GFXTextureSettings& settings)
{
    const GFXTextureHost* host = GetDeviceHost();
    // Pixels given for a render texture are passed on under the preferred format, so they have to
    // be in it already.
    const bool preferred = settings.iKind != kKindTexture || !settings.pPixels;
    return CreateShorthand(settings, preferred ? (host ? host->iPreferred24BitFormat : 0) : settings.iFormat, kKindRenderTextureEmpty, true);
}

bool GFXTexture::CreateRGBA(const GFXTextureSettings& settings)
{
    const GFXTextureHost* host = GetDeviceHost();
    const uint8 kind = settings.iKind;
    // Unlike the RGB creators, a render texture keeps the caller's format here unless that is 0.
    const bool preferred =
        kind == kKindRenderTextureEmpty || (kind == kKindTexture && !settings.pPixels) || (kind == kKindRenderTexture && settings.iFormat == 0);
    return CreateShorthand(settings, preferred ? (host ? host->iPreferred32BitFormat : 0) : settings.iFormat, kKindRenderTextureEmpty, true);
}

// The format is fixed, so the one in the settings is ignored; the same holds for the two creators
// below.
bool GFXTexture::CreateLuminanceAlpha(const GFXTextureSettings& settings)
{
    return CreateShorthand(settings, kFormatLuminanceAlpha, kKindRenderTextureEmpty, true);
}

bool GFXTexture::CreateLuminance(const GFXTextureSettings& settings)
{
    return CreateShorthand(settings, kFormatLuminance, kKindRenderTextureEmpty, true);
}

bool GFXTexture::CreateAlpha(const GFXTextureSettings& settings) { return CreateShorthand(settings, kFormatAlpha, kKindRenderTextureEmpty, true); }
}
