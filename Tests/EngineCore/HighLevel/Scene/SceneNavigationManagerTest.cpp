/*
 * Checks the navigation mesh in memory: how a build sorts, links, groups and drops nodes, and how
 * path searches and nearest-node queries use the result. Tests lay nodes on a grid with BuildGrid
 * or AddNode and look them up by cell with NodeAt. Added nodes count only after Rebuild, which may
 * also renumber the nodes, whereas flags take effect at once. FindPath lists a path from goal to
 * start.
 */
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "Tests/Support/NavigationTestSupport.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Path = SceneNavigationManager::Path;

// Nodes of a path as (x, z), goal first.
std::vector<std::pair<int32, int32>> Cells(const SceneNavigationManager& mesh, const Path& path)
{
    std::vector<std::pair<int32, int32>> cells;
    for (uint32 node : path)
        cells.emplace_back(int32(mesh.GetNodePosition(node).x), int32(mesh.GetNodePosition(node).z));
    return cells;
}

// Nodes are sorted by x and then by z, so in this grid node i lies at x = i / 3, z = i % 3, and
// each x has its own column of three. Other tests rely on this numbering when they name nodes
// directly, such as 0 and 15 for opposite corners of a 4x4 grid.
TEST(SceneNavigationManager, BuildSortsLinksAndMarksBorders)
{
    SceneNavigationManager mesh;
    BuildGrid(mesh, 3, 3);
    ASSERT_EQ(mesh.GetNodeCount(), 9u);
    ASSERT_EQ(mesh.GetColumnCount(), 3u);
    ASSERT_EQ(mesh.GetClusterCount(), 1u);
    for (uint32 i = 0; i < 9; ++i)
    {
        EXPECT_EQ(mesh.GetNodePosition(i).x, float(i / 3));
        EXPECT_EQ(mesh.GetNodePosition(i).z, float(i % 3));
    }
    // The centre: every slot at its offset, and no border.
    const SceneNavigationManager::Node& centre = mesh.GetNode(4);
    // The first four slots are the straight steps -z, +z, +x and -x, the last four the diagonals.
    // From node 4 at (1, 1), slot 2 leads to (2, 1), node 7, and slot 4 to (2, 0), node 6.
    const int32 expected[8] = {3, 5, 7, 1, 6, 8, 0, 2};
    for (uint32 k = 0; k < 8; ++k)
        EXPECT_EQ(centre.aNeighbours[k], expected[k]) << "slot " << k;
    EXPECT_FALSE(mesh.IsNodeFlagSet(4, SceneNavigationManager::kNodeFlagBorder));
    EXPECT_TRUE(mesh.IsNodeFlagSet(0, SceneNavigationManager::kNodeFlagBorder));
    EXPECT_EQ(mesh.GetColumn(1).iFirstNode, 3u);
    EXPECT_EQ(mesh.GetColumn(1).iNodeCount, 3u);
}

// One search on a grid of iWidth by iDepth cells, with its ends given as (x, z).
struct PathCase
{
    const char* pName;
    int32 iWidth, iDepth;
    // Tells which cells get no node; an empty function leaves the whole grid open.
    std::function<bool(int32, int32)> fnBlocked;
    std::pair<int32, int32> oFrom, oTo;
    bool bFound;
    // Goal first; empty when only the ends and the length are checked.
    std::vector<std::pair<int32, int32>> aCells;
    uint32 iLength;
};

