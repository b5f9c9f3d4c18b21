/*
 * Keeps an image in processor memory and mirrors it into a render texture of the same size. Resize
 * makes both together, Lock admits writers, and each writer marks a dirty rectangle that
 * UploadPixels tests before it sends the image and empties the rectangle. Work over many pixels is
 * paid for before it starts, so a refusal leaves the pixels untouched. SaveToTexture encodes the
 * same pixels into the cache, while Load and Save carry only a word and the two sides.
 */
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/GFXViewportCapture.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Texture formats whose bytes put blue before red, and those that put alpha first.
bool IsBlueFirst(uint8 format) { return format == 2 || format == 5 || format == 6 || format == 9 || format == 10; }
bool IsAlphaFirst(uint8 format) { return format >= 7 && format <= 10; }

// A largest of 0 means that no limit is known. With a limit of 4096, 5000 becomes 4096 and 3
// becomes 8.
uint32 ClampSide(uint32 side, uint32 largest)
{
    if (side < GFXPixelMap::kMinimumSide)
        return GFXPixelMap::kMinimumSide;
    return largest && side > largest ? largest : side;
}
}

bool GFXPixelMap::Create(Resource*& resource) { return ResourceSupport::Create<GFXPixelMap>(resource, "Not enough memory to allocate pixel map."); }

GFXPixelMap::GFXPixelMap() : Resource(kResourceType)
{
    ResourceFactory* factory = GetFactory();
    // Without a factory the map has no texture, and Resize then returns false.
    pTexture = factory ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType)) : nullptr;
}

GFXPixelMap::~GFXPixelMap()
{
    if (pTexture)
        pTexture->Release();
}

void GFXPixelMap::Release()
{
    if (DropReference())
        delete this;
}

bool GFXPixelMap::SetPixelFormat(uint32 format)
{
    if (format == iPixelFormat)
        return true;
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    const bool bgra = host && host->pfnGetCaps(host->pDevice).bTextureBGRA8888;
    if (format != kPixelFormatR8G8B8A8 && !(format == kPixelFormatB8G8R8A8 && bgra))
        return false;
    iPixelFormat = format;
    // Resize returns early when the texture already has the wanted sides, so the old texture is
    // cleared first to have it made again in the new format.
    if (pTexture)
        pTexture->Clear();
    oTextureCharge.Set(0);
    Resize(iWidth, iHeight);
    return true;
}

bool GFXPixelMap::Resize(uint32 width, uint32 height)
{
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    const uint32 largest = host ? host->pfnGetCaps(host->pDevice).iMaxTextureSize : 0;
    width = ClampSide(width, largest);
    height = ClampSide(height, largest);
    // A side must also fit the map's 16-bit fields.
    width = width > 0xFFFF ? 0xFFFF : width;
    height = height > 0xFFFF ? 0xFFFF : height;
    if (!pTexture)
        return false;
    if (pTexture->GetWidth() == width && pTexture->GetHeight() == height)
        return true;
    // The product is taken in 64 bits because the byte counts built on it can pass 32. The largest
    // map, 65535 x 65535, has 4294836225 pixels, which still fits the 32-bit count passed to
    // AddEmpty.
    const uint64 count = uint64(width) * height;
    // The texture's bytes and the pixels are both the script's: either refused leaves the map as it was.
    const uint64 oldCharge = oTextureCharge.Get();
    // The charge holds the larger of the old and new sizes until the texture is made. Going from
    // 128 x 128 to 64 x 64 it stays at 65536 bytes here and drops to 16384 only after success, so
    // restoring it on failure asks for nothing more.
    if (!oTextureCharge.Set(oldCharge > count * 4 ? oldCharge : count * 4) || !aPixels.Reserve(count))
    {
        oTextureCharge.Set(oldCharge);
        ScriptBlockCharge::LogRefused("a pixel map", count * 8);
        return false;
    }
    // The memory is refused first, for nothing; the making and clearing of the pixels is paid for.
    if (!GFXPixelWork::Pay(GFXPixelWork::kAllocate, count) ||
        !pTexture->CreateRGBA({.iFormat = uint8(iPixelFormat), .iKind = GFXTexture::kKindRenderTexture, .iWidth = width, .iHeight = height}))
    {
        oTextureCharge.Set(oldCharge);
        // Gives back the room reserved above, as the map stays at its old size.
        aPixels.FreeExtra();
        return false;
    }
    oTextureCharge.Set(count * 4);
    // The sides change only once the texture exists, since CanLock compares the two. SetDirtyWhole
    // reads them, so it has to come after.
    iWidth = uint16(width);
    iHeight = uint16(height);
    SetDirtyWhole();
    aPixels.RemoveAll(false);
    // New pixels start black and clear: what the allocator left there is another map's image, or
    // other memory of the process, that a script could read back and send away.
    aPixels.AddEmpty(uint32(count), true);
    // A smaller map gives back what the larger one held.
    aPixels.FreeExtra();
    // The staging copy has the old size; UploadPixels makes a new one when an exchange needs it.
    aStaging.RemoveAll(true);
    // The exchange depends on the format the texture ended up with, so the flags are worked out
    // afresh after each creation.
    const uint8 format = pTexture->GetPixelFormat();
    iStateFlags &= uint8(~(kStateExchangeRedBlue | kStateExchangeAlpha));
    if (IsBlueFirst(format) && iPixelFormat != kPixelFormatB8G8R8A8)
        iStateFlags |= kStateExchangeRedBlue;
    if (IsAlphaFirst(format))
        iStateFlags |= kStateExchangeAlpha;
    return true;
}

