#pragma once

#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
class File;
}

namespace Quorin::Tools
{
// The lightmaps section of a scene file, as the writer takes it: per object its pixels, or a reference
// to the lightmap of an earlier entry.
struct SceneLightmapsDescription
{
    struct Entry
    {
        uint32 iObjectID = 0;
        // A pixel type of `SceneLightmapManager`, or its reference type: then `iKey` names the lightmap.
        uint8 iType = EngineCore::SceneLightmapManager::kTypeRGB;
        uint16 iWidth = 0;
        uint16 iHeight = 0;
        // width x height pixels of the type; none writes a pixel size of 0.
        EngineCore::Array<uint8> aPixels;
        uint32 iKey = 0;
        // When not negative, written in place of the pixel size (by tests of damaged sections alone).
        int64 iPixelSize = -1;
    };

    // 1 holds raw pixels, 2 and later zlib blocks.
    uint8 iVersion = EngineCore::SceneLightmapManager::kSectionVersion;
    EngineCore::Array<Entry> aEntries;
    // When not negative, written in place of the number of entries (by tests of damaged sections alone).
    int64 iEntryCount = -1;

    // The content key of pixels: what a reference entry names.
    static uint32 GetKey(const Entry& entry);
    // The section's content (its framing is the caller's).
    void Write(EngineCore::File& file) const;
};
}