TEST(SceneNavigationManager, FindPathOnHandBuiltGrids)
{
    const auto wallWithGap = [](int32 x, int32 z) { return x == 3 && z != 6; };
    const auto fullWall = [](int32 x, int32) { return x == 3; };
    const PathCase cases[] = {
        {"open field, straight", 8, 8, nullptr, {0, 0}, {5, 0}, true, {{5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}, 6},
        {"open field, diagonal", 8, 8, nullptr, {0, 0}, {3, 3}, true, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}, 4},
        {"open field, one step", 8, 8, nullptr, {2, 2}, {3, 2}, true, {{3, 2}, {2, 2}}, 2},
        {"wall with a gap", 7, 7, wallWithGap, {0, 0}, {6, 0}, true, {}, 0},
        {"no path", 7, 7, fullWall, {0, 0}, {6, 0}, false, {}, 0},
    };
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        SceneNavigationManager mesh;
        mesh.SetMinimumClusterSize(1);
        BuildGrid(mesh, c.iWidth, c.iDepth, c.fnBlocked);
        const int32 from = NodeAt(mesh, c.oFrom.first, c.oFrom.second);
        const int32 to = NodeAt(mesh, c.oTo.first, c.oTo.second);
        Path path;
        ASSERT_EQ(mesh.FindPath(uint32(from), uint32(to), path), c.bFound);
        if (!c.bFound)
        {
            EXPECT_EQ(path.GetCount(), 0u);
            // The full wall leaves two separate fields, so the two ends lie in different clusters.
            EXPECT_NE(mesh.GetNodeCluster(uint32(from)), mesh.GetNodeCluster(uint32(to)));
            continue;
        }
        // Stops here if the path is too short, before its first and last nodes are read.
        ASSERT_GE(path.GetCount(), 2u);
        EXPECT_EQ(path[0], uint32(to));
        EXPECT_EQ(path.GetLast(), uint32(from));
        ExpectLinked(mesh, path);
        if (!c.aCells.empty())
        {
            EXPECT_EQ(Cells(mesh, path), c.aCells);
        }
        // Calling an empty std::function throws, so open fields skip this.
        if (c.fnBlocked)
        {
            for (const auto& [x, z] : Cells(mesh, path))
                EXPECT_FALSE(c.fnBlocked(x, z)) << x << "," << z;
        }
    }
}

// Cell (3, 6) is the only one left at x = 3, so a path from x = 0 to x = 6 has to contain it. The
// 43 nodes form one cluster, well over the default minimum size.
TEST(SceneNavigationManager, WallWithGapGoesThroughTheGap)
{
    SceneNavigationManager mesh;
    BuildGrid(mesh, 7, 7, [](int32 x, int32 z) { return x == 3 && z != 6; });
    Path path;
    ASSERT_TRUE(mesh.FindPath(uint32(NodeAt(mesh, 0, 0)), uint32(NodeAt(mesh, 6, 0)), path));
    const auto cells = Cells(mesh, path);
    EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(3, 6)), cells.end());
}

// The path starts with a made-up entry, so that clearing it or adding to it would show. The
// unchanged open mark shows that no search was run.
TEST(SceneNavigationManager, StartEqualsGoalLeavesThePathAlone)
{
    SceneNavigationManager mesh;
    BuildGrid(mesh, 4, 4);
    Path path;
    path.Add(7);
    const uint8 openMark = mesh.GetOpenMark();
    EXPECT_TRUE(mesh.FindPath(5, 5, path));
    ASSERT_EQ(path.GetCount(), 1u);
    EXPECT_EQ(path[0], 7u);
    EXPECT_EQ(mesh.GetOpenMark(), openMark);
}

TEST(SceneNavigationManager, ObstaclesChangeThePaths)
{
    // A full wall splits the field; opening a gap and rebuilding joins it; disabling the gap closes it.
    SceneNavigationManager mesh;
    mesh.SetMinimumClusterSize(1);
    BuildGrid(mesh, 7, 7, [](int32 x, int32) { return x == 3; });
    ASSERT_EQ(mesh.GetClusterCount(), 2u);
    Path path;
    // Fails because the ends lie in different clusters, and leaves the path empty, so it can be
    // used again without RemoveAll.
    EXPECT_FALSE(mesh.FindPath(uint32(NodeAt(mesh, 0, 3)), uint32(NodeAt(mesh, 6, 3)), path));

    ASSERT_TRUE(mesh.AddNode(Vector3(3.0f, 0.0f, 2.0f)));
    mesh.Rebuild();
    EXPECT_EQ(mesh.GetClusterCount(), 1u);
    // The ends are looked up again because Rebuild sorts the new node in: cell (6, 3) was node 38
    // and is now 39.
    ASSERT_TRUE(mesh.FindPath(uint32(NodeAt(mesh, 0, 3)), uint32(NodeAt(mesh, 6, 3)), path));
    const auto cells = Cells(mesh, path);
    EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(3, 2)), cells.end());

    const int32 gap = NodeAt(mesh, 3, 2);
    // The box reaches half a cell around (3, 2), so it holds that node alone. There is no Rebuild
    // here: the search itself has to respect the flag.
    mesh.EnableNodesInBox(Box(Vector3(2.5f, -1.0f, 1.5f), Vector3(3.5f, 1.0f, 2.5f)), false);
    EXPECT_TRUE(mesh.IsNodeFlagSet(uint32(gap), SceneNavigationManager::kNodeFlagDisabled));
    EXPECT_FALSE(mesh.IsNodeFlagSet(uint32(NodeAt(mesh, 2, 2)), SceneNavigationManager::kNodeFlagDisabled));
    path.RemoveAll();
    EXPECT_FALSE(mesh.FindPath(uint32(NodeAt(mesh, 0, 3)), uint32(NodeAt(mesh, 6, 3)), path));
    mesh.EnableNodesInBox(Box(Vector3(2.5f, -1.0f, 1.5f), Vector3(3.5f, 1.0f, 2.5f)), true);
    EXPECT_TRUE(mesh.FindPath(uint32(NodeAt(mesh, 0, 3)), uint32(NodeAt(mesh, 6, 3)), path));
}

