/*
 * Drives a scene's ocean through its whole life: creating the grid mesh, computing height fields
 * on the updater's thread, copying them to the vertices on Update, sampling heights and normals,
 * and clearing. The fixture supplies a scene with an active camera, which Update needs before it
 * moves anything. Step waits for the running job, updates, and waits again, so the tests read
 * results that no job is still changing. Expected values come from the reference functions in the
 * test support or from small grids worked out by hand.
 */
#include "Tests/Support/OceanTestSupport.h"
#include "Tests/Support/SceneTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
class SceneOceanTest : public Testing::SceneTest
{
protected:
    // The camera must be in the scene and active before a test steps the ocean, because without
    // one Update neither posts a job nor moves the vertices.
    void SetUp() override
    {
        SceneTest::SetUp();
        pScene = NewScene("Sea");
        pCamera = New(Object::kTypeCamera, 0);
        ASSERT_TRUE(pScene->AddObject(pCamera));
        pScene->SetActiveCamera(pCamera);
    }

    SceneOceanManager& Ocean() { return pScene->GetOceanManager(); }

    // Until the job the last step posted has run.
    void WaitForJob()
    {
        while (Ocean().IsBusy())
            std::this_thread::yield();
    }

    // One ocean step without time passing: the last height field reaches the mesh.
    void Step(float dt = 0.0f)
    {
        // The first wait lets Update start from an idle ocean; the second keeps the job it posts
        // from running on while the test reads heights or changes settings.
        WaitForJob();
        Ocean().Update(dt);
        WaitForJob();
    }

    // Fetched anew on each call, so after a test swaps the subset's buffer this returns the
    // replacement.
    GFXVertexBuffer* Vertices() { return Ocean().GetMeshInstance()->GetMesh()->GetSubset(0)->GetVertexBuffer(); }

    // Vertices are stored column by column: k is zi + N * xi for a grid of N by N.
    float VertexHeight(uint32 k) { return Vertices()->GetComponent<Vector3>(k, GFXVertexBuffer::kPosition)->y; }

    Scene* pScene = nullptr;
    Object* pCamera = nullptr;
};

TEST_F(SceneOceanTest, GridSizesThatAreNotPowersOfTwoLeaveNoOcean)
{
    struct Case
    {
        uint16 iGridSize;
        bool bMade;
        uint32 iVertices;
        uint32 iIndices;
        uint8 iIndexSize;
    };
    // A grid of N has N * N vertices and 6 * (N - 1) * (N - 1) indices: 64 gives 4096 and 6 * 63 *
    // 63 = 23814. A size of 1 is accepted but has no cells, hence no indices. 2048 is a power of
    // two and still refused, so there is an upper limit as well.
    const Case cases[] = {{64, true, 4096, 23814, 2}, {100, false, 0, 0, 0}, {0, false, 0, 0, 0},
                          {1, true, 1, 0, 0},         {256, true, 65536, 390150, 4}, {2048, false, 0, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iGridSize);
        // Each case starts with an ocean in place, so a refused Create must also take the earlier
        // ocean away and not just fail.
        ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
        EXPECT_EQ(Ocean().Create(c.iGridSize, 2.0f, 8.0f), c.bMade);
        EXPECT_EQ(Ocean().Exists(), c.bMade);
        if (!c.bMade)
            continue;
        const GFXMeshSubset* subset = Ocean().GetMeshInstance()->GetMesh()->GetSubset(0);
        EXPECT_EQ(subset->GetVertexBuffer()->GetVertexCount(), c.iVertices);
        const GFXIndexBuffer* indices = subset->GetIndexBuffer();
        EXPECT_EQ(indices ? indices->GetIndexCount() : 0u, c.iIndices);
        EXPECT_EQ(indices ? indices->GetIndexSize() : 0u, c.iIndexSize);
        EXPECT_EQ(Ocean().GetSettings().iGridSize, c.iGridSize);
        EXPECT_EQ(Ocean().GetSettings().fUnitSize, 2.0f);
        EXPECT_EQ(Ocean().GetSettings().fWavesTiling, 8.0f);
    }
}

