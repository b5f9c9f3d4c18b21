#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Queue.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class File;
class GFXMaterial;
class GFXMesh;
class GFXTexture;
class Object;
class ObjectCameraAttributes;
class Terrain;
class TerrainChunk;
class TerrainStreamReader;

// The quadtrees over the terrain's chunk grid: leaves show one chunk each, interior nodes a 2 × 2
// block of their children. Every view it chooses the nodes to show for its cameras (the active
// nodes) and gives each shown node a grid mesh of the same resolution whatever its size. It answers
// the terrain's height and normal queries and reads and writes its own section of the terrain stream.
class TerrainChunkTree
{
public:
    static constexpr uint32 kTextureCount = 3;
    static constexpr uint32 kNone = 0xFFFFFFFFu;
    static constexpr uint32 kFlagMeshDue = 0x2;
    // Per texture slot k, shifted by k: the texture failed (not asked for again until the tree is read
    // again); a background load of it was started.
    static constexpr uint32 kFlagTextureFailed = 0x4;
    static constexpr uint32 kFlagTexturePending = 0x20;
    // Texture failures, cleared when read so that they are tried again.
    static constexpr uint32 kFlagsClearedOnLoad = 0x1E;
    // Built meshes kept for nodes that come back into view.
    static constexpr uint32 kMeshCacheSize = 92;
    static constexpr float kSkirtDepth = 10.0f;
    // Textures obtained lately, kept loaded for nodes that ask for them again.
    static constexpr uint32 kRecentTextureCount = 92;
    // Streamed textures whose images are decoded on workers at once; their uploads go one at a time.
    static constexpr uint32 kDecodesInFlight = 3;
    // Quality levels of the game option: 4 gives every level of interior nodes textures, 0 every fifth.
    static constexpr uint8 kHighestQuality = 4;

    struct Node
    {
        int32 iParent = -1;
        int32 aChildren[4] = {-1, -1, -1, -1};
        int32 iChunk = -1;
        uint32 iFlags = kFlagMeshDue;
        Box oBox;
        uint8 iHeight = 0;
        // An interior node's own object; a leaf's is its chunk's, with one more reference.
        Object* pObject = nullptr;
        String aTextureNames[kTextureCount];
        // One reference each; null until streamed in.
        GFXTexture* aTextures[kTextureCount] = {};
        // The key a texture is shared under, 0 when it is not shared.
        uint32 aTextureKeys[kTextureCount] = {};

        [[nodiscard]] bool IsLeaf() const { return iChunk >= 0; }
        // A slot is missing when it names a texture that is not there.
        [[nodiscard]] bool IsMissing(uint32 slot) const { return !aTextureNames[slot].IsEmpty() && !aTextures[slot]; }
        [[nodiscard]] bool HasMissingSlot() const { return IsMissing(0) || IsMissing(1) || IsMissing(2); }
    };

    // A texture that nodes of files of the same size in the packs share, with how many nodes use it.
    struct TextureInfo
    {
        GFXTexture* pTexture = nullptr;
        uint32 iUseCount = 0;
    };

    // A node chosen to be shown, with the textures it is drawn with.
    struct ActiveNode
    {
        uint32 iNode = 0;
        // Squared, from the nearest camera to the node's object.
        float fDistance = 0.0f;
        uint8 bVisible = 0;
        GFXTexture* aTextures[kTextureCount] = {};
        float fOffsetU = 0.0f;
        float fOffsetV = 0.0f;
        float fScaleU = 1.0f;
        float fScaleV = 1.0f;
    };

    // A range of rows and columns: begin, end, begin, end.
    using Range = uint32[4];
    // The roots' squares of the grid, side by side along its longer axis; false past the last root.
    [[nodiscard]] static bool GetRootRange(uint32 countX, uint32 countZ, uint32 root, Range& range)
    {
        const uint32 side = countX < countZ ? countX : countZ, roots = side ? (countX < countZ ? countZ : countX) / side : 0;
        const bool alongZ = roots > 1 && countX < countZ, alongX = roots > 1 && !alongZ;
        range[0] = alongZ ? root * side : 0;
        range[1] = range[0] + side;
        range[2] = alongX ? root * side : 0;
        range[3] = range[2] + side;
        return root < roots;
    }
    // The children's quarters of a node's range, in child order: lower rows first within each half
    // of the columns.
    static void GetQuarterRanges(const Range& range, Range (&quarters)[4])
    {
        const uint32 rowMiddle = range[0] + (range[1] - range[0]) / 2, columnMiddle = range[2] + (range[3] - range[2]) / 2;
        const Range result[4] = {{range[0], rowMiddle, range[2], columnMiddle},
                                 {rowMiddle, range[1], range[2], columnMiddle},
                                 {range[0], rowMiddle, columnMiddle, range[3]},
                                 {rowMiddle, range[1], columnMiddle, range[3]}};
        for (uint32 c = 0; c < 4; ++c)
            for (uint32 k = 0; k < 4; ++k)
                quarters[c][k] = result[c][k];
    }
    [[nodiscard]] static bool IsSingleChunk(const Range& range) { return range[1] <= range[0] + 1 && range[3] <= range[2] + 1; }

