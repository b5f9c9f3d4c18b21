/*
 * Cuts a scene's space into a binary tree of boxes, tells which sector holds a box or a point, and
 * reads and writes the tree. Build takes a root box from the scene's content, splits it
 * recursively and then gives the objects their sector indices. The sectors lie in one array and
 * link to each other by index, a parent before its children, with -1 for no link. A frustum walk
 * marks the sectors it reaches with the current stamp, which later queries compare. A loaded tree
 * has its links checked and its depths set before Load accepts it.
 */
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cmath>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
using Kinds = SceneObjectFastAccessCache;

// What a file of each version first holds of the section.
constexpr uint8 kVersionFlags = 30;
constexpr uint8 kVersionCameraRegion = 35;
constexpr uint8 kVersionLimits = 39;
// Parent, children, axis, split, PVS size and box: a record without PVS bytes.
constexpr uint32 kSmallestRecord = 3 * 4 + 1 + 4 + 4 + 6 * 4;
constexpr uint32 kBoxSize = 6 * 4;
// How a missing link of -1 stands in the file: Save casts the index to uint32, and ToIndex turns
// it back.
constexpr uint32 kNone = 0xFFFFFFFF;
constexpr uint8 kLastAxis = 3;
// Slack for box tests, so that a box lying on a face or split plane is not pushed out by rounding.
constexpr float kTolerance = 1e-6f;
// Bound of the inverted box that ComputeSceneBox starts from, and so of what it can grow around.
constexpr float kEmpty = 9999.0f;
constexpr float kSplitFraction = 0.5f;
// A content-led cut closer than this share of the extent to either face is refused, as it would
// shave off a sliver.
constexpr float kOuterFraction = 0.05f;
// The largest value iDepth can hold; one level more would wrap to 0 and mislead AreSectorsRelated.
constexpr uint32 kDeepestTree = 0xFFFF;
constexpr float kDefaultSectorSize = 16.0f;

// Axes 1 to 3 are X, Y and Z.
float& Along(Vector3& v, uint8 axis) { return axis == 1 ? v.x : (axis == 2 ? v.y : v.z); }
float Along(const Vector3& v, uint8 axis) { return axis == 1 ? v.x : (axis == 2 ? v.y : v.z); }

// Compares axis by axis with kTolerance of slack, so an inner box that shares a face with the
// outer one is still held.
bool Holds(const Box& outer, const Box& inner)
{
    for (uint8 axis = 1; axis <= kLastAxis; ++axis)
        if (Along(inner.oMin, axis) < Along(outer.oMin, axis) - kTolerance || Along(inner.oMax, axis) > Along(outer.oMax, axis) + kTolerance)
            return false;
    return true;
}

// Exact and with the faces included, unlike Holds: a point on a split plane lies in both children,
// and the caller's order of tests decides between them.
bool HoldsPoint(const Box& box, const Vector3& point)
{
    return point.x >= box.oMin.x && point.y >= box.oMin.y && point.z >= box.oMin.z && point.x <= box.oMax.x && point.y <= box.oMax.y &&
           point.z <= box.oMax.z;
}

bool IsDynamicPointLight(const Object* object)
{
    const ObjectLightAttributes* light = object->GetLightAttributes();
    return light && light->GetKind() == ObjectLightAttributes::kKindPoint && (light->GetFlags() & ObjectLightAttributes::kFlagDynamic);
}

File& operator<<(File& file, const Box& box) { return file << box.oMin << box.oMax; }
File& operator>>(File& file, Box& box) { return file >> box.oMin >> box.oMax; }

// Values from 0x80000000 up turn negative too, so they also read as no link; CheckTree then
// refuses such a parent on any sector but the first.
int32 ToIndex(uint32 stored) { return stored == kNone ? -1 : int32(stored); }
}

SceneSectorManager::~SceneSectorManager() = default;

void SceneSectorManager::Reset()
{
    aSectors.RemoveAll();
    iFlags &= ~kFlagClearedByReset;
}

bool SceneSectorManager::CreateRoot(const Box& box)
{
    // Keeps the array's room, which Build has reserved just before.
    aSectors.RemoveAll(false);
    if (aSectors.AddEmpty() == kNotFound)
        return false;
    aSectors[0].oBox = box;
    return true;
}

