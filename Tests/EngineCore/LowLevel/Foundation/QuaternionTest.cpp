/*
 * Checks quaternion rotation against independent routes to the same turn: the matrix, products of
 * single-axis turns, and values worked out by hand. Vectors are multiplied from the left, so in a
 * product the left factor acts first, and the expected Euler and yaw-pitch-roll products below are
 * written in that order. Conversions to angles, axes and 16-bit triples are mostly checked by
 * going there and back. Since q and -q describe the same rotation, many comparisons are made on
 * the rotation and not on the components.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"

#include "Tests/Support/GeometryTestSupport.h"

#include <limits>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace GeometryTest;

// Turns about a single axis, built directly from the half angle so that expected values do not
// depend on the setters under test.
Quaternion Qx(float angle) { return Quaternion(std::sin(angle / 2), 0, 0, std::cos(angle / 2)); }
Quaternion Qy(float angle) { return Quaternion(0, std::sin(angle / 2), 0, std::cos(angle / 2)); }
Quaternion Qz(float angle) { return Quaternion(0, 0, std::sin(angle / 2), std::cos(angle / 2)); }

// Takes the same turn through a matrix with no translation, as a second opinion on v * q.
Vector3 RotateByMatrix(const Vector3& v, const Quaternion& q)
{
    Matrix44 m;
    m.CreateTranslationRotation(Vector3(), q);
    return m.TransformVector(v);
}

TEST(QuaternionTest, PositiveAnglesTurnClockwiseSeenFromTheAxis)
{
    // Sine and cosine of 45 degrees, the half angle of a quarter turn about z.
    const float h = std::sqrt(0.5f);
    const Quaternion q(0.0f, 0.0f, h, h);
    EXPECT_TRUE(VectorNear(Vector3(1, 0, 0) * q, Vector3(0, -1, 0)));
    EXPECT_TRUE(VectorNear(RotateByMatrix(Vector3(1, 0, 0), q), Vector3(0, -1, 0)));
    EXPECT_TRUE(RotationNear(AxisAngle(Vector3(0, 0, 1), kPi / 2), q));
}

TEST(QuaternionTest, VectorRotationMatchesTheMatrixForAnyLength)
{
    Random random(3);
    for (int i = 0; i < 50; ++i)
    {
        // R(q) uses 2/|q|², so an unnormalised quaternion still turns without scaling.
        const Quaternion q = random.UnitQuaternion() * random.Uniform(0.5f, 2.0f);
        const Vector3 v = random.InBox(5.0f);
        EXPECT_TRUE(VectorNear(v * q, RotateByMatrix(v, q), 1e-4f));
        EXPECT_NEAR((v * q).GetLength(), v.GetLength(), 1e-4f);
        // The inverse must also undo the length of q; a mere conjugate would do so only for unit
        // length if the product scaled the vector.
        EXPECT_TRUE(VectorNear(v * q * q.GetInverse(), v, 1e-4f));
    }
}

TEST(QuaternionTest, AZeroQuaternionDoesNotTurn)
{
    // The scale 2/|q|² has no value here, so both routes must treat this case apart and return the
    // vector exactly as it was.
    const Quaternion zero(0, 0, 0, 0);
    EXPECT_EQ(Vector3(1, 2, 3) * zero, Vector3(1, 2, 3));
    EXPECT_EQ(RotateByMatrix(Vector3(1, 2, 3), zero), Vector3(1, 2, 3));
}

TEST(QuaternionTest, ProductTurnsByTheLeftFactorFirst)
{
    Random random(4);
    for (int i = 0; i < 20; ++i)
    {
        const Quaternion a = random.UnitQuaternion(), b = random.UnitQuaternion();
        const Vector3 v = random.InBox(3.0f);
        EXPECT_TRUE(VectorNear(v * (a * b), (v * a) * b, 1e-4f));
    }
}

struct AxisAngleCase
{
    const char* sName;
    Vector3 oAxis;
    float fAngle;
    Quaternion oExpected;
};

TEST(QuaternionTest, SetAxisAngle)
{
    // Half of the angle 1 used by the cases. The axis (3, 4, 0) has length 5, which gives the
    // factors 0.6 and 0.8.
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    const AxisAngleCase cases[] = {
        {"unit axis", Vector3(0, 0, 1), 1.0f, Quaternion(0, 0, s, c)},
        {"long axis is normalised", Vector3(0, 0, 2), 1.0f, Quaternion(0, 0, s, c)},
        {"slanted axis", Vector3(3, 4, 0), 1.0f, Quaternion(0.6f * s, 0.8f * s, 0, c)},
        {"zero axis", Vector3(0, 0, 0), 1.0f, Quaternion()},
        {"axis too short", Vector3(0.0005f, 0, 0), 1.0f, Quaternion()},
    };
    for (const AxisAngleCase& t : cases)
    {
        SCOPED_TRACE(t.sName);
        // Starts from a value no case expects, so an axis that is too short must really overwrite
        // the quaternion rather than leave it alone.
        Quaternion q(9, 9, 9, 9);
        q.SetAxisAngle(t.oAxis, t.fAngle);
        EXPECT_TRUE(RotationNear(q, t.oExpected, 1e-6f));
    }
}

TEST(QuaternionTest, SetEulerTurnsYThenZThenX)
{
    const Vector3 angles[] = {Vector3(0.3f, 0, 0), Vector3(0, 0.4f, 0), Vector3(0, 0, -0.5f), Vector3(0.3f, -1.2f, 0.7f),
                              Vector3(2.5f, 1.0f, -1.3f)};
    for (const Vector3& a : angles)
    {
        Quaternion q;
        q.SetEuler(a.x, a.y, a.z);
        EXPECT_TRUE(RotationNear(q, Qy(a.y) * Qz(a.z) * Qx(a.x), 1e-6f)) << a;
    }
}

TEST(QuaternionTest, GetEulerReturnsTheAnglesInsideThePoles)
{
    // The angles come back unchanged only within their principal ranges: z strictly between -π/2
    // and π/2, x and y within ±π. The values 1.4 and -1.5 come close to the poles without reaching
    // them.
    const Vector3 angles[] = {Vector3(0, 0, 0), Vector3(0.3f, 0, 0), Vector3(0, 0.4f, 0), Vector3(0, 0, -0.5f),
                              Vector3(0.3f, -1.2f, 0.7f), Vector3(-2.5f, 3.0f, 1.4f), Vector3(1.0f, -0.2f, -1.5f)};
    for (const Vector3& a : angles)
    {
        Quaternion q;
        q.SetEuler(a.x, a.y, a.z);
        Vector3 back;
        q.GetEuler(back);
        EXPECT_TRUE(VectorNear(back, a, 1e-4f));
    }
}

// With z at ±π/2 the x and y turns share one axis, so many pairs of angles give the same rotation.
// GetEuler settles this by setting x to 0 and putting the whole turn into y. For four components
// of 0.5, t is 0.25 + 0.25 = 0.5, and y becomes 2 · atan2(0.5, 0.5) = π/2.
TEST(QuaternionTest, GetEulerAtThePoles)
{
    struct PoleCase
    {
        Quaternion oRotation;
        Vector3 oExpected;
    };
    const float h = std::sqrt(0.5f);
    const PoleCase cases[] = {
        // t = x·y + z·w is exactly half the squared length.
        {Quaternion(0, 0, h, h), Vector3(0, 0, kPi / 2)},
        {Quaternion(0.5f, 0.5f, 0.5f, 0.5f), Vector3(0, 2 * std::atan2(0.5f, 0.5f), kPi / 2)},
        {Quaternion(0, 0, -h, h), Vector3(0, 0, -kPi / 2)},
        {Quaternion(0.5f, -0.5f, -0.5f, 0.5f), Vector3(0, -2 * std::atan2(0.5f, 0.5f), -kPi / 2)},
    };
    for (const PoleCase& c : cases)
    {
        Vector3 angles(9, 9, 9);
        c.oRotation.GetEuler(angles);
        EXPECT_EQ(angles.x, 0.0f);
        EXPECT_TRUE(VectorNear(angles, c.oExpected, 1e-6f));
        // The angles still describe the rotation.
        Quaternion q;
        q.SetEuler(angles.x, angles.y, angles.z);
        EXPECT_TRUE(RotationNear(q, c.oRotation, 1e-5f));
    }
}

TEST(QuaternionTest, SetYawPitchRoll)
{
    const float yaws[] = {0.0f, 0.8f, -2.0f, 3.1f};
    for (float yaw : yaws)
    {
        Quaternion q, expected;
        q.SetYawPitchRoll(yaw, 0.0f, 0.0f);
        expected.SetAxisAngle(Vector3(0, 1, 0), yaw);
        // Exact equality: with pitch and roll at zero, no further product may add rounding to the
        // yaw.
        EXPECT_EQ(q, expected);
    }
    Quaternion q;
    q.SetYawPitchRoll(0.8f, -0.4f, 1.1f);
    // Roll about z acts first, then pitch about x, then yaw about y, although the arguments come
    // in the opposite order.
    EXPECT_TRUE(RotationNear(q, Qz(1.1f) * Qx(-0.4f) * Qy(0.8f), 1e-6f));
    // Angles under 1e-6 are skipped entirely.
    q.SetYawPitchRoll(0.8f, 5e-7f, -5e-7f);
    EXPECT_EQ(q, Qy(0.8f));
}

TEST(QuaternionTest, SetFromAxesInvertsTheRotationMatrix)
{
    // Half turns have w = 0, so the vector part cannot be found by dividing by w. The axes make x,
    // y and z the largest component in turn, with a tie and mixed signs as well; the last two
    // cases lie just short of a half turn.
    std::vector<Quaternion> rotations = {
        Quaternion(),
        AxisAngle(Vector3(1, 0, 0), kPi),
        AxisAngle(Vector3(0, 1, 0), kPi),
        AxisAngle(Vector3(0, 0, 1), kPi),
        AxisAngle(Vector3(1, 1, 0), kPi),
        AxisAngle(Vector3(1, -2, 3), kPi),
        AxisAngle(Vector3(0, 0, 1), 3.0f),
        AxisAngle(Vector3(0, 1, 1), -2.8f),
    };
    Random random(5);
    for (int i = 0; i < 50; ++i)
        rotations.push_back(random.UnitQuaternion());
    for (const Quaternion& r : rotations)
    {
        // The axes are the same for r and -r, so the sign of r cannot be recovered from them.
        Vector3 X, Y, Z;
        r.GetAxes(X, Y, Z);
        Quaternion q;
        q.SetFromAxes(X, Y, Z);
        EXPECT_TRUE(RotationNear(q, r, 1e-5f));
    }
}

// Mode 1 drops the component of largest magnitude and stores the other three; mode 0 stores x, y
// and z and leaves w to be worked out again.
struct CompressedCase
{
    const char* sName;
    Quaternion oRotation;
    uint32 iMode;
    int16 aExpected[3];
};

TEST(QuaternionTest, Compress16StoresTheDocumentedValues)
{
    // A kept component of a unit quaternion is at most √0.5 in mode 1, which is why it can be
    // scaled by √2 and still fit. The signs are flipped first when the component left out is
    // negative. For "y dropped, negative", 0.3 becomes -13901.8, is cut to -13901, and clearing
    // the low bit gives -13902. The low bits of c1 and c2 form the index as 2 · c1 + c2, here 0
    // and 1 for y.
    const float h = std::sqrt(0.5f);
    const CompressedCase cases[] = {
        {"identity, largest dropped", Quaternion(0, 0, 0, 1), 1, {0, 1, 1}},
        {"negated identity", Quaternion(0, 0, 0, -1), 1, {0, 1, 1}},
        // Kept components times 1.41421 times 32767, truncated; index 2 (z) in the low bits: c1 odd, c2 even.
        {"z dropped", Quaternion(0, 0, h, h), 1, {0, 1, 32766}},
        {"x dropped on a tie", Quaternion(0.5f, 0.5f, 0.5f, 0.5f), 1, {23169, 23168, 23168}},
        {"y dropped, negative", Quaternion(0.1f, -0.9f, 0.3f, 0.2f), 1, {-4633, -13902, -9267}},
        {"plain, w negative", Quaternion(0.5f, 0.5f, 0.5f, -0.5f), 0, {-16383, -16383, -16383}},
        {"plain", Quaternion(0.1f, -0.2f, 0.3f, 0.9f), 0, {3276, -6553, 9830}},
        // Outside input never wraps round: it holds at the ends of the range.
        {"plain, out of range", Quaternion(3.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f), 0, {32767, -32768, 0}},
    };
    for (const CompressedCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        int16 out[3];
        c.oRotation.Compress16(out[0], out[1], out[2], c.iMode);
        EXPECT_EQ(out[0], c.aExpected[0]);
        EXPECT_EQ(out[1], c.aExpected[1]);
        EXPECT_EQ(out[2], c.aExpected[2]);
    }
}

TEST(QuaternionTest, CompressionRoundTrips)
{
    std::vector<Quaternion> rotations = {Quaternion(), Quaternion(0, 0, 0, -1), AxisAngle(Vector3(1, 0, 0), 3.0f),
                                         AxisAngle(Vector3(0, 1, 0), -3.0f), AxisAngle(Vector3(0, 0, 1), 2.9f)};
    Random random(6);
    for (int i = 0; i < 100; ++i)
        rotations.push_back(random.UnitQuaternion());
    for (uint32 mode : {0u, 1u})
    {
        for (const Quaternion& r : rotations)
        {
            int16 c0, c1, c2;
            r.Compress16(c0, c1, c2, mode);
            if (mode == 1)
            {
                // Both signs of a rotation must give the same triple, because the dropped
                // component is always made positive.
                int16 n0, n1, n2;
                (-r).Compress16(n0, n1, n2, mode);
                EXPECT_EQ(n0, c0);
                EXPECT_EQ(n1, c1);
                EXPECT_EQ(n2, c2);
            }
            Quaternion back;
            back.Decompress16(c0, c1, c2, mode);
            // Mode 0 loses precision where w is small (w comes back from √(1 - x² - y² - z²)).
            const float tolerance = mode == 1 ? 2e-4f : (std::fabs(r.w) > 0.3f ? 2e-4f : 1e-2f);
            EXPECT_TRUE(RotationNear(back, r, tolerance)) << "mode " << mode;
        }
    }
}

TEST(QuaternionTest, DecompressKeepsASmallNegativeRemainder)
{
    // Squares summing past 1: the dropped component is the negative difference, not 0.
    Quaternion q;
    q.Decompress16(32000, 32000, 20001, 1); // index 1 (y) dropped
    // The low bits belong to the index and are removed before scaling, so 20001 counts as 20000.
    // The scale is 1 / (1.41421 · 32767). With a about 0.691 and c about 0.432, y comes to about
    // -0.14.
    const float a = 32000 * 2.15799e-5f, c = 20000 * 2.15799e-5f;
    EXPECT_NEAR(q.y, 1.0f - 2.0f * a * a - c * c, 1e-4f);
    EXPECT_LT(q.y, 0.0f);
    EXPECT_NEAR(q.x, a, 1e-6f);
    EXPECT_NEAR(q.z, a, 1e-6f);
    EXPECT_NEAR(q.w, c, 1e-6f);

    q.Decompress16(30000, 0, 0, 0);
    EXPECT_NEAR(q.w, std::sqrt(1.0f - std::pow(30000.0f / 32767.0f, 2.0f)), 1e-4f);
    // Here x and y are both 1, so the remainder is 1 - 1 - 1 = -1. It is returned as it is,
    // without a square root.
    q.Decompress16(32767, 32767, 0, 0);
    EXPECT_NEAR(q.w, -1.0f, 1e-4f);
}
}
}