    TerrainChunkTree();
    ~TerrainChunkTree();
    TerrainChunkTree(const TerrainChunkTree&) = delete;
    TerrainChunkTree& operator=(const TerrainChunkTree&) = delete;

    // From the terrain's chunk grid; false, the tree empty, without a terrain or a chunk, or when the
    // chunks do not fill the grid their boxes span.
    bool Build(Terrain* terrain);
    // A section whose nodes do not form trees over the terrain's chunks is refused, the tree left empty.
    bool Load(TerrainStreamReader& reader, Terrain* terrain);
    bool Save(File& file);
    void Clear();

    // The view's step: chooses, culls and orders the nodes to show for the cameras and builds their
    // meshes. Without a terrain or a camera the last selection stays.
    void Update(const Array<Object*>& cameras);
    [[nodiscard]] const Array<ActiveNode, kMemoryTagTerrain>& GetActiveNodes() const { return aActiveNodes; }
    // Places every node's object in the scene's sectors.
    void UpdateNodeSectors();

    // Puts the node's grid mesh on its object when it is due; from the cache when it is still there.
    void BuildNodeMesh(uint32 node);
    [[nodiscard]] GFXMesh* FindNodeMesh(uint32 node) const;
    // Takes the mesh off the node's object and marks it due again, for the node and every node below it.
    void ReleaseSubtree(uint32 node);
    void ClearCaches();
    [[nodiscard]] GFXMaterial* GetNodeMaterial() const { return pNodeMaterial; }

    // Texture streaming: the nearest shown nodes' textures, one at a time, from the packs and data
    // folders through the file manager's background loads, or from the terrain's remote folder
    // through the download cache. Until a node's own are there it shows its nearest complete
    // ancestor's. 1 when a texture was obtained.
    uint32 RequestNodeTextures(uint32 node);
    // The highest incomplete ancestor to ask for, or -1; the entry takes the nearest complete one's
    // textures with its share of them.
    [[nodiscard]] int32 FindTexturedAncestor(uint32 entry);
    // Releases the textures of the nodes that the current quality leaves without them.
    void ApplyTerrainQuality();
    void ReleaseNodeTexture(uint32 node, uint32 slot);
    // Keeps a reference on the last textures obtained.
    void KeepTexture(GFXTexture* texture);
    [[nodiscard]] GFXTexture* FindSharedTexture(uint32 key) const;
    void AddSharedTexture(uint32 key, GFXTexture* texture);
    void ReleaseSharedTexture(uint32 key);
    // Whether an interior node carries textures at the current quality, or a failure keeps it from them.
    [[nodiscard]] bool IsSkipped(uint32 node) const;
    // The share of the shown nodes that have their textures, 0 to 1.
    [[nodiscard]] float GetTextureStreamingProgress() const { return fTextureStreamingProgress; }
    [[nodiscard]] uint8 GetTerrainQuality() const { return iTerrainQuality; }
    void SetTerrainQuality(uint8 quality);
    [[nodiscard]] const String& GetPreloadPath() const { return sPreloadPath; }
    [[nodiscard]] const String& GetDownloadName() const { return sDownloadName; }
    // Streamed textures on their way (decoded on a worker, then uploaded a slice a view), oldest first.
    [[nodiscard]] uint32 GetDecodingCount() const { return aDecodingTextures.GetCount(); }
    [[nodiscard]] bool IsDecoding(uint32 node, uint32 slot) const;

    // Nearest sample, as the node meshes read the surface.
    [[nodiscard]] float GetNearestHeightAt(float x, float z) const;
    [[nodiscard]] Vector3 GetNearestNormalAt(float x, float z) const;

    // Bilinear, at a point inside the terrain's box; false where the grid has no chunk.
    [[nodiscard]] bool GetHeightAt(float x, float z, float& height) const;
    [[nodiscard]] bool GetNormalAt(float x, float z, Vector3& normal) const;