// Both children are appended in one step, so the lower one is always at the returned index + 1,
// and SplitBuilt relies on that. The position is not checked against the box; the caller must keep
// it inside. A box from 0 to 64 on X split at 32 gives an upper part from 32 to 64 and a lower
// part from 0 to 32.
int32 SceneSectorManager::SplitSector(uint32 sector, uint8 axis, float position)
{
    // The depth test keeps the children's uint16 depth from wrapping to 0.
    if (sector >= aSectors.GetCount() || !aSectors[sector].IsLeaf() || axis == kAxisNone || axis > kLastAxis ||
        aSectors[sector].iDepth == kDeepestTree)
        return -1;
    const uint32 upper = aSectors.AddEmpty(2);
    if (upper == kNotFound)
        return -1;
    // Taken after AddEmpty, since growing the array may move the sectors and leave an earlier
    // reference dangling.
    Sector& parent = aSectors[sector];
    for (uint32 child = upper; child < upper + 2; ++child)
    {
        aSectors[child].iParent = int32(sector);
        aSectors[child].iDepth = uint16(parent.iDepth + 1);
        aSectors[child].oBox = parent.oBox;
    }
    parent.iUpperChild = int32(upper);
    parent.iLowerChild = int32(upper + 1);
    parent.iSplitAxis = axis;
    parent.fSplitPosition = position;
    // Each child began with the parent's whole box; moving one face of each makes them meet at the
    // plane and fill the parent together.
    Along(aSectors[upper].oBox.oMin, axis) = position;
    Along(aSectors[upper + 1].oBox.oMax, axis) = position;
    return int32(upper);
}

// Build ------------------------------------------------------------------------------------------

bool SceneSectorManager::Build()
{
    if (!pScene)
        return false;
    Reset();
    const Box box = ComputeSceneBox();
    // The cap also bounds the reserve below: at depth 16 it asks for 2 << 16 = 131072 entries, and
    // a full tree of that depth has 131071 sectors.
    const uint16 depth = iMaxDepth < kDeepestBuild ? iMaxDepth : kDeepestBuild;
    if (depth < iMaxDepth)
        Log::WarningF(LogCategory::kLoadSave, "Scene '%s' is sectorized %u levels deep, not %u", pScene->GetName().GetBuffer(), unsigned(depth), unsigned(iMaxDepth));
    const Vector3 size = GetBuildSectorSize();
    if (size != vMinSectorSize)
        Log::WarningF(LogCategory::kLoadSave, "Scene '%s' is sectorized with the smallest sector size %g %g %g, not %g %g %g", pScene->GetName().GetBuffer(),
                      double(size.x), double(size.y), double(size.z), double(vMinSectorSize.x), double(vMinSectorSize.y),
                      double(vMinSectorSize.z));
    // The worst case up front, so that no split grows the array; without room the splits that
    // cannot be stored are left out.
    aSectors.Reserve(uint64(2) << depth);
    if (CreateRoot(box))
        SplitBuilt(0, depth);
    // The objects still hold indices into the tree that Reset dropped, so each one is placed anew.
    // If no root could be made, UpdateObjectSector leaves them as they are.
    for (uint32 i = 0; i < pScene->GetObjectCount(); ++i)
        UpdateObjectSector(pScene->GetObjectAt(i), nullptr);
    // The terrain's chunk nodes are not scene objects: they learn their sectors from the terrain.
    if (Terrain* terrain = pScene->GetTerrain())
        terrain->UpdateNodeSectors();
    Log::MessageF(LogCategory::kNone, "Scene '%s' successfully sectorized (%d sectors)", pScene->GetName().GetBuffer(), int(aSectors.GetCount()));
    return true;
}

// Works axis by axis on a copy: a setting of (8, 0, infinity) gives (8, 16, 16), and the setting
// itself keeps its values for Save.
Vector3 SceneSectorManager::GetBuildSectorSize() const
{
    Vector3 size = vMinSectorSize;
    for (uint8 axis = 1; axis <= kLastAxis; ++axis)
        if (!(std::isfinite(Along(size, axis)) && Along(size, axis) > 0.0f))
            Along(size, axis) = kDefaultSectorSize;
    return size;
}

