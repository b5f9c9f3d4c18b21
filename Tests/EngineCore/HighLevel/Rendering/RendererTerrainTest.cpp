/*
 * Checks that drawing a frame refreshes the active nodes of the terrain's chunk tree for the
 * scene's viewing cameras. The fixture builds the chunk, its grid and its tree; each test then
 * draws one frame and reads back the camera list and the active nodes. An empty list gains the
 * scene's own camera during the frame, while a list that already holds one is left as it is.
 */
#include "Tests/Support/RendererTestSupport.h"

#include "EngineCore/HighLevel/Terrain/Terrain.h"

namespace Quorin::EngineCore
{
namespace
{
// A scene holding a flat terrain of one chunk, 32 units wide, in front of the camera at (0, 0, 10).
class RendererTerrainTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(false, false);
        // A fatal assertion inside OpenDevice returns only from that function, so the failure is
        // looked up here before the scene is used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pScene->CreateTerrain());
        Terrain& terrain = *pScene->GetTerrain();
        uint32 chunk = 0;
        ASSERT_TRUE(terrain.AddChunk(chunk));
        terrain.GetChunk(chunk).SetBox(Box(Vector3(-16.0f, 0.0f, -16.0f), Vector3(16.0f, 0.0f, 16.0f)));
        ASSERT_TRUE(terrain.GetChunk(chunk).GetGeometryMap().SetSize(33));
        terrain.ComputeGridBounds();
        ASSERT_TRUE(terrain.GetChunkTree().Build(&terrain));
    }
};

TEST_F(RendererTerrainTest, AFrameShowsTheTerrainToTheActiveCameraWhenNoCameraIsListed)
{
    ASSERT_EQ(pScene->GetViewingCameras().GetCount(), 0u);
    EXPECT_TRUE(DrawFrame());
    ASSERT_EQ(pScene->GetViewingCameras().GetCount(), 1u);
    EXPECT_EQ(pScene->GetViewingCameras()[0], pCamera);
    // The one chunk is the root, shown with its grid.
    const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 1u);
    EXPECT_FALSE(tree.GetNode(tree.GetActiveNodes()[0].iNode).iFlags & TerrainChunkTree::kFlagMeshDue);
}

TEST_F(RendererTerrainTest, AFrameShowsTheTerrainToTheListedCameras)
{
    Object* other = New(Object::kTypeCamera);
    other->GetTransform().SetTranslation(Vector3(0.0f, 1000.0f, 0.0f), kParentSpace);
    other->Update(true);
    pScene->GetViewingCameras().Add(other);
    EXPECT_TRUE(DrawFrame());
    EXPECT_EQ(pScene->GetViewingCameras().GetCount(), 1u);
    const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 1u);
    // The distance is kept squared: a camera 1000 units above a chunk at height 0 gives 1000000.
    // The fixture's own camera, 10 units from the origin, could not produce it.
    EXPECT_NEAR(tree.GetActiveNodes()[0].fDistance, 1000.0f * 1000.0f, 1.0f);
}
}
}
