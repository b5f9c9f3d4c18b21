/*
 * Keeps two tables: object ID to content key, and content key to lightmap, so that objects with
 * equal pixels share one texture. A lightmap counts the objects mapped to it and is freed when the
 * last mapping goes. `Load` first scans the whole section without changing anything, then rewinds
 * and hands each entry to `LoadEntry`, which inflates the pixels and passes them to
 * `SetObjectLightmap`. `Save` prunes stale mappings, then writes each lightmap in full for the
 * first object that uses it and as a reference for later ones.
 */
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Object ID, type byte and the smallest rest of an entry (a reference's key and word, or a full
// entry's sides and pixel size).
constexpr uint32 kSmallestEntry = 4 + 1 + 8;
// zlib never packs more than this many bytes into one byte of its stream.
constexpr uint64 kMaxInflateRatio = 1032;
// The game's option word kOptionMaxLightmapSize (the game's own table lies above this room).
constexpr uint32 kMaxLightmapSizeOption = 33;

// An image block of the texture code's scratch, freed when it goes; none for 0 bytes or past the
// image limit.
struct Scratch
{
    explicit Scratch(uint64 size) : pData(ImageUtils::AllocateScratch(size)), iSize(pData ? uint32(size) : 0) {}
    ~Scratch() { ImageUtils::FreeScratch(pData, iSize); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Must stay declared before `iSize`: members are initialised in declaration order, and `iSize`
    // is worked out from this pointer. A failed allocation therefore gives a size of 0.
    uint8* pData;
    uint32 iSize;
};

// Unknown types do not get this far: `SetObjectLightmap` refuses them because their pixel size is
// 0, so the default case stands for `kTypeRGB`.
uint8 TextureFormat(uint32 type)
{
    switch (type)
    {
    case SceneLightmapManager::kTypeRGB565: return ImageUtils::kFormatRGB565;
    case SceneLightmapManager::kTypeLuminance: return ImageUtils::kFormatLuminance;
    default: return ImageUtils::kFormatRGB;
    }
}

// The device's largest side (0 without a device), lowered to the game's kOptionMaxLightmapSize;
// `allowed` false when the game wants no lightmap textures.
uint32 TextureSizeLimit(bool& allowed)
{
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    uint32 limit = host && host->pfnGetCaps ? host->pfnGetCaps(host->pDevice).iMaxTextureSize : 0;
    allowed = true;
    const Kernel* kernel = Kernel::GetInstance();
    if (const Game* game = kernel->GetCurrentGame(); game && kernel->GetHooks().pfnGetGameOption)
    {
        // A device side of 4096 and an option of 1000 give min(4096, 1024) = 1024. Option 0 clears
        // `allowed` and also brings the limit to 0. Without a running game or the hook, the
        // device's side stands.
        const uint32 option = kernel->GetHooks().pfnGetGameOption(game, kMaxLightmapSizeOption);
        allowed = option != 0;
        limit = std::min(limit, SceneLightmapManager::RoundToPowerOfTwo(option));
    }
    return limit;
}
}

// One entry of the section as it stands in the file: its block is left where it is.
struct SceneLightmapManager::Entry
{
    uint32 iObjectID = 0;
    uint8 iType = 0;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    uint32 iPixelSize = 0;
    uint32 iKey = 0;
    const uint8* pBlock = nullptr;
    uint32 iBlockSize = 0;

    // Reads the entry at the cursor, whose bytes end at `end`. Null when it fits, else what is wrong
    // with it (and `value` the number at fault).
    const char* Read(File& file, uint32 end, uint8 version, uint32& value)
    {
        // Gives 0 once the cursor has passed `end`, where the plain subtraction would wrap to a
        // huge count.
        const auto left = [&file, end] { return file.GetCursor() <= end ? end - file.GetCursor() : 0u; };
        if (left() < kSmallestEntry)
            return "entry cut short at byte";
        file >> iObjectID >> iType;
        if (iType == kTypeReference)
        {
            // The second word carries nothing, but it has to be read to reach the next entry.
            uint32 unused = 0;
            file >> iKey >> unused;
            return nullptr;
        }
        file >> iWidth >> iHeight >> iPixelSize;
        value = iType;
        const uint32 bytesPerPixel = GetBytesPerPixel(iType);
        if (!bytesPerPixel)
            return "unknown pixel type";
        value = iPixelSize;
        // An entry without pixels ends here: no compressed length and no block follow it.
        if (!iPixelSize)
            return nullptr;
        // Worked out in 64 bits, since two 16-bit sides times 3 bytes can pass 32 bits.
        if (uint64(iWidth) * iHeight * bytesPerPixel != iPixelSize)
            return "pixel size disagrees with the lightmap's sides";
        if (iPixelSize > ImageUtils::kMaxImageBytes)
            return "pixel size too large";
        iBlockSize = iPixelSize;
        if (version >= kSectionVersionCompressed)
        {
            if (left() < 4)
                return "compressed length cut short at pixel size";
            file >> iBlockSize;
            value = iBlockSize;
            // Turns down a length that could not inflate to the pixels, before memory is set aside
            // for them. A 32 x 32 RGB lightmap has 3072 bytes: 2 stored bytes reach at most 2064
            // and fail, 3 reach 3096 and pass.
            if (uint64(iBlockSize) * kMaxInflateRatio < iPixelSize)
                return "compressed length too short for its pixels";
        }
        if (left() < iBlockSize)
            return "pixels run past the section: length";
        // Points into the file's own data, so the entry owns nothing and is of use only while that
        // data is there.
        pBlock = file.ReadInPlace(1, iBlockSize);
        return nullptr;
    }
};

uint32 SceneLightmapManager::GetBytesPerPixel(uint32 type)
{
    switch (type)
    {
    case kTypeRGB: return 3;
    case kTypeRGB565: return 2;
    case kTypeLuminance: return 1;
    default: return 0;
    }
}

// 300 gives 256 (44 above it, 212 below 512), 384 is halfway and gives 256, and 400 gives 512. 0
// and 1 come back unchanged.
uint32 SceneLightmapManager::RoundToPowerOfTwo(uint32 value)
{
    if (value <= 1)
        return value;
    uint32 lower = 1;
    // Comparing with half the value keeps `lower` from overflowing. The check after the loop does
    // the same for `lower * 2`, so values from 0x80000000 up give 0x80000000.
    while (lower <= value / 2)
        lower *= 2;
    if (lower == value || lower >= 0x80000000u)
        return lower;
    return value - lower <= lower * 2 - value ? lower : lower * 2;
}

Object* SceneLightmapManager::FindLightmapCarrier(uint32 objectID, GFXMeshInstance*& instance) const
{
    Object* object = pScene ? pScene->FindObject(objectID) : nullptr;
    const ObjectShapeAttributes* shape = object && object->HasType(Object::kTypeShape) ? object->GetShapeAttributes() : nullptr;
    instance = shape ? shape->GetMeshInstance() : nullptr;
    // An instance without a mesh leaves `instance` set although the result is null, so callers
    // must go by the result.
    return instance && instance->GetMesh() ? object : nullptr;
}

const SceneLightmapManager::Lightmap* SceneLightmapManager::GetObjectLightmap(uint32 objectID) const
{
    const uint32* key = oObjectLightmaps.Get(objectID);
    return key ? oLightmaps.Get(*key) : nullptr;
}

bool SceneLightmapManager::GetObjectLightmapKey(uint32 objectID, uint32& key) const
{
    const uint32* found = oObjectLightmaps.Get(objectID);
    // 0 can also be a real CRC-32, so only the return value tells whether the object has a
    // lightmap.
    key = found ? *found : 0;
    return found != nullptr;
}

bool SceneLightmapManager::MapObject(uint32 objectID, uint32 key, GFXMeshInstance* instance)
{
    // The lightmap must already be in its table, and both callers drop the object's old mapping
    // first. The user count rises only once the mapping is stored, which keeps it equal to the
    // number of mappings. With a null `instance` the texture is left to the caller.
    Lightmap* lightmap = oLightmaps.Get(key);
    if (!lightmap || !oObjectLightmaps.Add(objectID, key))
        return false;
    ++lightmap->iUsers;
    if (instance)
        instance->SetLightmapTexture(lightmap->pTexture);
    return true;
}

bool SceneLightmapManager::SetObjectLightmap(uint32 objectID, uint32 type, uint32 width, uint32 height, const uint8* pixels)
{
    return SetObjectLightmap(objectID, type, width, height, pixels, nullptr, 0);
}

bool SceneLightmapManager::SetObjectLightmap(uint32 objectID, uint32 type, uint32 width, uint32 height, const uint8* pixels, const uint8* compressed,
                                             uint32 compressedSize)
{
    // Done before the checks, so a refused call still leaves the object without a mapping.
    RemoveObjectLightmap(objectID);
    GFXMeshInstance* instance = nullptr;
    const uint64 size = uint64(width) * height * GetBytesPerPixel(type);
    // An unknown type fails here too, as its size is 0. The sides must fit 16 bits because both
    // `Lightmap` and the file store them that way.
    if (!FindLightmapCarrier(objectID, instance) || !pixels || !size || width > 0xFFFF || height > 0xFFFF || size > ImageUtils::kMaxImageBytes)
        return false;
    // Taken from the raw pixels, not the zlib stream, so equal pixels share a lightmap however
    // they were packed.
    const uint32 key = Crc32::Compute(uint32(size), pixels, 0);
    if (oLightmaps.Contains(key))
        return MapObject(objectID, key, instance);

    Lightmap lightmap;
    lightmap.iType = type;
    lightmap.iWidth = uint16(width);
    lightmap.iHeight = uint16(height);
    // The block a save writes back: the file's own, or the pixels packed as a save packs them.
    Scratch packed(compressed ? 0 : size + size / 1000 + 32);
    // Goes in as the room in `packed` and comes back as the stream's length. The room is larger
    // than the pixels because zlib can make data grow slightly: 64 x 64 RGB has 12288 bytes and
    // gets 12288 + 12 + 32 = 12332.
    uint32 packedSize = packed.iSize;
    if (!compressed && packed.pData && Compression::ZlibCompress(pixels, uint32(size), packed.pData, &packedSize))
    {
        compressed = packed.pData;
        compressedSize = packedSize;
    }
    // The lightmap needs a block of its own: `packed` is freed on return, and a caller's stream
    // belongs to the caller.
    lightmap.pCompressedPixels = compressed ? Memory::AllocateArray<uint8>(compressedSize, kMemoryTagTextures, __FILE__, __LINE__) : nullptr;
    if (lightmap.pCompressedPixels)
    {
        std::memcpy(lightmap.pCompressedPixels, compressed, compressedSize);
        lightmap.iCompressedSize = compressedSize;
    }
    else
        Log::WarningF(LogCategory::kLoadSave, "Lightmap of object %#.8x in scene '%s' cannot be kept for saving: no memory for its pixels", objectID,
                      pScene->GetName().GetBuffer());
    // The result is not checked: without a texture the lightmap is still mapped and can still be
    // saved.
    CreateTexture(lightmap, pixels);
    if (!oLightmaps.Add(key, lightmap))
    {
        // The table did not take the entry, so this local is the sole owner of the pixels and the
        // texture reference.
        FreeLightmap(lightmap);
        return false;
    }
    bool allowed = true;
    TextureSizeLimit(allowed);
    // A null texture is set only when the game allows no lightmap textures. If the texture merely
    // could not be made, the instance keeps the one it shows. `MapObject` gets no instance, so
    // that it does not undo this choice.
    if (lightmap.pTexture || !allowed)
        instance->SetLightmapTexture(lightmap.pTexture);
    return MapObject(objectID, key, nullptr);
}

// Spreads 5-6-5 pixels to RGB if they must shrink, shrinks them to the limit, then makes the
// texture from the result. `lightmap` changes only on success, and its stored sides stay those of
// the full pixels, which a save needs.
bool SceneLightmapManager::CreateTexture(Lightmap& lightmap, const uint8* pixels) const
{
    bool allowed = true;
    const uint32 limit = TextureSizeLimit(allowed);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (!allowed || !limit || !factory)
        return false;
    uint8 format = TextureFormat(lightmap.iType);
    uint32 width = lightmap.iWidth, height = lightmap.iHeight;
    const bool resample = width > limit || height > limit;
    // Averaging works on whole channels: packed 5-6-5 pixels are spread to bytes first.
    const bool spread = resample && lightmap.iType == kTypeRGB565;
    Scratch expanded(spread ? uint64(width) * height * 3 : 0);
    if (spread)
    {
        if (!expanded.pData || !ImageUtils::ExpandRGB565(width, height, 3, reinterpret_cast<const uint16*>(pixels), expanded.pData))
            return false;
        pixels = expanded.pData;
        format = ImageUtils::kFormatRGB;
    }
    // Each side is held to the limit by itself: with a limit of 1024, 2048 x 512 becomes 1024 x
    // 512.
    const uint32 newWidth = std::min(width, limit), newHeight = std::min(height, limit);
    Scratch resized(resample ? uint64(newWidth) * newHeight * GFXTexture::GetBytesPerPixel(format) : 0);
    if (resample)
    {
        if (!resized.pData)
            return false;
        ImageUtils::Resize(width, height, GFXTexture::GetBytesPerPixel(format), pixels, newWidth, newHeight, resized.pData);
        pixels = resized.pData;
        width = newWidth;
        height = newHeight;
    }
    GFXTexture* texture = static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType));
    if (!texture)
        return false;
    if (!texture->Create({.iFormat = format,
                          .iWidth = width,
                          .iHeight = height,
                          .pPixels = pixels,
                          .iPixelBytes = GFXTexture::GetLevelBytes(format, width, height)}))
    {
        texture->Release();
        return false;
    }
    // The reference from the factory passes to the lightmap, and `FreeLightmap` gives it back.
    lightmap.pTexture = texture;
    return true;
}