const Terrain* SceneSectorManager::GetTerrainWithChunks() const
{
    const Terrain* terrain = pScene->GetTerrain();
    return terrain && terrain->GetChunkCount() ? terrain : nullptr;
}

// Starts from the terrain's box when there are chunks, else from the shapes and dynamic point
// lights alone. The result is then widened to at least one smallest sector on each axis and
// clipped to the limits box, in that order.
Box SceneSectorManager::ComputeSceneBox() const
{
    const Kinds& kinds = pScene->GetObjectFastAccessCache();
    Box box;
    if (const Terrain* terrain = GetTerrainWithChunks())
    {
        box = terrain->GetBox();
        // A tenth of the height is added at both ends: a terrain from 0 to 50 gives a box from -5
        // to 55.
        const float margin = 0.1f * std::fabs(box.oMax.y - box.oMin.y);
        box.oMin.y -= margin;
        box.oMax.y += margin;
        for (uint32 i = 0; i < kinds.GetCount(Kinds::kShape); ++i)
        {
            const Box& shape = kinds.GetAt(Kinds::kShape, i)->GetWorldBox();
            // With the flag a shape can stretch the box up and down but not sideways: the merged
            // box borrows the current X and Z bounds, so the terrain's footprint stays.
            if (iFlags & kFlagTerrainWidensVertically)
                box.Merge(Box(Vector3(box.oMin.x, shape.oMin.y, box.oMin.z), Vector3(box.oMax.x, shape.oMax.y, box.oMax.z)));
            else
                box.Merge(shape);
        }
    }
    else
    {
        // Inverted on purpose, with the minimum above the maximum, so that the first merged box
        // replaces both bounds. Starting from a zero box would drag the origin into every scene.
        box = Box(Vector3(kEmpty, kEmpty, kEmpty), Vector3(-kEmpty, -kEmpty, -kEmpty));
        const auto grow = [&box](Object* object)
        {
            // The world box is stale while this bit is set, and merging it would size the root for
            // an old placement.
            if (object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate)
                object->UpdateBoundingVolumes();
            box.Merge(object->GetWorldBox());
        };
        for (uint32 i = 0; i < kinds.GetCount(Kinds::kShape); ++i)
            grow(kinds.GetAt(Kinds::kShape, i));
        for (uint32 i = 0; i < kinds.GetCount(Kinds::kLight); ++i)
            if (IsDynamicPointLight(kinds.GetAt(Kinds::kLight, i)))
                grow(kinds.GetAt(Kinds::kLight, i));
        // Bounds that are still inverted on an axis mean nothing was merged there, so a default
        // box is returned in place of the inverted one.
        if (box.oMin.x > box.oMax.x || box.oMin.y > box.oMax.y || box.oMin.z > box.oMax.z)
            return Box();
    }
    // A zero box is returned before the widening, which would otherwise blow it up to a full
    // sector.
    if (box.IsZero())
        return box;
    const Vector3 size = GetBuildSectorSize();
    for (uint8 axis = 1; axis <= kLastAxis; ++axis)
    {
        // The missing length is shared by both sides: with a smallest size of 16 and an extent of
        // 10, the shortfall of 6 moves each face out by 3.
        const float shortfall = Along(size, axis) - std::fabs(Along(box.oMax, axis) - Along(box.oMin, axis));
        if (shortfall > 0.0f)
        {
            Along(box.oMin, axis) -= shortfall * 0.5f;
            Along(box.oMax, axis) += shortfall * 0.5f;
        }
        // Comes after the widening so that the limits have the last word, even where they leave an
        // axis shorter than the smallest sector.
        Along(box.oMin, axis) = std::fmax(Along(box.oMin, axis), Along(oLimitsBox.oMin, axis));
        Along(box.oMax, axis) = std::fmin(Along(box.oMax, axis), Along(oLimitsBox.oMax, axis));
    }
    return box;
}

