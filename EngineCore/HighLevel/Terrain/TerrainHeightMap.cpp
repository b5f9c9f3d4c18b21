/*
 * Reads and writes a resource made of five small header values, a sample count and that many
 * floats. Load and Save go through the fields in the same order, so a change to one needs the same
 * change in the other. Load appends to the sample array instead of replacing it, which is why
 * Reload empties the array first.
 */
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"

namespace Quorin::EngineCore
{
bool TerrainHeightMap::Create(Resource*& resource) { return ResourceSupport::Create<TerrainHeightMap>(resource, "Not enough memory to allocate height map."); }

bool TerrainHeightMap::Load()
{
    SetModifying(true);
    File file;
    uint8 version = 0;
    // A newer file only draws the header's warning.
    if (!OpenForLoadAndReadHeader(file, version, kVersion))
    {
        // Modifying mode has to end on this path too.
        SetModifying(false);
        return false;
    }
    uint32 count = 0;
    file >> aValues[0] >> aValues[1] >> aValues[2] >> aBytes[0] >> aBytes[1] >> count;
    const uint32 cursor = file.GetCursor();
    // Whole floats left after the count; the cursor test keeps the unsigned subtraction from
    // wrapping. With 100 bytes left, a count of 1000 is cut to 25.
    const uint32 held = file.HasReadPastEnd() || cursor > file.GetDataSize() ? 0 : (file.GetDataSize() - cursor) / sizeof(float);
    const uint32 read = count < held ? count : held;
    if (aSamples.Reserve(uint64(aSamples.GetCount()) + read))
        for (uint32 i = 0; i < read; ++i)
        {
            float sample = 0.0f;
            file >> sample;
            aSamples.Add(sample);
        }
    file.Close();
    SetModified(true, true);
    SetModifying(false);
    return true;
}

bool TerrainHeightMap::Reload()
{
    SetModifying(true);
    aSamples.RemoveAll();
    SetModifying(false);
    return ResourceSupport::Reload(*this);
}

bool TerrainHeightMap::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) {
        file << aValues[0] << aValues[1] << aValues[2] << aBytes[0] << aBytes[1] << aSamples.GetCount();
        file.WriteBuffer(aSamples.GetData(), sizeof(float), aSamples.GetCount());
    });
}
}