TEST_F(SceneOceanTest, TheGridIsCoarserInItsOuterQuarterAndReachesTheHorizon)
{
    ASSERT_TRUE(Ocean().Create(8, 2.0f, 4.0f));
    const GFXVertexBuffer* vertices = Vertices();
    for (uint32 xi = 0; xi < 8; ++xi)
        for (uint32 zi = 0; zi < 8; ++zi)
        {
            const Vector3& p = *vertices->GetComponent<Vector3>(zi + 8 * xi, GFXVertexBuffer::kPosition);
            // Grid coordinates are in cells, and the unit size of 2 scales them to world units.
            EXPECT_EQ(p.x, 2.0f * Testing::OceanGridCoordinate(xi, 8)) << xi << "," << zi;
            EXPECT_EQ(p.z, 2.0f * Testing::OceanGridCoordinate(zi, 8)) << xi << "," << zi;
            EXPECT_EQ(p.y, 0.0f);
        }
    // Inner coordinates as they are (0.5, 1.5), outer ones doubled past 1.75, the border far away.
    EXPECT_EQ(Testing::OceanGridCoordinate(4, 8), 0.5f);
    EXPECT_EQ(Testing::OceanGridCoordinate(5, 8), 1.5f);
    // The plain coordinate is 6 - 3.5 = 2.5, and 1.75 + 2 * (2.5 - 1.75) = 3.25.
    EXPECT_EQ(Testing::OceanGridCoordinate(6, 8), 3.25f);
    // The border's plain 3.5 is replaced by 10000 before the same stretching, which gives
    // 19998.25.
    EXPECT_EQ(Testing::OceanGridCoordinate(7, 8), 1.75f + 2.0f * (10000.0f - 1.75f));
    // Two triangles a cell: (k, k+1, k+N+1) and (k+N+1, k+N, k).
    const GFXIndexBuffer* indices = Ocean().GetMeshInstance()->GetMesh()->GetSubset(0)->GetIndexBuffer();
    const uint16* index = static_cast<const uint16*>(static_cast<const void*>(indices->GetData()));
    // The first two cells with N = 8: k = 0 gives 0, 1, 9 and 9, 8, 0, then k = 1 gives 1, 2, 10
    // and 10, 9, 1.
    EXPECT_EQ(std::vector<uint16>(index, index + 12), (std::vector<uint16>{0, 1, 9, 9, 8, 0, 1, 2, 10, 10, 9, 1}));
}

TEST_F(SceneOceanTest, HeightsOutsideTheGridAreTheMeanHeightAndNormalsPointUp)
{
    // Set before Create, which must leave the position alone: the same mean height of 3 is
    // expected with and without an ocean.
    Ocean().GetSettings().vPosition.y = 3.0f;
    EXPECT_EQ(Ocean().GetHeight(0.0f, 0.0f), 3.0f) << "without an ocean";
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    Step();
    // Half size 8: the square's border is outside too.
    for (const Vector2& at : {Vector2(8.0f, 0.0f), Vector2(0.0f, -8.0f), Vector2(100.0f, 2.0f)})
    {
        EXPECT_EQ(Ocean().GetHeight(at.x, at.y), 3.0f) << at.x << "," << at.y;
        const Vector3 normal = Ocean().GetNormal(at.x, at.y);
        EXPECT_EQ(normal.x, 0.0f);
        EXPECT_EQ(normal.y, 1.0f);
        EXPECT_EQ(normal.z, 0.0f);
    }
    // A point inside the grid must carry a wave, or the checks above would also pass on a flat
    // surface.
    EXPECT_NE(Ocean().GetHeight(0.25f, 0.25f), 3.0f);
}

TEST_F(SceneOceanTest, TheSurfaceCarriesTheHeightFieldFadedAwayFromTheCamera)
{
    constexpr uint32 n = 8;
    Place(pCamera, Vector3(0.0f, 1.0f, 0.0f));
    // Create draws its random spectrum from the C generator, so the seed must be set right before
    // it and match the 77 given to the reference. Another rand call in between would shift the
    // sequence and break the comparison.
    std::srand(77);
    ASSERT_TRUE(Ocean().Create(n, 1.0f, 4.0f));
    // The time is a quarter of pi, the moment a new ocean starts at, and Step adds none.
    const std::vector<double> field = Testing::OceanReference(n, 4.0f, 77).Field(0.7853982);
    Step();
    const float radius = 0.75f * n;
    for (uint32 xi = 0; xi < n; ++xi)
        for (uint32 zi = 0; zi < n; ++zi)
        {
            const Vector3 at(Testing::OceanGridCoordinate(xi, n), 0.0f, Testing::OceanGridCoordinate(zi, n));
            const float distance = (at - Vector3(0.0f, 1.0f, 0.0f)).GetLength();
            // The fade falls linearly from 1 at the camera to 0 at a distance of 6. The vertex at
            // (0.5, 0.5) is about 1.22 from the camera, one unit up, so it keeps about 0.8 of its
            // wave.
            const float fade = std::max(0.0f, 1.0f - distance / radius);
            // Field values lie around 0.5, so that is taken off before scaling by the default
            // amplitude of 2.
            EXPECT_NEAR(VertexHeight(zi + n * xi), fade * 2.0f * (field[xi * n + zi] - 0.5), 0.01) << xi << "," << zi;
        }
    // The border lies at the horizon, past the fade radius: flat.
    EXPECT_EQ(VertexHeight(0), 0.0f);
}

