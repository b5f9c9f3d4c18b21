/*
 * Tests the 4x4 matrix: products, inversion, transforms, building and splitting of placements,
 * view matrices, projections and the clip-plane matrix. Elements are stored row by row and vectors
 * multiply from the left, so rows 0 to 2 hold the images of the axes and row 3 the translation.
 * Expected values come from hand-worked elements, from a plain double-precision product, or from
 * doing the same job through separate calls. Where a function can refuse its input, the tests also
 * fix what is left in the outputs.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

#include "Tests/Support/GeometryTestSupport.h"

#include <cstring>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace GeometryTest;

// Sums in double and rounds once per element, so it is at least as accurate as the code it judges.
// With row vectors the left factor acts first.
Matrix44 ReferenceProduct(const Matrix44& left, const Matrix44& right)
{
    Matrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(left.m[4 * i + k]) * right.m[4 * k + j];
            r.m[4 * i + j] = float(sum);
        }
    return r;
}

// Relies on a default matrix being the identity and on row 3 being the translation.
Matrix44 Translation(const Vector3& t)
{
    Matrix44 m;
    m.SetRow(3, t);
    return m;
}

Vector3 Point(const Matrix44& m, const Vector3& p) { return m.TransformPoint(p); }

TEST(Matrix44Test, MultiplyAppliesTheSecondArgumentFirst)
{
    const Matrix44 moveX = Translation(Vector3(1.0f, 0.0f, 0.0f));
    Matrix44 turnZ;
    turnZ.CreateTranslationRotation(Vector3(), AxisAngle(Vector3(0.0f, 0.0f, 1.0f), kPi / 2.0f));
    Matrix44 product;
    // Multiply(a, b) stores b * a, so a point goes through turnZ and then moveX. The opposite
    // order would give (0, -2, 0) + (0, 1, 0) + (1, 0, 0) turned differently, namely (2, 0, 0)
    // turned to (0, -2, 0).
    product.Multiply(moveX, turnZ);
    // (1, 0, 0) turns to (0, -1, 0), then moves.
    EXPECT_TRUE(VectorNear(Point(product, Vector3(1.0f, 0.0f, 0.0f)), Vector3(1.0f, -1.0f, 0.0f)));
}

TEST(Matrix44Test, MultiplyIsTheMatrixProductEvenInPlace)
{
    Random random(1);
    for (int i = 0; i < 20; ++i)
    {
        const Matrix44 A = random.Matrix(3.0f), B = random.Matrix(3.0f);
        // The factors are reversed here because Multiply applies its second argument first.
        const Matrix44 expected = ReferenceProduct(B, A);
        Matrix44 result;
        result.Multiply(A, B);
        EXPECT_TRUE(MatrixNear(result, expected, 1e-4f));
        Matrix44 intoA = A;
        // The destination is also a source here and below. Writing elements before all the sources
        // they feed have been read would spoil the rest of the product.
        intoA.Multiply(intoA, B);
        EXPECT_TRUE(MatrixNear(intoA, expected, 1e-4f));
        Matrix44 intoB = B;
        intoB.Multiply(A, intoB);
        EXPECT_TRUE(MatrixNear(intoB, expected, 1e-4f));
    }
}

// A named matrix; the test of singular matrices below uses it too.
struct InvertibleCase
{
    const char* sName;
    Matrix44 oMatrix;
};

TEST(Matrix44Test, InvertGivesTheInverse)
{
    Random random(2);
    // Several entries have zeros on the diagonal and can only be solved by exchanging rows. The
    // pivot of 1e-30 is small but valid, so singularity must not be decided by a coarse threshold.
    std::vector<InvertibleCase> cases = {
        {"identity", Matrix44()},
        {"placement", MatrixFromElements({0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1})},
        {"placement with every pivot moved", MatrixFromElements({0, 0, 3, 0, 2, 0, 0, 0, 0, -1, 0, 0, 4, -5, 6, 1})},
        {"right column almost affine", MatrixFromElements({1, 0, 0, 1e-7f, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1})},
        {"zero diagonal needs pivoting", MatrixFromElements({0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0})},
        {"perspective", MatrixFromElements({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.02f, -1, 0, 0, -0.2f, 0})},
        {"tiny but not zero pivot", MatrixFromElements({1e-30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (int i = 0; i < 20; ++i)
        cases.push_back({"random", random.Matrix(2.0f)});
    for (const InvertibleCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Matrix44 inverse = c.oMatrix;
        ASSERT_TRUE(inverse.Invert());
        // Multiplying with the reference product keeps an error in Multiply from hiding one in
        // Invert.
        const Matrix44 product = ReferenceProduct(c.oMatrix, inverse);
        EXPECT_TRUE(MatrixNear(product, Matrix44(), 1e-3f));
    }
    Matrix44 identity;
    ASSERT_TRUE(identity.Invert());
    // A byte comparison is stricter than ==: it would also catch a negative zero left by the
    // elimination.
    EXPECT_EQ(std::memcmp(identity.m, Matrix44().m, sizeof(identity.m)), 0);
    Matrix44 tiny = MatrixFromElements({1e-30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    ASSERT_TRUE(tiny.Invert());
    EXPECT_FLOAT_EQ(tiny.m[0], 1e30f);
}

TEST(Matrix44Test, InvertRefusesSingularMatricesAndLeavesThemUnchanged)
{
    // Each matrix has dependent rows or columns. In the last one the third row is the sum of the
    // first two, which shows only after elimination.
    const InvertibleCase cases[] = {
        {"zero row", MatrixFromElements({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 1, 1, 1})},
        {"zero column", MatrixFromElements({0, 2, 3, 0, 0, 5, 6, 0, 0, 8, 9, 0, 0, 1, 1, 1})},
        {"equal rows", MatrixFromElements({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 1})},
        {"all zero", MatrixFromElements({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"zero scale axis", MatrixFromElements({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1})},
        {"rank three", MatrixFromElements({1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1})},
    };
    for (const InvertibleCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Matrix44 m = c.oMatrix;
        EXPECT_FALSE(m.Invert());
        EXPECT_EQ(std::memcmp(m.m, c.oMatrix.m, sizeof(m.m)), 0);
        // Starts as the identity, so matching the source afterwards proves that the two-matrix
        // form copies its input even when it fails.
        Matrix44 copy;
        EXPECT_FALSE(copy.Invert(c.oMatrix));
        EXPECT_EQ(std::memcmp(copy.m, c.oMatrix.m, sizeof(copy.m)), 0);
    }
}

TEST(Matrix44Test, ProjectDividesByWUnlessItIsZero)
{
    Matrix44 projection;
    projection.CreatePerspectiveProjection(kPi / 4.0f, kPi / 4.0f, 1.0f, 100.0f, false);
    // The view looks down -z, so w is 2 here. Depth before division is 2 * 101/99 - 200/99 = 2/99,
    // and dividing by w gives 1/99.
    Vector3 onScreen;
    onScreen.Project(projection, Vector3(1.0f, 1.0f, -2.0f));
    // tan(π/4) = 1: at distance 2 the point (1, 1) is half way to the edges.
    EXPECT_TRUE(VectorNear(onScreen, Vector3(0.5f, 0.5f, 1.0f / 99.0f)));

    Matrix44 flat;
    flat.m[15] = 0.0f; // w = 0 for every point with this matrix and z = 0 below
    flat.m[11] = 1.0f;
    Vector3 undivided;
    undivided.Project(flat, Vector3(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(undivided, Vector3(3.0f, 4.0f, 0.0f));
}

// Both calls take a byte stride for source and destination, so vectors can sit inside larger
// vertex records.
TEST(Matrix44Test, StridedTransformsTouchOnlyTheVectors)
{
    Matrix44 m;
    m.CreateTransfo(Vector3(10.0f, 20.0f, 30.0f), AxisAngle(Vector3(0.0f, 0.0f, 1.0f), kPi / 2.0f), Vector3(2.0f, 2.0f, 2.0f), Vector3());
    struct Vertex
    {
        float aPosition[3];
        float aExtra[2];
    };
    // The 7 and 8 are guards: if a transform wrote more than three floats per vertex, they would
    // change.
    Vertex vertices[3] = {{{1, 0, 0}, {7, 8}}, {{0, 1, 0}, {7, 8}}, {{0, 0, 1}, {7, 8}}};
    const Vector3 expectedVectors[3] = {Vector3(0, -2, 0), Vector3(2, 0, 0), Vector3(0, 0, 2)};

    Vertex copies[3];
    std::memcpy(copies, vertices, sizeof(vertices));
    // Has to run before the next call, which overwrites the vertices it reads from.
    m.TransformVectors(3, vertices, sizeof(Vertex), copies, sizeof(Vertex));
    m.TransformPoints(3, vertices, sizeof(Vertex), vertices, sizeof(Vertex)); // in place
    for (int i = 0; i < 3; ++i)
    {
        const Vector3 vector(copies[i].aPosition[0], copies[i].aPosition[1], copies[i].aPosition[2]);
        const Vector3 point(vertices[i].aPosition[0], vertices[i].aPosition[1], vertices[i].aPosition[2]);
        EXPECT_TRUE(VectorNear(vector, expectedVectors[i]));
        // Vectors ignore the translation and points add it, so the two results differ by exactly
        // row 3.
        EXPECT_TRUE(VectorNear(point, expectedVectors[i] + Vector3(10.0f, 20.0f, 30.0f)));
        EXPECT_EQ(vertices[i].aExtra[0], 7.0f);
        EXPECT_EQ(copies[i].aExtra[1], 8.0f);
    }

    // Packed Vector3 arrays into a second array.
    const Vector3 packed[2] = {Vector3(1, 0, 0), Vector3(0, 1, 0)};
    Vector3 out[2];
    m.TransformPoints(2, packed, sizeof(Vector3), out, sizeof(Vector3));
    // (0, 1, 0) is scaled to (0, 2, 0), turned to (2, 0, 0), then moved by (10, 20, 30).
    EXPECT_TRUE(VectorNear(out[1], Vector3(12.0f, 20.0f, 30.0f)));
}

TEST(Matrix44Test, SingleTransformsUseTheRowConvention)
{
    // Distinct elements make a mix-up of rows and columns visible. With input (1, 0, 2, 1) the
    // first result is 1*1 + 2*9 + 1*13 = 32; reading columns instead would give 1*1 + 2*3 + 1*4 =
    // 11.
    const Matrix44 m = MatrixFromElements({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const float in4[4] = {1, 0, 2, 1};
    float out4[4];
    m.TransformVector4(out4, in4);
    EXPECT_EQ(out4[0], 1 + 18 + 13.0f);
    EXPECT_EQ(out4[3], 4 + 24 + 16.0f);
    const float in3[3] = {1, 1, 0};
    float out3[3];
    m.TransformVector3(out3, in3);
    EXPECT_EQ(out3[0], 6.0f);
    EXPECT_EQ(out3[2], 10.0f);
    // Adds row 3 to the vector result, 6 + 13 = 19, and does not divide by w, which would be 4 + 8
    // + 16 = 28 here.
    m.TransformPoint3(out3, in3);
    EXPECT_EQ(out3[0], 19.0f);
    EXPECT_EQ(out3[2], 25.0f);
}

TEST(Matrix44Test, RotateAppliesBeforeTheBlockAndSkipsIdentities)
{
    // The fourth column is given odd values so that the checks below can show Rotate leaves it
    // alone.
    const Matrix44 start = MatrixFromElements({2, 0, 0, 0.5f, 0, 3, 0, 0.25f, 0, 0, 4, 0.125f, 7, 8, 9, 1});
    // A w of -1 is the same rotation as +1, and -0 equals 0. All three must be recognised as no
    // rotation, leaving every byte as it was.
    const Quaternion identities[] = {Quaternion(0.0f, 0.0f, 0.0f, -1.0f), Quaternion(-0.0f, 0.0f, 0.0f, 1.0f), Quaternion()};
    for (const Quaternion& q : identities)
    {
        Matrix44 m = start;
        m.Rotate(q);
        EXPECT_EQ(std::memcmp(m.m, start.m, sizeof(m.m)), 0);
    }
    Matrix44 m = start;
    m.Rotate(AxisAngle(Vector3(0.0f, 0.0f, 1.0f), kPi / 2.0f));
    // x turns to -y first, then the old block scales y by 3.
    EXPECT_TRUE(VectorNear(m.TransformVector(Vector3(1.0f, 0.0f, 0.0f)), Vector3(0.0f, -3.0f, 0.0f)));
    EXPECT_EQ(m.m[3], 0.5f);
    EXPECT_EQ(m.m[7], 0.25f);
    EXPECT_EQ(m.m[11], 0.125f);
    EXPECT_EQ(m.GetRow(3), Vector3(7, 8, 9));
}

// Input for CreateTransfo and its relatives; shear is supplied by each test.
struct PlacementCase
{
    Vector3 oTranslation;
    Quaternion oRotation;
    Vector3 oScale;
};

// All scale factors are positive. A zero one could be neither inverted nor decomposed, and a
// single negative one would come back from Decompose with different signs.
const PlacementCase kPlacements[] = {
    {Vector3(0, 0, 0), Quaternion(), Vector3(1, 1, 1)},
    {Vector3(1, 2, 3), Quaternion(), Vector3(1, 1, 1)},
    {Vector3(-4, 0.5f, 9), AxisAngle(Vector3(0, 0, 1), 1.0f), Vector3(2, 2, 2)},
    {Vector3(3, -2, 1), AxisAngle(Vector3(1, 2, 3), 2.5f), Vector3(0.5f, 3, 1.5f)},
    {Vector3(0, 5, 0), AxisAngle(Vector3(1, 0, 0), kPi), Vector3(1, 4, 0.25f)},
    {Vector3(7, 7, 7), AxisAngle(Vector3(0, 1, 1), -2.0f), Vector3(10, 0.1f, 1)},
};

TEST(Matrix44Test, CreateTransfoAppliesScaleShearRotationTranslation)
{
    const Quaternion q = AxisAngle(Vector3(1, 1, 0), 0.7f);
    const Vector3 t(1, -2, 3), s(2, 3, 4), sh(0.5f, -0.25f, 0.75f);
    Matrix44 m;
    m.CreateTransfo(t, q, s, sh);
    const Vector3 v(0.3f, -1.2f, 2.0f);
    // Written out step by step: scale, shear (z into y first, then y and z into x), rotation, translation.
    Vector3 u = MultiplyComponents(v, s);
    // y has to be finished before x uses it. Here u starts as (0.6, -3.6, 8); y becomes -3.6 + 8 *
    // 0.75 = 2.4, then x becomes 0.6 + 2.4 * 0.5 - 8 * 0.25 = -0.2.
    u.y += u.z * sh.z;
    u.x += u.y * sh.x + u.z * sh.y;
    EXPECT_TRUE(VectorNear(m.TransformPoint(v), u * q + t, 1e-4f));
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Matrix44Test, CreateTransfoInvIsTheInverseWithoutShear)
{
    for (const PlacementCase& c : kPlacements)
    {
        Matrix44 forward, inverse, product;
        forward.CreateTransfo(c.oTranslation, c.oRotation, c.oScale, Vector3());
        inverse.CreateTransfoInv(c.oTranslation, c.oRotation, c.oScale, Vector3());
        // Applies forward and then its inverse, which should bring each point back.
        product.Multiply(inverse, forward);
        EXPECT_TRUE(MatrixNear(product, Matrix44(), 1e-4f));
    }
    // A flat axis gives a zero row, not infinities.
    Matrix44 inverse;
    // The reciprocal of the zero scale is taken as 0. The y part of the translation is lost with
    // it, so row 3 is (-1, 0, -3) and not (-1, -2, -3).
    inverse.CreateTransfoInv(Vector3(1, 2, 3), Quaternion(), Vector3(1, 0, 1), Vector3());
    EXPECT_EQ(inverse.GetRow(1), Vector3(0, 0, 0));
    EXPECT_EQ(inverse.GetRow(3), Vector3(-1, 0, -3));
}

TEST(Matrix44Test, CombinedPlacementFormsMatchTheSeparateOnes)
{
    const Matrix44 parent = MatrixFromElements({0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 5, 6, 7, 1});
    Matrix44 parentInverse;
    ASSERT_TRUE(parentInverse.Invert(parent));
    // The last shear is tiny but not zero, to check that the separate and combined forms treat
    // such a value alike. Only their agreement is tested here, not that the result undoes a
    // sheared placement.
    const Vector3 shears[] = {Vector3(), Vector3(0.5f, -0.25f, 0.75f), Vector3(0, 0, 1e-7f)};
    for (const PlacementCase& c : kPlacements)
    {
        for (const Vector3& shear : shears)
        {
            Matrix44 forward, inverse, both, bothInverse;
            forward.CreateTransfo(c.oTranslation, c.oRotation, c.oScale, shear);
            inverse.CreateTransfoInv(c.oTranslation, c.oRotation, c.oScale, shear);
            both.CreateTransfoWithInverse(bothInverse, c.oTranslation, c.oRotation, c.oScale, shear);
            // A tolerance of 0 leaves no room for rounding differences, so a change to the order
            // of arithmetic in one form has to be made in the other as well.
            EXPECT_TRUE(MatrixNear(both, forward, 0.0f));
            EXPECT_TRUE(MatrixNear(bothInverse, inverse, 0.0f));

            // The child placement acts first and the parent second. The inverse undoes them in the
            // opposite order, parent first, which is why parentInverse is the second argument.
            Matrix44 global, globalInverse, under, underInverse;
            global.Multiply(parent, forward);
            globalInverse.Multiply(inverse, parentInverse);
            // The parent's inverse is passed in ready-made, so the caller must keep it in step
            // with the parent.
            under.CreateTransfoUnder(parent, parentInverse, underInverse, c.oTranslation, c.oRotation, c.oScale, shear);
            EXPECT_TRUE(MatrixNear(under, global, 0.0f));
            EXPECT_TRUE(MatrixNear(underInverse, globalInverse, 0.0f));
        }
    }
    // A flat axis in both forms.
    Matrix44 both, bothInverse, inverse;
    both.CreateTransfoWithInverse(bothInverse, Vector3(1, 2, 3), AxisAngle(Vector3(0, 0, 1), 0.3f), Vector3(2, 0, 1), Vector3());
    inverse.CreateTransfoInv(Vector3(1, 2, 3), AxisAngle(Vector3(0, 0, 1), 0.3f), Vector3(2, 0, 1), Vector3());
    EXPECT_TRUE(MatrixNear(bothInverse, inverse, 0.0f));
}

TEST(Matrix44Test, DecomposeRecoversPlacements)
{
    for (const PlacementCase& c : kPlacements)
    {
        Matrix44 m;
        m.CreateTransfo(c.oTranslation, c.oRotation, c.oScale, Vector3());
        // The shear starts at a wrong value, so a Decompose that skipped writing a zero shear
        // would be noticed.
        Vector3 t, s, sh(9, 9, 9);
        Quaternion q;
        ASSERT_TRUE(m.Decompose(t, q, s, sh));
        EXPECT_TRUE(VectorNear(t, c.oTranslation));
        EXPECT_TRUE(VectorNear(s, c.oScale, 1e-4f));
        EXPECT_TRUE(VectorNear(sh, Vector3(), 1e-4f));
        // Compared as rotations, because q and -q turn vectors the same way and either sign may
        // come back. The half turn in the table has w near 0, where the sign is least settled.
        EXPECT_TRUE(RotationNear(q, c.oRotation, 1e-4f));
    }
}

TEST(Matrix44Test, DecomposeRecoversAShearAlongOneAxis)
{
    // No case sets x and z together; then the third row would mix them, its x part becoming sh.y +
    // sh.x * sh.z before scaling.
    const Vector3 shears[] = {Vector3(0.5f, 0, 0), Vector3(0, -0.3f, 0), Vector3(0, 0, 0.8f), Vector3(0.5f, -0.3f, 0)};
    for (const Vector3& shear : shears)
    {
        Matrix44 m;
        m.CreateTransfo(Vector3(1, 2, 3), AxisAngle(Vector3(0, 1, 0), 0.4f), Vector3(2, 1, 3), shear);
        Vector3 t, s, sh;
        Quaternion q;
        ASSERT_TRUE(m.Decompose(t, q, s, sh));
        EXPECT_TRUE(VectorNear(sh, shear, 1e-4f));
        EXPECT_TRUE(VectorNear(s, Vector3(2, 1, 3), 1e-4f));
        Matrix44 rebuilt;
        // Rebuilding checks that the four parts fit together in the order CreateTransfo applies
        // them, beyond being right one by one.
        rebuilt.CreateTransfo(t, q, s, sh);
        EXPECT_TRUE(MatrixNear(rebuilt, m, 1e-4f));
    }
}

TEST(Matrix44Test, DecomposeOfAMirrorNegatesEveryScaleFactor)
{
    Matrix44 m;
    // A quaternion cannot hold a mirror, and the row lengths lose the signs; only the sign of the
    // determinant, -2 * 3 * 4 = -24, remains. Negating all three factors restores it.
    m.CreateTransfo(Vector3(1, 2, 3), AxisAngle(Vector3(0, 0, 1), 0.5f), Vector3(-2, 3, 4), Vector3());
    Vector3 t, s, sh;
    Quaternion q;
    ASSERT_TRUE(m.Decompose(t, q, s, sh));
    EXPECT_TRUE(VectorNear(s, Vector3(-2, -3, -4), 1e-4f));
    Matrix44 rebuilt;
    rebuilt.CreateTransfo(t, q, s, sh);
    // Scales of (-2, -3, -4) differ from (-2, 3, 4) by a half turn about x, which the returned
    // rotation contains, so the matrix is still reproduced.
    EXPECT_TRUE(MatrixNear(rebuilt, m, 1e-4f));
}

TEST(Matrix44Test, DecomposeDividesByWAndRefusesWhatItCannotSplit)
{
    Matrix44 scaled;
    scaled.CreateTransfo(Vector3(1, 2, 3), Quaternion(), Vector3(2, 2, 2), Vector3());
    // Doubling all sixteen elements also doubles w, so the matrix stands for the same placement.
    // Without the division the translation would read (2, 4, 6).
    for (float& e : scaled.m)
        e *= 2.0f;
    Vector3 t, s, sh;
    Quaternion q;
    ASSERT_TRUE(scaled.Decompose(t, q, s, sh));
    EXPECT_TRUE(VectorNear(t, Vector3(1, 2, 3)));
    EXPECT_TRUE(VectorNear(s, Vector3(2, 2, 2)));

    // Three reasons to refuse: a w of 5e-7, treated as zero; an axis of zero length; and a second
    // axis equal to the first, of which nothing remains once the shared direction is removed.
    Matrix44 noW;
    noW.m[15] = 5e-7f;
    Matrix44 flatAxis;
    flatAxis.SetRow(1, Vector3(0, 0, 0));
    Matrix44 sameAxes;
    sameAxes.SetRow(1, Vector3(1, 0, 0));
    for (const Matrix44* m : {&noW, &flatAxis, &sameAxes})
    {
        // The outputs carry recognisable values because a refusal must leave them all unchanged,
        // so results may be stored only after the last check has passed.
        Vector3 untouchedT(7, 7, 7), untouchedS(7, 7, 7), untouchedSh(7, 7, 7);
        Quaternion untouchedQ(1, 2, 3, 4);
        EXPECT_FALSE(m->Decompose(untouchedT, untouchedQ, untouchedS, untouchedSh));
        EXPECT_EQ(untouchedT, Vector3(7, 7, 7));
        EXPECT_EQ(untouchedS, Vector3(7, 7, 7));
        EXPECT_EQ(untouchedSh, Vector3(7, 7, 7));
        EXPECT_EQ(untouchedQ, Quaternion(1, 2, 3, 4));
    }
}

TEST(Matrix44Test, LookAtPointsZFromTheTargetToThePosition)
{
    Matrix44 m;
    // The scale multiplies whole rows: x by 1, y by 2 and z by 3. The translation in row 3 stays
    // unscaled.
    m.CreateLookAt(Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 2, 3));
    EXPECT_TRUE(VectorNear(m.GetRow(0), Vector3(1, 0, 0)));
    EXPECT_TRUE(VectorNear(m.GetRow(1), Vector3(0, 2, 0)));
    EXPECT_TRUE(VectorNear(m.GetRow(2), Vector3(0, 0, 3)));
    EXPECT_EQ(m.GetRow(3), Vector3(0, 0, 5));
    EXPECT_EQ(m.m[15], 1.0f);

    // X = up × Z is left unnormalised.
    m.CreateLookAt(Vector3(2, 0, 0), Vector3(0, 0, 0), Vector3(0, 3, 0), Vector3(1, 1, 1));
    EXPECT_TRUE(VectorNear(m.GetRow(0), Vector3(0, 0, -3)));

    // A target on the position leaves Z at zero.
    m.CreateLookAt(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0, 1, 0), Vector3(1, 1, 1));
    // An exact zero also rules out the NaN that normalising a zero vector by plain division would
    // give.
    EXPECT_EQ(m.GetRow(2), Vector3(0, 0, 0));
}

TEST(Matrix44Test, AxisAlignedKeepsTheAxisAndFacesThePosition)
{
    Matrix44 m;
    // The direction from target to position is (0, -7, 4). Its cross product with the axis, (0, 1,
    // 0) × (0, -7, 4) = (4, 0, 0), is normalised to X; Z is then rebuilt at right angles to both,
    // which drops the -7.
    m.CreateAxisAligned(Vector3(0, 0, 4), Vector3(0, 7, 0), Vector3(0, 1, 0), Vector3(1, 1, 1));
    EXPECT_TRUE(VectorNear(m.GetRow(0), Vector3(1, 0, 0)));
    EXPECT_EQ(m.GetRow(1), Vector3(0, 1, 0));
    EXPECT_TRUE(VectorNear(m.GetRow(2), Vector3(0, 0, 1)));
    EXPECT_EQ(m.GetRow(3), Vector3(0, 0, 4));
    // Looking along the axis there is no direction: X stays zero.
    m.CreateAxisAligned(Vector3(0, 5, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 1));
    EXPECT_EQ(m.GetRow(0), Vector3(0, 0, 0));
}

// Depth after division by w of a point straight ahead. The view looks down -z, hence the negated
// distance.
float Depth(const Matrix44& projection, float distance)
{
    Vector3 p;
    p.Project(projection, Vector3(0.0f, 0.0f, -distance));
    return p.z;
}

TEST(Matrix44Test, FrustumProjectionElements)
{
    Matrix44 m;
    m.CreateFrustumProjection(-1.0f, 3.0f, -2.0f, 2.0f, 1.0f, 11.0f);
    // The frustum is 4 wide and 4 high at distance 1, so both scales are 2 * 1 / 4 = 0.5. The
    // off-centre term is (3 - 1) / 4 = 0.5, and the depth terms are -(11 + 1) / 10 and -2 * 11 * 1
    // / 10.
    const Matrix44 expected = MatrixFromElements({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -1.2f, -1, 0, 0, -2.2f, 0});
    EXPECT_TRUE(MatrixNear(m, expected));
}

// The depths expected at the near and far planes for either setting of the last projection
// argument.
struct DepthCase
{
    bool bZeroToOne;
    float fNearDepth;
    float fFarDepth;
};

TEST(Matrix44Test, PerspectiveProjectionMapsNearAndFar)
{
    const DepthCase cases[] = {{false, -1.0f, 1.0f}, {true, 0.0f, 1.0f}};
    for (const DepthCase& c : cases)
    {
        Matrix44 m;
        m.CreatePerspectiveProjection(2.0f * 0.6f, 0.6f, 0.5f, 200.0f, c.bZeroToOne);
        EXPECT_NEAR(Depth(m, 0.5f), c.fNearDepth, 1e-5f);
        EXPECT_NEAR(Depth(m, 200.0f), c.fFarDepth, 1e-4f);
        // a = 2·φ: x is scaled twice as much as y.
        EXPECT_FLOAT_EQ(m.m[0], 2.0f * m.m[5]);
        // The second argument is therefore half of the vertical opening angle, in radians.
        EXPECT_FLOAT_EQ(m.m[5], 1.0f / std::tan(0.6f));
        EXPECT_EQ(m.m[11], -1.0f);
        EXPECT_EQ(m.m[15], 0.0f);
    }
}

TEST(Matrix44Test, OffsetProjectionOfTheFullWindowIsThePerspectiveProjection)
{
    Matrix44 full, offset;
    full.CreatePerspectiveProjection(0.9f, 0.7f, 1.0f, 50.0f, false);
    // The last four numbers are two opposite corners of a part of the window, as fractions of its
    // size, so 0, 0, 1, 1 is all of it.
    offset.CreatePerspectiveProjectionOffset(0.9f, 0.7f, 1.0f, 50.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(MatrixNear(offset, full, 1e-5f));

    // The right half of the window: centred on x = tw/2, half as wide.
    Matrix44 half;
    half.CreatePerspectiveProjectionOffset(0.9f, 0.7f, 1.0f, 50.0f, 0.5f, 0.0f, 1.0f, 1.0f);
    // The right half spans 0 to tw instead of -tw to tw. Half the width doubles the x scale, and
    // the off-centre term is (tw + 0) / (tw - 0) = 1.
    EXPECT_NEAR(half.m[0], 2.0f * full.m[0], 1e-4f);
    EXPECT_NEAR(half.m[8], 1.0f, 1e-5f);
}

TEST(Matrix44Test, ShiftedProjectionScalesTheShiftBeyondTheNearPlane)
{
    const float a = 0.7f, phi = 0.7f, n = 2.0f;
    // Half the width of the view at the near plane. The ratio phi / a cancels here because both
    // angles are equal.
    const float tw = n * std::tan(phi) * phi / a;
    struct ShiftCase
    {
        float fDistance;
        float fExpectedShift;
    };
    // The shift is given at a distance and brought back to the near plane: 0.5 * 2 / 8 = 0.125. At
    // or in front of the near plane it is used as it is, so distance 1 does not enlarge it to 1.
    const ShiftCase cases[] = {{8.0f, 0.5f * n / 8.0f}, {n, 0.5f}, {1.0f, 0.5f}};
    for (const ShiftCase& c : cases)
    {
        Matrix44 m;
        m.CreatePerspectiveProjectionShifted(a, phi, n, 30.0f, 0.5f, c.fDistance);
        EXPECT_NEAR(m.m[8], -c.fExpectedShift / tw, 1e-5f);
    }
}

TEST(Matrix44Test, OrthographicProjectionGuardsEmptySpans)
{
    Matrix44 m;
    m.CreateOrthographicProjection(Vector2(-2, -1), Vector2(2, 3), 1.0f, 5.0f, false);
    // y runs from -1 to 3, so its centre 1 is moved to 0 by -1 * 0.5 = -0.5. Depth uses -2 / 4 =
    // -0.5 and -(5 + 1) / 4 = -1.5.
    EXPECT_TRUE(MatrixNear(m, MatrixFromElements({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.5f, 0, 0, -0.5f, -1.5f, 1})));
    EXPECT_NEAR(Depth(m, 1.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(Depth(m, 5.0f), 1.0f, 1e-6f);
    m.CreateOrthographicProjection(Vector2(-2, -1), Vector2(2, 3), 1.0f, 5.0f, true);
    EXPECT_NEAR(Depth(m, 1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(Depth(m, 5.0f), 1.0f, 1e-6f);

    // Width and depth are both empty here. Their scale and offset elements must become 0 instead
    // of dividing by zero, while the height of 2 still gives a scale of 1.
    m.CreateOrthographicProjection(Vector2(4, 0), Vector2(4, 2), 3.0f, 3.0f, false);
    EXPECT_EQ(m.m[0], 0.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[10], 0.0f);
    EXPECT_EQ(m.m[14], 0.0f);
    EXPECT_EQ(m.m[5], 1.0f);
}

// aColumn lists the expected elements 2, 6, 10 and 14, from top to bottom.
struct ClipPlaneCase
{
    const char* sName;
    Matrix44 oMatrix;
    Plane oPlane;
    bool bFlag;
    float aColumn[4];
};

TEST(Matrix44Test, ClipPlaneMatrixCarriesThePlaneIntoTheThirdColumn)
{
    // Moves points by 3 along z, so the plane z = 3 becomes z = 6, and the last value in its case
    // is -6 - 1 = -7.
    const Matrix44 moved = MatrixFromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1});
    // Its y row is zero, so it has no inverse. Its z scale of 2 cancels in the division by |c|,
    // which is why that case still ends with 1 in the third place.
    const Matrix44 singular = MatrixFromElements({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    // The plane is carried through the matrix and divided by |c|, 1 is taken from the last value,
    // and the column is negated if c is negative. Plane (1, 0, -2, 4) becomes (0.5, 0, -1, 2),
    // then (0.5, 0, -1, 1), then (-0.5, 0, 1, -1). The flag adds 1 to a last value that is still
    // negative at the end, turning -3 into -2 but leaving 3 alone.
    const ClipPlaneCase cases[] = {
        {"identity", Matrix44(), Plane(0, 0, 1, -2), false, {0, 0, 1, -3}},
        {"flag lifts a negative last value", Matrix44(), Plane(0, 0, 1, -2), true, {0, 0, 1, -2}},
        {"normalised by |c|", Matrix44(), Plane(1, 2, 4, 8), false, {0.25f, 0.5f, 1, 1}},
        {"negative c flips the column", Matrix44(), Plane(1, 0, -2, 4), false, {-0.5f, 0, 1, -1}},
        {"flag leaves a positive last value", Matrix44(), Plane(1, 0, -2, -4), true, {-0.5f, 0, 1, 3}},
                {"through a translation", moved, Plane(0, 0, 1, -3), false, {0, 0, 1, -7}},
        {"tiny c is left undivided", Matrix44(), Plane(1, 1, 1e-7f, 0), false, {1, 1, 1e-7f, -1}},
        // A singular matrix is used as it is (transposed).
        {"singular source", singular, Plane(0, 0, 1, 0), false, {0, 0, 1, -1}},
    };
    for (const ClipPlaneCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Matrix44 m;
        m.CreateClipPlaneMatrix(c.oMatrix, c.oPlane, c.bFlag);
        // Starts as the identity, so the comparison also checks that the other three columns are
        // left as identity columns.
        Matrix44 expected;
        expected.m[2] = c.aColumn[0];
        expected.m[6] = c.aColumn[1];
        expected.m[10] = c.aColumn[2];
        expected.m[14] = c.aColumn[3];
        EXPECT_TRUE(MatrixNear(m, expected));
    }
}
}
}
