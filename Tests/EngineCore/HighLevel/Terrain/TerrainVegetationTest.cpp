#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;
using Tools::TerrainDescription;

// A flat 2 x 2 terrain (chunk 0's centre at (-16, 0, -16)) with a 2 by 3 texture layer over chunk 0
// seen up to `distance`, and instances there at these offsets from the chunk's centre.
TerrainDescription Meadow(float distance, const std::vector<Vector3>& offsets, uint32 color = 0x112233FFu)
{
    TerrainDescription terrain = Testing::Grid(nullptr);
    TerrainDescription::VegetationLayer grass;
    grass.iKind = 0;
    grass.vSize = Vector2(2.0f, 3.0f);
    grass.fViewDistance = distance;
    grass.aChunks = {0};
    terrain.aVegetationLayers.push_back(grass);
    for (const Vector3& offset : offsets)
    {
        TerrainDescription::Instance tuft;
        tuft.vPosition = offset;
        tuft.iColor = color;
        terrain.aInstances.push_back(tuft);
    }
    return terrain;
}

// From 100 straight above chunk 0 the whole chunk is in view; instances on the vertical line under
// the camera lie at the distances that the fade marks: D (alpha 0), sqrt(0.75) D (127), D / 2 (255),
// and one past D.
TEST_F(TerrainTest, VisibleInstancesFadeWithDistanceAndAreOrderedFarToNear)
{
    const float distance = 80.0f;
    const std::vector<Vector3> offsets = {{0.0f, 60.0f, 0.0f}, {0.0f, 19.0f, 0.0f}, {0.0f, 20.0f, 0.0f}, {0.0f, 100.0f - distance * 0.8660254f, 0.0f}};
    Terrain& terrain = LoadTerrain("Meadow", Meadow(distance, offsets));
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(-16.0f, 100.0f, -16.0f), Vector3(-16.0f, 0.0f, -16.0f)));
    terrain.ComputeVisibleChunks(cameras);

    const auto& sorted = terrain.GetSortedChunks();
    ASSERT_GE(sorted.GetCount(), 1u);
    EXPECT_EQ(sorted[sorted.GetCount() - 1].iChunk, 0u);
    EXPECT_EQ(sorted[sorted.GetCount() - 1].iFlags, Terrain::kSortedChunkInside);
    EXPECT_EQ(sorted[sorted.GetCount() - 1].fDistance, 10000.0f);
    for (uint32 i = 1; i < sorted.GetCount(); ++i)
        EXPECT_GE(sorted[i - 1].fDistance, sorted[i].fDistance);

    const auto& anchors = terrain.GetVegetationLayer(0).GetVisibleAnchors();
    ASSERT_EQ(anchors.GetCount(), 3u);
    const uint32 alphas[3] = {0, 127, 255};
    const float heights[3] = {20.0f, 100.0f - distance * 0.8660254f, 60.0f};
    for (uint32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const Matrix44& m = anchors[i].oMatrix;
        EXPECT_EQ(anchors[i].iColor, 0x11223300u | alphas[i]);
        EXPECT_EQ(Vector3(m.m[12], m.m[13], m.m[14]), Vector3(-16.0f, heights[i], -16.0f));
        EXPECT_EQ(m.m[15], 1.0f);
        // Upright axes: the scale byte 255 and the orientation 127 both stand for 1, so the rows are
        // the layer's width, height and width.
        const float expected[12] = {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f};
        for (uint32 e = 0; e < 12; ++e)
            EXPECT_NEAR(m.m[e], expected[e], 1e-5f);
    }
}

TEST_F(TerrainTest, WithoutVegetationLayersOnlyTheTreeIsUpdated)
{
    Terrain& terrain = LoadTerrain("Bare", Testing::Grid(nullptr));
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(-16.0f, 100.0f, -16.0f), Vector3(-16.0f, 0.0f, -16.0f)));
    terrain.ComputeVisibleChunks(cameras);
    EXPECT_GT(terrain.GetChunkTree().GetActiveNodes().GetCount(), 0u);
    EXPECT_EQ(terrain.GetSortedChunks().GetCount(), 0u);
}