// A node in use blocks the way through but not the arrival, so a path can still lead to a spot
// that something occupies.
TEST(SceneNavigationManager, NodesInUseAreAvoidedButAGoalInUseIsReached)
{
    // A corridor three wide: the middle cell of the straight line is taken.
    SceneNavigationManager mesh;
    BuildGrid(mesh, 5, 3);
    const int32 taken = NodeAt(mesh, 2, 1);
    mesh.SetNodeFlag(taken, SceneNavigationManager::kNodeFlagInUse, true);
    Path path;
    // The straight line runs along z = 1, and the rows on both sides are free to go around the
    // taken cell.
    ASSERT_TRUE(mesh.FindPath(uint32(NodeAt(mesh, 0, 1)), uint32(NodeAt(mesh, 4, 1)), path));
    for (uint32 node : path)
        EXPECT_NE(node, uint32(taken));
    ExpectLinked(mesh, path);

    path.RemoveAll();
    ASSERT_TRUE(mesh.FindPath(uint32(NodeAt(mesh, 0, 1)), uint32(taken), path));
    EXPECT_EQ(path[0], uint32(taken));
}

TEST(SceneNavigationManager, StackedFloorsAndDuplicates)
{
    // Two spacings apart in y: two floors. One spacing apart: the lower is a duplicate.
    for (const auto& [gap, survivors] : {std::pair{2.0f, 2u}, std::pair{1.0f, 1u}})
    {
        SceneNavigationManager mesh;
        mesh.SetMinimumClusterSize(1);
        ASSERT_TRUE(mesh.AddNode(Vector3(0, 0, 0)));
        ASSERT_TRUE(mesh.AddNode(Vector3(0, gap, 0)));
        mesh.Rebuild();
        ASSERT_EQ(mesh.GetNodeCount(), survivors) << gap;
        // Within a column the higher node comes first, so node 0 is the upper floor, or the only
        // node left when the lower was a duplicate.
        EXPECT_EQ(mesh.GetNodePosition(0).y, gap) << "higher first";
        if (survivors == 2)
        {
            // The nearest floor in height wins on one spot.
            EXPECT_EQ(mesh.GetNearestNode(Vector3(0, 0.2f, 0)), 1);
            EXPECT_EQ(mesh.GetNearestNode(Vector3(0, 1.9f, 0)), 0);
        }
    }
}

// The default minimum is 5 nodes, so the island of 4 goes, and with it the columns at x = 10 and
// 11.
TEST(SceneNavigationManager, SmallClustersAreRemoved)
{
    // A 4-node island beside a 3x3 field.
    SceneNavigationManager mesh;
    BuildGrid(mesh, 3, 3);
    for (const auto& [x, z] : {std::pair{10, 0}, {10, 1}, {11, 0}, {11, 1}})
        ASSERT_TRUE(mesh.AddNode(Vector3(float(x), 0.0f, float(z))));
    mesh.Rebuild();
    EXPECT_EQ(mesh.GetNodeCount(), 9u);
    EXPECT_EQ(mesh.GetClusterCount(), 1u);
    EXPECT_EQ(mesh.GetColumnCount(), 3u);
}

// With one nested call per node, a fill could go up to 90000 calls deep on this field and run out
// of stack.
TEST(SceneNavigationManager, LargeFieldIsFilledWithoutDeepCalls)
{
    // One cluster of 300x300 nodes reached in one fill.
    SceneNavigationManager mesh;
    BuildGrid(mesh, 300, 300);
    ASSERT_EQ(mesh.GetClusterCount(), 1u);
    EXPECT_EQ(mesh.GetCluster(0).aNodes.GetCount(), 90000u);
}

