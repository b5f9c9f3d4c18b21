#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveReferencePicture.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/WrittenTerrain.h"

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tools/Terrain/TerrainDescription.h"

#include <algorithm>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other renderer tests.
namespace Quorin::EngineCore::TerrainRendererLive
{
namespace
{
constexpr uint16 kSide = 64;
// Unlit and without textures, the terrain shows its black emissive colour plus its ambient colour
// (0x40 grey by default) times the scene's, 64 × (96, 144, 192) / 255, doubled by the terrain
// material's combine mode 1 (twice the product): (48, 72, 96).
constexpr uint32 kSceneAmbient = 0x6090C0FF;
constexpr uint8 kExpected[3] = {48, 72, 96};

// 2 × 2 chunks of 16 units over (-16, -16) to (16, 16): flat where x < 0, then rising one unit for
// every two.
class TerrainRendererLiveTest : public Testing::RendererLiveTestBase<kSide>
{
protected:
    static constexpr uint32 kSamples = 17;
    static float Height(float x) { return x > 0.0f ? 0.5f * x : 0.0f; }

    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(kSceneAmbient);
        ASSERT_TRUE(pScene->CreateTerrain());
        Terrain& terrain = *pScene->GetTerrain();
        for (uint32 k = 0; k < 4; ++k)
        {
            uint32 chunk = 0;
            ASSERT_TRUE(terrain.AddChunk(chunk));
            const Vector3 low(-16.0f + 16.0f * float(k % 2), 0.0f, -16.0f + 16.0f * float(k / 2));
            terrain.GetChunk(chunk).SetBox(Box(low, low + Vector3(16.0f, Height(low.x + 16.0f), 16.0f)));
            // Rows run along x, columns along z.
            TerrainGeometryMap& map = terrain.GetChunk(chunk).GetGeometryMap();
            ASSERT_TRUE(map.SetSize(kSamples));
            for (uint32 row = 0; row < kSamples; ++row)
                for (uint32 column = 0; column < kSamples; ++column)
                    map.SetHeight(column, row, Height(low.x + float(row)));
        }
        terrain.ComputeGridBounds();
        ASSERT_TRUE(terrain.GetChunkTree().Build(&terrain));
        terrain.SetFlags(0);
        // Above and behind, looking down at the middle: the slope rises towards the camera's right.
        pCamera->GetTransform().SetTranslation(Vector3(0.0f, 60.0f, 50.0f), kParentSpace);
        pCamera->GetTransform().LookAt(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace, 1.0f);
        pCamera->Update(true);
    }

