/*
 * Sizes, reads and writes a square byte mask; Load checks the bytes left before SetSize allocates,
 * so a size of 200 with fewer than 40000 bytes left costs no memory.
 */
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"

#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::EngineCore
{
bool TerrainMaskMap::SetSize(uint8 size)
{
    if (size == iSize)
        return true;
    // Allocated aside first, so that a failure here leaves the old mask as it was.
    Array<uint8, kMemoryTagTerrain> bytes;
    if (size && bytes.AddEmpty(uint32(size) * size) == kNotFound)
        return false;
    aBytes.RemoveAll();
    if (size)
        aBytes.Append(bytes);
    iSize = size;
    return true;
}

bool TerrainMaskMap::Load(TerrainStreamReader& reader)
{
    uint8 size = 0;
    if (!reader.Read(size))
        return false;
    const uint32 count = uint32(size) * size;
    if (!reader.Holds(count, 1) || !SetSize(size))
        return false;
    reader.GetFile().ReadBuffer(aBytes.GetData(), 1, count);
    return true;
}

void TerrainMaskMap::Save(File& file)
{
    // An empty mask passes as full too and is written as size 0.
    bool full = true;
    for (uint8 byte : aBytes)
        full = full && byte == 255;
    if (full)
    {
        aBytes.RemoveAll();
        iSize = 0;
    }
    file << iSize;
    file.WriteBuffer(aBytes.GetData(), 1, aBytes.GetCount());
}
}
