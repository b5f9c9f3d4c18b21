/*
 * Reads and writes one chunk's record: state, position, bounds, geometry map, texture names and
 * vegetation instances grouped by layer. The position lives in the chunk's scene object, so the
 * object must be set before a record is loaded. Loading checks each count against the bytes left
 * before making room, drops single instances with an unusable position, and gives up when the data
 * runs out.
 */
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::EngineCore
{
namespace
{
// The third texture name is in records from this version on.
constexpr uint8 kVersionThirdTexture = 18;
// Before it, a scale byte came before each instance's colour and stood for the colour's low byte.
constexpr uint8 kVersionInstanceColor = 30;
// A key and an instance count of four bytes each, for an entry with no instances.
constexpr uint32 kSmallestEntry = 8;
// Position, nine orientation bytes and colour, 25 in all. Records with the scale byte take 26, so
// this is a lower bound and the later reads are still checked.
constexpr uint32 kInstanceSize = 12 + 9 + 4;

enum class InstanceRead
{
    kCut,
    kRefused,
    kRead
};

// An instance placed at no number is passed over whole, so that the records after it stay in step.
InstanceRead ReadInstance(TerrainStreamReader& reader, TerrainChunk::EntityAnchor& instance)
{
    uint8 scale = 0;
    if (!reader.Holds(1, kInstanceSize))
        return InstanceRead::kCut;
    // The bytes are known to be there, so a failure here means a refused value and not the end of
    // the data.
    const bool placed = reader.Read(instance.vPosition);
    for (int8& element : instance.aOrientation)
    {
        uint8 byte = 0;
        if (!reader.Read(byte))
            return InstanceRead::kCut;
        element = int8(byte);
    }
    if (reader.GetVersion() < kVersionInstanceColor && !reader.Read(scale))
        return InstanceRead::kCut;
    if (!reader.Read(instance.iColor))
        return InstanceRead::kCut;
    // A colour of 0x11223344 with scale 0x80 becomes 0x11223380.
    if (reader.GetVersion() < kVersionInstanceColor)
        instance.iColor = (instance.iColor & ~0xFFu) | scale;
    return placed ? InstanceRead::kRead : InstanceRead::kRefused;
}
}

// Gives back the one reference that SetObject took over.
TerrainChunk::~TerrainChunk()
{
    if (pObject)
        pObject->Release();
}

// The chunk keeps no copy of its position, so one without an object is also saved with the default
// vector.
Vector3 TerrainChunk::GetPosition() const { return pObject ? pObject->GetTransform().QueryGlobalTranslation() : Vector3(); }

void TerrainChunk::SetPosition(const Vector3& position)
{
    if (!pObject)
        return;
    pObject->GetTransform().SetTranslation(position, kGlobalSpace);
    pObject->Update(true);
}

bool TerrainChunk::Load(TerrainStreamReader& reader)
{
    Vector3 position;
    if (!reader.Read(iState) || !reader.Read(position) || !reader.Read(oBox.oMin) || !reader.Read(oBox.oMax))
        return false;
    // Clears bits 1 to 4 and keeps the rest: 0x1F becomes 0x01.
    iState &= ~kStateClearedOnLoad;
    SetPosition(position);
    // A map that cannot be read stays empty; the record goes on.
    oGeometryMap.Load(reader);
    // Older records hold two names; reading a third would take bytes of the vegetation that
    // follows.
    const uint32 names = reader.GetVersion() >= kVersionThirdTexture ? kTextureCount : kTextureCount - 1;
    for (uint32 i = 0; i < names; ++i)
        reader.ReadString(aTextureNames[i]);
    return LoadVegetation(reader);
}

bool TerrainChunk::LoadVegetation(TerrainStreamReader& reader)
{
    uint32 entries = 0;
    if (!reader.Read(entries) || !reader.Holds(entries, kSmallestEntry))
        return false;
    for (uint32 e = 0; e < entries; ++e)
    {
        uint32 key = 0, count = 0;
        if (!reader.Read(key) || !reader.Read(count) || !reader.Holds(count, kInstanceSize))
            return false;
        VegetationInfos* infos = oVegetation.AddEmpty(key) ? oVegetation.Get(key) : nullptr;
        if (!infos || infos->aInstances.AddEmpty(count) == kNotFound)
            return false;
        Array<EntityAnchor, kMemoryTagTerrain>& instances = infos->aInstances;
        // Starts behind any instances the entry already had: with 5 there and 3 added, the count
        // is 8 and the first record goes to place 5.
        for (uint32 i = 0, kept = instances.GetCount() - count; i < count; ++i)
        {
            const InstanceRead read = ReadInstance(reader, instances[kept]);
            if (read == InstanceRead::kCut)
                return false;
            // Removal moves the next empty place down to this index, so kept stays where it is. If
            // the second of three records is refused, the third lands in place 1.
            if (read == InstanceRead::kRefused)
                instances.RemoveAt(kept);
            else
                ++kept;
        }
    }
    return true;
}

// Writes the newest layout, with all three names and no scale byte, so it must change together
// with the version Terrain::Save writes.
bool TerrainChunk::Save(File& file)
{
    Kernel::GetInstance()->GetHost().NotifyLongOperation();
    file << iState << GetPosition() << oBox.oMin << oBox.oMax;
    oGeometryMap.Save(file);
    for (const String& name : aTextureNames)
        file << name;
    file << oVegetation.GetCount();
    for (uint32 e = 0; e < oVegetation.GetCount(); ++e)
    {
        const VegetationInfos& infos = oVegetation.GetAt(e);
        // The key is the index of the vegetation layer. An entry without instances is written too,
        // with a count of 0.
        file << oVegetation.GetKeyAt(e) << infos.aInstances.GetCount();
        for (const EntityAnchor& instance : infos.aInstances)
        {
            file << instance.vPosition;
            file.WriteBuffer(instance.aOrientation, 1, sizeof(instance.aOrientation));
            // The sort key is left out, as it depends on the camera.
            file << instance.iColor;
        }
    }
    return true;
}
}
