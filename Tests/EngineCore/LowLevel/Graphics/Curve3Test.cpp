#include "EngineCore/LowLevel/Graphics/Curve3.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace Quorin::EngineCore
{
namespace
{
Curve3 MakeCurve(uint8 type, std::initializer_list<Vector3> points)
{
    Curve3 curve;
    curve.SetType(type);
    for (const Vector3& point : points)
        EXPECT_TRUE(curve.AddPoint(point));
    return curve;
}

void ExpectPoint(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Curve3Test, FewPointsEvaluateToThemselvesOrLinearly)
{
    for (uint8 type = 0; type <= 3; ++type)
    {
        Curve3 empty = MakeCurve(type, {});
        Vector3 out(9.0f, 9.0f, 9.0f);
        empty.Evaluate(out, 0.5f, true);
        ExpectPoint(out, Vector3());
        EXPECT_EQ(empty.GetLength(), 0.0f);

        Curve3 single = MakeCurve(type, {Vector3(1.0f, 2.0f, 3.0f)});
        for (const float t : {-1.0f, 0.0f, 0.5f, 2.0f})
        {
            single.Evaluate(out, t, false);
            ExpectPoint(out, Vector3(1.0f, 2.0f, 3.0f));
        }
        EXPECT_EQ(single.GetLength(), 0.0f);

        // Two points: a straight segment whatever the type, t clamped to its ends.
        Curve3 pair = MakeCurve(type, {Vector3(0.0f, 0.0f, 0.0f), Vector3(4.0f, 0.0f, -2.0f)});
        const struct
        {
            float fT;
            Vector3 vExpected;
        } cases[] = {{-0.5f, {0.0f, 0.0f, 0.0f}}, {0.25f, {1.0f, 0.0f, -0.5f}}, {1.5f, {4.0f, 0.0f, -2.0f}}};
        for (const auto& c : cases)
            for (const bool byLength : {false, true})
            {
                pair.Evaluate(out, c.fT, byLength);
                ExpectPoint(out, c.vExpected);
            }
    }
}

TEST(Curve3Test, InterpolationsGiveTheHandComputedPoints)
{
    const Vector3 p0(0.0f, 0.0f, 0.0f), p1(1.0f, 2.0f, 0.0f), p2(3.0f, 3.0f, 0.0f), p3(4.0f, 0.0f, 1.0f), p4(6.0f, 1.0f, 0.0f);
    const struct
    {
        uint8 iType;
        float fT;
        Vector3 vExpected;
    } cases[] = {
        // Linear: halfway along the second interval.
        {Curve3::kTypeLinear, 0.375f, {2.0f, 2.5f, 0.0f}},
        // Catmull-Rom through every control point, and between P1 and P2 by its cubic.
        {Curve3::kTypeCatmullRom, 0.0f, p0},
        {Curve3::kTypeCatmullRom, 0.25f, p1},
        {Curve3::kTypeCatmullRom, 0.5f, p2},
        {Curve3::kTypeCatmullRom, 0.75f, p3},
        {Curve3::kTypeCatmullRom, 1.0f, p4},
        {Curve3::kTypeCatmullRom, 0.375f, {2.0f, 2.8125f, -0.0625f}},
        // B-spline: starts at P0, averages (P0 + 4 P1 + P2) / 6 at P1, ends at P4, where the last segment
        // ends, (P3 + 4 P4 + (2 P4 - P3)) / 6.
        {Curve3::kTypeBSpline, 0.0f, p0},
        {Curve3::kTypeBSpline, 0.25f, {(0.0f + 4.0f + 3.0f) / 6.0f, (0.0f + 8.0f + 3.0f) / 6.0f, 0.0f}},
        {Curve3::kTypeBSpline, 1.0f, p4},
        // Bezier: P0..P3 one cubic piece, the fifth point a piece of one interval.
        {Curve3::kTypeBezier, 0.375f, {0.125f * 0.0f + 0.375f * 1.0f + 0.375f * 3.0f + 0.125f * 4.0f, 0.375f * 2.0f + 0.375f * 3.0f, 0.125f}},
        {Curve3::kTypeBezier, 0.75f, p3},
        {Curve3::kTypeBezier, 0.875f, {0.125f * 4.0f + 0.875f * 6.0f, 0.875f, 0.125f}},
    };
    for (const auto& c : cases)
    {
        Curve3 curve = MakeCurve(c.iType, {p0, p1, p2, p3, p4});
        Vector3 out;
        curve.Evaluate(out, c.fT, false);
        ExpectPoint(out, c.vExpected);
    }

    // Seven Bézier points make two pieces that meet at P3.
    Curve3 two = MakeCurve(Curve3::kTypeBezier, {p0, p1, p2, p3, Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f), p4});
    Vector3 out;
    two.Evaluate(out, 0.5f, false);
    ExpectPoint(out, p3);
    two.Evaluate(out, 0.75f, false);
    ExpectPoint(out, 0.125f * p3 + 0.375f * Vector3(0.0f, 0.0f, 0.0f) + 0.375f * Vector3(2.0f, 2.0f, 2.0f) + 0.125f * p4);
}

TEST(Curve3Test, LengthsAndEvaluationByLength)
{
    // Linear: segments of 5 and 12; halfway by length lies 3.5 into the second.
    Curve3 linear = MakeCurve(Curve3::kTypeLinear, {Vector3(0.0f, 0.0f, 0.0f), Vector3(3.0f, 4.0f, 0.0f), Vector3(3.0f, 4.0f, 12.0f)});
    EXPECT_FLOAT_EQ(linear.GetLength(), 17.0f);
    Vector3 out;
    linear.Evaluate(out, 0.5f, true);
    ExpectPoint(out, Vector3(3.0f, 4.0f, 3.5f));
    linear.Evaluate(out, 0.5f, false);
    ExpectPoint(out, Vector3(3.0f, 4.0f, 0.0f));

    Curve3 uneven = MakeCurve(Curve3::kTypeLinear, {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(3.0f, 0.0f, 0.0f)});
    uneven.Evaluate(out, 0.5f, false);
    ExpectPoint(out, Vector3(1.0f, 0.0f, 0.0f));
    uneven.Evaluate(out, 0.5f, true);
    ExpectPoint(out, Vector3(1.5f, 0.0f, 0.0f));

    // A Bézier piece that lingers at its ends: by parameter its middle is reached late and early, by
    // length the positions are spread evenly.
    Curve3 lingering = MakeCurve(Curve3::kTypeBezier, {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(3.0f, 0.0f, 0.0f),
                                                       Vector3(3.0f, 0.0f, 0.0f)});
    EXPECT_NEAR(lingering.GetLength(), 3.0f, 1e-4f);
    for (const float t : {0.1f, 0.25f, 0.5f, 0.8f})
    {
        lingering.Evaluate(out, t, true);
        EXPECT_NEAR(out.x, 3.0f * t, 0.01f) << t;
        lingering.Evaluate(out, t, false);
        EXPECT_NEAR(out.x, 3.0f * (3.0f * t * t - 2.0f * t * t * t), 1e-5f) << t;
    }

    // A quarter circle's Catmull-Rom through nine points: its length is near the arc's.
    Curve3 arc;
    arc.SetType(Curve3::kTypeCatmullRom);
    for (uint32 k = 0; k <= 8; ++k)
    {
        const float angle = 1.5707963f * float(k) / 8.0f;
        arc.AddPoint(Vector3(10.0f * std::cos(angle), 10.0f * std::sin(angle), 0.0f));
    }
    EXPECT_NEAR(arc.GetLength(), 15.70796f, 0.02f);
    EXPECT_EQ(arc.GetPoint(0).aSamples.GetCount(), Curve3::kSamplesPerSegment);
    EXPECT_EQ(arc.GetPoint(8).aSamples.GetCount(), 0u);
    arc.Evaluate(out, 0.5f, true);
    ExpectPoint(out, Vector3(7.0710678f, 7.0710678f, 0.0f), 0.01f);
}

TEST(Curve3Test, ChangingPointsKeepsTheBoxAndRebuildsLengths)
{
    Curve3 curve = MakeCurve(Curve3::kTypeLinear, {Vector3(1.0f, 5.0f, -1.0f), Vector3(-2.0f, 0.0f, 4.0f)});
    ExpectPoint(curve.GetBoundingBoxMin(), Vector3(-2.0f, 0.0f, -1.0f));
    ExpectPoint(curve.GetBoundingBoxMax(), Vector3(1.0f, 5.0f, 4.0f));
    EXPECT_FALSE(curve.IsLengthTableValid());
    EXPECT_NEAR(curve.GetLength(), std::sqrt(9.0f + 25.0f + 25.0f), 1e-5f);
    EXPECT_TRUE(curve.IsLengthTableValid());

    curve.SetPoint(1, Vector3(1.0f, 5.0f, 2.0f));
    EXPECT_FALSE(curve.IsLengthTableValid());
    EXPECT_FLOAT_EQ(curve.GetLength(), 3.0f);
    ExpectPoint(curve.GetBoundingBoxMin(), Vector3(1.0f, 5.0f, -1.0f));
    curve.SetPoint(2, Vector3(100.0f, 100.0f, 100.0f));
    EXPECT_EQ(curve.GetPointCount(), 2u);

    // Removing past the end keeps the points; removing one recomputes the box.
    curve.RemovePoint(5);
    EXPECT_EQ(curve.GetPointCount(), 2u);
    curve.RemovePoint(0);
    EXPECT_EQ(curve.GetPointCount(), 1u);
    ExpectPoint(curve.GetBoundingBoxMin(), Vector3(1.0f, 5.0f, 2.0f));
    curve.RemovePoint(0);
    ExpectPoint(curve.GetBoundingBoxMax(), Vector3());

    GFXCurve drawn;
    EXPECT_EQ(drawn.GetStartColor(), 0xFFFFFFFFu);
    EXPECT_EQ(drawn.GetEndColor(), 0xFFFFFFFFu);
}
}
}