// The ocean's mesh is a loaded mesh that a script can ask for by name and rebuild: a vertex buffer
// that no longer holds the grid is neither written nor read, and heights fall back to the mean.
TEST_F(SceneOceanTest, AMeshAScriptRebuiltIsNeitherWrittenNorReadPastItsEnd)
{
    Place(pCamera, Vector3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    Step();
    GFXMesh* mesh = Ocean().GetMeshInstance()->GetMesh();
    EXPECT_TRUE(pKernel->GetResourceFactory()->IsResourceLoaded(GFXMesh::kResourceType, mesh->GetName(), String()));
    GFXVertexBuffer* small = nullptr;
    // Four vertices stand in for the 256 that a grid of 16 needs.
    ASSERT_TRUE(GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 4, small, nullptr));
    mesh->GetSubset(0)->SetVertexBuffer(small);
    // The subset holds its own reference by now, so the test gives up the one it got from Create.
    small->Release();
    // Several steps with time passing, so both the copying of a finished field and the posting of
    // a new job meet the small buffer.
    for (int i = 0; i < 3; ++i)
        Step(0.25f);
    EXPECT_EQ(Ocean().GetHeight(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(Ocean().GetNormal(0.5f, 0.5f), Vector3(0.0f, 1.0f, 0.0f));
    // Index 3 is the last vertex of the small buffer; a partial write of the grid would show here.
    EXPECT_EQ(Vertices()->GetComponent<Vector3>(3, GFXVertexBuffer::kPosition)->y, 0.0f);
}

TEST_F(SceneOceanTest, AZeroAmplitudeFlattensAtOnceAndTheWavesComeBackWithTheNextStep)
{
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    Step();
    Step(0.1f);
    ASSERT_NE(Ocean().GetHeight(0.5f, 0.5f), 0.0f);
    // No Step follows: the call itself must flatten the vertices, all 16 * 16 of them.
    Ocean().SetWavesAmplitude(0.0f);
    for (uint32 k = 0; k < 256; ++k)
        ASSERT_EQ(VertexHeight(k), 0.0f) << k;
    Ocean().SetWavesAmplitude(2.0f);
    Step(0.1f);
    EXPECT_NE(Ocean().GetHeight(0.5f, 0.5f), 0.0f);
}

TEST_F(SceneOceanTest, AStillFrequencyFreezesTheSurfaceAndPostsNoJob)
{
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    Step();
    // The frequency scales the passing of time, so at zero the 0.5 seconds given to each Update
    // below add nothing and the clock stays at its starting value.
    Ocean().GetSettings().fWavesFrequency = 0.0f;
    const float height = Ocean().GetHeight(0.5f, 0.5f);
    for (int frame = 0; frame < 3; ++frame)
    {
        Ocean().Update(0.5f);
        EXPECT_FALSE(Ocean().IsBusy());
        EXPECT_EQ(Ocean().GetHeight(0.5f, 0.5f), height);
    }
    EXPECT_FLOAT_EQ(Ocean().GetTime(), 0.7853982f);
}

TEST_F(SceneOceanTest, TheGridFollowsTheCameraInStepsOfTwoUnits)
{
    ASSERT_TRUE(Ocean().Create(16, 1.5f, 4.0f));
    struct Case
    {
        float fX, fZ, fCenterX, fCenterZ;
    };
    // The step is two units of 1.5, so 3. The camera position is rounded toward zero to a multiple
    // of it: 2.9 gives 0, 6.5 gives 6 and -3.5 gives -3, where rounding down would give -6.
    const Case cases[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {2.9f, 0.1f, 0.0f, 0.0f}, {3.0f, 6.5f, 3.0f, 6.0f}, {-3.5f, -1.0f, -3.0f, 0.0f}};
    for (const Case& c : cases)
    {
        Place(pCamera, Vector3(c.fX, 5.0f, c.fZ));
        Step();
        EXPECT_FLOAT_EQ(Ocean().GetCenterX(), c.fCenterX) << c.fX;
        EXPECT_FLOAT_EQ(Ocean().GetCenterZ(), c.fCenterZ) << c.fZ;
    }
}

TEST_F(SceneOceanTest, NothingMovesWithoutACamera)
{
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    pScene->SetActiveCamera(nullptr);
    Ocean().Update(1.0f);
    EXPECT_FALSE(Ocean().IsBusy());
    EXPECT_FLOAT_EQ(Ocean().GetTime(), 0.7853982f);
    // The mesh is created flat and gets its first waves from an Update with a camera, so the
    // heights are still zero.
    for (uint32 k = 0; k < 256; ++k)
        ASSERT_EQ(VertexHeight(k), 0.0f) << k;
}

TEST_F(SceneOceanTest, TheSpectrumGivesNoEnergyToShortVectorsOrAcrossTheWind)
{
    const Vector2 wind(0.70710677f, 0.70710677f);
    EXPECT_EQ(SceneOceanManager::PhillipsSpectrum(Vector2(0.05f, 0.05f), wind, 2.0f, 1.0f), 0.0f);
    // This vector is at right angles to the wind. The dot product may leave a rounding error,
    // hence the tolerance, while the short vector and the missing wind must give exactly zero.
    EXPECT_NEAR(SceneOceanManager::PhillipsSpectrum(Vector2(1.0f, -1.0f), wind, 2.0f, 1.0f), 0.0f, 1e-12f);
    EXPECT_EQ(SceneOceanManager::PhillipsSpectrum(Vector2(1.0f, 1.0f), Vector2(), 2.0f, 1.0f), 0.0f);
    // Points straight against the wind, so the dot product is negative; the energy must still
    // match the reference, scaled by the last argument.
    const Vector2 along(-1.0f, -1.0f);
    EXPECT_NEAR(SceneOceanManager::PhillipsSpectrum(along, wind, 2.0f, 3.0f), 3.0 * Testing::OceanReference::Phillips(-1.0, -1.0, wind), 1e-5);
}

TEST_F(SceneOceanTest, TwoJobsAtTheSameTimeGiveTheSameHeightsAndTheRangeNeverShrinks)
{
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    // Copied, because the next computation may overwrite the field. Create has already computed
    // the first one, so no Step is needed, and with no job posted the test can compute on its own
    // thread.
    const std::vector<float> first(Ocean().GetHeightField(), Ocean().GetHeightField() + 256);
    Ocean().ComputeHeightField();
    EXPECT_EQ(std::vector<float>(Ocean().GetHeightField(), Ocean().GetHeightField() + 256), first);
    // Other moments can only widen the range: the same moment comes back no farther from the middle.
    for (float t : {0.0f, 3.0f, 7.0f})
    {
        Ocean().SetTime(t);
        Ocean().ComputeHeightField();
    }
    Ocean().SetTime(0.7853982f);
    Ocean().ComputeHeightField();
    const float* again = Ocean().GetHeightField();
    // A wider range squeezes the heights toward 0.5: if it doubled evenly, 0.9 would come back as
    // 0.7. The small allowance covers rounding.
    for (uint32 k = 0; k < 256; ++k)
        EXPECT_LE(std::fabs(again[k] - 0.5f), std::fabs(first[k] - 0.5f) + 1e-6f) << k;
}

TEST_F(SceneOceanTest, ClearingTheSceneEndsTheOceanAndRestoresItsSettings)
{
    Ocean().GetSettings().fFresnelPower = 2.0f;
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    Step(0.1f);
    pScene->Clear();
    EXPECT_FALSE(Ocean().Exists());
    // The defaults are back, in place of the 2 set above and the grid size of 16 given to Create.
    EXPECT_EQ(Ocean().GetSettings().fFresnelPower, 8.0f);
    EXPECT_EQ(Ocean().GetSettings().iGridSize, 128);
}
}
}