    // The shown nodes' meshes carried to the target by the camera, as flat triangles of the colour.
    std::vector<std::vector<Testing::ReferenceVertex>> ReferenceTriangles() const
    {
        const Terrain& terrain = *pScene->GetTerrain();
        const TerrainChunkTree& tree = terrain.GetChunkTree();
        const Matrix44& viewProjection = pCamera->GetCameraAttributes()->GetViewProjectionMatrix();
        std::vector<std::vector<Testing::ReferenceVertex>> runs;
        for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
        {
            const Object* object = tree.GetNode(active.iNode).pObject;
            const GFXMesh* mesh = object->GetShapeAttributes()->GetMeshInstance()->GetMesh();
            const Vector3 origin = object->GetTransform().QueryGlobalTranslation();
            std::vector<Testing::ReferenceVertex> run;
            for (uint32 s = 0; s < mesh->GetSubsetCount(); ++s)
            {
                const GFXMeshSubset* subset = mesh->GetSubset(s);
                const GFXVertexBuffer& vertices = *subset->GetVertexBuffer();
                const GFXIndexBuffer& indices = *subset->GetIndexBuffer();
                for (uint32 i = 0; i < indices.GetIndexCount(); ++i)
                {
                    const uint32 index = indices.GetIndexSize() == 4 ? reinterpret_cast<const uint32*>(indices.GetData())[i]
                                                                     : reinterpret_cast<const uint16*>(indices.GetData())[i];
                    const Vector3 p = *vertices.GetComponent<Vector3>(index, GFXVertexBuffer::kPosition) + origin;
                    float clip[4];
                    for (uint32 c = 0; c < 4; ++c)
                        clip[c] = p.x * viewProjection.m[c] + p.y * viewProjection.m[4 + c] + p.z * viewProjection.m[8 + c] + viewProjection.m[12 + c];
                    Testing::ReferenceVertex vertex{{clip[0] / clip[3], clip[1] / clip[3], 0.0f}, {kExpected[0], kExpected[1], kExpected[2], 255}};
                    run.push_back(vertex);
                }
            }
            runs.push_back(std::move(run));
        }
        return runs;
    }
};

TEST_P(TerrainRendererLiveTest, TheShownNodesDrawTheirMeshesInTheTerrainColoursWithoutTextures)
{
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> drawn = ReadTarget();
    ASSERT_GT(pScene->GetTerrain()->GetChunkTree().GetActiveNodes().GetCount(), 0u);
    Testing::DrawReference(kSide, GL_TRIANGLES, ReferenceTriangles(), false, Testing::ReferenceTexture(), GetParam());
    // Read back the way the engine's picture was.
    const std::vector<uint8> expected = ReadTarget();
    ExpectSamePicture(drawn, expected, 0);
    // Black all round: the terrain does not fill the view.
    EXPECT_GT(std::count(expected.begin(), expected.end(), 0), 0);
    // The raised half stands out of the flat half's plane.
    EXPECT_GT(pScene->GetTerrain()->GetBox().oMax.y, 7.0f);
}

TEST_P(TerrainRendererLiveTest, OpaqueObjectsAreHiddenBelowTheTerrainAndShownAboveIt)
{
    // A glowing red slab over the flat half, 6 units wide: below the ground it is hidden by the
    // terrain drawn before it, above it it shows.
    GFXMesh* slab = Temporary<GFXMesh>(GFXMesh::kResourceType);
    ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(slab->AddSubset(), Vector3(6.0f, 1.0f, 6.0f), Vector3(0.0f, 0.0f, 0.0f)));
    slab->UpdateBoundingVolumes();
    pMaterial->SetEmissive(0xFF0000FF);
    Object* box = NewBox(Vector3(-8.0f, -2.0f, 0.0f), pMaterial, slab);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> below = ReadTarget();
    Testing::DrawReference(kSide, GL_TRIANGLES, ReferenceTriangles(), false, Testing::ReferenceTexture(), GetParam());
    ExpectSamePicture(below, ReadTarget(), 0, "below");

    box->GetTransform().SetTranslation(Vector3(-8.0f, 2.0f, 0.0f), kParentSpace);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> above = ReadTarget();
    uint32 red = 0;
    for (size_t i = 0; i < above.size(); i += 4)
        red += above[i] > 200 ? 1 : 0;
    EXPECT_GT(red, 4u);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TerrainRendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);