void SceneLightmapManager::FreeLightmap(Lightmap& lightmap)
{
    Memory::FreeArray(lightmap.pCompressedPixels, lightmap.iCompressedSize, kMemoryTagTextures);
    if (lightmap.pTexture)
        lightmap.pTexture->Release();
    lightmap = Lightmap();
}

void SceneLightmapManager::RemoveObjectLightmap(uint32 objectID)
{
    uint32 at = 0;
    if (!oObjectLightmaps.SearchIndex(objectID, at))
        return;
    // Read before the removal, since the key is the only way from the object to its lightmap.
    const uint32 key = oObjectLightmaps.GetAt(at);
    oObjectLightmaps.RemoveAt(at);
    // With two users the count drops to 1 and the lightmap stays; with one it drops to 0 and the
    // lightmap is freed below. `at` now indexes the lightmap table.
    if (!oLightmaps.SearchIndex(key, at) || --oLightmaps.GetAt(at).iUsers)
        return;
    FreeLightmap(oLightmaps.GetAt(at));
    oLightmaps.RemoveAt(at);
}

void SceneLightmapManager::PruneObjectLightmaps()
{
    // Counts down because `RemoveObjectLightmap` takes the current entry out of this same table.
    for (uint32 i = oObjectLightmaps.GetCount(); i-- > 0;)
    {
        const uint32 objectID = oObjectLightmaps.GetKeyAt(i);
        GFXMeshInstance* instance = nullptr;
        bool coordinates = false;
        if (FindLightmapCarrier(objectID, instance))
        {
            // The mesh and the instance may disagree on the number of subsets, so only those known
            // to both are asked. One subset with lightmap coordinates is enough to keep the
            // mapping.
            const uint32 subsets = std::min(instance->GetMesh()->GetSubsetCount(), instance->GetLightmapUVBufferCount());
            for (uint32 s = 0; s < subsets && !coordinates; ++s)
                coordinates = instance->GetSubsetLightmapUVBuffer(s) != nullptr;
        }
        if (!coordinates)
            RemoveObjectLightmap(objectID);
    }
}