bool GFXPixelMap::CanLock() const
{
    // All parts must agree before pixels are touched: SaveFile, for one, makes a map that has
    // sides but no pixels.
    return pTexture && pTexture->GetPixelFormat() && iWidth && iHeight && pTexture->GetWidth() == iWidth && pTexture->GetHeight() == iHeight &&
           aPixels.GetCount() == uint32(iWidth) * iHeight;
}

bool GFXPixelMap::Lock()
{
    if (!CanLock())
        return false;
    // The lock is a flag and not a count: a second Lock succeeds, and one Unlock ends both.
    iStateFlags |= kStateLocked;
    return true;
}

void GFXPixelMap::Unlock(bool apply)
{
    if (!IsLocked())
        return;
    if (apply)
        UploadPixels();
    iStateFlags &= uint8(~kStateLocked);
}

// Right and bottom are exclusive, so the full map runs from 0 to its width and height.
void GFXPixelMap::SetDirtyWhole()
{
    iDirtyLeft = iDirtyTop = 0;
    iDirtyRight = iWidth;
    iDirtyBottom = iHeight;
}

void GFXPixelMap::GrowDirty(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
    // The corners come in inclusive and are stored exclusive, hence the + 1. After an upload of a
    // 64 x 32 map the rectangle is 64, 32, 0, 0; a pixel at 5, 7 turns it into 5, 7, 6, 8.
    iDirtyLeft = uint16(left < iDirtyLeft ? left : iDirtyLeft);
    iDirtyTop = uint16(top < iDirtyTop ? top : iDirtyTop);
    iDirtyRight = uint16(right + 1 > iDirtyRight ? right + 1 : iDirtyRight);
    iDirtyBottom = uint16(bottom + 1 > iDirtyBottom ? bottom + 1 : iDirtyBottom);
}

// Payment is the last test in the condition, so a map that cannot be locked or has no changes
// costs nothing. A return before the end leaves the rectangle as it is, and the changes stay
// pending.
void GFXPixelMap::UploadPixels()
{
    const uint32 count = aPixels.GetCount();
    // Refused, the changes wait for a later upload.
    if (!CanLock() || (iDirtyRight <= iDirtyLeft && iDirtyBottom <= iDirtyTop) || !GFXPixelWork::Pay(GFXPixelWork::kCopy, count))
        return;
    const uint32* source = aPixels.GetData();
    if (iStateFlags & (kStateExchangeRedBlue | kStateExchangeAlpha))
    {
        // The texture wants blue before red: every pixel goes through the staging copy.
        if (aStaging.GetCount() != count)
        {
            aStaging.RemoveAll(false);
            if (aStaging.AddEmpty(count, false) == kNotFound)
            {
                ScriptBlockCharge::LogRefused("a pixel map's upload", uint64(count) * 4);
                return;
            }
        }
        for (uint32 i = 0; i < count; ++i)
        {
            const uint32 p = source[i];
            // Green and alpha stay in place while the low and third bytes trade: 0x44332211
            // becomes 0x44112233.
            aStaging[i] = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
        }
        source = aStaging.GetData();
    }
    pTexture->Update({.pPixels = reinterpret_cast<const uint8*>(source), .iPixelBytes = uint64(count) * 4, .iWidth = iWidth, .iHeight = iHeight});
    // An empty rectangle has its left and top at the far edges and its right and bottom at 0, so
    // the first GrowDirty takes on its box exactly.
    iDirtyLeft = iWidth;
    iDirtyTop = iHeight;
    iDirtyRight = iDirtyBottom = 0;
}

void GFXPixelMap::SetPixels(const uint8* pixels, uint64 byteCount)
{
    // An 8 x 8 map needs 256 bytes; bytes beyond the need are ignored.
    const uint64 needed = uint64(aPixels.GetCount()) * 4;
    if (!IsLocked() || !pixels || byteCount < needed || !GFXPixelWork::Pay(GFXPixelWork::kCopy, aPixels.GetCount()))
        return;
    std::memcpy(aPixels.GetData(), pixels, needed);
    SetDirtyWhole();
}

