#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"

namespace Quorin::EngineCore
{
class Frustum;
class Object;
class Scene;
struct ResourceRef;

// The terrain of one scene: a grid of square chunks, the vegetation layers their instances belong
// to and the chunk tree over them; read from and written to the scene file's terrain section.
class Terrain
{
public:
    static constexpr uint8 kVersion = 39;
    // The shown chunks take the dynamic shadows of the scene, respectively throw theirs.
    static constexpr uint32 kFlagReceivesShadows = 0x4;
    static constexpr uint32 kFlagCastsShadows = 0x8;
    static constexpr uint32 kFlagForcedOld = 0x10;
    static constexpr uint32 kFlagChunkCollision = 0x20;
    static constexpr uint32 kFlagCompactNormals = 0x40;
    // The resource search leaves out the texture names of the chunk tree's nodes below the roots.
    static constexpr uint32 kFlagSearchRootTexturesOnly = 0x80;
    static constexpr uint32 kFlagFollowsOld = 0x100;
    // The drawing's: lightmapped nodes hand their texture offset and scale to the device too.
    static constexpr uint32 kFlagLightmapOffset = 0x02;
    // Every bit the engine reads; the others are only kept.
    static constexpr uint32 kDefinedFlags = kFlagLightmapOffset | kFlagReceivesShadows | kFlagCastsShadows | kFlagForcedOld | kFlagChunkCollision |
                                            kFlagCompactNormals | kFlagSearchRootTexturesOnly | kFlagFollowsOld;
    // Streams before it keep no flags; up to the second they are read with kFlagForcedOld set, and
    // before the third kFlagFollowsOld is read as kFlagForcedOld.
    static constexpr uint8 kVersionFlags = 17;
    static constexpr uint8 kVersionOldFlagsForced = 21;
    static constexpr uint8 kVersionOwnFollowFlag = 39;
    static constexpr uint32 kColorCount = 4;

    // A chunk the first camera may see, for drawing far to near.
    struct SortedChunk
    {
        float fDistance = 0.0f;
        uint32 iFlags = 0;
        uint32 iChunk = 0;
    };
    static constexpr uint32 kSortedChunkInside = 2;

    Terrain() = default;
    ~Terrain() = default;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    void SetScene(Scene* scene) { pScene = scene; }
    [[nodiscard]] Scene* GetScene() const { return pScene; }

    // Reads the section that ends at `end`; damage ends the reading where it lies, the rest left empty.
    bool Load(File& file, uint32 end);
    bool Save(File& file);

    // False, the outputs untouched, outside the terrain's box (its bounds inside) or where it has no chunk.
    [[nodiscard]] bool GetHeight(float x, float z, float& height) const;
    [[nodiscard]] bool GetNormal(float x, float z, Vector3& normal) const;
    [[nodiscard]] bool GetHeightAndNormal(float x, float z, float& height, Vector3& normal) const;

    // Once per view: the chunk tree's selection for all the cameras, then the chunks the first camera
    // may see and, in each vegetation layer, the instances to draw, far to near.
    void ComputeVisibleChunks(const Array<Object*>& cameras);
    [[nodiscard]] const Array<SortedChunk, kMemoryTagTerrain>& GetSortedChunks() const { return aSortedChunks; }

    // The share of the shown nodes drawn with their own textures, 0 to 1.
    [[nodiscard]] float GetStatus() const { return oChunkTree.GetTextureStreamingProgress(); }
    // The remote folder the node textures are downloaded from; ends with "/" when not empty.
    void SetFolderPath(const String& path);
    [[nodiscard]] const String& GetFolderPath() const { return sFolderPath; }

    void SetLODSwitchThreshold(float threshold);
    [[nodiscard]] float GetLODSwitchThreshold() const { return fLODSwitchThreshold; }
    void SetTextureFilteringMode(uint8 mode) { iTextureFilteringMode = mode; }
    [[nodiscard]] uint8 GetTextureFilteringMode() const { return iTextureFilteringMode; }
    void SetVegetationLayerTextureFilteringMode(uint32 layer, uint8 mode);

