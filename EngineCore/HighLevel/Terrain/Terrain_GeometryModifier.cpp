/*
 * Reads, writes and releases a terrain modifier made of numbers, optional height maps and a list
 * of chunks with masks. Load and Save go through the same sequence, so their steps have to change
 * together. A height map slot may be null, and the loops over the slots test for that. A filled
 * slot holds a reference, which the destructor gives back.
 */
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
Terrain::GeometryModifier::~GeometryModifier()
{
    for (TerrainHeightMap* map : apHeightMaps)
        if (map)
            map->Release();
}

bool Terrain::GeometryModifier::LoadHeightMap(TerrainStreamReader& reader, uint32 index)
{
    uint8 kind = 0;
    if (!reader.Read(kind))
        return false;
    // Kind 0 marks an empty slot, and no name follows it.
    if (!kind)
        return true;
    String name;
    if (!reader.ReadString(name))
        return false;
    // The name has been read by now, so the stream stands at the next slot and loading can go on.
    // The test also guards the cast below, which holds only for height maps.
    if (kind != TerrainHeightMap::kResourceType)
    {
        Log::WarningF(LogCategory::kLoadSave, "Terrain geometry modifier names '%s' as a resource of kind %d, not a height map: left out", name.GetBuffer(),
                      int(kind));
        return true;
    }
    apHeightMaps[index] = static_cast<TerrainHeightMap*>(ResourceSupport::GetNamedResource(Kernel::GetInstance()->GetResourceFactory(), kind, name));
    return true;
}

bool Terrain::GeometryModifier::Load(TerrainStreamReader& reader)
{
    // The values come b, c, a.
    if (!reader.Read(aValues[1]) || !reader.Read(aValues[2]) || !reader.Read(aValues[0]))
        return false;
    for (float& value : aFloats)
        if (!reader.Read(value))
            return false;
    for (uint32 i = 0; i < kHeightMapCount; ++i)
        if (!LoadHeightMap(reader, i))
            return false;
    // A count of 10 needs at least 30 bytes: two for each index and one for each mask's size.
    uint16 count = 0;
    // Each chunk index carries its mask record, of one byte at least.
    if (!reader.Read(count) || !reader.Holds(count, 3) || !aChunks.Reserve(count))
        return false;
    for (uint32 i = 0; i < count; ++i)
    {
        uint16 chunk = 0;
        if (!reader.Read(chunk))
            return false;
        aChunks.Add(chunk);
        // A chunk listed again keeps its first mask; the record's copy is read past.
        TerrainMaskMap repeated;
        TerrainMaskMap* mask = oMasks.AddEmpty(chunk) ? oMasks.Get(chunk) : &repeated;
        // Without this mask's end the next entry cannot be found, so the load stops; the entries
        // added so far stay.
        if (!mask || !mask->Load(reader))
            return false;
    }
    return true;
}

void Terrain::GeometryModifier::Save(File& file)
{
    file << aValues[1] << aValues[2] << aValues[0];
    for (float value : aFloats)
        file << value;
    for (const TerrainHeightMap* map : apHeightMaps)
    {
        if (!map)
        {
            file << uint8(0);
            continue;
        }
        String name = map->GetName();
        ObjectRecord::StripImportPrefix(name);
        file << uint8(TerrainHeightMap::kResourceType) << name;
    }
    file << uint16(aChunks.GetCount());
    // Unlike in a vegetation layer, a chunk listed again gets its mask record each time, because
    // Load reads one for every entry.
    for (uint32 chunk : aChunks)
    {
        file << uint16(chunk);
        if (TerrainMaskMap* mask = oMasks.Get(chunk))
            mask->Save(file);
        else
            file << uint8(0);
    }
}

bool Terrain::GeometryModifier::SearchReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool loadedOnly) const
{
    // There is no early exit, as each map has to be offered to the list.
    bool added = false;
    for (const TerrainHeightMap* map : apHeightMaps)
        if (map && ResourceSupport::AppendResource(*map, TerrainHeightMap::kResourceType, kind, refs, loadedOnly))
            added = true;
    return added;
}
}