// A flat terrain of 2 × 2 chunks of 16 units around the origin with one layer of untextured
// billboards, 4 wide and 6 high, standing upright on it, seen from above and in front.
class TerrainVegetationLiveTest : public TerrainRendererLiveTest
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(kSceneAmbient);
        Tools::TerrainDescription description;
        description.iChunksX = description.iChunksZ = 2;
        description.iChunkSize = 16;
        description.iVertices = 17;
        description.vOrigin = Vector3(-16.0f, 0.0f, -16.0f);
        // A vertex of the node meshes every unit.
        description.iNodeMeshResolution = 16;
        // A white texture: each quad shows its instance's colour (a layer without one samples none).
        GFXTexture* white = static_cast<GFXTexture*>(pKernel->GetResourceFactory()->GetResource(GFXTexture::kResourceType, "White", String(), true));
        ASSERT_NE(white, nullptr);
        const uint8 pixels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        ASSERT_TRUE(white->CreateRGBA({.iFormat = ImageUtils::kFormatRGBA, .iWidth = 2, .iHeight = 2, .pPixels = pixels, .iPixelBytes = sizeof pixels}));
        Tools::TerrainDescription::VegetationLayer grass;
        grass.iKind = 0;
        grass.sResource = "White";
        grass.vSize = Vector2(4.0f, 6.0f);
        grass.fViewDistance = 1000.0f;
        // No alpha test and no sway.
        grass.aChunks = {0, 1, 2, 3};
        description.aVegetationLayers.push_back(grass);
        // Apart along z so that no two quads cross, and a little above the ground, so that no edge
        // of theirs meets it.
        const struct
        {
            uint32 iChunk;
            Vector3 vOffset;
            uint32 iColor;
        } tufts[] = {{0, Vector3(0.0f, 0.5f, -2.0f), 0xE02020FF}, {1, Vector3(2.0f, 0.5f, 2.0f), 0x20E020FF}, {2, Vector3(-3.0f, 0.5f, -4.0f), 0x2020E0FF},
                     {3, Vector3(1.0f, 0.5f, 3.0f), 0xE0E020FF}};
        for (const auto& tuft : tufts)
        {
            Tools::TerrainDescription::Instance instance;
            instance.iChunk = tuft.iChunk;
            instance.vPosition = tuft.vOffset;
            instance.iColor = tuft.iColor;
            description.aInstances.push_back(instance);
        }
        ASSERT_TRUE(Testing::LoadWrittenTerrain(*pScene, description));
        ASSERT_EQ(pScene->GetTerrain()->GetVegetationLayerCount(), 1u);
        ASSERT_EQ(pScene->GetTerrain()->GetVegetationLayer(0).GetTexture(), white);
        white->Release();
        pCamera->GetTransform().SetTranslation(Vector3(0.0f, 24.0f, 40.0f), kParentSpace);
        pCamera->GetTransform().LookAt(Vector3(0.0f, 2.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace, 1.0f);
        pCamera->Update(true);
        // The instances are chosen with the frustum the camera has before the view sets it up.
        pCamera->GetCameraAttributes()->UpdateProjection(1.0f, 0);
    }

    // The terrain's shown nodes, then the last `drawn` visible anchors' quads carried to the target
    // by the camera, in the anchors' colours.
    std::vector<std::vector<Testing::ReferenceVertex>> ReferenceWithBillboards(uint32 drawn) const
    {
        std::vector<std::vector<Testing::ReferenceVertex>> runs = ReferenceTriangles();
        const Matrix44& viewProjection = pCamera->GetCameraAttributes()->GetViewProjectionMatrix();
        const auto& anchors = pScene->GetTerrain()->GetVegetationLayer(0).GetVisibleAnchors();
        std::vector<Testing::ReferenceVertex> quads;
        const float local[4][2] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}};
        for (uint32 k = anchors.GetCount() - drawn; k < anchors.GetCount(); ++k)
        {
            const float* m = anchors[k].oMatrix.m;
            const uint32 color = anchors[k].iColor;
            for (const uint32 corner : {0u, 1u, 2u, 3u, 0u, 2u})
            {
                const float x = local[corner][0], y = local[corner][1];
                const Vector3 p(x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], x * m[2] + y * m[6] + m[14]);
                float clip[4];
                for (uint32 c = 0; c < 4; ++c)
                    clip[c] = p.x * viewProjection.m[c] + p.y * viewProjection.m[4 + c] + p.z * viewProjection.m[8 + c] + viewProjection.m[12 + c];
                quads.push_back({{clip[0] / clip[3], clip[1] / clip[3], 0.0f}, {uint8(color >> 24), uint8(color >> 16), uint8(color >> 8), uint8(color)}});
            }
        }
        if (!quads.empty())
            runs.push_back(std::move(quads));
        return runs;
    }
};

TEST_P(TerrainVegetationLiveTest, BillboardLayersDrawTheirNearestInstancesUpToTheirLimitOverTheTerrain)
{
    // The layer's limit keeps the nearest instances, which come last; a hidden layer draws none.
    const struct
    {
        uint32 iLimit;
        bool bHidden;
        uint32 iDrawn;
    } cases[] = {{1000000, false, 4}, {2, false, 2}, {0, false, 0}, {1000000, true, 0}};
    TerrainVegetationLayer& layer = pScene->GetTerrain()->GetVegetationLayer(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.iLimit);
        layer.SetMaxVisibleInstances(c.iLimit);
        layer.SetHidden(c.bHidden);
        ASSERT_TRUE(DrawFrame());
        const std::vector<uint8> drawn = ReadTarget();
        ASSERT_EQ(layer.GetVisibleAnchors().GetCount(), 4u);
        for (const GFXEntityAnchor& anchor : layer.GetVisibleAnchors())
            EXPECT_EQ(anchor.iColor & 0xFF, 255u);
        Testing::DrawReference(kSide, GL_TRIANGLES, ReferenceWithBillboards(c.iDrawn), false, Testing::ReferenceTexture(), GetParam());
        const std::vector<uint8> expected = ReadTarget();
        ExpectSamePicture(drawn, expected, 0);
        // Each drawn quad shows its own colour somewhere.
        uint32 yellow = 0;
        for (size_t i = 0; i < drawn.size(); i += 4)
            yellow += drawn[i] > 200 && drawn[i + 1] > 200 && drawn[i + 2] < 60 ? 1 : 0;
        EXPECT_EQ(yellow > 4, c.iDrawn > 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TerrainVegetationLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