// Chunk 0 partly in view of a camera looking along -z: instances just outside its left plane are kept
// within two instance radii of it and dropped beyond.
TEST_F(TerrainTest, InstancesOfAChunkPartlyInViewAreTestedAgainstThePlanesWithAMargin)
{
    const Vector3 eye(0.0f, 5.0f, 40.0f), centre(-16.0f, 0.0f, -16.0f);
    Object* camera = Camera(eye, Vector3(0.0f, 5.0f, -100.0f));
    const Plane& left = camera->GetCameraAttributes()->GetFrustum().aPlanes[Frustum::kPlaneLeft];
    const Vector3 normal(left.a, left.b, left.c), inside(0.0f, 5.0f, -16.0f);
    const Vector3 onPlane = inside - normal * left.GetDistance(inside);
    const float radius = std::sqrt(2.0f * 2.0f + 3.0f * 3.0f);
    const std::vector<Vector3> offsets = {onPlane - normal * (1.9f * radius) - centre, onPlane - normal * (2.1f * radius) - centre};
    Terrain& terrain = LoadTerrain("Edge", Meadow(500.0f, offsets));
    Array<Object*> cameras;
    cameras.Add(camera);
    terrain.ComputeVisibleChunks(cameras);
    bool found = false;
    for (const Terrain::SortedChunk& sorted : terrain.GetSortedChunks())
        if (sorted.iChunk == 0)
        {
            found = true;
            EXPECT_EQ(sorted.iFlags, 0u);
        }
    ASSERT_TRUE(found);
    const auto& anchors = terrain.GetVegetationLayer(0).GetVisibleAnchors();
    ASSERT_EQ(anchors.GetCount(), 1u);
    const Vector3 kept = onPlane - normal * (1.9f * radius);
    EXPECT_NEAR(anchors[0].oMatrix.m[12], kept.x, 1e-3f);
    EXPECT_NEAR(anchors[0].oMatrix.m[14], kept.z, 1e-3f);
}

TEST_F(TerrainTest, InstancesAreSortedAgainOnlyWhenTheCameraMovedEnough)
{
    Terrain& terrain = LoadTerrain("Resort", Meadow(80.0f, {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}}));
    TerrainChunk& chunk = terrain.GetChunk(0);
    const auto last = [&] { return chunk.GetVegetation().GetAt(0).vLastSortPosition; };
    struct Step
    {
        const char* pName;
        Vector3 vCamera;
        bool bSorted;
    };
    // Chunk 0's centre is (-16, 0, -16) and its squared horizontal diagonal 2048.
    const Step steps[] = {
        {"near, the first sort", {-16.0f, 5.0f, -16.0f}, true},
        {"near, 0.005 away", {-15.995f, 5.0f, -16.0f}, false},
        {"near, 0.02 away", {-15.975f, 5.0f, -16.0f}, true},
        {"far along +x", {200.0f, 5.0f, -16.0f}, true},
        {"far, 30 farther the same way", {230.0f, 5.0f, -16.0f}, false},
        {"far, 46 away in the same cone", {246.0f, 5.0f, -16.0f}, true},
        {"far, on the other side", {-250.0f, 5.0f, -16.0f}, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        const Vector3 before = last();
        chunk.SortVegetation(step.vCamera, 0);
        EXPECT_EQ(last(), step.bSorted ? step.vCamera : before);
    }
    // The instances are then ordered far to near from the last camera.
    const auto& instances = chunk.GetVegetation().GetAt(0).aInstances;
    EXPECT_EQ(instances[0].vPosition, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_GT(instances[0].fSortKey, instances[1].fSortKey);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::TerrainTest;

// Positions come from the file: one that is not a finite number is refused at load with a log line,
// and the instances after it are read in step and sorted.
TEST_F(TerrainTest, AnInstanceAtNoNumberIsRefusedAtLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    std::vector<Vector3> offsets;
    for (uint32 i = 0; i < 40; ++i)
        offsets.push_back(i % 3 ? Vector3(float(i), 0.0f, 0.0f) : Vector3(0.0f, 0.0f, i % 2 ? nan : -infinity));
    LogRecorder log;
    Terrain& terrain = LoadTerrain("Unknown", Meadow(1000.0f, offsets));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Terrain value that is not a finite number : refused"), 14u);
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(-16.0f, 100.0f, -16.0f), Vector3(-16.0f, 0.0f, -16.0f)));
    terrain.ComputeVisibleChunks(cameras);
    const auto& instances = terrain.GetChunk(0).GetVegetation().GetAt(0).aInstances;
    ASSERT_EQ(instances.GetCount(), 26u);
    for (uint32 i = 1; i < instances.GetCount(); ++i)
        EXPECT_GE(instances[i - 1].fSortKey, instances[i].fSortKey);
    for (const TerrainChunk::EntityAnchor& instance : instances)
        EXPECT_TRUE(std::isfinite(instance.vPosition.z) && instance.vPosition.x >= 1.0f) << instance.vPosition.x;
    EXPECT_EQ(instances[0].vPosition.x, 38.0f);
    EXPECT_EQ(instances[25].vPosition.x, 1.0f);
}

// An instance whose distance is not a number (its position set in memory: loading refuses one) is
// drawn faded out, never at full alpha, beside one drawn at full alpha.
TEST_F(TerrainTest, AnInstanceAtNoDistanceIsFadedOut)
{
    Terrain& terrain = LoadTerrain("NoDistance", Meadow(80.0f, {{0.0f, 60.0f, 0.0f}, {0.0f, 61.0f, 0.0f}}));
    auto& instances = terrain.GetChunk(0).GetVegetation().GetAt(0).aInstances;
    ASSERT_EQ(instances.GetCount(), 2u);
    instances[1].vPosition.y = std::numeric_limits<float>::quiet_NaN();
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(-16.0f, 100.0f, -16.0f), Vector3(-16.0f, 0.0f, -16.0f)));
    terrain.ComputeVisibleChunks(cameras);
    const auto& anchors = terrain.GetVegetationLayer(0).GetVisibleAnchors();
    ASSERT_EQ(anchors.GetCount(), 2u);
    for (const GFXEntityAnchor& anchor : anchors)
    {
        const bool lost = std::isnan(anchor.oMatrix.m[13]);
        EXPECT_EQ(anchor.iColor, lost ? 0x11223300u : 0x112233FFu) << anchor.oMatrix.m[13];
    }
    EXPECT_NE(std::isnan(anchors[0].oMatrix.m[13]), std::isnan(anchors[1].oMatrix.m[13]));
}