// Recurses into both halves until the depth is used up, ChooseSplit finds no cut or the array has
// no room. Any of these simply leaves the sector a leaf, so a build cut short still has a usable
// tree.
void SceneSectorManager::SplitBuilt(uint32 sector, uint32 depthLeft)
{
    uint8 axis = kAxisNone;
    float position = 0.0f;
    if (!depthLeft)
        return;
    // Over a terrain the ground is cut into columns first; layers only where no column cut is left.
    const bool split = GetTerrainWithChunks() ? ChooseSplit(sector, kAxesHorizontal, axis, position) || ChooseSplit(sector, kAxesVertical, axis, position)
                                              : ChooseSplit(sector, kAxesAll, axis, position);
    if (!split)
        return;
    const int32 upper = SplitSector(sector, axis, position);
    if (upper < 0)
        return;
    // Sectors are passed on by index, not by reference, because each deeper split appends to the
    // array. The second call finds the lower part right after the upper one.
    SplitBuilt(uint32(upper), depthLeft - 1);
    SplitBuilt(uint32(upper) + 1, depthLeft - 1);
}

// Counts what lies wholly in the box. A shape straddling a split plane therefore counts in the
// parent but in neither child. The two corners per item are gathered just for content-led splits,
// which take their cut positions from them.
void SceneSectorManager::CountContent(const Box& box, Content& content) const
{
    const auto count = [&](const Box& inner)
    {
        if (!Holds(box, inner))
            return;
        ++content.iCount;
        if (iFlags & kFlagSplitAtContent)
        {
            content.aCorners.Add(inner.oMin);
            content.aCorners.Add(inner.oMax);
        }
    };
    const Kinds& kinds = pScene->GetObjectFastAccessCache();
    for (uint32 i = 0; i < kinds.GetCount(Kinds::kShape); ++i)
        count(kinds.GetAt(Kinds::kShape, i)->GetWorldBox());
    if (const Terrain* terrain = GetTerrainWithChunks())
        for (uint32 i = 0; i < terrain->GetChunkCount(); ++i)
            count(terrain->GetChunk(i).GetBox());
}

// Decides whether to cut the sector and where, without changing it. The axis may be written even
// when the answer is false, so the caller must read axis and position only after true.
bool SceneSectorManager::ChooseSplit(uint32 sector, Axes axes, uint8& axis, float& position) const
{
    const Box box = aSectors[sector].oBox;
    Content content;
    // Without a content limit or content-led splits the count decides nothing: skipping it keeps a
    // deep tree from costing its sectors times the scene's shapes.
    if (iMaxContentCount || (iFlags & kFlagSplitAtContent))
        CountContent(box, content);
    // With a limit of 4, a sector holding 4 items stays whole and one holding 5 may be cut.
    // Content-led splits also stop at an empty sector, which offers no corner to cut at.
    if ((iMaxContentCount && content.iCount <= iMaxContentCount) || ((iFlags & kFlagSplitAtContent) && !content.iCount))
        return false;
    const Vector3 extents = box.oMax - box.oMin;
    const float ex = std::fabs(extents.x), ey = std::fabs(extents.y), ez = std::fabs(extents.z);
    switch (axes)
    {
    // The longest axis wins, and a tie goes to the later one: a cube is cut along Z, and a box of
    // 64 x 64 x 16 along Y.
    case kAxesAll: axis = ex > ey && ex > ez ? 1 : (ey > ez ? 2 : 3); break;
    case kAxesHorizontal: axis = ex > ez ? 1 : 3; break;
    case kAxesVertical: axis = 2; break;
    }
    const float low = Along(box.oMin, axis), extent = Along(box.oMax, axis) - low;
    float fraction = kSplitFraction;
    if (iFlags & kFlagSplitAtContent)
    {
        // Looks for the corner coordinate nearest the middle, which keeps the halves balanced
        // while cutting at an edge of the content. With an axis from 0 to 100 and corners at 10,
        // 42 and 90, the cut falls at 42, a fraction of 0.42.
        const float centre = low + extent * 0.5f;
        float best = extents.GetLength();
        float nearest = centre;
        for (const Vector3& corner : content.aCorners)
            if (std::fabs(Along(corner, axis) - centre) < best)
            {
                best = std::fabs(Along(corner, axis) - centre);
                nearest = Along(corner, axis);
            }
        // A flat axis gets the fraction 0, which avoids a division by zero and is refused by the
        // next test.
        fraction = extent != 0.0f ? (nearest - low) / extent : 0.0f;
        if (fraction < kOuterFraction || fraction > 1.0f - kOuterFraction)
            return false;
    }
    // Measures the part below the cut. With a smallest size of 16, halving an extent of 32 passes,
    // while 31 would give 15.5 and is refused. Written as a negated comparison so that a NaN
    // extent is refused as well.
    if (!(extent * fraction >= Along(GetBuildSectorSize(), axis)))
        return false;
    position = low + extent * fraction;
    return true;
}

