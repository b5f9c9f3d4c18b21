/*
 * Checks the sector tree of a scene: how it is cut, how points, boxes and frusta find their way
 * down it, and how the visible sets of its sectors are stored. The tests share one tree of seven
 * sectors, made by splitting leaves on axis 1, 2 or 3 for x, y or z, and most of them first ask a
 * manager that has no root yet. An index of -1 stands for no sector: lookups return it outside the
 * root, and the relation and visibility queries let it pass.
 */
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// Root (-8..8)^3, halved at x = 0 into 1 (x >= 0) and 2; 1 halved at y = 0 into 3 (y >= 0) and 4; 2
// halved at z = 0 into 5 (z >= 0) and 6.
void MakeSevenSectors(SceneSectorManager& sectors)
{
    // A fatal assertion in a helper leaves only the helper, so the calling test would go on with a
    // partial tree.
    ASSERT_TRUE(sectors.CreateRoot(Box(Vector3(-8.0f, -8.0f, -8.0f), Vector3(8.0f, 8.0f, 8.0f))));
    // SplitSector returns the index of the upper child and the lower one follows it, so the
    // results 1, 3 and 5 stand for the pairs 1/2, 3/4 and 5/6.
    ASSERT_EQ(sectors.SplitSector(0, 1, 0.0f), 1);
    ASSERT_EQ(sectors.SplitSector(1, 2, 0.0f), 3);
    ASSERT_EQ(sectors.SplitSector(2, 3, 0.0f), 5);
}

// The inside of x in [x0, x1], y in [y0, y1], z in [-1, 1].
Frustum Slab(float x0, float x1, float y0, float y1)
{
    Frustum frustum;
    // The normals point inwards and a point is inside where normal * point + d >= 0. With x0 = 1
    // and x1 = 7 the first two planes give x - 1 >= 0 and 7 - x >= 0.
    frustum.aPlanes[0] = Plane(1.0f, 0.0f, 0.0f, -x0);
    frustum.aPlanes[1] = Plane(-1.0f, 0.0f, 0.0f, x1);
    frustum.aPlanes[2] = Plane(0.0f, 1.0f, 0.0f, -y0);
    frustum.aPlanes[3] = Plane(0.0f, -1.0f, 0.0f, y1);
    frustum.aPlanes[4] = Plane(0.0f, 0.0f, 1.0f, 1.0f);
    frustum.aPlanes[5] = Plane(0.0f, 0.0f, -1.0f, 1.0f);
    return frustum;
}

TEST(SceneSectorManagerTest, SplitsKeepParentsFirstChildrenAdjacentAndTheBoxesCut)
{
    SceneSectorManager sectors;
    MakeSevenSectors(sectors);
    ASSERT_EQ(sectors.GetSectorCount(), 7u);
    const SceneSectorManager::Sector& root = sectors.GetSector(0);
    EXPECT_EQ(root.iParent, -1);
    EXPECT_EQ(root.iUpperChild, 1);
    EXPECT_EQ(root.iLowerChild, 2);
    EXPECT_EQ(root.iSplitAxis, 1);
    // Depth counts from 0 at the root: 0, then 1, then 3 at depth 2.
    EXPECT_EQ(sectors.GetSector(3).iDepth, 2);
    EXPECT_EQ(sectors.GetSector(3).iParent, 1);
    EXPECT_EQ(sectors.GetSector(1).oBox.oMin.x, 0.0f);
    EXPECT_EQ(sectors.GetSector(2).oBox.oMax.x, 0.0f);
    EXPECT_EQ(sectors.GetSector(4).oBox.oMax.y, 0.0f);
    EXPECT_EQ(sectors.GetSector(4).oBox.oMin.x, 0.0f);
    // Only leaves split, on a known axis.
    EXPECT_EQ(sectors.SplitSector(0, 2, 1.0f), -1);
    // Sector 3 is a leaf and y = 1 would lie inside it, so the axis alone is refused here: 0 is
    // what an unsplit sector holds as its split axis, and 4 is past z. Index 7 is one past the
    // last sector, which also shows that the refused calls before it added none.
    EXPECT_EQ(sectors.SplitSector(3, 0, 1.0f), -1);
    EXPECT_EQ(sectors.SplitSector(3, 4, 1.0f), -1);
    EXPECT_EQ(sectors.SplitSector(7, 1, 1.0f), -1);
}

