/*
 * Checks the heights and normals a loaded terrain returns for points on x and z against the
 * function or image it was made from. The plane and hills tests share one list of points, chosen
 * to fall on vertices, between them, on chunk borders and on the outer edges. The other tests
 * cover points outside the terrain and a height map image stretched over several chunks.
 * Tolerances follow how the data is stored: rounding a height to hundredths can move it by 0.005,
 * so heights are compared within 0.006.
 */
#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "Tools/Terrain/TerrainHeightImage.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;

// Points spread over the four chunks, on and between vertices, on shared borders and on the edges.
constexpr float kPoints[][2] = {{0.0f, 0.0f},   {-31.5f, -31.5f}, {12.25f, -7.75f}, {-0.5f, 0.5f},  {31.9f, 31.9f},
                                {32.0f, -32.0f}, {-32.0f, 32.0f},  {5.3f, 19.6f},    {-20.1f, 3.7f}, {16.0f, 16.0f}};

TEST_F(TerrainTest, HeightsAndNormalsOfAPlaneAreThePlanes)
{
    const Terrain& terrain = LoadTerrain("Plane", Testing::Grid(&Testing::Plane));
    for (const auto& p : kPoints)
    {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        float height = 0.0f;
        Vector3 normal;
        ASSERT_TRUE(terrain.GetHeight(p[0], p[1], height));
        // Heights are kept to hundredths.
        EXPECT_NEAR(height, Testing::Plane(p[0], p[1]), 0.006f);
        ASSERT_TRUE(terrain.GetNormal(p[0], p[1], normal));
        // Normals are kept in bytes.
        const Vector3 expected = Testing::PlaneNormal();
        EXPECT_NEAR(normal.x, expected.x, 0.02f);
        EXPECT_NEAR(normal.y, expected.y, 0.02f);
        EXPECT_NEAR(normal.z, expected.z, 0.02f);
    }
}

TEST_F(TerrainTest, HeightsOfACurvedSurfaceAreBilinearBetweenItsVertices)
{
    const Terrain& terrain = LoadTerrain("Hills", Testing::Grid(&Testing::Hills));
    for (const auto& p : kPoints)
    {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        // The vertices are a unit apart from the corner (-32, -32).
        const float x0 = std::floor(p[0]) < 32.0f ? std::floor(p[0]) : 31.0f, z0 = std::floor(p[1]) < 32.0f ? std::floor(p[1]) : 31.0f;
        // A point on the far edge uses the last cell with a weight of 1 rather than a cell past
        // the end: 32 gives x0 = 31 and tx = 1. An inner point such as 12.25 gives x0 = 12 and tx
        // = 0.25, and -0.5 gives x0 = -1 and tx = 0.5, since floor rounds down for negatives too.
        const float tx = p[0] - x0, tz = p[1] - z0;
        const float expected = (Testing::Hills(x0, z0) * (1 - tx) + Testing::Hills(x0 + 1, z0) * tx) * (1 - tz) +
                               (Testing::Hills(x0, z0 + 1) * (1 - tx) + Testing::Hills(x0 + 1, z0 + 1) * tx) * tz;
        float height = 0.0f;
        Vector3 normal;
        ASSERT_TRUE(terrain.GetHeightAndNormal(p[0], p[1], height, normal));
        EXPECT_NEAR(height, expected, 0.006f);
        // This normal belongs to the smooth surface at the point itself, not to the cell between
        // vertices, and it is allowed a wider margin than the plane's constant normal.
        const Vector3 analytic = Testing::HillsNormal(p[0], p[1]);
        EXPECT_NEAR(normal.x, analytic.x, 0.03f);
        EXPECT_NEAR(normal.y, analytic.y, 0.03f);
        EXPECT_NEAR(normal.z, analytic.z, 0.03f);
    }
}

TEST_F(TerrainTest, PointsOutsideTheBoxAreRefusedAndLeaveTheOutputs)
{
    const Terrain& terrain = LoadTerrain("Edges", Testing::Grid(&Testing::Plane));
    struct Case
    {
        float x, z;
        bool bInside;
    };
    // The edges count as inside, so exactly 32 and -32 are accepted while 32.001 is refused. NaN
    // must be refused too, although every ordered comparison with it is false.
    const Case cases[] = {{32.0f, 0.0f, true},      {-32.0f, -32.0f, true}, {32.001f, 0.0f, false},
                          {0.0f, -32.01f, false},   {0.0f, 40.0f, false},   {NAN, 0.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        // These starting values are ones the plane cannot produce, so a refused query that wrote
        // to its outputs would show up below.
        float height = -100.0f;
        Vector3 normal(7.0f, 7.0f, 7.0f);
        EXPECT_EQ(terrain.GetHeight(c.x, c.z, height), c.bInside);
        EXPECT_EQ(terrain.GetNormal(c.x, c.z, normal), c.bInside);
        if (!c.bInside)
        {
            EXPECT_EQ(height, -100.0f);
            EXPECT_EQ(normal, Vector3(7.0f, 7.0f, 7.0f));
        }
    }
    // The last vertex of the last chunk, exactly.
    float corner = 0.0f;
    // Vertices run from 0 to 32 along each side of a chunk, so this corner is vertex (32, 32) of
    // chunk 3 and must return its stored height without blending in a neighbour.
    ASSERT_TRUE(terrain.GetHeight(32.0f, 32.0f, corner));
    EXPECT_FLOAT_EQ(corner, terrain.GetChunk(3).GetGeometryMap().GetStoredHeight(32, 32));
}
TEST_F(TerrainTest, AHeightMapImageLaysItsLevelsOverTheWholeTerrain)
{
    // Black corners and a white middle, over 2 x 2 chunks of 8 units from (0, 0) to (16, 16).
    Tools::TextureImage image(3, 3);
    // With 10 as the height of a full level, the middle pixel stands at 10 and the edge centres at
    // 51 / 255 × 10 = 2.
    for (uint32 y = 0; y < 3; ++y)
        for (uint32 x = 0; x < 3; ++x)
            image.At(x, y)[0] = x == 1 && y == 1 ? 255 : (x == 1 || y == 1 ? 51 : 0);
    Tools::TerrainDescription description;
    description.iChunksX = description.iChunksZ = 2;
    description.iChunkSize = 8;
    description.iVertices = 9;
    ASSERT_TRUE(Tools::TerrainHeightImage::Apply(image, 10.0f, description));
    const Terrain& terrain = LoadTerrain("Peak", description);
    struct Case
    {
        float x, z, fHeight;
    };
    // The image's pixels fall every 8 units; between them the levels blend linearly.
    const Case cases[] = {{8.0f, 8.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {16.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 2.0f}, {4.0f, 8.0f, 6.0f}, {4.0f, 4.0f, 3.5f}};
    // At (4, 8) the height is halfway between 2 and 10, which is 6. At (4, 4) it is the mean of
    // the four pixels around it, (0 + 2 + 2 + 10) / 4 = 3.5.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        float height = -1.0f;
        ASSERT_TRUE(terrain.GetHeight(c.x, c.z, height));
        EXPECT_NEAR(height, c.fHeight, 0.006f);
    }
    // An image without pixels is refused through the return value.
    EXPECT_FALSE(Tools::TerrainHeightImage::Apply(Tools::TextureImage(), 10.0f, description));
}
}
}