// Queries ----------------------------------------------------------------------------------------

void SceneSectorManager::UpdateObjectSector(Object* object, const Box* box) const
{
    // Without sectors the object's old index is left as it is, not set to -1.
    if (object && aSectors.GetCount())
        object->SetSectorIndex(FindSectorForBox(box ? *box : object->GetWorldBox()));
}

// Goes down while the box lies wholly on one side of the split plane and stops at the first sector
// whose plane it straddles. With a split at 32, a box from 32 to 40 goes to the upper child, one
// from 10 to 32 to the lower, and one from 30 to 40 stays.
int32 SceneSectorManager::FindSectorForBox(const Box& box) const
{
    if (!aSectors.GetCount() || !Holds(aSectors[0].oBox, box))
        return -1;
    int32 index = 0;
    for (;;)
    {
        const Sector& sector = aSectors[uint32(index)];
        if (sector.iSplitAxis == kAxisNone)
            return index;
        const float split = sector.fSplitPosition;
        int32 next;
        // Tested before the straddling case, so a flat box lying in the plane goes to the upper
        // side.
        if (split <= Along(box.oMin, sector.iSplitAxis) + kTolerance)
            next = sector.iUpperChild;
        else if (split < Along(box.oMax, sector.iSplitAxis) - kTolerance)
            return index;
        else
            next = sector.iLowerChild;
        // A loaded sector may have just one child; a box on the side without one stays with the
        // parent.
        if (next < 0)
            return index;
        index = next;
    }
}

// Follows the children's boxes, not the split position. The upper child is asked first, so a point
// on the shared plane belongs to it.
int32 SceneSectorManager::GetSectorAt(const Vector3& point) const
{
    if (!aSectors.GetCount() || !HoldsPoint(aSectors[0].oBox, point))
        return -1;
    int32 index = 0;
    for (;;)
    {
        const Sector& sector = aSectors[uint32(index)];
        if (sector.iUpperChild >= 0 && HoldsPoint(aSectors[uint32(sector.iUpperChild)].oBox, point))
            index = sector.iUpperChild;
        else if (sector.iLowerChild >= 0 && HoldsPoint(aSectors[uint32(sector.iLowerChild)].oBox, point))
            index = sector.iLowerChild;
        else
            return index;
    }
}

// Asks the camera region box, not the tree: a point can pass here and still get -1 from
// GetSectorAt.
bool SceneSectorManager::ContainsPoint(const Vector3& point) const { return HoldsPoint(oCameraRegionBox, point); }

bool SceneSectorManager::ComputeVisibleSectors(const Frustum& frustum)
{
    // A new stamp retires the last walk's marks without a pass over the sectors to clear them.
    ++iVisibilityStamp;
    if (!aSectors.GetCount())
        return false;
    aWalk.RemoveAll(false);
    if (aWalk.Add(0) == kNotFound)
        return true;
    while (aWalk.GetCount())
    {
        int32 index = aWalk[aWalk.GetCount() - 1];
        aWalk.RemoveLast();
        // Down the lower side in place, the upper sides pending.
        while (index >= 0)
        {
            Sector& sector = aSectors[uint32(index)];
            // SplitSector cuts the children's boxes out of the parent's, so nothing below a box
            // outside the frustum needs testing; that whole branch keeps its old stamps.
            if (!frustum.IsBoxVisible(sector.oBox))
                break;
            sector.iVisibilityStamp = iVisibilityStamp;
            // Pending upper sides are taken last in, first out, so at most one per level of the
            // tree waits at a time.
            if (sector.iUpperChild >= 0)
                aWalk.Add(sector.iUpperChild);
            index = sector.iLowerChild;
        }
    }
    return true;
}

