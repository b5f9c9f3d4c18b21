#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// The crate gets two B-spline curves, of three and of four points, and the script logs where each
// ends, where the longer one stands just before its end, the longer one's length and where the
// shorter one is halfway along its length.
const char* const kTracer = R"(  shape.addCurve ( hCrate, shape.kCurveTypeBSpline )
  for _, p in ipairs ( { { 0, 0, 0 }, { 10, 10, 0 }, { 20, 0, 0 } } ) do shape.addCurvePoint ( hCrate, 0, p[1], p[2], p[3] ) end
  shape.addCurve ( hCrate, shape.kCurveTypeBSpline )
  for _, p in ipairs ( { { 0, 0, 0 }, { 10, 10, 0 }, { 20, 0, 0 }, { 30, 10, 0 } } ) do shape.addCurvePoint ( hCrate, 1, p[1], p[2], p[3] ) end
  for _, c in ipairs ( { { 0, 1 }, { 0, 0.5 }, { 1, 0.9999 }, { 1, 1 } } ) do
    local x, y, z = shape.evaluateCurve ( hCrate, c[1], c[2] )
    log.message ( string.format ( "At %d %g: %.2f %.2f %.2f", c[1], c[2], x, y, z ) )
  end
  log.message ( string.format ( "Length %.3f", shape.getCurveLength ( hCrate, 1 ) ) )
)";

using Point = std::array<double, 3>;

// The length of the uniform cubic B-spline of `points` (each missing neighbour of an end point
// mirrored through it) as 31 straight chords a segment.
double SplineLength(const std::vector<Point>& points)
{
    const size_t n = points.size();
    const auto at = [&](long index) {
        if (index < 0)
            return Point{2 * points[0][0] - points[1][0], 2 * points[0][1] - points[1][1], 2 * points[0][2] - points[1][2]};
        if (size_t(index) >= n)
            return Point{2 * points[n - 1][0] - points[n - 2][0], 2 * points[n - 1][1] - points[n - 2][1], 2 * points[n - 1][2] - points[n - 2][2]};
        return points[size_t(index)];
    };
    double length = 0.0;
    for (long k = 0; k + 1 < long(n); ++k)
    {
        Point previous{};
        for (int s = 0; s <= 31; ++s)
        {
            const double u = s / 31.0;
            const double w[4] = {(1 - u) * (1 - u) * (1 - u) / 6, (3 * u * u * u - 6 * u * u + 4) / 6, (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6,
                                 u * u * u / 6};
            Point current{};
            for (int i = 0; i < 4; ++i)
                for (int c = 0; c < 3; ++c)
                    current[c] += w[i] * at(k - 1 + i)[c];
            if (s)
                length += std::sqrt((current[0] - previous[0]) * (current[0] - previous[0]) + (current[1] - previous[1]) * (current[1] - previous[1]));
            previous = current;
        }
    }
    return length;
}

class AIScriptAPI_ShapeCurvesScriptedTest : public Testing::ScriptedGameTest
{
};

// A B-spline runs from its first point to its last: its end is where the factor 1 and the length
// both take it, with no step back from just before it.
TEST_F(AIScriptAPI_ShapeCurvesScriptedTest, ABSplineEndsAtItsLastPoint)
{
    LogRecorder log;
    AddCrateGame("Trace", "Tracer", kTracer);
    Game* game = Run("Trace");
    ASSERT_NE(game, nullptr);
    const std::vector<std::string> expected = {"At 0 1: 20.00 0.00 0.00", "At 0 0.5: 10.00 6.67 0.00", "At 1 0.9999: 30.00 10.00 0.00",
                                               "At 1 1: 30.00 10.00 0.00"};
    EXPECT_EQ(LinesBeginningWith("At "), expected);
    char length[32];
    std::snprintf(length, sizeof(length), "Length %.3f", SplineLength({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}));
    EXPECT_EQ(LinesBeginningWith("Length "), std::vector<std::string>{length});
}
}
}