void SceneLightmapManager::Clear()
{
    // User counts do not matter here, as both tables are emptied together. Textures set on mesh
    // instances are left alone.
    for (uint32 i = 0; i < oLightmaps.GetCount(); ++i)
        FreeLightmap(oLightmaps.GetAt(i));
    oLightmaps.RemoveAll();
    oObjectLightmaps.RemoveAll();
}

// Files ------------------------------------------------------------------------------------------

void SceneLightmapManager::WarnDamaged(const char* what, uint32 value) const
{
    Log::WarningF(LogCategory::kLoadSave, "Lightmaps section of scene '%s' is damaged (%s %u): its lightmaps are left out", pScene->GetName().GetBuffer(), what,
                  value);
}

bool SceneLightmapManager::ScanSection(File& file, uint32 end, uint8 version, uint32 count) const
{
    // Checked in 64 bits before the loop, so a huge count is refused at once: 1000 entries need at
    // least 13000 bytes.
    if (uint64(count) * kSmallestEntry > (file.GetCursor() <= end ? end - file.GetCursor() : 0u))
    {
        WarnDamaged("entry count beyond its bytes:", count);
        return false;
    }
    for (uint32 i = 0; i < count; ++i)
    {
        Entry entry;
        // The entry's start, which the warning reports if the entry is cut short; `Read`
        // overwrites it for other faults.
        uint32 value = file.GetCursor();
        if (const char* fault = entry.Read(file, end, version, value))
        {
            WarnDamaged(fault, value);
            return false;
        }
    }
    return true;
}

