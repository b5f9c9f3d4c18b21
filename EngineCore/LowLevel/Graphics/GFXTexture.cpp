/*
 * Finds a texture's image file by name, keeps the record of its format and size, and releases the
 * device object made from it. Load splits the name and hands candidate paths to the readers. A
 * decoder given to RunDecompressor is finished by FinishBackgroundWork, which moves the pixels to
 * the device in steps, with pDecompressor and pUpload marking how far it has come; Clear gives
 * back whatever that stage holds. The static size functions supply the byte counts that the checks
 * on incoming pixels rest on.
 */
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXLiveList.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "EngineCore/LowLevel/Graphics/ImageDecompressor.h"

namespace Quorin::EngineCore
{
namespace
{
// Shared by all textures and not owned here. Objects are released through the host set at that
// moment, so a host has to stay set until its textures are cleared.
const GFXTextureHost* gDeviceHost = nullptr;

// The candidate extensions in the order they are tried, with their readers; the first three have
// none on this platform.
struct Candidate
{
    const char* pExtension;
    bool (GFXTexture::*pfnRead)(const String& path);
};
constexpr Candidate kCandidates[] = {
    {"atf", nullptr},
    {"gxt", nullptr},
    {"tpl", nullptr},
    {"pvr", &GFXTexture::LoadPVR},
    {"etc", &GFXTexture::LoadETC},
    {"atc", &GFXTexture::LoadATC},
    {"ddz", &GFXTexture::LoadDDZ},
    {"dds", &GFXTexture::LoadDDS},
    {"jpg", &GFXTexture::LoadJPG},
    {"tga", &GFXTexture::LoadTGA},
};
}

GFXTexture::GFXTexture() : Resource(kResourceType) { GFXLiveList<GFXTexture>::Notify(this, true); }

GFXTexture::~GFXTexture()
{
    Clear();
    GFXLiveList<GFXTexture>::Notify(this, false);
}

bool GFXTexture::Allocate(Resource*& resource)
{
    GFXTexture* texture = new (QUORIN_HERE) GFXTexture();
    resource = texture;
    if (texture)
        return true;
    Log::Error(LogCategory::kNone, "Not enough memory to allocate texture.");
    return false;
}

void GFXTexture::SetDeviceHost(const GFXTextureHost* host) { gDeviceHost = host; }

const GFXTextureHost* GFXTexture::GetDeviceHost() { return gDeviceHost; }

void GFXTexture::Release()
{
    // Destroys the texture with the last reference, so no member may be touched after this.
    if (DropReference())
        delete this;
}

uint8 GFXTexture::GetBytesPerPixel(uint8 format)
{
    switch (format)
    {
    case 1:
    case 2:
    case kFormatDepth24:
        return 3;
    case kFormatDepth32:
    case 17:
        return 4;
    case kFormatDepth16:
    case ImageUtils::kFormatRGB565:
    case 26:
    case kFormatRGBA4444:
    case 28:
    case kFormatLuminanceAlpha:
        return 2;
    case kFormatLuminance:
    case kFormatAlpha:
        return 1;
    default:
        // Codes 3 to 10 take four bytes; the 0 for the remaining codes makes GetLevelBytes answer
        // 0 where it has no block size either.
        return format >= 3 && format <= 10 ? 4 : 0;
    }
}

uint64 GFXTexture::GetLevelBytes(uint8 format, uint32 width, uint32 height)
{
    // Counted in 64 bits, since 65535 by 65535 pixels of four bytes pass 32 bits. Partial blocks
    // count as whole ones: a 5 by 5 DXT1 level has 2 by 2 blocks and takes 32 bytes.
    const uint64 pixels = uint64(width) * height;
    const uint64 blocks = uint64((width + 3) / 4) * ((height + 3) / 4);
    switch (format)
    {
    case ImageUtils::kFormatDXT1:
    case kFormatETC1:
    case kFormatATCRGB:
        return blocks * 8;
    case ImageUtils::kFormatDXT3:
    case ImageUtils::kFormatDXT5:
    case kFormatATCRGBA:
        return blocks * 16;
    // PVRTC levels never take less than one 2 by 2 block group.
    case ImageUtils::kFormatPVRTC2RGB:
    case ImageUtils::kFormatPVRTC2RGBA:
        return pixels > 131 ? pixels / 4 : 32;
    case ImageUtils::kFormatPVRTC4RGB:
    case ImageUtils::kFormatPVRTC4RGBA:
        return pixels > 65 ? pixels / 2 : 32;
    default:
        return pixels * GetBytesPerPixel(format);
    }
}

// Walks the chain by halving each side, never below 1, and stops at the first level that does not
// fit whole. Four-byte pixels of 4 by 2 need 32, 8 and 4 bytes: 44 bytes of data hold three
// levels, 43 only two, with levelBytes 40.
uint32 GFXTexture::CountLevels(uint8 format, uint32 width, uint32 height, uint32 most, uint64 dataBytes, uint64& levelBytes)
{
    levelBytes = 0;
    uint32 count = 0;
    for (uint32 w = width, h = height; count < most; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    {
        const uint64 size = GetLevelBytes(format, w, h);
        if (levelBytes + size > dataBytes)
            break;
        levelBytes += size;
        ++count;
        if (w == 1 && h == 1)
            break;
    }
    return count;
}

uint32 GFXTexture::GetDataSize() const
{
    // Level 0 as a fraction of width x height: bytes per pixel over 1, or 1 over pixels per byte.
    uint64 numerator = 1, denominator = 2;
    const uint8 f = iPixelFormat;
    if (f == 0 || f == 24 || f == 25 || f > kLastFormat)
        numerator = 0;
    else if (f == 1 || f == 2 || f == kFormatDepth24)
        numerator = 3, denominator = 1;
    else if ((f >= 3 && f <= 10) || f == kFormatDepth32 || f == 17 || f >= 38)
        numerator = 4, denominator = 1;
    else if (f == ImageUtils::kFormatDXT3 || f == ImageUtils::kFormatDXT5 || f == kFormatATCRGBA || f == kFormatLuminance || f == kFormatAlpha)
        denominator = 1;
    else if (f == kFormatDepth16 || f == ImageUtils::kFormatRGB565 || (f >= 26 && f <= 28) || f == kFormatLuminanceAlpha)
        numerator = 2, denominator = 1;
    else if (f == ImageUtils::kFormatPVRTC2RGB || f == ImageUtils::kFormatPVRTC2RGBA || f == 34 || f == 36)
        denominator = 4;
    // A volume texture holds one such level per slice (and has no smaller levels).
    uint64 level = uint64(iWidth) * iHeight * numerator / denominator * iDepth;
    // Each smaller level is taken as a quarter of the one before, without the rounding to whole
    // blocks that GetLevelBytes does: 256 by 256 DXT1 gives 32768, then 8192, then 2048. A mip
    // count of 0 or 1 adds nothing.
    uint64 total = level;
    for (uint32 i = 1; i < iMipCount; ++i)
        total += level /= 4;
    total += Resource::GetDataSize();
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(total);
}

// Only forgets the image and releases nothing, so a device object still named in oDeviceObject has
// to be destroyed first or its name is lost. Unlike Clear it also resets the kind, the depth and
// the creation flags.
void GFXTexture::ResetImage()
{
    iPixelFormat = iKind = iMipCount = iDimension = 0;
    iCreationFlags = 0;
    iWidth = iHeight = iDepth = 0;
    oDeviceObject = GFXTextureObject();
    bStreamedStorage = false;
    bImageMissing = false;
}

void GFXTexture::Clear()
{
    // Deleting the decoder waits for its thread: its pixels are of no use to an image being dropped.
    if (pDecompressor)
    {
        delete pDecompressor;
        pDecompressor = nullptr;
    }
    // Every level of an unfinished upload's storage is written again by whichever texture takes it;
    // storage the device refused a slice of is not trusted.
    if (pUpload)
    {
        ReleaseStorage(pUpload->GetStorage(), !pUpload->HasFailed());
        delete pUpload;
        pUpload = nullptr;
    }
    // Has to come before the fields are zeroed, because the graphic memory to take off is worked
    // out from the format, size and mip count.
    DestroyDeviceObject();
    iPixelFormat = iWidth = iHeight = iMipCount = iDimension = 0;
    oDeviceObject = GFXTextureObject();
    bStreamedStorage = false;
    bImageMissing = false;
}

void GFXTexture::DestroyDeviceObject()
{
    if (!oDeviceObject.iName)
        return;
    if (gDeviceHost && iKind == kKindRenderBuffer)
        gDeviceHost->pfnDestroyRenderBuffer(gDeviceHost->pDevice, oDeviceObject.iName);
    else
        ReleaseStorage(oDeviceObject, bStreamedStorage);
    oDeviceObject.iName = 0;
    bStreamedStorage = false;
    Memory::RemoveGraphicMemory(kMemoryTagTextures, GetDataSize());
}

void GFXTexture::ReleaseStorage(GFXTextureObject& storage, bool streamed)
{
    if (!gDeviceHost)
        return;
    // Taking storage back is optional for a host: without that function streamed storage is
    // destroyed like any other.
    if (streamed && gDeviceHost->pfnReleaseTextureStorage)
        gDeviceHost->pfnReleaseTextureStorage(gDeviceHost->pDevice, storage);
    else
        gDeviceHost->pfnDestroyTextureObject(gDeviceHost->pDevice, storage.iName);
}

bool GFXTexture::IsBackgroundWorkDone() { return FinishBackgroundWork(true); }

// Called until it answers true, which means that no work is left, not that an image exists. The
// members tell the stages apart: no decoder means finished, a running one means wait, an upload
// means slices are due, and a stopped decoder alone means its result has still to be picked up.
bool GFXTexture::FinishBackgroundWork(bool budgeted)
{
    if (!pDecompressor)
        return true;
    if (pDecompressor->IsRunning())
        return false;
    if (pUpload)
    {
        if (budgeted && !GFXTextureUpload::TakeSliceStep())
            return false;
        const bool written = gDeviceHost && pUpload->Step(*gDeviceHost);
        // Step answers true once every level is written, and false both with slices to come and
        // after a failure. A missing host ends the work like a failure; waiting for one would keep
        // the loop in RunDecompressor from ending.
        if (!written && gDeviceHost && !pUpload->HasFailed())
            return false;
        if (written)
            FinishUpload();
        else
        {
            Log::WarningF(LogCategory::kLoadSave, "Could not upload the image of texture '%s'", GetName().GetBuffer());
            Clear();
        }
        // After Clear the pointer is already null and this does nothing; after FinishUpload it can
        // free the decoder, whose pixels the upload needed until now.
        delete pDecompressor;
        pDecompressor = nullptr;
        return true;
    }
    // A failed decode has no pixels, so it takes nothing from the storage budget and goes straight
    // to the warning below.
    if (budgeted && pDecompressor->GetPixels() && !GFXTextureUpload::TakeStorageStep())
        return false;
    ImageUtils::ImageDecompressor* decoder = pDecompressor;
    // Held locally while the image is created: a Clear with the member still set would delete the
    // decoder along with the pixels being read.
    pDecompressor = nullptr;
    if (const uint8* pixels = decoder->GetPixels())
    {
        CreateImage({.iFormat = decoder->GetPixelFormat(),
                     .iFlags = kFlagCompressAtUpload,
                     .iWidth = decoder->GetTargetWidth(),
                     .iHeight = decoder->GetTargetHeight(),
                     .pPixels = pixels,
                     .iPixelBytes = decoder->GetPixelBytes(),
                     .iMipCount = decoder->HasMipChain() ? 0u : 1u},
                    decoder->HasMipChain(), true);
        // The levels follow on later calls, from the decoder's pixels.
        if (pUpload)
        {
            pDecompressor = decoder;
            return false;
        }
    }
    else
        Log::WarningF(LogCategory::kLoadSave, "Could not decode the image of texture '%s'", GetName().GetBuffer());
    delete decoder;
    return true;
}

bool GFXTexture::RunDecompressor(ImageUtils::ImageDecompressor* decoder)
{
    // The texture owns the decoder from here on; Clear or FinishBackgroundWork deletes it.
    pDecompressor = decoder;
    ResourceFactory* factory = Resource::GetFactory();
    // Without a factory nothing would finish the decode: it runs here.
    if (factory && decoder->Start())
    {
        factory->AddPendingResource(this);
        return true;
    }
    decoder->Decode();
    // The steps are unbudgeted because the caller waits for the result. A failed upload ends the
    // loop through Clear, which leaves the format 0 and so makes the answer false.
    while (!FinishBackgroundWork(false))
    {
    }
    return iPixelFormat != 0;
}

bool GFXTexture::SplitName(const String& name, String& folder, const char*& base)
{
    if (!FileUtils::IsConfinedPath(name))
    {
        Log::WarningF(LogCategory::kLoadSave, "Bad resource file name: '%s'", name.GetBuffer());
        return false;
    }
    // For "ui/hud/bar" the last slash is at 6, so the folder is the first 7 characters, "ui/hud/",
    // and the base is "bar". A name without a slash gets an empty folder. The base points into the
    // buffer of the name and lasts only as long as that does.
    const uint32 slash = name.FindLast("/");
    const uint32 folderLength = slash == kNotFound ? 0 : slash + 1;
    folder.Empty();
    folder.AddData(folderLength, name.GetBuffer());
    base = folderLength < name.GetCharCount() ? name.GetBuffer() + folderLength : name.GetBuffer();
    return true;
}

bool GFXTexture::Load()
{
    // The old image is dropped before the name is checked, so a refused name leaves the texture
    // without one.
    Clear();
    String folder;
    const char* base = nullptr;
    if (!SplitName(GetName(), folder, base))
        return false;

    // The override root only when it is set; the data root always.
    const String* roots[2] = {&CoreServices::GetOverrideRootPath(), &CoreServices::GetRootPath()};
    String path;
    // All extensions are tried under one root before the next is looked at, so a readable "tga"
    // under the override root wins over a "dds" under the data root.
    for (uint32 r = roots[0]->IsEmpty() ? 1 : 0; r < 2; ++r)
    {
        const String* root = roots[r];
        for (const Candidate& candidate : kCandidates)
        {
            if (!candidate.pfnRead)
                continue;
            ResourceFactory::BuildFilePath(path, *root, folder, base, kResourceType, candidate.pExtension);
            if ((this->*candidate.pfnRead)(path))
                return true;
        }
    }
    // A texture without a file still exists under its name, without an image.
    bImageMissing = true;
    return true;
}

bool GFXTexture::Reload()
{
    if (!Load())
        return false;
    OnLoaded();
    return true;
}

bool GFXTexture::Update(const GFXTextureUpdate& update)
{
    const uint8* pixels = update.pPixels;
    const uint64 pixelBytes = update.iPixelBytes;
    const uint32 x = update.iX, y = update.iY, width = update.iWidth, height = update.iHeight, levels = update.iLevels;
    const uint8 f = iPixelFormat;
    // Leaves out the depth codes 14 to 16 and the compressed codes 23, 29 and 30, among others.
    // The test below also refuses volume textures and a texture whose upload is still under way,
    // which has no device name yet.
    const bool plain = (f >= 1 && f <= 10) || (f >= 26 && f <= 28) || (f >= 31 && f <= 33) || (f >= 38 && f <= 41);
    if (!oDeviceObject.iName || iDepth >= 2 || !plain || !pixels || !gDeviceHost)
        return false;
    const bool whole = x + y == 0 && (width + height == 0 || width + height == uint32(iWidth) + iHeight);
    if (levels == 1)
    {
        // A side of 0 stands for the texture's full side whatever the offset, so x = 8 with width
        // 0 on a texture 16 wide would end at column 24 and is refused.
        const uint32 w = width ? width : iWidth, h = height ? height : iHeight;
        // A rectangle past the texture would only be refused by the driver.
        if (uint64(x) + w > iWidth || uint64(y) + h > iHeight || GetLevelBytes(f, w, h) > pixelBytes)
            return false;
        return gDeviceHost->pfnUpdateTextureObject(
            gDeviceHost->pDevice, oDeviceObject.iName,
            {.iX = x, .iY = y, .iWidth = w, .iHeight = h, .pData = pixels, .iDataSize = uint32(pixelBytes), .iSourceFormat = f});
    }
    if (!whole)
        return false;
    // A level count of 0, or one beyond the chain, means every level the texture has.
    const uint32 count = levels > 1 && levels < iMipCount ? levels : iMipCount;
    uint32 w = iWidth, h = iHeight;
    uint64 offset = 0;
    for (uint32 level = 0; level < count; ++level)
    {
        const uint64 size = GetLevelBytes(f, w, h);
        // Checked level by level, so a false return can come after larger levels have already been
        // written.
        if (offset + size > pixelBytes)
            return false;
        const GFXTextureUpdateSettings part = {
            .iLevel = int32(level), .iWidth = w, .iHeight = h, .pData = pixels + offset, .iDataSize = uint32(size), .iSourceFormat = f};
        if (!gDeviceHost->pfnUpdateTextureObject(gDeviceHost->pDevice, oDeviceObject.iName, part))
            return false;
        offset += size;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return true;
}

bool GFXTexture::OpenCandidate(const String& path, File& file)
{
    if (path.GetCharCount() < 2 || !file.OpenForLoad(path.GetBuffer(), true))
        return false;
    return file.GetDataSize() > 0;
}

bool GFXTexture::DeviceTakes(bool GFXDeviceCaps::* capability)
{
    const GFXTextureHost* host = gDeviceHost;
    // With no initialised device to ask, the answer is true, so files are still read.
    return !host || !host->pfnIsInitialized(host->pDevice) || host->pfnGetCaps(host->pDevice).*capability;
}

bool GFXTexture::CheckImageSize(const String& path, uint32 width, uint32 height, uint8 format, uint64 present)
{
    // The sides are kept in 16-bit fields, where 65536 would become 0.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" has an image size the engine cannot take (%ux%u)", path.GetBuffer(), width, height);
        return false;
    }
    // Only level 0 has to be present here; CountLevels answers how many smaller ones the data
    // holds.
    const uint64 needed = GetLevelBytes(format, width, height);
    if (present >= needed)
        return true;
    Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" is too short for its %ux%u image (%llu of %llu bytes)", path.GetBuffer(), width, height,
                  static_cast<unsigned long long>(present), static_cast<unsigned long long>(needed));
    return false;
}
}
