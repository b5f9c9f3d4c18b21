/*
 * Checks how a frustum's six planes are extracted from a matrix, carried along by a transform, and
 * used to classify boxes and swept spheres. A point is inside a plane when its signed distance is
 * above zero, so normals point inwards. The helpers build matrices and boxes, and box answers are
 * compared with a slow reading that tests all eight corners against each plane. Hand-made tables
 * pin down the edge cases, while random frustums with fixed seeds cover the general ones.
 */
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/SweptSphere.h"

#include "Tests/Support/GeometryTestSupport.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using namespace GeometryTest;

// The distance term is compared relative to its size once it is beyond 1.
testing::AssertionResult PlaneNear(const Plane& actual, const Plane& expected, float tolerance = 1e-5f)
{
    // With an expected distance of -50 and a tolerance of 1e-5, the distance may be off by 5e-4,
    // while the normal's parts must still agree within 1e-5. The comparisons are written so that a
    // NaN makes them false and the check fails. A tolerance of 0 asks for exact equality.
    if (std::fabs(actual.a - expected.a) <= tolerance && std::fabs(actual.b - expected.b) <= tolerance &&
        std::fabs(actual.c - expected.c) <= tolerance &&
        std::fabs(actual.d - expected.d) <= tolerance * std::fmax(1.0f, std::fabs(expected.d)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.a << ", " << actual.b << ", " << actual.c << ", " << actual.d << ") is not within "
                                       << tolerance << " of (" << expected.a << ", " << expected.b << ", " << expected.c << ", "
                                       << expected.d << ")";
}

testing::AssertionResult FrustumNear(const Frustum& actual, const Frustum& expected, float tolerance = 1e-5f)
{
    for (uint32 i = 0; i < Frustum::kPlaneCount; ++i)
    {
        // Not const, because the plane's index is appended to the failure message. The first plane
        // that differs ends the comparison.
        testing::AssertionResult result = PlaneNear(actual.aPlanes[i], expected.aPlanes[i], tolerance);
        if (!result)
            return result << " (plane " << i << ")";
    }
    return testing::AssertionSuccess();
}

Frustum FromMatrix(const Matrix44& m)
{
    Frustum frustum;
    frustum.SetFromMatrix(m);
    return frustum;
}

// The corner-by-corner reading of the classification, as the engine defines it.
uint32 ReferenceClassify(const Frustum& frustum, const Box& box)
{
    uint32 result = Frustum::kBoxInside;
    for (const Plane& plane : frustum.aPlanes)
    {
        // Counts the corners strictly inside this plane; a corner exactly on it, at distance 0,
        // doesn't count.
        uint32 positive = 0;
        for (uint32 k = 0; k < 8; ++k)
        {
            // The three bits of k choose the maximum or minimum on x, y and z. For k = 5, binary
            // 101, the corner is max x, min y, max z.
            const Vector3 corner(k & 1 ? box.oMax.x : box.oMin.x, k & 2 ? box.oMax.y : box.oMin.y, k & 4 ? box.oMax.z : box.oMin.z);
            if (plane.GetDistance(corner) > 0.0f)
                ++positive;
        }
        // One plane with no corner inside settles the answer, whatever earlier planes said.
        if (positive == 0)
            return Frustum::kBoxOutside;
        // Between 1 and 7 corners inside only lowers the result to intersecting. The loop must go
        // on, since a later plane may still have the whole box outside. A box beyond an edge of
        // the frustum, but not wholly behind any single plane, therefore counts as intersecting.
        if (positive < 8)
            result = Frustum::kBoxIntersecting;
    }
    return result;
}

Matrix44 Perspective(float aspect, float halfAngle, float near, float far)
{
    Matrix44 m;
    m.CreatePerspectiveProjection(aspect, halfAngle, near, far, false);
    return m;
}

Matrix44 Placement(const Vector3& t, const Quaternion& q, const Vector3& scale = Vector3(1, 1, 1))
{
    Matrix44 m;
    m.CreateTransfo(t, q, scale, Vector3());
    return m;
}

// A matrix that can't be inverted marks the test as failed but doesn't stop it. Callers pass
// placements with scales between 0.5 and 2, which are invertible.
Matrix44 Inverse(const Matrix44& m)
{
    Matrix44 inverse;
    EXPECT_TRUE(inverse.Invert(m));
    return inverse;
}

Box Cube(const Vector3& center, float half)
{
    return Box(center - Vector3(half, half, half), center + Vector3(half, half, half));
}

// One row of a box table: a label for failure messages, the box, and the class it must get.
struct BoxCase
{
    const char* sName;
    Box oBox;
    uint32 iClass;
};

// Each answer is checked against the corner-by-corner reading too, so the table itself is checked.
template <size_t N>
void CheckBoxes(const Frustum& frustum, const BoxCase (&cases)[N])
{
    for (const BoxCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        // The expected class is checked against the reference first, so a wrong row shows up as a
        // failure here rather than being blamed on ClassifyBox alone.
        EXPECT_EQ(ReferenceClassify(frustum, c.oBox), c.iClass);
        EXPECT_EQ(frustum.ClassifyBox(c.oBox), c.iClass);
        // Visible means inside or intersecting, so the yes-or-no query has to agree with the
        // three-way one.
        EXPECT_EQ(frustum.IsBoxVisible(c.oBox), c.iClass != Frustum::kBoxOutside);
    }
}

TEST(FrustumTest, IdentityMatrixGivesTheClipCubeInPlaneOrder)
{
    // For the identity each plane is the w row plus or minus one of the other rows: right is (0,
    // 0, 0, 1) - (1, 0, 0, 0) = (-1, 0, 0, 1). These values are exact in float, so the planes are
    // compared without a tolerance.
    const Frustum frustum = FromMatrix(Matrix44());
    const Plane expected[Frustum::kPlaneCount] = {
        {-1, 0, 0, 1}, // right: x <= 1
        {1, 0, 0, 1},  // left: x >= -1
        {0, 1, 0, 1},  // bottom: y >= -1
        {0, -1, 0, 1}, // top: y <= 1
        {0, 0, -1, 1}, // far: z <= 1
        {0, 0, 1, 1},  // near: z >= -1
    };
    for (uint32 i = 0; i < Frustum::kPlaneCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(frustum.aPlanes[i].a, expected[i].a);
        EXPECT_EQ(frustum.aPlanes[i].b, expected[i].b);
        EXPECT_EQ(frustum.aPlanes[i].c, expected[i].c);
        EXPECT_EQ(frustum.aPlanes[i].d, expected[i].d);
    }
}

TEST(FrustumTest, PlanesAreNormalisedOnlyAwayFromUnitLength)
{
    // Normalising divides the distance term along with the normal: the last row extracts (-3, 0,
    // 0, 6) and, divided by 3, becomes (-1, 0, 0, 2). A zero normal can't be divided by its
    // length, so the whole plane becomes zero and its distance term of 5 is dropped.
    const struct
    {
        const char* sName;
        Matrix44 oMatrix;
        Plane oRight;
    } cases[] = {
        {"twice the identity", MatrixFromElements({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}), {-1, 0, 0, 1}},
        // |n|² = 1 + 8e-7 is within the 1e-6 window, so the plane stays as extracted.
        {"almost unit", MatrixFromElements({1.0000004f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3}), {-1.0000004f, 0, 0, 3}},
        {"zero normal", MatrixFromElements({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}), {0, 0, 0, 0}},
        {"scaled by 1/|n|", MatrixFromElements({3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 6}), {-1, 0, 0, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        const Plane& right = FromMatrix(c.oMatrix).aPlanes[Frustum::kPlaneRight];
        EXPECT_EQ(right.a, c.oRight.a);
        EXPECT_EQ(right.b, c.oRight.b);
        EXPECT_EQ(right.c, c.oRight.c);
        EXPECT_EQ(right.d, c.oRight.d);
    }
}

TEST(FrustumTest, PerspectiveFrustumSeesWhatLiesAheadBetweenNearAndFar)
{
    // 45° each side, near 1, far 100, the camera looking down -z.
    const Frustum frustum = FromMatrix(Perspective(1.0f, kPi / 4.0f, 1.0f, 100.0f));
    for (const Plane& plane : frustum.aPlanes)
        EXPECT_NEAR(plane.GetNormal().GetLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(frustum.aPlanes[Frustum::kPlaneNear].GetDistance(Vector3(0, 0, -1)), 0.0f, 1e-5f);
    // The tolerance is looser than for the near plane because the terms that cancel here are
    // around 100, where float rounding is coarser.
    EXPECT_NEAR(frustum.aPlanes[Frustum::kPlaneFar].GetDistance(Vector3(0, 0, -100)), 0.0f, 1e-3f);
    // At 45° the top side rises as fast as the depth, so a point 10 up and 10 ahead lies on the
    // plane.
    EXPECT_NEAR(frustum.aPlanes[Frustum::kPlaneTop].GetDistance(Vector3(0, 10, -10)), 0.0f, 1e-5f);

    // The near plane is at z = -1, so the cube from z = -1.5 to -0.5 crosses it. The last cube has
    // corners on both sides of the planes and encloses the whole frustum, which still counts as
    // intersecting, not inside.
    const BoxCase cases[] = {
        {"ahead", Cube(Vector3(0, 0, -10), 1), Frustum::kBoxInside},
        {"behind the camera", Cube(Vector3(0, 0, 10), 1), Frustum::kBoxOutside},
        {"beyond the far plane", Cube(Vector3(0, 0, -200), 1), Frustum::kBoxOutside},
        {"across the near plane", Cube(Vector3(0, 0, -1), 0.5f), Frustum::kBoxIntersecting},
        {"off to the right", Cube(Vector3(30, 0, -10), 1), Frustum::kBoxOutside},
        // The horizontal half-width at depth 10 is 10·π/4.
        {"across the left side", Cube(Vector3(-8, 0, -10), 1), Frustum::kBoxIntersecting},
        {"around the camera", Cube(Vector3(), 1000), Frustum::kBoxIntersecting},
    };
    CheckBoxes(frustum, cases);
}

TEST(FrustumTest, ViewAppliesBeforeProjection)
{
    const Matrix44 projection = Perspective(1.5f, 0.6f, 0.5f, 50.0f);
    // The camera stands at z = 20 turned half a turn about y, so it looks down +z.
    const Matrix44 view = Inverse(Placement(Vector3(0, 0, 20), AxisAngle(Vector3(0, 1, 0), kPi)));
    Frustum frustum;
    frustum.SetFromMatrices(view, projection);
    Matrix44 product;
    // The product applies the view first and the projection second. SetFromMatrices must yield the
    // very same planes, hence the tolerance of 0 in the next check.
    product.Multiply(projection, view);
    EXPECT_TRUE(FrustumNear(frustum, FromMatrix(product), 0.0f));
    // From z = 20 and looking along +z, the frustum runs from z = 20.5 to z = 70. The cube at 30
    // lies in that range, while the one at 10 is behind the camera. Swapping the order or skipping
    // the inversion of the placement would move that range.
    EXPECT_TRUE(frustum.IsBoxVisible(Cube(Vector3(0, 0, 30), 1)));
    EXPECT_FALSE(frustum.IsBoxVisible(Cube(Vector3(0, 0, 10), 1)));
}

TEST(FrustumTest, ClassifyBoxAgainstTheClipCube)
{
    const Frustum frustum = FromMatrix(Matrix44());
    // Corners on a plane don't count as inside, which decides the touching rows. For x from 1 to 2
    // the right plane sees distances 0 and -1, so no corner is inside and the box is outside. For
    // x from 0 to 1 it sees 1 and 0, so four corners are inside and the box is intersecting.
    // Reversed ends describe the same eight corners and must give the same class as ordered ones.
    const BoxCase cases[] = {
        {"inside", Cube(Vector3(), 0.5f), Frustum::kBoxInside},
        {"outside", Box(Vector3(2, -0.5f, -0.5f), Vector3(3, 0.5f, 0.5f)), Frustum::kBoxOutside},
        {"straddling one plane", Box(Vector3(0.5f, -0.5f, -0.5f), Vector3(1.5f, 0.5f, 0.5f)), Frustum::kBoxIntersecting},
        {"touching from outside", Box(Vector3(1, -0.5f, -0.5f), Vector3(2, 0.5f, 0.5f)), Frustum::kBoxOutside},
        {"touching from inside", Box(Vector3(0, -0.5f, -0.5f), Vector3(1, 0.5f, 0.5f)), Frustum::kBoxIntersecting},
        {"enclosing the frustum", Cube(Vector3(), 5), Frustum::kBoxIntersecting},
        {"outside two planes at a corner", Box(Vector3(1.5f, 1.5f, 0), Vector3(2, 2, 0.5f)), Frustum::kBoxOutside},
        {"a point inside", Box(Vector3(0.2f, 0.3f, 0.4f), Vector3(0.2f, 0.3f, 0.4f)), Frustum::kBoxInside},
        {"a point on a plane", Box(Vector3(1, 0, 0), Vector3(1, 0, 0)), Frustum::kBoxOutside},
        {"a flat box through the middle", Box(Vector3(-2, -2, 0), Vector3(2, 2, 0)), Frustum::kBoxIntersecting},
        {"ends given in reverse", Box(Vector3(0.5f, 0.5f, 0.5f), Vector3(-0.5f, -0.5f, -0.5f)), Frustum::kBoxInside},
        {"reversed and straddling", Box(Vector3(1.5f, 0.5f, 0.5f), Vector3(0.5f, -0.5f, -0.5f)), Frustum::kBoxIntersecting},
    };
    CheckBoxes(frustum, cases);
}

TEST(FrustumTest, DegenerateFrustumsSeeNothing)
{
    // All-zero planes have no corner strictly inside.
    Frustum zero;
    EXPECT_FALSE(zero.IsBoxVisible(Cube(Vector3(), 1)));
    EXPECT_EQ(zero.ClassifyBox(Cube(Vector3(), 1)), Frustum::kBoxOutside);
    // Each extracted plane is (0, 0, 0, 1), whose normal is zero, so it is cleared to all zeros.
    // If the distance term of 1 were kept, each point would have a positive distance and the
    // frustum would see everything.
    const Frustum flat = FromMatrix(MatrixFromElements({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(flat.IsBoxVisible(Cube(Vector3(), 1)));
}

// The per-axis extremes must give the same answers, bit for bit, as the eight corners one by one,
// including corners that land exactly on planes.
TEST(FrustumTest, ClassificationMatchesTheCornerByCornerReading)
{
    Random random(7);
    // The clip cube has to stay first: the loop below recognises it by its address to choose the
    // grid boxes.
    std::vector<Frustum> frustums = {FromMatrix(Matrix44())};
    for (int i = 0; i < 40; ++i)
    {
        // The view is the inverse of the camera's placement, since it takes world points into the
        // camera's space.
        const Matrix44 view = Inverse(Placement(random.InBox(10), random.UnitQuaternion()));
        Matrix44 product;
        product.Multiply(Perspective(random.Uniform(0.5f, 2), random.Uniform(0.2f, 1.2f), random.Uniform(0.1f, 2), 60), view);
        frustums.push_back(FromMatrix(product));
    }
    // Indexed by the class value itself. The 41 frustums with 500 boxes each give 20,500 boxes to
    // share among the three classes.
    int counts[3] = {0, 0, 0};
    for (const Frustum& frustum : frustums)
        for (int i = 0; i < 500; ++i)
        {
            // Half-unit grid boxes sit on the clip cube's planes; the others are anywhere.
            const bool grid = &frustum == &frustums[0];
            Vector3 a = random.InBox(grid ? 2.0f : 30.0f), b = a + random.InBox(grid ? 2.0f : 8.0f);
            if (grid)
            {
                // Rounds to the nearest half: 0.74 doubles to 1.48, rounds to 1 and becomes 0.5.
                // The cube's planes at -1 and 1 are on this grid and halves are exact in float, so
                // corners meet planes exactly. Two ends may also round to the same value, which
                // gives flat boxes.
                a = Vector3(std::round(a.x * 2) / 2, std::round(a.y * 2) / 2, std::round(a.z * 2) / 2);
                b = Vector3(std::round(b.x * 2) / 2, std::round(b.y * 2) / 2, std::round(b.z * 2) / 2);
            }
            const Box box(a, b);
            const uint32 expected = ReferenceClassify(frustum, box);
            ++counts[expected];
            // Stops at the first mismatch and prints the two ends, enough to rebuild the box.
            ASSERT_EQ(frustum.ClassifyBox(box), expected) << a << " " << b;
            ASSERT_EQ(frustum.IsBoxVisible(box), expected != Frustum::kBoxOutside) << a << " " << b;
        }
    // Every class turned up often enough to mean something.
    for (int count : counts)
        EXPECT_GT(count, 500);
}

TEST(FrustumTest, TransformMatchesTheFrustumOfTheCarriedMatrix)
{
    // Points p·m of the carried frustum are seen where p was: its clip matrix applies m⁻¹ first.
    Random random(3);
    for (int i = 0; i < 50; ++i)
    {
        SCOPED_TRACE(i);
        const Matrix44 projection = Perspective(random.Uniform(0.5f, 2), random.Uniform(0.2f, 1.2f), random.Uniform(0.1f, 2), 60);
        // A different scale on each axis tilts slanted planes, so merely rotating and moving their
        // normals would give wrong results.
        const Vector3 scale(random.Uniform(0.5f, 2), random.Uniform(0.5f, 2), random.Uniform(0.5f, 2));
        const Matrix44 m = Placement(random.InBox(10), random.UnitQuaternion(), scale);
        const Matrix44 inverse = Inverse(m);
        Matrix44 carried;
        carried.Multiply(projection, inverse);
        const Frustum expected = FromMatrix(carried);

        Frustum computed = FromMatrix(projection);
        // With no inverse given, Transform has to work it out from m. The result is compared with
        // planes extracted from a separately multiplied matrix, so rounding differs along the two
        // routes and the tolerance is wider.
        computed.Transform(m, nullptr);
        EXPECT_TRUE(FrustumNear(computed, expected, 2e-4f));
        Frustum given = FromMatrix(projection);
        given.Transform(m, &inverse);
        // Both results come from the same planes and the same m, and differ only in who supplied
        // the inverse, so the tolerance is tighter here.
        EXPECT_TRUE(FrustumNear(given, computed, 1e-5f));
    }
}

TEST(FrustumTest, TransformCases)
{
    const Matrix44 moveX = Placement(Vector3(5, 0, 0), Quaternion());
    const Matrix44 singular = MatrixFromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    Frustum tilted = FromMatrix(Matrix44());
    // z >= 2 with a normal of length 2.
    tilted.aPlanes[Frustum::kPlaneNear] = Plane(0, 0, 2, -4);
    // Only the plane named in a row is compared. Moving by 5 along x turns x <= 1 into x <= 6,
    // giving (-1, 0, 0, 6), and x >= -1 into x >= 4, giving (1, 0, 0, -4). The tilted plane also
    // shows that the result is normalised: (0, 0, 2, -4) becomes (0, 0, 1, -2).
    const struct
    {
        const char* sName;
        Frustum oFrustum;
        Matrix44 oMatrix;
        const Matrix44* pInverse;
        uint32 iPlane;
        Plane oExpected;
    } cases[] = {
        {"identity", FromMatrix(Matrix44()), Matrix44(), nullptr, Frustum::kPlaneTop, {0, -1, 0, 1}},
        {"translation moves the right plane", FromMatrix(Matrix44()), moveX, nullptr, Frustum::kPlaneRight, {-1, 0, 0, 6}},
        {"translation moves the left plane", FromMatrix(Matrix44()), moveX, nullptr, Frustum::kPlaneLeft, {1, 0, 0, -4}},
        // The given inverse is trusted as it is, even when it is not m's.
        {"given inverse is used", FromMatrix(Matrix44()), moveX, &singular, Frustum::kPlaneFar, {0, 0, 0, 0}},
        {"non-unit normal keeps its plane", tilted, Matrix44(), nullptr, Frustum::kPlaneNear, {0, 0, 1, -2}},
        // A singular m is used uninverted; z collapses, so the far plane loses its normal.
        {"singular matrix", FromMatrix(Matrix44()), singular, nullptr, Frustum::kPlaneFar, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        // Transform changes the frustum in place, so each row works on a copy.
        Frustum frustum = c.oFrustum;
        frustum.Transform(c.oMatrix, c.pInverse);
        EXPECT_TRUE(PlaneNear(frustum.aPlanes[c.iPlane], c.oExpected));
    }
}

TEST(FrustumTest, SweptSphereVisibility)
{
    const Frustum frustum = FromMatrix(Matrix44());
    // A sphere is hidden only when some plane has both ends farther outside than the radius.
    // Against x <= 1 with radius 0.5, a nearer end at 1.4 is 0.4 outside and is kept, while one at
    // 1.6 is 0.6 outside and is hidden. The answer is cautious: a hidden sphere can't touch the
    // frustum, but a visible one may still miss it, as the row past an edge shows.
    const struct
    {
        const char* sName;
        SweptSphere oSphere;
        bool bVisible;
    } cases[] = {
        {"inside", {Vector3(0, 0, 0), Vector3(0.5f, 0, 0), 0.1f}, true},
        {"crossing a plane from far away", {Vector3(10, 0, 0), Vector3(0, 0, 0), 0.1f}, true},
        {"both ends beyond the radius", {Vector3(3, 0, 0), Vector3(4, 0, 0), 0.5f}, false},
        {"both ends outside but within the radius", {Vector3(1.3f, 0, 0), Vector3(1.4f, 0, 0), 0.5f}, true},
        {"nearer end within the radius", {Vector3(1.4f, 0, 0), Vector3(4, 0, 0), 0.5f}, true},
        {"nearer end just beyond the radius", {Vector3(1.6f, 0, 0), Vector3(4, 0, 0), 0.5f}, false},
        {"nearer end is the end", {Vector3(9, 0, 0), Vector3(3, 0, 0), 0.5f}, false},
        // Each plane alone is crossed, so a segment passing outside an edge is kept.
        {"past an edge", {Vector3(3, 0, 0), Vector3(0, 3, 0), 0.1f}, true},
        {"not moving, outside", {Vector3(0, -5, 0), Vector3(0, -5, 0), 1}, false},
        {"not moving, overlapping a plane", {Vector3(0, -1.5f, 0), Vector3(0, -1.5f, 0), 1}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        EXPECT_EQ(frustum.IsSweptSphereVisible(c.oSphere), c.bVisible);
    }
}
}
}
