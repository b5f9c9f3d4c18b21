/*
 * Serialises the lightmaps section: the version, the entry count, then each entry's object and
 * type, followed by either a key or its sized pixels.
 */
#include "Tools/Scene/SceneLightmapsDescription.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::Tools
{
using EngineCore::SceneLightmapManager;

uint32 SceneLightmapsDescription::GetKey(const Entry& entry) { return EngineCore::Crc32::Compute(entry.aPixels.GetCount(), entry.aPixels.begin(), 0); }

void SceneLightmapsDescription::Write(EngineCore::File& file) const
{
    file << iVersion << (iEntryCount >= 0 ? uint32(iEntryCount) : aEntries.GetCount());
    for (const Entry& entry : aEntries)
    {
        file << entry.iObjectID << entry.iType;
        if (entry.iType == SceneLightmapManager::kTypeReference)
        {
            // A reference ends here, with no size or pixels, so the next entry follows directly.
            file << entry.iKey << uint32(0);
            continue;
        }
        const uint32 size = entry.aPixels.GetCount();
        // The override changes the stated size alone; the buffer below still writes the real
        // count.
        file << entry.iWidth << entry.iHeight << (entry.iPixelSize >= 0 ? uint32(entry.iPixelSize) : size);
        if (iVersion >= SceneLightmapManager::kSectionVersionCompressed)
            file.WriteCompressedBuffer(entry.aPixels.begin(), 1, size);
        else
            file.WriteBuffer(entry.aPixels.begin(), 1, size);
    }
}
}
