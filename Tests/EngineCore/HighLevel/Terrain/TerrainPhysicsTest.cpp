/*
 * Checks that a terrain's chunks enter the physics when its collision flag is set, and that rays,
 * a rolling ball and particle queries agree with the surface the terrain was made from. Each test
 * loads a scene from bytes built out of a terrain description, asks the scene's dynamics manager
 * or particle queries, and compares the answer with one worked out from the same height function.
 * The grids here are two by two chunks spanning -32 to 32 on x and z, numbered along x first.
 */
#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;
using Tools::TerrainDescription;

// A slope falling towards +x, one in five, with its chunks in the physics.
float Slope(float x, float) { return 10.0f - 0.2f * x; }

TerrainDescription SolidGrid(float (*height)(float, float))
{
    // Assigning the flags replaces whatever the grid description held, so chunk collision is the
    // one flag this terrain has.
    TerrainDescription terrain = Testing::Grid(height);
    terrain.iFlags = Terrain::kFlagChunkCollision;
    return terrain;
}

TEST_F(TerrainTest, RaysMeetTheTerrainWhereTheyMeetItsSurface)
{
    Scene* scene = LoadScene("Rays", SceneBytes(SolidGrid(&Testing::Plane)));
    SceneDynamicsManager& dynamics = *scene->GetDynamicsManager();
    ASSERT_EQ(dynamics.GetTerrainGeomCount(), 4u);
    struct Case
    {
        Vector3 oStart;
        Vector3 oDirection;
        uint32 iChunk;
    };
    // The slanted rays drift sideways but still land in the chunk they start over: the third moves
    // from x = -12 to about -3.7, short of the border at 0.
    const Case cases[] = {{Vector3(-10.5f, 40.0f, -20.25f), Vector3(0.0f, -1.0f, 0.0f), 0},
                          {Vector3(7.0f, 40.0f, -3.0f), Vector3(0.0f, -1.0f, 0.0f), 1},
                          {Vector3(-12.0f, 30.0f, 9.0f), Vector3(0.3f, -1.0f, 0.2f).GetNormalized(), 2},
                          {Vector3(10.0f, 30.0f, 12.0f), Vector3(0.4f, -1.0f, 0.3f).GetNormalized(), 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iChunk);
        // The plane y = 5 + x/4 - z/8 along the ray: solve for the distance.
        const Vector3 p = c.oStart, d = c.oDirection;
        // Putting p + t·d into the plane's equation gives this quotient. For the first ray it is
        // (4.91 - 40) / -1, so t is about 35.09. As d has unit length, t is also the distance the
        // hit must report.
        const float t = (5.0f + 0.25f * p.x - 0.125f * p.z - p.y) / (d.y - 0.25f * d.x + 0.125f * d.z);
        const Vector3 expected = p + d * t;
        SceneDynamicsManager::RayHit hit;
        // No chunk of the four has index 99, so a call that reports a hit without writing the
        // index fails the check.
        uint32 chunk = 99;
        ASSERT_TRUE(dynamics.GetFirstHitTerrainChunk(p, p + d * 100.0f, chunk, hit));
        EXPECT_EQ(chunk, c.iChunk);
        EXPECT_NEAR(hit.fDistance, t, 0.02f);
        EXPECT_NEAR(hit.oPoint.x, expected.x, 0.02f);
        EXPECT_NEAR(hit.oPoint.y, expected.y, 0.02f);
        EXPECT_NEAR(hit.oPoint.z, expected.z, 0.02f);
        // Short of the surface, nothing.
        EXPECT_FALSE(dynamics.GetFirstHitTerrainChunk(p, p + d * (t - 0.1f), chunk, hit));
    }
}

TEST_F(TerrainTest, ChunksStayOutOfThePhysicsUnlessTheTerrainAsks)
{
    Scene* scene = LoadScene("Ghost", SceneBytes(Testing::Grid(&Testing::Plane)));
    SceneDynamicsManager::RayHit hit;
    uint32 chunk = 0;
    EXPECT_EQ(scene->GetDynamicsManager()->GetTerrainGeomCount(), 0u);
    // This segment crosses the surface at y = 5, so it would hit if the chunks were in the
    // physics.
    EXPECT_FALSE(scene->GetDynamicsManager()->GetFirstHitTerrainChunk(Vector3(0, 40, 0), Vector3(0, -40, 0), chunk, hit));
    scene->Clear();
    EXPECT_EQ(scene->GetDynamicsManager()->GetTerrainGeomCount(), 0u);
}

TEST_F(TerrainTest, ASphereDroppedOnASlopeRollsDownhill)
{
    Scene* scene = LoadScene("Slope", SceneBytes(SolidGrid(&Slope)));
    Object* ball = New();
    ASSERT_TRUE(scene->AddObject(ball));
    // The ground under x = -10 is at 12, so the ball's centre starts 4 above it and falls before
    // it rolls.
    Place(ball, Vector3(-10.0f, 16.0f, 0.0f));
    ASSERT_TRUE(ball->CreateDYNController());
    DYNController& body = *ball->GetDYNController();
    body.EnableDynamics(true);
    body.EnableCollisions(true);
    body.CreateSphereBody(0.5f);
    uint32 frame = 0;
    float lowest = 16.0f;
    for (uint32 i = 0; i < 180; ++i)
    {
        ASSERT_TRUE(scene->Update(1.0f / 60.0f, ++frame));
        const Vector3 at = ball->GetTransform().QueryGlobalTranslation();
        // Never through the ground.
        EXPECT_GT(at.y, Slope(at.x, at.z) + 0.4f);
        lowest = std::min(lowest, at.y);
    }
    const Vector3 end = ball->GetTransform().QueryGlobalTranslation();
    // Downhill is +x; it stays on the surface and keeps rolling.
    EXPECT_GT(end.x, -5.0f);
    EXPECT_NEAR(end.z, 0.0f, 0.5f);
    // The ball touches the slope at a right angle, not straight below its centre, so the centre
    // stands 0.5 × √(1 + 0.2²), about 0.51, above the ground measured vertically.
    EXPECT_NEAR(end.y, Slope(end.x, end.z) + 0.5f * std::sqrt(1.04f), 0.1f);
    EXPECT_GT(body.GetLinearVelocity().x, 0.5f);
    EXPECT_LT(lowest, 16.0f);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;

TEST_F(TerrainTest, ParticlesAskTheScenesTerrainForTheGround)
{
    Scene* bare = LoadScene("Bare", Testing::SceneFileBytes(Tools::SceneDescription()));
    EXPECT_FALSE(bare->GetParticleQueries()->HasParticleTerrain());
    Scene* scene = LoadScene("Ground", SceneBytes(Testing::Grid(&Testing::Plane)));
    GFXParticleScene& queries = *scene->GetParticleQueries();
    EXPECT_TRUE(queries.HasParticleTerrain());
    float height = 0.0f;
    Vector3 normal;
    // This terrain was loaded without the collision flag, so the answer does not depend on chunks
    // in the physics. The plane is at 2.25 here.
    ASSERT_TRUE(queries.GetParticleTerrainHeightAndNormal(-6.0f, 10.0f, height, normal));
    EXPECT_NEAR(height, Testing::Plane(-6.0f, 10.0f), 0.006f);
    EXPECT_NEAR(normal.x, Testing::PlaneNormal().x, 0.02f);
    EXPECT_NEAR(normal.z, Testing::PlaneNormal().z, 0.02f);
    EXPECT_FALSE(queries.GetParticleTerrainHeightAndNormal(40.0f, 10.0f, height, normal));
}
}
}
