#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainGeometryMap.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <limits>

namespace Quorin::EngineCore
{
class File;
class Object;
class TerrainStreamReader;

// One square of the terrain grid: its bounds, its scene object (placed at the chunk's position), its
// height and normal grid, its texture names and its vegetation instances by layer.
class TerrainChunk
{
public:
    static constexpr uint32 kTextureCount = 3;
    // State bits cleared after reading.
    static constexpr uint32 kStateClearedOnLoad = 0x1E;
    // The fewest bytes a chunk record can take, for bounding counts.
    static constexpr uint32 kSmallestRecord = 4 + 12 + 24 + 7 + 8 + 4;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    struct EntityAnchor
    {
        Vector3 vPosition;
        int8 aOrientation[9] = {};
        uint32 iColor = 0;
        float fSortKey = 0.0f;
    };

    struct VegetationInfos
    {
        Vector3 vLastSortPosition;
        Array<EntityAnchor, kMemoryTagTerrain> aInstances;
    };

    using VegetationTable = IntegerHashTable<VegetationInfos, kMemoryTagTerrain>;

    // A squared distance to sort by: positions from a file may make it NaN, which would break the
    // sort's order; it then counts as the farthest.
    [[nodiscard]] static float ToSortKey(float distance) { return distance == distance ? distance : kInfinity; }

    TerrainChunk() = default;
    ~TerrainChunk();
    TerrainChunk(const TerrainChunk&) = delete;
    TerrainChunk& operator=(const TerrainChunk&) = delete;

    // Takes the new object's one reference.
    void SetObject(Object* object) { pObject = object; }
    [[nodiscard]] Object* GetObject() const { return pObject; }
    [[nodiscard]] Vector3 GetPosition() const;
    void SetPosition(const Vector3& position);
    [[nodiscard]] const Box& GetBox() const { return oBox; }
    void SetBox(const Box& box) { oBox = box; }
    [[nodiscard]] uint32 GetState() const { return iState; }
    [[nodiscard]] TerrainGeometryMap& GetGeometryMap() { return oGeometryMap; }
    [[nodiscard]] const TerrainGeometryMap& GetGeometryMap() const { return oGeometryMap; }
    [[nodiscard]] const String& GetTextureName(uint32 index) const { return aTextureNames[index]; }
    void SetTextureName(uint32 index, const String& name) { aTextureNames[index] = name; }
    [[nodiscard]] VegetationTable& GetVegetation() { return oVegetation; }
    [[nodiscard]] const VegetationTable& GetVegetation() const { return oVegetation; }

    bool Load(TerrainStreamReader& reader);
    bool Save(File& file);

    // Orders the instances of vegetation entry `entry` (in key order) far to near from `camera`,
    // unless the camera stayed close to where the last sort saw it.
    void SortVegetation(const Vector3& camera, uint32 entry);

private:
    bool LoadVegetation(TerrainStreamReader& reader);

    uint32 iState = 0;
    Box oBox;
    Object* pObject = nullptr;
    TerrainGeometryMap oGeometryMap;
    String aTextureNames[kTextureCount];
    VegetationTable oVegetation;
};
}
