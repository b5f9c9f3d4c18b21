/*
 * Tests three geometry routines with hand-computed cases: the overlap of two oriented boxes, the
 * area of a planar polygon, and the clipping of a polygon by a plane. The box tests build their
 * input through small helpers and ask each question in both argument orders. The clipping tests
 * fix not only which points come out but also their order, and that a caller's output array is
 * emptied and reused without new allocations.
 */
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"

#include "Tests/Support/GeometryTestSupport.h"

#include <cmath>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace GeometryTest;

// Component i of oHalfExtents is measured along aAxes[i], so the two must be permuted together.
// The axes are meant to be unit length and at right angles.
struct OrientedBox
{
    Vector3 oHalfExtents;
    Vector3 oCenter;
    Vector3 aAxes[3];
};

// Takes the box axes from the first three rows of a rotation matrix, which are the images of the
// x, y and z axes because vectors multiply from the left.
OrientedBox Oriented(const Vector3& halfExtents, const Vector3& center, const Quaternion& q = Quaternion())
{
    Matrix44 m;
    m.CreateTranslationRotation(Vector3(), q);
    return {halfExtents, center, {m.GetRow(0), m.GetRow(1), m.GetRow(2)}};
}

bool Overlap(const OrientedBox& a, const OrientedBox& b)
{
    return Math::OrientedBoxesOverlap(a.oHalfExtents, a.oCenter, a.aAxes, b.oHalfExtents, b.oCenter, b.aAxes);
}

// A thin rod running along (1, -1, 1) past the edge of the unit cube at x = y = 1, `gap` away from it
// along (1, 1, 0): for gaps beyond its thickness only that edge-against-edge direction separates them.
OrientedBox RodPastTheEdge(float gap)
{
    const Vector3 along = Vector3(1, -1, 1).GetNormalized();
    const Vector3 across = Vector3(1, 1, 0).GetNormalized();
    // Unit length already, since along and across are perpendicular: (1, -1, 1) · (1, 1, 0) = 0.
    const Vector3 side = Cross(along, across);
    // Turned an eighth about its length, so that no face of the rod faces the gap.
    const Vector3 axis1 = (across + side).GetNormalized();
    const Vector3 axis2 = Cross(along, axis1);
    // Both thin axes lean 45 degrees to the gap, so the rod reaches 2 * 0.1 / sqrt(2) = 0.141 back
    // towards the edge. A gap of 0.3 therefore separates the boxes and a gap of 0.1 does not.
    return {Vector3(5, 0.1f, 0.1f), Vector3(1, 1, 0) + across * gap, {along, axis1, axis2}};
}

