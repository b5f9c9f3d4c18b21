#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class Box;
class File;
class Scene;

// The scene's navigation mesh: walkable points on a regular grid, linked to their eight grid
// neighbours, grouped into connected clusters and indexed by column (one per distinct x) so that
// nearest-node queries halve instead of scan.
class SceneNavigationManager
{
public:
    static constexpr uint16 kNodeFlagBorder = 0x1;
    static constexpr uint16 kNodeFlagInUse = 0x100;
    static constexpr uint16 kNodeFlagDisabled = 0x200;
    static constexpr uint8 kVersion = 8;
    // The versions from which the section stores a field.
    static constexpr uint8 kVersionColumns = 2;
    static constexpr uint8 kVersionSpacing = 3;
    static constexpr uint8 kVersionDiagonals = 4;
    static constexpr uint8 kVersionClusters = 6;
    static constexpr uint8 kVersionSettingA = 7;
    static constexpr uint8 kVersionSettingB = 8;
    static constexpr uint32 kNeighbourCount = 8;

    struct Node
    {
        uint16 iFlags = 0;
        uint8 iRemoveMark = 0;
        uint8 iSearchMark = 0;
        int32 iCluster = -1;
        float fF = 0.0f;
        float fG = 0.0f;
        float fH = 0.0f;
        int32 iParent = -1;
        // Where the node sits in the open list while it is open.
        uint32 iHeapIndex = 0;
        Vector3 oPosition;
        // Slots 0 to 3 straight: (0,-1) (0,+1) (+1,0) (-1,0); 4 to 7 diagonal: (+1,-1) (+1,+1) (-1,-1) (-1,+1).
        int32 aNeighbours[kNeighbourCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };

    struct NodeLookupInfo
    {
        float fX = 0.0f;
        uint32 iFirstNode = 0;
        uint32 iNodeCount = 0;
    };

    struct NodeClusterInfo
    {
        Array<uint32, kMemoryTagNavigation> aNodes;
    };

    using Path = Array<uint32, kMemoryTagNavigation>;

    explicit SceneNavigationManager(Scene* scene = nullptr) : pScene(scene) {}
    SceneNavigationManager(const SceneNavigationManager&) = delete;
    SceneNavigationManager& operator=(const SceneNavigationManager&) = delete;

    void SetScene(Scene* scene) { pScene = scene; }
    [[nodiscard]] Scene* GetScene() const { return pScene; }
    void Clear();

    // The section's content; the scene opens and closes the section. False, with a log line and the
    // mesh left empty, for content cut short or holding indices out of range.
    bool Load(File& file);
    bool Save(File& file) const;

    // Sorts, removes duplicates, links, marks borders, builds columns and clusters, drops clusters
    // below the minimum size and validates.
    void Rebuild();

    // Appends the goal, its parent and so on back to the start; false when no path exists. From a
    // node to itself: true with the path unchanged.
    [[nodiscard]] bool FindPath(uint32 from, uint32 to, Path& path);
    [[nodiscard]] int32 GetNearestNode(const Vector3& point) const;
    [[nodiscard]] int32 GetNearestNodeInGroup(const Vector3& point, int32 cluster) const;
    [[nodiscard]] int32 GetRandomNode(int32 cluster) const;
    void EnableNodesInBox(const Box& box, bool enable);

    // Nodes by index; callers check the index against the count.
    [[nodiscard]] uint32 GetNodeCount() const { return aNodes.GetCount(); }
    [[nodiscard]] bool IsValidNode(int32 node) const { return node >= 0 && uint32(node) < aNodes.GetCount(); }
    [[nodiscard]] const Node& GetNode(uint32 index) const { return aNodes[index]; }
    [[nodiscard]] const Vector3& GetNodePosition(uint32 index) const { return aNodes[index].oPosition; }
    [[nodiscard]] int32 GetNodeCluster(uint32 index) const { return aNodes[index].iCluster; }
    [[nodiscard]] bool IsNodeFlagSet(uint32 index, uint16 flag) const { return (aNodes[index].iFlags & flag) != 0; }
    // Does nothing for an index out of range, so controllers may hold indices of a mesh since replaced.
    void SetNodeFlag(int32 index, uint16 flag, bool set);
    // A builder's way in: nodes placed here take effect at the next `Rebuild`.
    bool AddNode(const Vector3& position);

    [[nodiscard]] uint32 GetColumnCount() const { return aColumns.GetCount(); }
    [[nodiscard]] const NodeLookupInfo& GetColumn(uint32 index) const { return aColumns[index]; }
    [[nodiscard]] uint32 GetClusterCount() const { return aClusters.GetCount(); }
    [[nodiscard]] const NodeClusterInfo& GetCluster(uint32 index) const { return aClusters[index]; }

    [[nodiscard]] float GetSpacing() const { return fSpacing; }
    void SetSpacing(float spacing) { fSpacing = spacing; }
    [[nodiscard]] float GetSettingA() const { return fSettingA; }
    [[nodiscard]] uint32 GetMinimumClusterSize() const { return iMinimumClusterSize; }
    void SetMinimumClusterSize(uint32 size) { iMinimumClusterSize = size; }
    [[nodiscard]] uint32 GetSettingB() const { return iSettingB; }
    [[nodiscard]] uint8 GetOpenMark() const { return iOpenMark; }
    [[nodiscard]] uint8 GetClosedMark() const { return iClosedMark; }

private:
    void SortNodes();
    void RemoveDuplicates();
    void LinkNeighbours();
    void MarkBorders();
    void BuildColumns();
    void BuildClusters();
    bool RemoveSmallClusters();
    void Validate();
    void UpdateBorder(Node& node) const;
    void LinkNode(uint32 index);
    bool CheckLoadedIndices();
    [[nodiscard]] uint32 FindNearestInColumn(const NodeLookupInfo& column, const Vector3& point) const;
    [[nodiscard]] int32 FindNearestEnabled(const Vector3& point, const uint32* indices, uint32 count) const;

    void HeapPush(uint32 node);
    uint32 HeapPop();
    void HeapRise(uint32 position);
    void HeapSink(uint32 position);

    Scene* pScene = nullptr;
    Array<Node, kMemoryTagNavigation> aNodes;
    Array<NodeLookupInfo, kMemoryTagNavigation> aColumns;
    Array<NodeClusterInfo, kMemoryTagNavigation> aClusters;
    float fSpacing = 1.0f;
    float fSettingA = 0.25f;
    uint32 iMinimumClusterSize = 5;
    uint32 iSettingB = 0;
    Array<uint32, kMemoryTagNavigation> aOpenList;
    uint8 iOpenMark = 2;
    uint8 iClosedMark = 3;
};
}
