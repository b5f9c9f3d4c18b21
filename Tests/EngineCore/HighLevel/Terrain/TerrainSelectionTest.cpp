#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;

// 4 x 4 flat chunks of 32 units from (-64, -64) to (64, 64).
Tools::TerrainDescription Field()
{
    Tools::TerrainDescription terrain;
    terrain.iChunksX = terrain.iChunksZ = 4;
    terrain.vOrigin = Vector3(-64.0f, 0.0f, -64.0f);
    return terrain;
}

// A node by its corner of least x and z and its width.
using Square = std::tuple<float, float, float>;

std::vector<Square> ActiveSquares(const TerrainChunkTree& tree)
{
    std::vector<Square> squares;
    for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
    {
        const Box& box = tree.GetNode(active.iNode).oBox;
        squares.emplace_back(box.oMin.x, box.oMin.z, box.oMax.x - box.oMin.x);
    }
    std::sort(squares.begin(), squares.end());
    return squares;
}

// Screen sizes are the box diagonal over the distance to its centre, over 2 tan(field of view), at
// most 1; the default field of view makes that factor 1.2376. Worked by hand for each case: from
// (-48, 40, -48), chunk 5 (centre (-16, -16)) measures 45.25 / 60.4 × 1.2376 = 0.93 and is refined
// while chunk 8 (centre (-48, 16)) measures 45.25 / 75.5 × 1.2376 = 0.74 and is not, so the
// quarter over chunks 8, 9, 12 and 13 is shown whole.
TEST_F(TerrainTest, TheTreeShowsEachAreaAtTheLevelItsNearestCameraAsksFor)
{
    struct Case
    {
        const char* pName;
        std::vector<Vector3> aCameras;
        float fThreshold;
        std::vector<Square> aExpected;
    };
    const Case cases[] = {
        {"far above: every node small, the root", {{0.0f, 1000.0f, 0.0f}}, 0.8f, {{-64.0f, -64.0f, 128.0f}}},
        {"the root large, its quarters small", {{0.0f, 400.0f, 0.0f}}, 0.5f, {{-64.0f, -64.0f, 128.0f}}},
        {"the quarters large, their chunks small",
         {{0.0f, 150.0f, 0.0f}},
         0.5f,
         {{-64.0f, -64.0f, 64.0f}, {-64.0f, 0.0f, 64.0f}, {0.0f, -64.0f, 64.0f}, {0.0f, 0.0f, 64.0f}}},
        {"near one corner: its chunks, and the other quarters whole",
         {{-48.0f, 40.0f, -48.0f}},
         0.8f,
         {{-64.0f, -64.0f, 32.0f},
          {-64.0f, -32.0f, 32.0f},
          {-64.0f, 0.0f, 64.0f},
          {-32.0f, -64.0f, 32.0f},
          {-32.0f, -32.0f, 32.0f},
          {0.0f, -64.0f, 64.0f},
          {0.0f, 0.0f, 64.0f}}},
        {"two cameras at opposite corners: each refines its own",
         {{-48.0f, 40.0f, -48.0f}, {48.0f, 40.0f, 48.0f}},
         0.8f,
         {{-64.0f, -64.0f, 32.0f},
          {-64.0f, -32.0f, 32.0f},
          {-64.0f, 0.0f, 64.0f},
          {-32.0f, -64.0f, 32.0f},
          {-32.0f, -32.0f, 32.0f},
          {0.0f, -64.0f, 64.0f},
          {0.0f, 0.0f, 32.0f},
          {0.0f, 32.0f, 32.0f},
          {32.0f, 0.0f, 32.0f},
          {32.0f, 32.0f, 32.0f}}},
    };
    Terrain& terrain = LoadTerrain("Field", Field());
    ASSERT_EQ(terrain.GetChunkTree().GetNodeCount(), 21u);
    EXPECT_EQ(terrain.GetChunkTree().GetDepth(), 3u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Array<Object*> cameras;
        for (const Vector3& position : c.aCameras)
            cameras.Add(Camera(position, Vector3(0.0f, 0.0f, 0.0f)));
        terrain.SetLODSwitchThreshold(c.fThreshold);
        terrain.ComputeVisibleChunks(cameras);
        EXPECT_EQ(ActiveSquares(terrain.GetChunkTree()), c.aExpected);
    }
}

TEST_F(TerrainTest, ActiveNodesAreVisibleFirstThenNearestFirstAndStayWithoutCameras)
{
    Terrain& terrain = LoadTerrain("Sorted", Field());
    terrain.SetLODSwitchThreshold(0.3f);
    // Low over one edge looking along +x: the chunks behind it are outside its view.
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(-10.0f, 4.0f, 0.0f), Vector3(60.0f, 0.0f, 0.0f)));
    terrain.ComputeVisibleChunks(cameras);
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const auto& active = tree.GetActiveNodes();
    ASSERT_GT(active.GetCount(), 4u);
    uint32 visible = 0;
    for (uint32 i = 0; i < active.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        visible += active[i].bVisible;
        if (i == 0)
            continue;
        EXPECT_LE(active[i].bVisible, active[i - 1].bVisible);
        if (active[i].bVisible == active[i - 1].bVisible)
        {
            EXPECT_LE(active[i - 1].fDistance, active[i].fDistance);
        }
        // The distance is squared, from the camera to the node's object.
        const Box& box = tree.GetNode(active[i].iNode).oBox;
        const Vector3 centre((box.oMin.x + box.oMax.x) * 0.5f, 0.0f, (box.oMin.z + box.oMax.z) * 0.5f);
        EXPECT_NEAR(active[i].fDistance, (centre - Vector3(-10.0f, 4.0f, 0.0f)).GetSquaredLength(), 0.01f);
    }
    EXPECT_GT(visible, 0u);
    EXPECT_LT(visible, active.GetCount());

    const std::vector<Square> before = ActiveSquares(tree);
    terrain.ComputeVisibleChunks(Array<Object*>());
    EXPECT_EQ(ActiveSquares(tree), before);
}
}
}
