/*
 * Stands in for the texture part of a graphics device. The constructor fills a table of callbacks,
 * points GFXTexture at it and registers the resource factory; the destructor clears both
 * registrations, so two living instances would disturb each other. Texture calls then end up in
 * public lists that a test reads: creations go through Create, which refuses what the capabilities
 * rule out, and updates through Write, which edits the bytes of the recorded creation. Textures,
 * render buffers and framebuffers draw their names from one counter, so a name stands for one
 * object across the lists.
 */
#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A device for textures that records what it is asked to create instead of calling GL, installed
// while it lives together with a resource factory that makes textures. Its capabilities start as a
// device without any compressed format; tests switch them.
class RecordingTextureHost
{
public:
    // Describes textures and render buffers alike. A render buffer is recorded with its format in
    // both format fields, one level and no data. The lists are filled by position, so the order of
    // the fields matters; iDepth comes last with a default so that a render buffer can leave it
    // out.
    struct Upload
    {
        uint8 iFormat;
        uint8 iSource;
        uint32 iWidth;
        uint32 iHeight;
        uint32 iLevels;
        std::vector<uint8> aData;
        uint32 iName;
        uint32 iDepth = 1;
    };
    // The region of one update as it was asked for, filled by position. It is recorded even when
    // Write finds no texture to apply it to.
    struct Update
    {
        uint32 iName;
        int32 iLevel;
        uint32 iX, iY, iWidth, iHeight;
        uint32 iDataSize;
    };

    RecordingTextureHost()
    {
        oCaps.bMipmaps = true;
        oCaps.bNonPowerOfTwoTextures = true;
        oCaps.bFramebufferObjects = true;
        oCaps.iMaxTextureSize = 2048;
        // The callbacks capture nothing and get this object back through their first argument. The
        // table therefore holds the object's own address.
        oHost.pDevice = this;
        oHost.pfnIsInitialized = [](const void* self) { return static_cast<const RecordingTextureHost*>(self)->bInitialized; };
        oHost.pfnGetCaps = [](const void* self) -> const GFXDeviceCaps& { return static_cast<const RecordingTextureHost*>(self)->oCaps; };
        oHost.pfnCreateTextureObject = [](void* self, uint32& slot, const GFXTextureObjectSettings& settings)
        { return static_cast<RecordingTextureHost*>(self)->Create(slot, settings); };
        oHost.pfnUpdateTextureObject = [](void* self, uint32 name, const GFXTextureUpdateSettings& settings)
        {
            static_cast<RecordingTextureHost*>(self)->aUpdates.push_back(
                {name, settings.iLevel, settings.iX, settings.iY, settings.iWidth, settings.iHeight, settings.iDataSize});
            static_cast<RecordingTextureHost*>(self)->Write(name, settings);
            return true;
        };
        // The name is noted before the slot is cleared. The entry in aUploads stays, so a test can
        // still look at the bytes of a destroyed texture.
        oHost.pfnDestroyTextureObject = [](void* self, uint32& slot) {
            static_cast<RecordingTextureHost*>(self)->aDestroyed.push_back(slot);
            slot = 0;
        };
        // Goes to its own list, not to aDestroyed, so a test can tell storage handed back from
        // storage deleted.
        oHost.pfnReleaseTextureStorage = [](void* self, GFXTextureObject& storage) {
            static_cast<RecordingTextureHost*>(self)->aReleased.push_back(storage.iName);
            storage.iName = 0;
        };
        oHost.pfnCreateRenderBuffer = [](void* self, uint32& slot, uint8 format, uint32 width, uint32 height, uint32) {
            RecordingTextureHost& host = *static_cast<RecordingTextureHost*>(self);
            slot = host.iNextName++;
            host.aRenderBuffers.push_back({format, format, width, height, 1, {}, slot});
            return true;
        };
        oHost.pfnDestroyRenderBuffer = [](void* self, uint32& slot) {
            static_cast<RecordingTextureHost*>(self)->aDestroyed.push_back(slot);
            slot = 0;
        };
        oHost.pfnCreateRenderTextureFramebuffer = [](void* self, const GFXTextureObject* color, const GFXTextureObject* depth, uint32& handle) {
            RecordingTextureHost& host = *static_cast<RecordingTextureHost*>(self);
            // Needs at least one attachment. A refusal gives handle 0, uses up no name and records
            // nothing.
            handle = host.bFramebuffers && (color || depth) ? host.iNextName++ : 0;
            if (handle)
                host.aFramebuffers.push_back(handle);
            return handle != 0;
        };
        oHost.pfnDestroyRenderTextureFramebuffer = [](void* self, uint32& handle) {
            static_cast<RecordingTextureHost*>(self)->aDestroyedFramebuffers.push_back(handle);
            handle = 0;
        };
        oHost.iPreferred16BitFormat = 22;
        oHost.iPreferred24BitFormat = 1;
        oHost.iPreferred32BitFormat = 3;
        GFXTexture::SetDeviceHost(&oHost);
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
    }
    ~RecordingTextureHost()
    {
        // Runs before the members are destroyed, so neither registration is left pointing at a
        // dead host or factory.
        GFXTexture::SetDeviceHost(nullptr);
        CoreServices::SetResourceFactory(nullptr);
    }
    // A copy would carry a table whose pDevice still points at the first object, and its
    // destructor would clear the registrations of that object.
    RecordingTextureHost(const RecordingTextureHost&) = delete;
    RecordingTextureHost& operator=(const RecordingTextureHost&) = delete;