TEST(MathGeometryTest, OrientedBoxesOverlap)
{
    const OrientedBox unit = Oriented(Vector3(1, 1, 1), Vector3());
    // A cube turned by this reaches sqrt(2) = 1.414 along x. Centred at 2.3 its corner comes in to
    // 0.886, past the unit cube's face at 1; centred at 2.5 it stops at 1.086.
    const Quaternion eighthAboutZ = AxisAngle(Vector3(0, 0, 1), kPi / 4);
    const struct
    {
        const char* sName;
        OrientedBox oOther;
        // Touching counts as overlap: half extents 1 + 1 equal the distance 2 in the second case.
        bool bOverlap;
    } cases[] = {
        {"identical", unit, true},
        {"faces just touch", Oriented(Vector3(1, 1, 1), Vector3(2, 0, 0)), true},
        {"faces a little apart", Oriented(Vector3(1, 1, 1), Vector3(2.01f, 0, 0)), false},
        {"inside", Oriented(Vector3(0.2f, 0.2f, 0.2f), Vector3(0.3f, 0.3f, 0.3f), eighthAboutZ), true},
        {"enclosing", Oriented(Vector3(5, 5, 5), Vector3(1, 0, 0), eighthAboutZ), true},
        {"turned corner reaches in", Oriented(Vector3(1, 1, 1), Vector3(2.3f, 0, 0), eighthAboutZ), true},
        {"turned corner stays out", Oriented(Vector3(1, 1, 1), Vector3(2.5f, 0, 0), eighthAboutZ), false},
        // Separated along one of the turned box's own axes only.
        {"beside a turned face", {Vector3(3, 0.2f, 1), Vector3(2, 2, 0), {Vector3(1, -1, 0).GetNormalized(), Vector3(1, 1, 0).GetNormalized(), Vector3(0, 0, 1)}}, false},
        {"rod past an edge", RodPastTheEdge(0.3f), false},
        {"rod reaching over an edge", RodPastTheEdge(0.1f), true},
        {"far away", Oriented(Vector3(1, 1, 1), Vector3(0, 0, 100)), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        EXPECT_EQ(Overlap(unit, c.oOther), c.bOverlap);
        // Swapping the arguments swaps whose face axes are tried first, but must not change the
        // answer.
        EXPECT_EQ(Overlap(c.oOther, unit), c.bOverlap);
    }
}

// The same box described with axes turned a quarter about its own z axis: every cross product of
// parallel edges is rounding noise, which must not separate boxes that plainly overlap.
TEST(MathGeometryTest, ParallelEdgesDoNotSeparateOverlappingBoxes)
{
    Random random(5);
    const Quaternion quarter = AxisAngle(Vector3(0, 0, 1), kPi / 2);
    for (int i = 0; i < 20000; ++i)
    {
        const Quaternion q = random.UnitQuaternion();
        const Vector3 half(random.Uniform(0.5f, 1.5f), random.Uniform(0.5f, 1.5f), random.Uniform(0.5f, 1.5f));
        const OrientedBox a = Oriented(half, random.InBox(100), q);
        // Both boxes have the same shape, so along each axis of a they meet while the centres are
        // less than 2 half extents apart. Stopping at 1.99 leaves a real overlap, well above
        // rounding error.
        const Vector3 offset = a.aAxes[0] * random.Uniform(-1.99f, 1.99f) * half.x + a.aAxes[1] * random.Uniform(-1.99f, 1.99f) * half.y +
                               a.aAxes[2] * random.Uniform(-1.99f, 1.99f) * half.z;
        // The x and y half extents are swapped to undo the quarter turn: half (0.5, 1.5, 1)
        // becomes (1.5, 0.5, 1), whose first axis lies along a's second.
        const OrientedBox b = Oriented(Vector3(half.y, half.x, half.z), a.oCenter + offset, quarter * q);
        ASSERT_TRUE(Overlap(a, b)) << i;
        ASSERT_TRUE(Overlap(b, a)) << i;
    }
}

TEST(MathGeometryTest, PolygonArea)
{
    const struct
    {
        const char* sName;
        std::vector<Vector3> aPoints;
        // The area is unsigned, so both windings of the square give 1. The slanted triangle has
        // sides of sqrt(2), hence sqrt(3) / 4 * 2; the L is a 2 by 2 square less a unit square.
        float fArea;
    } cases[] = {
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1},
        {"unit square the other way", {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, 1},
        {"away from the origin", {{10, 10, 5}, {12, 10, 5}, {12, 13, 5}, {10, 13, 5}}, 6},
        {"upright in yz", {{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}}, 4},
        {"slanted triangle", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, std::sqrt(3.0f) / 2},
        {"concave L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 3},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 0},
        {"one point", {{3, 4, 5}}, 0},
        {"none", {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        // For the empty case data() may be null, so a count of zero has to give 0 without reading
        // a point.
        EXPECT_NEAR(Math::ComputePolygonArea(c.aPoints.data(), uint32(c.aPoints.size())), c.fArea, 1e-5f);
    }
}

Array<Vector3, 0> ToArray(const std::vector<Vector3>& points)
{
    Array<Vector3, 0> array;
    for (const Vector3& p : points)
        array.Add(p);
    return array;
}

TEST(MathGeometryTest, ClipPolygon)
{
    // A point is kept where a*x + b*y + c*z + d is above zero, here where x > 0. Plane(0, 3, 0,
    // -3) below keeps y > 1, whatever the length of its normal.
    const Plane positiveX(1, 0, 0, 0);
    const Plane positiveY(0, 1, 0, 0);
    const struct
    {
        const char* sName;
        Plane oPlane;
        std::vector<Vector3> aInput;
        // The order follows a walk over the edges that starts with the closing one, last point to
        // first: a crossing edge adds its crossing point, then its end point if that is kept. In
        // the concave case the edge from (3, 1) to (2, -0.5) crosses y = 0 after 2/3 of its
        // length, at x = 7/3.
        std::vector<Vector3> aOutput;
    } cases[] = {
        {"all in", positiveX, {{1, 0, 0}, {2, 1, 0}, {1, 2, 3}}, {{1, 0, 0}, {2, 1, 0}, {1, 2, 3}}},
        {"all out", positiveX, {{-1, 0, 0}, {-2, 1, 0}, {-1, 2, 3}}, {}},
        {"empty", positiveX, {}, {}},
        {"two on each side",
         positiveX,
         {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
         {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}}},
        // The vertex on the plane is not kept itself; both of its edges cross exactly there.
        {"vertex on the plane", positiveX, {{0, 5, 7}, {1, -1, 0}, {1, 1, 0}}, {{0, 5, 7}, {0, 5, 7}, {1, -1, 0}, {1, 1, 0}}},
        {"edge on the plane", positiveX, {{0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}, {}},
        {"one point in", positiveX, {{2, 0, 0}}, {{2, 0, 0}}},
        {"concave, cut twice",
         positiveY,
         {{0, -1, 0}, {4, -1, 0}, {4, 1, 0}, {3, 1, 0}, {2, -0.5f, 0}, {1, 1, 0}, {0, 1, 0}},
         {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {7.0f / 3, 0, 0}, {5.0f / 3, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"normal of length 3, offset",
         Plane(0, 3, 0, -3),
         {{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-1, 2, 0}},
         {{-1, 1, 0}, {1, 1, 0}, {1, 2, 0}, {-1, 2, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        // A leftover point in the output shows that clipping replaces the contents rather than
        // appending to them.
        Array<Vector3, 0> output = ToArray({{9, 9, 9}});
        // The return value says whether anything is left of the polygon.
        EXPECT_EQ(Math::ClipPolygon(c.oPlane, ToArray(c.aInput), output), !c.aOutput.empty());
        ASSERT_EQ(output.GetCount(), c.aOutput.size());
        for (uint32 i = 0; i < output.GetCount(); ++i)
            EXPECT_TRUE(VectorNear(output[i], c.aOutput[i])) << i;
    }
}

TEST(MathGeometryTest, ClipPolygonReusesTheOutputStorage)
{
    const Array<Vector3, 0> square = ToArray({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    Array<Vector3, 0> output;
    ASSERT_TRUE(output.Reserve(16));
    // Read after the input is built and the space reserved, so that only allocations made by the
    // clipping itself can change the count.
    const uint32 allocations = Memory::GetAllocationCount();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Math::ClipPolygon(Plane(1, 0, 0, 0.5f), square, output));
    EXPECT_EQ(Memory::GetAllocationCount(), allocations);
    // Still 4 after ten rounds, because each call empties the array but keeps its capacity.
    EXPECT_EQ(output.GetCount(), 4u);
    EXPECT_EQ(output.GetCapacity(), 16u);
}
}
}