    [[nodiscard]] uint32 GetNodeCount() const { return aNodes.GetCount(); }
    [[nodiscard]] const Node& GetNode(uint32 index) const { return *aNodes[index]; }
    [[nodiscard]] const Array<uint32, kMemoryTagTerrain>& GetRoots() const { return aRoots; }
    [[nodiscard]] uint8 GetDepth() const { return iDepth; }
    [[nodiscard]] float GetLODSwitchThreshold() const { return fLODSwitchThreshold; }
    void SetLODSwitchThreshold(float threshold) { fLODSwitchThreshold = threshold; }

private:
    void CopyTerrainGrid(Terrain* terrain);
    Node* AddNode(int32 parent, uint32& index);
    void BuildNode(uint32 node, const Range& range);
    void MakeLeaf(Node& node, uint32 chunk, uint32 names);
    bool ReadNode(TerrainStreamReader& reader);
    [[nodiscard]] bool IsConsistent() const;
    void ComputeDepth();
    void ComputeNodeBoxes();
    // The chunk under (x, z) and the fractions of the chunk edge there; null where no chunk lies.
    [[nodiscard]] const TerrainChunk* FindChunk(float x, float z, float& fx, float& fz) const;
    Object* CreateNodeObject(const Box& box) const;
    uint32 SelectNodes(uint32 node);
    void AddActiveNode(uint32 node);
    void KeepNodeMesh(uint32 node, GFXMesh* mesh);
    void ReleaseNodeMesh(uint32 node);
    // False when the mesh's subset or buffers cannot be made.
    bool FillNodeMesh(const Node& node, GFXMesh& mesh) const;
    void UpdateTextures();
    void RefreshStreamingSettings();
    uint32 RequestRootTextures(uint32 node);
    uint32 RequestRemoteTextures(uint32 node);
    uint32 RequestLocalTexture(uint32 node, uint32 slot);
    bool TakeTexture(Node& node, uint32 slot, GFXTexture* texture, uint32 key);
    // Takes the texture into the slot (1), or keeps it on its way while a worker decodes its image
    // and its levels reach the device (0).
    uint32 ObtainTexture(uint32 node, uint32 slot, GFXTexture* texture, uint32 key);
    // One step of the oldest texture on its way; 1 when it reached its node.
    uint32 AdvanceDecodingTexture();
    void DropDecodingTexture(uint32 node, uint32 slot);
    [[nodiscard]] bool IsDecodingFull() const { return aDecodingTextures.GetCount() >= kDecodesInFlight; }
    void FailTexture(Node& node, uint32 slot, const char* why);
    [[nodiscard]] bool IsDownloadOf(const String& name) const;
    void FailDownload();
    void DropPreload(Node& node, uint32 slot);
    void ClearTextures();
    void CancelPreload();

    struct CachedMesh
    {
        uint32 iNode;
        GFXMesh* pMesh;
    };

    Terrain* pTerrain = nullptr;
    Box oBox;
    uint32 iCountX = 0;
    uint32 iCountZ = 0;
    uint32 iChunkSize = 0;
    Array<uint32, kMemoryTagTerrain> aRoots;
    Array<Node*, kMemoryTagTerrain> aNodes;
    Array<ActiveNode, kMemoryTagTerrain> aActiveNodes;
    Queue<CachedMesh, kMemoryTagTerrain> oNodeMeshes;
    Array<Vector3, kMemoryTagTerrain> aCameraPositions;
    Array<const ObjectCameraAttributes*, kMemoryTagTerrain> aCameras;
    GFXMaterial* pNodeMaterial = nullptr;
    float fLODSwitchThreshold = 0.5f;
    uint8 iDepth = 0;
    IntegerHashTable<TextureInfo, kMemoryTagTerrain> oSharedTextures;
    Queue<GFXTexture*, kMemoryTagTerrain> oRecentTextures;
    uint32 iRequestInterval = 1;
    uint32 iFramesSinceTexture = 0;
    // Nothing is shown before the first view: nothing misses its textures.
    float fTextureStreamingProgress = 1.0f;
    uint8 iTerrainQuality = 0;
    String sDownloadName;
    String sPreloadName;
    String sPreloadPath;
    // A streamed texture on its way to a node's slot, with one reference.
    struct DecodingTexture
    {
        uint32 iNode;
        uint32 iSlot;
        uint32 iKey;
        GFXTexture* pTexture;
    };
    Array<DecodingTexture, kMemoryTagTerrain> aDecodingTextures;
    String sSceneFolder;
    String sDataRoot;
    String sTextureExtension;
};
}