void SceneLightmapManager::LoadEntry(uint8 version, const Entry& entry)
{
    GFXMeshInstance* instance = nullptr;
    if (entry.iType == kTypeReference)
    {
        // `MapObject` expects the object to have no mapping, so an older one goes first, even if
        // the reference then turns out to name nothing.
        RemoveObjectLightmap(entry.iObjectID);
        // A key that no earlier entry defined maps nothing: every mapping names a lightmap.
        if (!MapObject(entry.iObjectID, entry.iKey, nullptr))
        {
            Log::WarningF(LogCategory::kLoadSave, "Lightmap of object %#.8x in scene '%s' names no lightmap of the section (key %#.8x)", entry.iObjectID,
                          pScene->GetName().GetBuffer(), entry.iKey);
            return;
        }
        if (FindLightmapCarrier(entry.iObjectID, instance))
            instance->SetLightmapTexture(oLightmaps.Get(entry.iKey)->pTexture);
        return;
    }
    // `Save` writes such an entry for a lightmap whose pixels could not be kept. It changes
    // nothing for the object.
    if (!entry.iPixelSize)
        return;
    if (!FindLightmapCarrier(entry.iObjectID, instance))
    {
        RemoveObjectLightmap(entry.iObjectID);
        return;
    }
    // Into aligned memory either way: 5-6-5 pixels are read as 16-bit values.
    Scratch pixels(entry.iPixelSize);
    // Room on the way in, bytes written on the way out. A stream that inflates to fewer bytes than
    // the entry states is turned down as well.
    uint32 produced = pixels.iSize;
    const bool compressed = version >= kSectionVersionCompressed;
    if (pixels.pData && !compressed)
        std::memcpy(pixels.pData, entry.pBlock, produced);
    else if (!pixels.pData || !Compression::ZlibUncompress(entry.pBlock, entry.iBlockSize, pixels.pData, &produced) || produced != entry.iPixelSize)
    {
        Log::WarningF(LogCategory::kLoadSave, "Lightmap of object %#.8x in scene '%s' is left out: its %u stored bytes do not give its %u pixel bytes",
                      entry.iObjectID, pScene->GetName().GetBuffer(), entry.iBlockSize, entry.iPixelSize);
        RemoveObjectLightmap(entry.iObjectID);
        return;
    }
    // A compressed block is handed on so that a save can write the same bytes again. Raw pixels go
    // without one and are packed by `SetObjectLightmap`.
    SetObjectLightmap(entry.iObjectID, entry.iType, entry.iWidth, entry.iHeight, pixels.pData, compressed ? entry.pBlock : nullptr,
                      compressed ? entry.iBlockSize : 0);
}