// Lifts the deeper sector along its parents to the other's depth and compares: from depths 4 and
// 2, the first climbs two steps. Depends on iDepth being right, which SplitSector and CheckTree
// see to. An index past the tree counts as related, so a leftover index does not rule a pair out.
bool SceneSectorManager::AreSectorsRelated(int32 a, int32 b) const
{
    const uint32 count = aSectors.GetCount();
    if (a == b || a < 0 || b < 0 || uint32(a) >= count || uint32(b) >= count)
        return true;
    if (aSectors[uint32(a)].iDepth < aSectors[uint32(b)].iDepth)
        std::swap(a, b);
    const uint16 depth = aSectors[uint32(b)].iDepth;
    while (a >= 0 && aSectors[uint32(a)].iDepth > depth)
        a = aSectors[uint32(a)].iParent;
    return a == b;
}

bool SceneSectorManager::IsPotentiallyVisible(int32 from, int32 sector) const
{
    const uint32 count = aSectors.GetCount();
    // The range tests come before the array is read, and an index outside the tree passes as
    // visible. A sector without a PVS buffer sees every other.
    return from < 0 || sector < 0 || uint32(from) >= count || uint32(sector) >= count || aSectors[uint32(from)].oPVS.Sees(sector);
}

bool SceneSectorManager::IsStamped(int32 sector) const
{
    // Passes an index outside the tree, like IsPotentiallyVisible, so an object without a valid
    // sector is not hidden.
    return sector < 0 || uint32(sector) >= aSectors.GetCount() || aSectors[uint32(sector)].iVisibilityStamp == iVisibilityStamp;
}

// File -------------------------------------------------------------------------------------------

bool SceneSectorManager::Load(File& file, uint8 version, uint32 end)
{
    const char* name = pScene ? pScene->GetName().GetBuffer() : "";
    // Added up in 64 bits: a byte count near the top of uint32 would wrap in 32 bits and seem to
    // fit.
    const auto fits = [&file, end](uint64 bytes) { return uint64(file.GetCursor()) + bytes <= end; };
    // Drops whatever part of the tree was read, so a refused load leaves no half-filled sectors
    // for the queries to walk.
    const auto refuse = [this, name](const char* why)
    {
        aSectors.RemoveAll();
        Log::WarningF(LogCategory::kLoadSave, "Sectors of scene '%s' refused : %s", name, why);
        return false;
    };
    // Comes to 20 bytes before version 30, 24 up to version 34 and 52 from version 35 on, the
    // sector count's 4 bytes included.
    const uint64 settings = (version >= kVersionFlags ? 4 : 0) + 2 + 2 + 12 + (version >= kVersionCameraRegion ? 2 + 2 + kBoxSize : 0) + 4;
    if (!fits(settings))
        return refuse("the settings run past the section");
    // An older file has no flags, and the ones set before the load stay in force.
    if (version >= kVersionFlags)
        file >> iFlags;
    file >> iMaxDepth >> iMaxContentCount >> vMinSectorSize;
    if (version >= kVersionCameraRegion)
    {
        uint16 reserved = 0;
        file >> iExtraSetting >> reserved >> oCameraRegionBox;
    }
    uint32 count = 0;
    file >> count;
    // Such a section ends here without a limits box; Save leaves the box out in the same case.
    if (!count)
        return true;
    // Checked before the array is sized, so a damaged count cannot ask for a huge one. A record
    // takes at least 45 bytes, so 1000 sectors need 45000 bytes left.
    if (!fits(uint64(count) * kSmallestRecord))
        return refuse("the sector count runs past the section");
    aSectors.RemoveAll();
    if (aSectors.AddEmpty(count) == kNotFound)
        return refuse("no memory for the sectors");
    // Gathered over the loop so that the warning comes once, not once per sector.
    bool oddPVS = false;
    for (uint32 i = 0; i < count; ++i)
    {
        Sector& sector = aSectors[i];
        uint32 parent = 0, upper = 0, lower = 0, bytes = 0;
        file >> parent >> upper >> lower >> sector.iSplitAxis >> sector.fSplitPosition >> bytes;
        // The box is counted in because it follows the set, whether the set is read or skipped.
        if (!fits(uint64(bytes) + kBoxSize))
            return refuse("a sector's visible set runs past the section");
        sector.iParent = ToIndex(parent);
        sector.iUpperChild = ToIndex(upper);
        sector.iLowerChild = ToIndex(lower);
        // Whatever axis the file gives a leaf is dropped, so FindSectorForBox stops there and
        // CheckTree does not judge it.
        if (sector.IsLeaf())
            sector.iSplitAxis = kAxisNone;
        // Only a set of the tree's own size fits the buffer; any other is passed over.
        if (bytes == SceneSectorPVS::GetByteCount(count) && sector.oPVS.Allocate(count))
            file.ReadBuffer(sector.oPVS.GetBytes(), 1, bytes);
        else if (bytes)
        {
            oddPVS = true;
            file.SetCursor(file.GetCursor() + bytes);
        }
        file >> sector.oBox;
    }
    if (!CheckTree())
        return refuse("its indices do not make a tree");
    if (version >= kVersionLimits)
    {
        if (!fits(kBoxSize))
            return refuse("the limits box runs past the section");
        file >> oLimitsBox;
    }
    if (oddPVS)
        Log::WarningF(LogCategory::kLoadSave, "Sectors of scene '%s' : visible sets of another size than the tree's are left out", name);
    return true;
}

