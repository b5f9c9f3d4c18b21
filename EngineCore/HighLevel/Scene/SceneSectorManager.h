#pragma once

#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/ProgressData.h"

namespace Quorin::EngineCore
{
class File;
class Frustum;
class Object;
class Scene;
class Terrain;

// A scene's space cut into a tree of axis-aligned boxes: every sector has two children or none, the
// upper one (at or above the split) first. Objects carry the index of the smallest sector that
// wholly holds their box (-1 outside the root); the renderer skips objects whose sector the
// camera's frustum walk did not reach or that the camera's sector cannot see.
class SceneSectorManager : public ProgressData
{
public:
    static constexpr uint32 kFlagTerrainWidensVertically = 0x1;
    static constexpr uint32 kFlagSplitAtContent = 0x2;
    static constexpr uint32 kFlagClearedByReset = 0x4;
    static constexpr uint8 kAxisNone = 0;
    // A build deeper than this would want millions of sectors: the setting is held, the build stops
    // there.
    static constexpr uint16 kDeepestBuild = 16;

    struct Sector
    {
        int32 iParent = -1;
        int32 iUpperChild = -1;
        int32 iLowerChild = -1;
        uint16 iDepth = 0;
        uint8 iVisibilityStamp = 0;
        uint8 iSplitAxis = kAxisNone;
        float fSplitPosition = 0.0f;
        Box oBox;
        SceneSectorPVS oPVS;

        [[nodiscard]] bool IsLeaf() const { return iUpperChild < 0 && iLowerChild < 0; }
    };

    explicit SceneSectorManager(Scene* scene = nullptr) : pScene(scene) {}
    ~SceneSectorManager() override;

    void SetScene(Scene* scene) { pScene = scene; }
    // No sectors, and the reset-only flag cleared; the settings stay.
    void Reset();

    // Cuts the scene's shapes and dynamic point lights into a new tree and gives every object its
    // sector. False only without a scene.
    bool Build();
    // The tree by hand (tools, tests and the build): a root of that box, replacing every sector,
    // and a split of a leaf into its two parts. The split gives the upper part's index, -1 when the
    // sector is no leaf or memory runs out.
    bool CreateRoot(const Box& box);
    int32 SplitSector(uint32 sector, uint8 axis, float position);

    // Gives the object the sector of `box`, or of its world box without one; nothing without sectors.
    void UpdateObjectSector(Object* object, const Box* box) const;
    [[nodiscard]] int32 FindSectorForBox(const Box& box) const;
    // The deepest sector holding the point (faces included), -1 outside the root or without sectors.
    [[nodiscard]] int32 GetSectorAt(const Vector3& point) const;
    // Whether the renderer looks up the camera's sector at this position.
    [[nodiscard]] bool ContainsPoint(const Vector3& point) const;
    // Stamps every sector the frustum reaches; false without sectors.
    bool ComputeVisibleSectors(const Frustum& frustum);
    // Equal, either -1, or one above the other in the tree.
    [[nodiscard]] bool AreSectorsRelated(int32 a, int32 b) const;
    // Whether an object of sector `sector` may be seen from sector `from`, and whether the last walk
    // reached it; -1 passes both.
    [[nodiscard]] bool IsPotentiallyVisible(int32 from, int32 sector) const;
    [[nodiscard]] bool IsStamped(int32 sector) const;

    // The scene file's sector section as a file of `version` holds it, ending at `end`. A tree that
    // does not fit the data or whose indices do not make a tree is refused with a warning and leaves
    // no sectors; the settings read before it stay.
    bool Load(File& file, uint8 version, uint32 end);
    // In `version`'s layout; the engine writes the newest, the tools any.
    bool Save(File& file, uint8 version) const;

    [[nodiscard]] uint32 GetSectorCount() const { return aSectors.GetCount(); }
    [[nodiscard]] const Sector& GetSector(uint32 index) const { return aSectors[index]; }
    [[nodiscard]] Sector& GetSector(uint32 index) { return aSectors[index]; }
    [[nodiscard]] uint8 GetVisibilityStamp() const { return iVisibilityStamp; }

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 flags) { iFlags = flags; }
    [[nodiscard]] uint16 GetMaxDepth() const { return iMaxDepth; }
    void SetMaxDepth(uint16 depth) { iMaxDepth = depth; }
    [[nodiscard]] uint16 GetMaxContentCount() const { return iMaxContentCount; }
    void SetMaxContentCount(uint16 count) { iMaxContentCount = count; }
    [[nodiscard]] const Vector3& GetMinSectorSize() const { return vMinSectorSize; }
    void SetMinSectorSize(const Vector3& size) { vMinSectorSize = size; }
    [[nodiscard]] const Box& GetLimitsBox() const { return oLimitsBox; }
    void SetLimitsBox(const Box& box) { oLimitsBox = box; }
    [[nodiscard]] const Box& GetCameraRegionBox() const { return oCameraRegionBox; }
    void SetCameraRegionBox(const Box& box) { oCameraRegionBox = box; }
    [[nodiscard]] uint16 GetExtraSetting() const { return iExtraSetting; }
    void SetExtraSetting(uint16 value) { iExtraSetting = value; }

private:
    // What one sector holds of the content, for a split.
    struct Content
    {
        uint32 iCount = 0;
        Array<Vector3, kMemoryTagSectoring> aCorners;
    };

    // The smallest sector size a build keeps to: an axis whose setting is not a positive number
    // takes the default, else nothing would stop the halving before the deepest level.
    [[nodiscard]] Vector3 GetBuildSectorSize() const;
    // The axes a split may take.
    enum Axes : uint8
    {
        kAxesAll,
        kAxesHorizontal,
        kAxesVertical
    };

    // The scene's terrain when it has chunks to sectorize; else none.
    [[nodiscard]] const Terrain* GetTerrainWithChunks() const;
    [[nodiscard]] Box ComputeSceneBox() const;
    void SplitBuilt(uint32 sector, uint32 depthLeft);
    [[nodiscard]] bool ChooseSplit(uint32 sector, Axes axes, uint8& axis, float& position) const;
    void CountContent(const Box& box, Content& content) const;
    // Parents before their children and named back by them, known axes; sets the depths.
    bool CheckTree();

    Scene* pScene;
    Array<Sector, kMemoryTagSectoring> aSectors;
    uint32 iFlags = 0;
    uint16 iMaxDepth = 10;
    uint16 iMaxContentCount = 0;
    Vector3 vMinSectorSize{16.0f, 16.0f, 16.0f};
    Box oLimitsBox{Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)};
    Box oCameraRegionBox{Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)};
    uint16 iExtraSetting = 8;
    uint8 iVisibilityStamp = 0;
    // The frustum walk's pending sectors, kept between frames.
    Array<int32, kMemoryTagSectoring> aWalk;
};
}
