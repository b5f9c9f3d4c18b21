/*
 * Checks a plane stored as a normal and an offset, where the distance of a point is normal · point
 * + offset. The point shared by three planes is checked first on cases worked out by hand,
 * including sets without a single solution, then on random planes by measuring the found point
 * against each of them.
 */
#include "EngineCore/LowLevel/Foundation/Plane.h"

#include "Tests/Support/GeometryTestSupport.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using namespace GeometryTest;

TEST(PlaneTest, SignedDistance)
{
    // This is the plane z = 2: the offset is the negated height, so a point at z = 5 gives 5 - 2 =
    // 3.
    const Plane plane(0, 0, 1, -2);
    EXPECT_EQ(plane.GetDistance(Vector3(5, 7, 2)), 0.0f);
    EXPECT_EQ(plane.GetDistance(Vector3(0, 0, 5)), 3.0f);
    EXPECT_EQ(plane.GetDistance(Vector3(0, 0, -1)), -3.0f);
    // Scaled with the normal when it is not of unit length.
    EXPECT_EQ(Plane(0, 0, 2, -4).GetDistance(Vector3(0, 0, 5)), 6.0f);
}

TEST(PlaneTest, IntersectionPointOfThreePlanes)
{
    // A failed search must leave the output as it was; the failing cases expect this value back.
    const Vector3 untouched(-7, -7, -7);
    const struct
    {
        const char* sName;
        Plane aPlanes[3];
        bool bFound;
        Vector3 oPoint;
    } cases[] = {
        {"axis planes", {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}}, true, Vector3(1, 2, 3)},
        {"in another order", {{0, 0, 1, -3}, {1, 0, 0, -1}, {0, 1, 0, -2}}, true, Vector3(1, 2, 3)},
        {"slanted", {{1, 1, 0, -2}, {1, -1, 0, 0}, {0, 0, 2, 4}}, true, Vector3(1, 1, -2)},
        {"two parallel", {{1, 0, 0, -1}, {2, 0, 0, 5}, {0, 0, 1, -3}}, false, untouched},
        {"sharing a line", {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}}, false, untouched},
        {"nearly parallel", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 1e-7f, 0}}, false, untouched},
        {"one of no number", {{1, 0, 0, 0}, {0, 1, 0, 0}, {std::nanf(""), std::nanf(""), std::nanf(""), 0}}, false, untouched},
    };
    // The slanted case solves x + y = 2, x - y = 0 and 2z + 4 = 0, giving (1, 1, -2). The nearly
    // parallel one has a determinant of 1e-7: not zero, yet too small to count as a solution.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Vector3 point = untouched;
        EXPECT_EQ(c.aPlanes[0].ComputeIntersectionPoint(c.aPlanes[1], c.aPlanes[2], point), c.bFound);
        EXPECT_TRUE(VectorNear(point, c.oPoint));
    }
}

TEST(PlaneTest, IntersectionPointLiesOnAllThreePlanes)
{
    Random random(11);
    for (int i = 0; i < 200; ++i)
    {
        Plane planes[3];
        for (Plane& plane : planes)
        {
            const Vector3 n = random.InBox(1).GetNormalized();
            plane = Plane(n.x, n.y, n.z, random.Uniform(-10, 10));
        }
        Vector3 point;
        // Random normals may be too close to dependent for a point to be found; such a set has
        // nothing to measure.
        if (!planes[0].ComputeIntersectionPoint(planes[1], planes[2], point))
            continue;
        // The tolerance grows with the point's distance from the origin, since rounding error in
        // the coordinates grows with it.
        for (const Plane& plane : planes)
            EXPECT_NEAR(plane.GetDistance(point), 0.0f, 1e-4f * std::fmax(1.0f, point.GetLength()));
    }
}
}
}
