#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class File;
class Terrain;
class TerrainChunk;
class TerrainStreamReader;

// The quadtrees over the terrain's chunk grid: leaves show one chunk each, interior nodes a 2 × 2
// block of their children. It answers the terrain's height and normal queries and reads and writes
// its own section of the terrain stream.
class TerrainChunkTree
{
public:
    static constexpr uint32 kTextureCount = 3;
    static constexpr uint32 kNone = 0xFFFFFFFFu;
    static constexpr uint32 kFlagMeshDue = 0x2;
    // Texture failures, cleared when read so that they are tried again.
    static constexpr uint32 kFlagsClearedOnLoad = 0x1E;

    struct Node
    {
        int32 iParent = -1;
        int32 aChildren[4] = {-1, -1, -1, -1};
        int32 iChunk = -1;
        uint32 iFlags = kFlagMeshDue;
        Box oBox;
        uint8 iHeight = 0;
        String aTextureNames[kTextureCount];

        bool IsLeaf() const { return iChunk >= 0; }
    };

    TerrainChunkTree() = default;
    ~TerrainChunkTree() { Clear(); }
    TerrainChunkTree(const TerrainChunkTree&) = delete;
    TerrainChunkTree& operator=(const TerrainChunkTree&) = delete;

    // From the terrain's chunk grid; false, the tree empty, without a terrain or a chunk, or when the
    // chunks do not fill the grid their boxes span.
    bool Build(Terrain* terrain);
    // A section whose nodes do not form trees over the terrain's chunks is refused, the tree left empty.
    bool Load(TerrainStreamReader& reader, Terrain* terrain);
    bool Save(File& file);
    void Clear();

    // Bilinear, at a point inside the terrain's box; false where the grid has no chunk.
    bool GetHeightAt(float x, float z, float& height) const;
    bool GetNormalAt(float x, float z, Vector3& normal) const;

    uint32 GetNodeCount() const { return aNodes.GetCount(); }
    const Node& GetNode(uint32 index) const { return *aNodes[index]; }
    const Array<uint32, kMemoryTagTerrain>& GetRoots() const { return aRoots; }
    uint8 GetDepth() const { return iDepth; }
    float GetLODSwitchThreshold() const { return fLODSwitchThreshold; }
    void SetLODSwitchThreshold(float threshold) { fLODSwitchThreshold = threshold; }

private:
    void CopyTerrainGrid(Terrain* terrain);
    Node* AddNode(int32 parent, uint32& index);
    void BuildNode(uint32 node, uint32 rowBegin, uint32 rowEnd, uint32 columnBegin, uint32 columnEnd);
    void MakeLeaf(Node& node, uint32 chunk, uint32 names);
    bool ReadNode(TerrainStreamReader& reader);
    bool IsConsistent() const;
    void ComputeDepth();
    void ComputeNodeBoxes();
    // The chunk under (x, z) and the fractions of the chunk edge there; null where no chunk lies.
    const TerrainChunk* FindChunk(float x, float z, float& fx, float& fz) const;

    Terrain* pTerrain = nullptr;
    Box oBox;
    uint32 iCountX = 0;
    uint32 iCountZ = 0;
    uint32 iChunkSize = 0;
    Array<uint32, kMemoryTagTerrain> aRoots;
    Array<Node*, kMemoryTagTerrain> aNodes;
    float fLODSwitchThreshold = 0.5f;
    uint8 iDepth = 0;
};
}