    // Appends, each once, the resources of `kind` (every kind for 0x7FFFFFFF) the terrain draws with:
    // the roots' textures, the texture names of the other nodes (unless flag 0x80 or `loadedOnly`
    // leaves them out), the vegetation layers' textures and their models' resources. With
    // `loadedOnly`, only resources that are loaded. True when anything was appended.
    [[nodiscard]] bool SearchReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool loadedOnly) const;

    // Appends a chunk with its object; false, and index `kNotFound`, when there is no room.
    bool AddChunk(uint32& index);
    [[nodiscard]] uint32 GetChunkCount() const { return aChunks.GetCount(); }
    [[nodiscard]] TerrainChunk& GetChunk(uint32 index) { return aChunks[index]; }
    [[nodiscard]] const TerrainChunk& GetChunk(uint32 index) const { return aChunks[index]; }
    // Destroys the chunk and closes the gap; nothing for an index out of range. The chunks after it
    // are then known by their new indices everywhere: the layers' lists and masks, the collision
    // geoms; the grid and the chunk tree are made again from the chunks that remain.
    void RemoveChunk(uint32 index);
    bool AddVegetationLayer(uint32& index);
    // Destroys the layer and closes the gap, the chunks' instances of later layers following their
    // layers; nothing for an index out of range.
    void RemoveVegetationLayer(uint32 index);
    [[nodiscard]] uint32 GetVegetationLayerCount() const { return aVegetationLayers.GetCount(); }
    [[nodiscard]] TerrainVegetationLayer& GetVegetationLayer(uint32 index) { return aVegetationLayers[index]; }
    [[nodiscard]] const TerrainVegetationLayer& GetVegetationLayer(uint32 index) const { return aVegetationLayers[index]; }

    [[nodiscard]] const Box& GetBox() const { return oBox; }
    [[nodiscard]] uint16 GetCountX() const { return iCountX; }
    [[nodiscard]] uint16 GetCountZ() const { return iCountZ; }
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 flags) { iFlags = flags; }
    [[nodiscard]] uint32 GetColor(uint32 index) const { return aColors[index]; }
    [[nodiscard]] uint8 GetNodeMeshResolution() const { return iNodeMeshResolution; }
    [[nodiscard]] const TerrainChunkTree& GetChunkTree() const { return oChunkTree; }
    [[nodiscard]] TerrainChunkTree& GetChunkTree() { return oChunkTree; }
    // Places the chunk tree's node objects in the scene's sectors.
    void UpdateNodeSectors();

    // The box and the counts along x and z from the chunks' boxes.
    void ComputeGridBounds();
    // Merges the chunk's border vertices with its neighbours' (mean height, summed normal).
    void StitchChunkBorders(uint32 chunk);

private:
    void LoadChunks(TerrainStreamReader& section);
    void LoadColors(TerrainStreamReader& section);
    void LoadVegetationLayers(TerrainStreamReader& section);
    void SaveChunks(File& file);
    void MergeBorderVertices(TerrainGeometryMap& map, uint32 column, uint32 row, uint32 neighbour, uint32 neighbourColumn, uint32 neighbourRow);
    [[nodiscard]] bool IsInside(float x, float z) const;
    [[nodiscard]] int32 FindCameraSector(const Vector3& camera) const;
    [[nodiscard]] bool IsChunkInCameraSector(const TerrainChunk& chunk, int32 cameraSector) const;
    void SortVisibleChunks(const Vector3& camera, const Frustum& frustum, int32 cameraSector);
    void AddVisibleInstances(TerrainChunk& chunk, bool inside, const Vector3& camera, const Frustum& frustum);

    Array<TerrainChunk, kMemoryTagTerrain> aChunks;
    Array<TerrainVegetationLayer, kMemoryTagTerrain> aVegetationLayers;
    Array<SortedChunk, kMemoryTagTerrain> aSortedChunks;
    uint32 aColors[kColorCount] = {0x000000FFu, 0x404040FFu, 0x808080FFu, 0x000000FFu};
    Box oBox;
    uint16 iCountX = 0;
    uint16 iCountZ = 0;
    uint8 iNodeMeshResolution = 32;
    uint8 iTextureFilteringMode = 1;
    uint16 aSizeValues[3] = {1024, 1024, 1024};
    uint32 iFlags = 0;
    float fLODSwitchThreshold = 0.5f;
    Scene* pScene = nullptr;
    TerrainChunkTree oChunkTree;
    String sFolderPath;
};
}