// Values of the layer and the chunk that are not finite numbers are refused as they are read: the
// layer keeps its defaults, the chunk is not read further, and nothing drawn is computed from them.
TEST_F(TerrainTest, LayerAndChunkValuesThatAreNotFiniteAreRefusedAtLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TerrainDescription distance = Meadow(nan, {{1.0f, 0.0f, 0.0f}});
    TerrainDescription size = Meadow(1000.0f, {{1.0f, 0.0f, 0.0f}});
    size.aVegetationLayers[0].vSize = Vector2(2.0f, std::numeric_limits<float>::infinity());
    const std::pair<const char*, TerrainDescription> cases[] = {{"Distance", distance}, {"Size", size}};
    for (const auto& [name, description] : cases)
    {
        SCOPED_TRACE(name);
        LogRecorder log;
        Terrain& terrain = LoadTerrain(name, description);
        EXPECT_GE(LogRecorder::CountBeginningWith("Terrain value that is not a finite number : refused"), 1u);
        ASSERT_GE(terrain.GetVegetationLayerCount(), 1u);
        const TerrainVegetationLayer& layer = terrain.GetVegetationLayer(0);
        EXPECT_TRUE(std::isfinite(layer.GetViewDistance()));
        EXPECT_TRUE(std::isfinite(layer.GetSize().x) && std::isfinite(layer.GetSize().y));
        Array<Object*> cameras;
        cameras.Add(Camera(Vector3(-16.0f, 100.0f, -16.0f), Vector3(-16.0f, 0.0f, -16.0f)));
        terrain.ComputeVisibleChunks(cameras);
    }
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;

// Sectors over the terrain: the halves of z, each halved on x, the first quarter halved on y. The
// chunks learn their sectors from the tree; those of row 1 (z above 0) do not see the camera's sector.
TEST_F(TerrainTest, ChunksWhoseSectorDoesNotSeeTheCamerasAreLeftOut)
{
    Scene* scene = LoadScene("Sectored", SceneBytes(Meadow(500.0f, {{0.0f, 0.0f, 0.0f}})));
    Terrain& terrain = *scene->GetTerrain();
    SceneSectorManager& sectors = scene->GetSectorManager();
    ASSERT_TRUE(sectors.CreateRoot(Box(Vector3(-64.0f, -64.0f, -64.0f), Vector3(64.0f, 64.0f, 64.0f))));
    ASSERT_EQ(sectors.SplitSector(0, 3, 0.0f), 1);
    ASSERT_EQ(sectors.SplitSector(1, 1, 0.0f), 3);
    ASSERT_EQ(sectors.SplitSector(2, 1, 0.0f), 5);
    ASSERT_EQ(sectors.SplitSector(3, 2, 32.0f), 7);
    terrain.UpdateNodeSectors();
    int32 chunkSectors[4];
    for (uint32 k = 0; k < 4; ++k)
    {
        chunkSectors[k] = terrain.GetChunk(k).GetObject()->GetSectorIndex();
        ASSERT_GE(chunkSectors[k], 0);
    }
    ASSERT_NE(chunkSectors[0], chunkSectors[2]);
    const Vector3 eye(-16.0f, 50.0f, -16.0f);
    const int32 cameraSector = sectors.GetSectorAt(eye);
    ASSERT_GE(cameraSector, 0);
    Array<Object*> cameras;
    cameras.Add(Camera(eye, Vector3(-16.0f, 0.0f, -16.0f)));

    // Without visibility sets every chunk the frustum reaches is listed.
    terrain.ComputeVisibleChunks(cameras);
    EXPECT_EQ(terrain.GetSortedChunks().GetCount(), 4u);

    for (uint32 i = 0; i < sectors.GetSectorCount(); ++i)
        ASSERT_TRUE(sectors.GetSector(i).oPVS.Allocate(sectors.GetSectorCount()));
    for (uint32 k : {0u, 1u})
        sectors.GetSector(uint32(chunkSectors[k])).oPVS.SetVisible(uint32(cameraSector), true);
    terrain.ComputeVisibleChunks(cameras);
    std::vector<uint32> listed;
    for (const Terrain::SortedChunk& sorted : terrain.GetSortedChunks())
        listed.push_back(sorted.iChunk);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, std::vector<uint32>({0, 1}));
}
}
}