void GFXPixelMap::CopyPixels(const uint32* pixels, uint32 sourceWidth, uint32 sourceHeight)
{
    if (!IsLocked() || !pixels)
        return;
    const uint32 width = sourceWidth < iWidth ? sourceWidth : iWidth;
    const uint32 height = sourceHeight < iHeight ? sourceHeight : iHeight;
    if (!GFXPixelWork::Pay(GFXPixelWork::kCopy, uint64(width) * height))
        return;
    // Rows are copied one by one because the two widths may differ. With a source 100 wide and a
    // map 64 wide, row 1 is read from word 100 and written at word 64.
    for (uint32 y = 0; y < height; ++y)
        std::memcpy(aPixels.GetData() + uint64(y) * iWidth, pixels + uint64(y) * sourceWidth, uint64(width) * 4);
    iDirtyLeft = iDirtyTop = 0;
    iDirtyRight = uint16(width);
    iDirtyBottom = uint16(height);
}

void GFXPixelMap::SetPixel(uint32 x, uint32 y, uint32 color)
{
    if (!IsLocked() || x >= iWidth || y >= iHeight)
        return;
    GrowDirty(x, y, x, y);
    // The swap puts red in the low byte: the colour 0x11223344 is stored as 0x44332211.
    aPixels[x + y * uint32(iWidth)] = __builtin_bswap32(color);
}

// The result is in buffer order, not the order SetPixel takes: a pixel set as 0x112233FF reads
// back as 0xFF332211.
uint32 GFXPixelMap::GetPixel(uint32 x, uint32 y) const { return x < iWidth && y < iHeight && aPixels.GetCount() ? aPixels[x + y * uint32(iWidth)] : 0; }

void GFXPixelMap::Clear(uint32 color)
{
    if (!IsLocked() || !GFXPixelWork::Pay(GFXPixelWork::kCopy, aPixels.GetCount()))
        return;
    const uint32 word = __builtin_bswap32(color);
    for (uint32& pixel : aPixels)
        pixel = word;
    SetDirtyWhole();
}

bool GFXPixelMap::SaveToTexture(const String& name)
{
    // Names come from scripts: the line shows the start of a long one.
    const auto refuse = [&name](const char* reason)
    {
        Log::WarningF(LogCategory::kRendering, "Pixel map not saved as \"%.*s\": %s", int(name.GetCharCount() < 200 ? name.GetCharCount() : 200),
                      name.GetBuffer() ? name.GetBuffer() : "", reason);
        return false;
    };
    char format[4];
    if (!GFXViewportCapture::GetFileFormat(name.GetBuffer(), true, format) || (std::strcmp(format, "tga") != 0 && std::strcmp(format, "jpg") != 0))
        return refuse("only tga and jpg images are written");
    // From here on each way out has to clear the lock flag.
    if (!Lock())
        return refuse("the map has no pixels (it was never sized)");
    if (!GFXPixelWork::Pay(GFXPixelWork::kEncode, aPixels.GetCount(), 1))
    {
        // Clears the flag without an upload, so earlier changes stay pending.
        iStateFlags &= uint8(~kStateLocked);
        return refuse("the script's instruction budget does not cover its encoding");
    }
    // The block borrows the bytes of aPixels, so the map must not be resized until Capture has
    // returned. A row of 64 pixels gives a stride of 256.
    GFXPixelBlock block;
    block.pPixels = reinterpret_cast<const uint8*>(aPixels.GetData());
    block.iWidth = iWidth;
    block.iHeight = iHeight;
    block.iStride = uint32(iWidth) * 4;
    Buffer file;
    const bool encoded = GFXViewportCapture::Capture(block, GFXViewportCapture::kPixelFormatRGBA, 0, 0, 0, format, file);
    // The upload does not depend on the encoding, so pending changes are sent even when that
    // failed.
    UploadPixels();
    iStateFlags &= uint8(~kStateLocked);
    if (!encoded)
        return refuse("its image could not be encoded");
    return GFXTexture::StoreInCache(name, file) || refuse("the cache did not store the file");
}

bool GFXPixelMap::Load()
{
    File file;
    uint8 version = 0;
    if (!ResourceSupport::OpenForLoad(*this, file, version, kVersion))
        return false;
    // The values go into locals first, so the map's members change only after the whole record has
    // been read.
    uint32 word = 0;
    uint16 width = 0, height = 0;
    file >> word >> width >> height;
    // A cut file changes nothing.
    if (file.HasReadPastEnd())
        return false;
    // The word is kept so that Save can write it back.
    iFileWord = word;
    file.Close();
    // Resize clamps what the file says, so a side of 0 becomes 8.
    Resize(width, height);
    return true;
}

bool GFXPixelMap::SaveFile(const String& path, uint16 width, uint16 height)
{
    Resource* resource = nullptr;
    if (!Create(resource))
        return false;
    // Sized for the file only: the map has no pixels and goes with this call.
    GFXPixelMap* map = static_cast<GFXPixelMap*>(resource);
    map->SetName(path);
    // The sides are set directly because Resize would clamp them and make a texture and pixels
    // that the file does not hold.
    map->iWidth = width;
    map->iHeight = height;
    const bool saved = map->Save(path);
    map->Release();
    return saved;
}

bool GFXPixelMap::Reload() { return ResourceSupport::Reload(*this); }

bool GFXPixelMap::Save(const String& path)
{
    // The order has to match the reads in Load: word, width, height.
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) { file << iFileWord << iWidth << iHeight; });
}
}
