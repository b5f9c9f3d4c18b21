#include "Tests/Support/SceneTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// A scene over a terrain of 2 x 2 chunks of 32 units, from (-32, 0, -32) to (32, 20, 32), and shape
// boxes put where a case wants them.
class SceneSectorsTerrainTest : public Testing::SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        pScene = NewScene("Hill");
        ASSERT_TRUE(pScene->CreateTerrain());
        Terrain& terrain = *pScene->GetTerrain();
        for (uint32 i = 0; i < 4; ++i)
        {
            uint32 chunk = 0;
            ASSERT_TRUE(terrain.AddChunk(chunk));
            const Vector3 min(i & 1 ? 0.0f : -32.0f, 0.0f, i & 2 ? 0.0f : -32.0f);
            terrain.GetChunk(chunk).SetBox(Box(min, min + Vector3(32.0f, 20.0f, 32.0f)));
            ASSERT_TRUE(terrain.GetChunk(chunk).GetGeometryMap().SetSize(5));
        }
        terrain.ComputeGridBounds();
        ASSERT_TRUE(terrain.GetChunkTree().Build(&terrain));
    }

    // A shape box of `size` centred at `centre`, in the scene.
    Object* NewShape(const Vector3& centre, const Vector3& size)
    {
        GFXMesh* mesh = static_cast<GFXMesh*>(NewResource(GFXMesh::kResourceType, ("Box" + std::to_string(++iMeshes)).c_str()));
        EXPECT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(mesh->AddSubset(), size, Vector3()));
        mesh->UpdateBoundingVolumes();
        Object* object = New(Object::kTypeShape);
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        Place(object, centre);
        EXPECT_TRUE(pScene->AddObject(object));
        object->Update(true);
        return object;
    }

    SceneSectorManager& Sectors() { return pScene->GetSectorManager(); }

    // The sectors of the terrain's chunk nodes, in node order.
    std::vector<int32> ChunkSectors() const
    {
        std::vector<int32> sectors;
        const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
        for (uint32 i = 0; i < tree.GetNodeCount(); ++i)
            if (tree.GetNode(i).IsLeaf())
                sectors.push_back(tree.GetNode(i).pObject->GetSectorIndex());
        return sectors;
    }

    Scene* pScene = nullptr;
    uint32 iMeshes = 0;
};

void ExpectBox(const Box& box, const Vector3& min, const Vector3& max)
{
    EXPECT_EQ(box.oMin, min) << box.oMin.x << " " << box.oMin.y << " " << box.oMin.z;
    EXPECT_EQ(box.oMax, max) << box.oMax.x << " " << box.oMax.y << " " << box.oMax.z;
}

TEST_F(SceneSectorsTerrainTest, TheRootStartsFromTheTerrainsBoxAndShapesWidenItAsTheFlagSays)
{
    // A small box inside, and one far off to the side and above.
    NewShape(Vector3(0.0f, 2.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
    NewShape(Vector3(100.0f, 40.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    Sectors().SetMaxDepth(0);
    ASSERT_TRUE(Sectors().Build());
    // A tenth of the terrain's height more above and below; the far box widens it on every axis.
    ExpectBox(Sectors().GetSector(0).oBox, Vector3(-32.0f, -2.0f, -32.0f), Vector3(101.0f, 41.0f, 32.0f));

    Sectors().SetFlags(SceneSectorManager::kFlagTerrainWidensVertically);
    ASSERT_TRUE(Sectors().Build());
    ExpectBox(Sectors().GetSector(0).oBox, Vector3(-32.0f, -2.0f, -32.0f), Vector3(32.0f, 41.0f, 32.0f));
}

TEST_F(SceneSectorsTerrainTest, ChunksOutsideTheShapesGetTheirSectors)
{
    NewShape(Vector3(4.0f, 2.0f, 4.0f), Vector3(1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(Sectors().Build());
    // Each chunk lies wholly in one quarter of the ground, cut on z then on x.
    const std::vector<int32> sectors = ChunkSectors();
    ASSERT_EQ(sectors.size(), 4u);
    for (int32 sector : sectors)
    {
        ASSERT_GT(sector, 0);
        EXPECT_EQ(Sectors().GetSector(uint32(sector)).iDepth, 2);
    }
}

TEST_F(SceneSectorsTerrainTest, OverATerrainTheTreeSplitsAcrossTheGroundBeforeItSplitsLayers)
{
    // A tower makes the scene tallest along y: without a terrain y would be cut first.
    NewShape(Vector3(0.0f, 100.0f, 0.0f), Vector3(2.0f, 200.0f, 2.0f));
    ASSERT_TRUE(Sectors().Build());
    const SceneSectorManager& sectors = Sectors();
    // 64 units square: z (a tie goes to z), then x, then z and x again down to 16; only then y.
    for (uint32 i = 0; i < sectors.GetSectorCount(); ++i)
    {
        const SceneSectorManager::Sector& sector = sectors.GetSector(i);
        if (sector.iSplitAxis == 0)
            continue;
        SCOPED_TRACE("sector " + std::to_string(i));
        const uint8 expected = sector.iDepth >= 4 ? 2 : (sector.iDepth % 2 ? 1 : 3);
        EXPECT_EQ(sector.iSplitAxis, expected);
    }
    EXPECT_EQ(sectors.GetSector(0).iSplitAxis, 3);
}

// What a script's "sectorize" runs: the chunks follow the new tree as the objects do.
TEST_F(SceneSectorsTerrainTest, SectorizingAgainPlacesTheChunksInTheNewTree)
{
    Sectors().SetMaxDepth(0);
    ASSERT_TRUE(Sectors().Build());
    EXPECT_EQ(ChunkSectors(), (std::vector<int32>{0, 0, 0, 0}));
    Sectors().SetMaxDepth(10);
    ASSERT_TRUE(Sectors().Build());
    for (int32 sector : ChunkSectors())
        EXPECT_GT(sector, 0);
}

TEST_F(SceneSectorsTerrainTest, ChunksCountAsContentOfTheSectorsThatHoldThem)
{
    // No shape at all: only the chunks make the root worth splitting.
    Sectors().SetMaxContentCount(1);
    ASSERT_TRUE(Sectors().Build());
    const SceneSectorManager& sectors = Sectors();
    ASSERT_GE(sectors.GetSectorCount(), 3u);
    EXPECT_EQ(sectors.GetSector(0).iSplitAxis, 3);
    // Each half holds two chunks and splits again; each quarter holds one and stays a leaf.
    EXPECT_EQ(sectors.GetSectorCount(), 7u);
}
}
}