bool SceneLightmapManager::Load(File& file, uint32 end)
{
    // An empty section is valid and maps nothing. Damage also returns true, after a warning, so
    // that the scene still loads.
    if (file.GetCursor() >= end)
        return true;
    uint8 version = 0;
    uint32 count = 0;
    // The version byte and the 32-bit count take 5 bytes.
    if (end - file.GetCursor() < 5)
    {
        WarnDamaged("header cut short at byte", file.GetCursor());
        return true;
    }
    file >> version >> count;
    const uint32 first = file.GetCursor();
    if (!ScanSection(file, end, version, count))
        return true;
    // The scan moved the cursor through the entries, so the second pass starts again from the
    // first one.
    file.SetCursor(first);
    for (uint32 i = 0; i < count; ++i)
    {
        Entry entry;
        uint32 value = 0;
        // The result can be ignored: the scan has already accepted these same bytes with the same
        // `end` and version.
        entry.Read(file, end, version, value);
        LoadEntry(version, entry);
    }
    return true;
}

bool SceneLightmapManager::Save(File& file)
{
    // Has to come before the count is written, or the count would include mappings that are then
    // dropped.
    PruneObjectLightmaps();
    file << kSectionVersion << oObjectLightmaps.GetCount();
    // Keys already written in full: later objects refer to them.
    IntegerHashTable<uint8> written;
    for (uint32 i = 0; i < oObjectLightmaps.GetCount(); ++i)
    {
        const uint32 key = oObjectLightmaps.GetAt(i);
        // The lookup finds a lightmap for every mapping, because `MapObject` refuses keys that
        // have none and a lightmap goes only with its last user.
        const Lightmap& lightmap = *oLightmaps.Get(key);
        file << oObjectLightmaps.GetKeyAt(i);
        if (written.Contains(key))
        {
            // The zero word brings a reference to the 13 bytes that `kSmallestEntry` counts on.
            file << kTypeReference << key << uint32(0);
            continue;
        }
        written.Add(key, 0);
        // Without kept pixels the size is written as 0 and the entry ends there, which is how
        // `Entry::Read` expects it.
        const uint32 pixelSize = lightmap.pCompressedPixels ? uint32(lightmap.iWidth) * lightmap.iHeight * GetBytesPerPixel(lightmap.iType) : 0;
        file << uint8(lightmap.iType) << lightmap.iWidth << lightmap.iHeight << pixelSize;
        if (pixelSize)
        {
            file << lightmap.iCompressedSize;
            file.WriteBuffer(lightmap.pCompressedPixels, 1, lightmap.iCompressedSize);
        }
    }
    return true;
}
}