TEST(SceneSectorManagerTest, PointsAndBoxesFindTheirSectors)
{
    SceneSectorManager sectors;
    const Vector3 none(0.0f, 0.0f, 0.0f);
    // Before CreateRoot both lookups answer -1 instead of reading a sector 0 that does not exist.
    EXPECT_EQ(sectors.GetSectorAt(none), -1);
    EXPECT_EQ(sectors.FindSectorForBox(Box(none, none)), -1);
    MakeSevenSectors(sectors);
    struct PointCase
    {
        Vector3 vPoint;
        int32 iSector;
    };
    // Each step down compares one coordinate with the split, and a value on the plane goes up.
    // (-4, 0, 2) goes to 2 for x < 0 and to 5 for z >= 0; its y is never compared on that branch.
    // The origin goes to 1 and then 3.
    const PointCase points[] = {{Vector3(4.0f, 4.0f, 0.0f), 3},   {Vector3(4.0f, -4.0f, 0.0f), 4}, {Vector3(-4.0f, 0.0f, 2.0f), 5},
                                {Vector3(-4.0f, 0.0f, -2.0f), 6}, // on both split planes: the upper parts
                                {Vector3(0.0f, 0.0f, 0.0f), 3},   {Vector3(-4.0f, 0.0f, 0.0f), 5}, // the root's faces hold
                                {Vector3(8.0f, 8.0f, 8.0f), 3},   {Vector3(8.5f, 0.0f, 0.0f), -1}};
    for (const PointCase& c : points)
        EXPECT_EQ(sectors.GetSectorAt(c.vPoint), c.iSector) << c.vPoint.x << "," << c.vPoint.y << "," << c.vPoint.z;
    struct BoxCase
    {
        const char* pName;
        Box oBox;
        int32 iSector;
    };
    // The answer is the deepest sector that holds the whole box, so a box across a split stays
    // with the parent. Touching is not crossing: a box with its maximum at x = 0 goes to the lower
    // side, although a point at x = 0 goes to the upper one. The third box ends at 0 on both x and
    // z and so reaches 6 by way of 2.
    const BoxCase boxes[] = {
        {"inside an upper leaf", Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(2.0f, 2.0f, 2.0f)), 3},
        {"touching the split from above", Box(Vector3(0.0f, 0.0f, 1.0f), Vector3(2.0f, 2.0f, 2.0f)), 3},
        {"touching the split from below", Box(Vector3(-2.0f, 1.0f, -2.0f), Vector3(0.0f, 2.0f, 0.0f)), 6},
        {"straddling the root's split", Box(Vector3(-1.0f, 1.0f, 1.0f), Vector3(1.0f, 2.0f, 2.0f)), 0},
        {"straddling the second split", Box(Vector3(1.0f, -1.0f, 1.0f), Vector3(2.0f, 1.0f, 2.0f)), 1},
        {"the whole root", Box(Vector3(-8.0f, -8.0f, -8.0f), Vector3(8.0f, 8.0f, 8.0f)), 0},
        {"on the root's face", Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(8.0f, 2.0f, 2.0f)), 3},
        {"out of the root", Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(9.0f, 2.0f, 2.0f)), -1},
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(sectors.FindSectorForBox(c.oBox), c.iSector) << c.pName;
}

// Two sectors are related when they are the same or one is an ancestor of the other. 3 and 0 are,
// through 1; the siblings 3 and 4 are not, nor are 5 and 4, which meet only at the root. The pairs
// given in both orders show that the order does not matter.
TEST(SceneSectorManagerTest, SectorsAreRelatedAlongTheirBranchOnly)
{
    SceneSectorManager sectors;
    // Without sectors every two are related.
    EXPECT_TRUE(sectors.AreSectorsRelated(3, 5));
    MakeSevenSectors(sectors);
    struct Case
    {
        int32 a, b;
        bool bRelated;
    };
    const Case cases[] = {{3, 3, true}, {3, 1, true},  {1, 3, true},  {3, 0, true},   {0, 6, true},  {3, 4, false}, {3, 2, false},
                          {5, 4, false}, {1, 2, false}, {-1, 4, true}, {4, -1, true}, {6, 5, false}, {6, 2, true}};
    for (const Case& c : cases)
        EXPECT_EQ(sectors.AreSectorsRelated(c.a, c.b), c.bRelated) << c.a << " and " << c.b;
}