TEST(SceneNavigationManager, NearestNodeSkipsDisabledNodes)
{
    SceneNavigationManager mesh;
    BuildGrid(mesh, 5, 5);
    const int32 centre = NodeAt(mesh, 2, 2);
    EXPECT_EQ(mesh.GetNearestNode(Vector3(2.1f, 3.0f, 2.2f)), centre);
    mesh.SetNodeFlag(centre, SceneNavigationManager::kNodeFlagDisabled, true);
    // From (2.1, 2.2), cell (2, 3) is at a squared distance of 0.65 and (3, 2) at 0.85, so the
    // next best is certain. The height of 3 adds the same to each node.
    EXPECT_EQ(mesh.GetNearestNode(Vector3(2.1f, 3.0f, 2.2f)), NodeAt(mesh, 2, 3));
    EXPECT_EQ(mesh.GetNearestNodeInGroup(Vector3(2.1f, 3.0f, 2.2f), 0), NodeAt(mesh, 2, 3));
    // Beyond the field: the border nodes.
    EXPECT_EQ(mesh.GetNearestNode(Vector3(-5, 0, -5)), NodeAt(mesh, 0, 0));
    EXPECT_EQ(mesh.GetNearestNode(Vector3(9, 0, 9)), NodeAt(mesh, 4, 4));
    // A group that the mesh does not have gives -1, as does a mesh without nodes.
    EXPECT_EQ(mesh.GetNearestNodeInGroup(Vector3(0, 0, 0), 3), -1);
    EXPECT_EQ(SceneNavigationManager().GetNearestNode(Vector3()), -1);
}

// A group of -1 draws from the whole mesh, while a group that does not exist, or an empty mesh,
// gives -1. The fixed seed makes the 20 draws the same in each run.
TEST(SceneNavigationManager, RandomNodesStayInTheirCluster)
{
    SceneNavigationManager mesh;
    BuildGrid(mesh, 4, 4);
    Math::SetRandomSeed(7);
    for (int i = 0; i < 20; ++i)
    {
        const int32 node = mesh.GetRandomNode(0);
        ASSERT_TRUE(mesh.IsValidNode(node));
        EXPECT_EQ(mesh.GetNodeCluster(uint32(node)), 0);
        EXPECT_TRUE(mesh.IsValidNode(mesh.GetRandomNode(-1)));
    }
    EXPECT_EQ(mesh.GetRandomNode(1), -1);
    EXPECT_EQ(SceneNavigationManager().GetRandomNode(-1), -1);
}

// Nodes remember the last search that touched them by a small mark, so a search need not clear
// them first. Each search takes two new marks, one for open and one for closed nodes. After 125
// searches the closed mark is 253; the next one would need 255, so it starts over at 2 and 3.
TEST(SceneNavigationManager, SearchMarksWrapAfter126Searches)
{
    SceneNavigationManager mesh;
    BuildGrid(mesh, 4, 4);
    Path path;
    for (int i = 0; i < 125; ++i)
    {
        path.RemoveAll();
        ASSERT_TRUE(mesh.FindPath(0, 15, path));
    }
    EXPECT_EQ(mesh.GetClosedMark(), 253);
    path.RemoveAll();
    ASSERT_TRUE(mesh.FindPath(0, 15, path));
    EXPECT_EQ(mesh.GetOpenMark(), 2);
    EXPECT_EQ(mesh.GetClosedMark(), 3);
    // Nodes the wrapped search never reached start again from 0.
    uint32 reset = 0;
    for (uint32 i = 0; i < mesh.GetNodeCount(); ++i)
        reset += mesh.GetNode(i).iSearchMark == 0;
    EXPECT_GT(reset, 0u);
    Path again;
    ASSERT_TRUE(mesh.FindPath(0, 15, again));
    // The same search after the wrap has to find the same path, which leftover marks could
    // prevent.
    EXPECT_EQ(Cells(mesh, again), Cells(mesh, path));
}

// A 3x3 mesh has nodes 0 to 8, so 9 is the first index past the end. A bad goal and a bad start
// both make the search fail and leave the path empty.
TEST(SceneNavigationManager, OutOfRangeSearchesFail)
{
    SceneNavigationManager mesh;
    BuildGrid(mesh, 3, 3);
    Path path;
    EXPECT_FALSE(mesh.FindPath(0, 9, path));
    EXPECT_FALSE(mesh.FindPath(99, 0, path));
    // Returns nothing to check; the call only has to ignore an index past the nodes.
    mesh.SetNodeFlag(99, SceneNavigationManager::kNodeFlagInUse, true);
    EXPECT_EQ(path.GetCount(), 0u);
}
}
}