bool SceneSectorManager::CheckTree()
{
    const uint32 count = aSectors.GetCount();
    for (uint32 i = 0; i < count; ++i)
    {
        const Sector& sector = aSectors[i];
        // The first sector, and no other, is without a parent, and each parent has a smaller index
        // than its child. Links therefore run one way through the array, and no walk up or down
        // can loop.
        if ((i == 0) != (sector.iParent < 0) || (i && uint32(sector.iParent) >= i) || sector.iSplitAxis > kLastAxis)
            return false;
        // A child must lie further on, be within the array and name this sector as its parent. One
        // missing child is accepted.
        for (const int32 child : {sector.iUpperChild, sector.iLowerChild})
            if (child >= 0 && (uint32(child) <= i || uint32(child) >= count || aSectors[uint32(child)].iParent != int32(i)))
                return false;
    }
    // Parents come first, so a single forward pass finds each parent's depth already set. The root
    // keeps the 0 it was created with.
    for (uint32 i = 1; i < count; ++i)
    {
        const uint32 depth = aSectors[uint32(aSectors[i].iParent)].iDepth + 1u;
        if (depth > kDeepestTree)
            return false;
        aSectors[i].iDepth = uint16(depth);
    }
    return true;
}

// Writes the fields in the order and under the version tests that Load reads them; a change to one
// needs the same change in the other.
bool SceneSectorManager::Save(File& file, uint8 version) const
{
    if (version >= kVersionFlags)
        file << iFlags;
    file << iMaxDepth << iMaxContentCount << vMinSectorSize;
    // The constant fills the slot that Load reads into reserved and ignores.
    if (version >= kVersionCameraRegion)
        file << iExtraSetting << uint16(1) << oCameraRegionBox;
    file << aSectors.GetCount();
    for (const Sector& sector : aSectors)
    {
        // A link of -1 becomes 0xFFFFFFFF in the cast. A sector without a PVS buffer writes a byte
        // count of 0, and its box follows at once.
        file << uint32(sector.iParent) << uint32(sector.iUpperChild) << uint32(sector.iLowerChild) << sector.iSplitAxis << sector.fSplitPosition
             << sector.oPVS.GetByteCount();
        file.WriteBuffer(sector.oPVS.GetBytes(), 1, sector.oPVS.GetByteCount());
        file << sector.oBox;
    }
    if (version >= kVersionLimits && aSectors.GetCount())
        file << oLimitsBox;
    return true;
}
}