TEST(SceneSectorManagerTest, TheFrustumWalkStampsTheSectorsItReachesAndPrunesTheRest)
{
    SceneSectorManager sectors;
    EXPECT_FALSE(sectors.ComputeVisibleSectors(Slab(1.0f, 7.0f, 1.0f, 7.0f)));
    MakeSevenSectors(sectors);
    struct Case
    {
        const char* pName;
        Frustum oFrustum;
        std::vector<int32> aReached;
    };
    // The walk goes below a sector only if the frustum touches it. Across the first split both
    // halves are entered: under 1 the range y 1..7 leaves out 4, while under 2 the range z -1..1
    // touches both 5 and 6.
    const Case cases[] = {
        {"the upper corner", Slab(1.0f, 7.0f, 1.0f, 7.0f), {0, 1, 3}},
        {"across the first split", Slab(-2.0f, 2.0f, 1.0f, 7.0f), {0, 1, 2, 3, 5, 6}},
        {"the lower half in y", Slab(1.0f, 7.0f, -7.0f, -1.0f), {0, 1, 4}},
        {"outside the root", Slab(20.0f, 30.0f, 1.0f, 2.0f), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const uint8 before = sectors.GetVisibilityStamp();
        // True means that there was a tree to walk, not that something was seen: the slab outside
        // the root reaches no sector and still advances the stamp.
        EXPECT_TRUE(sectors.ComputeVisibleSectors(c.oFrustum));
        // The sum is an int, so it is cut back to a byte to match a stamp that goes from 255 to 0.
        EXPECT_EQ(sectors.GetVisibilityStamp(), uint8(before + 1));
        for (int32 i = 0; i < 7; ++i)
            EXPECT_EQ(sectors.IsStamped(i), std::find(c.aReached.begin(), c.aReached.end(), i) != c.aReached.end()) << i;
        // Objects outside every sector are always reached.
        EXPECT_TRUE(sectors.IsStamped(-1));
    }
    // The stamp is a byte: after 256 walks a sector not reached since carries the current value again.
    sectors.ComputeVisibleSectors(Slab(1.0f, 7.0f, 1.0f, 7.0f));
    const uint8 stamp = sectors.GetVisibilityStamp();
    // None of these walks reaches sector 3, so it keeps the value in `stamp`. After 255 of them
    // the current value is stamp - 1 modulo 256 and differs; the next walk makes it equal again.
    for (uint32 i = 0; i < 255; ++i)
        sectors.ComputeVisibleSectors(Slab(20.0f, 30.0f, 1.0f, 2.0f));
    EXPECT_FALSE(sectors.IsStamped(3));
    sectors.ComputeVisibleSectors(Slab(20.0f, 30.0f, 1.0f, 2.0f));
    EXPECT_EQ(sectors.GetVisibilityStamp(), stamp);
    EXPECT_TRUE(sectors.IsStamped(3));
}

TEST(SceneSectorManagerTest, VisibleSetsHoldABitPerSectorFromEightSectorsOn)
{
    struct Case
    {
        uint32 iSectors;
        bool bAllocated;
        uint32 iBytes;
    };
    // The size is the sector count over 8, rounded up: 9 needs 2 bytes and 17 needs 3. Below 8
    // sectors Allocate returns false and the set stays without a buffer.
    for (const Case& c : {Case{1, false, 0}, Case{7, false, 0}, Case{8, true, 1}, Case{9, true, 2}, Case{16, true, 2}, Case{17, true, 3}})
    {
        SceneSectorPVS pvs;
        EXPECT_EQ(pvs.Allocate(c.iSectors), c.bAllocated) << c.iSectors;
        EXPECT_EQ(pvs.GetByteCount(), c.iBytes) << c.iSectors;
    }
    SceneSectorPVS pvs;
    // Without a buffer every sector is seen.
    EXPECT_TRUE(pvs.Sees(5));
    // Nine sectors take 2 bytes, which gives 16 bits, all clear at first. Index 16 is therefore
    // the first one outside the buffer.
    ASSERT_TRUE(pvs.Allocate(9));
    EXPECT_FALSE(pvs.Sees(0));
    pvs.SetVisible(0, true);
    pvs.SetVisible(8, true);
    pvs.SetVisible(3, true);
    pvs.SetVisible(3, false);
    // Out of the buffer: nothing is written.
    pvs.SetVisible(16, true);
    // Sector i is bit i % 8 of byte i / 8, so 0 and 8 are both the lowest bit, each of its own
    // byte. Clearing 3 leaves the bit of 0 in the same byte alone.
    EXPECT_EQ(pvs.GetBytes()[0], 0x01);
    EXPECT_EQ(pvs.GetBytes()[1], 0x01);
    EXPECT_TRUE(pvs.Sees(0));
    EXPECT_TRUE(pvs.Sees(8));
    EXPECT_FALSE(pvs.Sees(3));
    // With a buffer, an index past its end counts as not seen, unlike a set without a buffer,
    // which sees everything.
    EXPECT_FALSE(pvs.Sees(16));

    // From a sector: its set, or everything when it has none; -1 on either side passes.
    SceneSectorManager sectors;
    MakeSevenSectors(sectors);
    // Cutting leaf 3 on z adds 7 and 8, which brings the tree past the 8 sectors a visible set
    // needs.
    sectors.SplitSector(3, 3, 0.0f);
    ASSERT_EQ(sectors.GetSectorCount(), 9u);
    ASSERT_TRUE(sectors.GetSector(3).oPVS.Allocate(9));
    sectors.GetSector(3).oPVS.SetVisible(8, true);
    // Only the set of the sector looked from is asked, so the answer may differ by direction: 3
    // has a set without 4 in it, while 4 has no set and sees 3.
    EXPECT_TRUE(sectors.IsPotentiallyVisible(3, 8));
    EXPECT_FALSE(sectors.IsPotentiallyVisible(3, 4));
    EXPECT_TRUE(sectors.IsPotentiallyVisible(4, 3));
    EXPECT_TRUE(sectors.IsPotentiallyVisible(-1, 4));
    EXPECT_TRUE(sectors.IsPotentiallyVisible(3, -1));
}
}
}