    // A new empty texture of the factory, unnamed.
    GFXTexture* NewTexture() { return static_cast<GFXTexture*>(oFactory.CreateTemporaryResource(GFXTexture::kResourceType)); }

    // Handed out by reference, so a change made by a test counts from the next creation on.
    GFXDeviceCaps oCaps;
    bool bInitialized = true;
    std::vector<Upload> aUploads;
    std::vector<Upload> aRenderBuffers;
    std::vector<Update> aUpdates;
    // Names of textures and of render buffers, in the order they were destroyed.
    std::vector<uint32> aDestroyed;
    // Storage of streamed textures handed back for reuse.
    std::vector<uint32> aReleased;
    // Set to false to make framebuffer creation fail.
    bool bFramebuffers = true;
    std::vector<uint32> aFramebuffers;
    std::vector<uint32> aDestroyedFramebuffers;
    // Creations asked for with fewer bytes than their levels take.
    uint32 iShortData = 0;
    GFXTextureHost oHost;
    ResourceFactory oFactory;

private:
    // Keeps the texture's bytes as the update leaves them (storage made without pixels starts as
    // zeros), for plain pixels of the texture's own format.
    void Write(uint32 name, const GFXTextureUpdateSettings& settings)
    {
        for (Upload& upload : aUploads)
        {
            const uint32 bytesPerPixel = GFXTexture::GetBytesPerPixel(upload.iFormat);
            // Names are not reused, so at most one entry matches. An update in another format than
            // the texture's, or a format without a whole number of bytes per pixel, leaves the
            // bytes as they were.
            if (upload.iName != name || upload.iFormat != settings.iSourceFormat || !bytesPerPixel)
                continue;
            const uint32 level = settings.iLevel < 0 ? 0 : uint32(settings.iLevel);
            uint64 offset = 0, total = 0;
            uint32 levelWidth = 0;
            // Walks the mip chain, halving each side down to 1, to find where the level starts and
            // how wide it is. An 8 × 4 texture of 4 levels goes 8 × 4, 4 × 2, 2 × 1, 1 × 1; at 4
            // bytes per pixel, tightly packed, level 1 starts at byte 128 and the total is 172.
            for (uint32 l = 0, w = upload.iWidth, h = upload.iHeight; l < upload.iLevels; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
            {
                if (l == level)
                {
                    offset = total;
                    levelWidth = w;
                }
                total += GFXTexture::GetLevelBytes(upload.iFormat, w, h);
            }
            upload.aData.resize(total, 0);
            const auto* source = static_cast<const uint8*>(settings.pData);
            for (uint32 row = 0; row < settings.iHeight; ++row)
            {
                // The source rows are packed without padding, while the target rows are levelWidth
                // apart. With offset 128, a level 4 wide, 4 bytes per pixel and a region at (1,
                // 1), the first row lands at 128 + (1 * 4 + 1) * 4 = 148.
                const uint64 at = offset + (uint64(settings.iY + row) * levelWidth + settings.iX) * bytesPerPixel;
                const uint64 rowBytes = uint64(settings.iWidth) * bytesPerPixel;
                // A row that would end past the last level is dropped, which keeps the copy inside
                // aData.
                if (at + rowBytes <= total)
                    std::memcpy(upload.aData.data() + at, source + row * rowBytes, rowBytes);
            }
        }
    }

    // As the device: the pair must match, the compressed formats and volumes need their capability;
    // the data must hold every level (every slice of a volume's one level).
    bool Create(uint32& slot, const GFXTextureObjectSettings& settings)
    {
        // Cleared first, so that a refused creation leaves 0 in the slot.
        slot = 0;
        const uint8 format = settings.iFormat, source = settings.iSourceFormat;
        const uint32 width = settings.iWidth, height = settings.iHeight, levels = settings.iLevelCount;
        const void* data = settings.pData;
        // Depth formats may differ from their source format and are exempt from the size check
        // below.
        const bool depth = format >= 14 && format <= 17;
        // Format 12, for instance, is refused while bTextureDXT is off, and a volume of depth 4
        // needs bTexture3D and exactly one level. These refusals are not counted in iShortData.
        if ((settings.iDepth > 1 && (!oCaps.bTexture3D || levels != 1)) || (format != source && !depth) || (format >= 11 && format <= 13 && !oCaps.bTextureDXT) ||
            (format >= 18 && format <= 21 && !oCaps.bTexturePVRTC) || (format == 23 && !oCaps.bTextureETC1) ||
            ((format == 29 || format == 30) && !oCaps.bTextureATC))
            return false;
        // Adds up the whole mip chain. A 4 × 4 texture of 3 levels at 4 bytes per pixel needs 64 +
        // 16 + 4 = 84 bytes, so 64 bytes of data are counted as short and refused. Null data asks
        // for storage without pixels and is let through.
        uint64 needed = 0;
        for (uint32 level = 0, w = width, h = height; level < levels; ++level, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
            needed += GFXTexture::GetLevelBytes(format, w, h) * settings.iDepth;
        if (data && !depth && needed > settings.iDataSize)
        {
            ++iShortData;
            return false;
        }
        // The name is taken after the checks, so refused creations leave no gaps in the numbering.
        slot = iNextName++;
        const uint8* bytes = static_cast<const uint8*>(data);
        aUploads.push_back(
            {format, source, width, height, levels, bytes ? std::vector<uint8>(bytes, bytes + needed) : std::vector<uint8>(), slot, settings.iDepth});
        return true;
    }

    // Starts at 1 because 0 in a slot means that there is no object.
    uint32 iNextName = 1;
};
}
