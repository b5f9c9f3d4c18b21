/*
 * Checks the shapes the device draws in three ways: by pixels against the same outline drawn with
 * plain GL, by the number of vertices a draw adds to the frame statistics, and by the vertex data
 * left in the dynamic 2D buffer. For a pixel check the device draws and is read back first, then
 * the reference clears the same target and is read back in turn. Device draws sit between Begin2D
 * and End2D, and the tests run once for each of the two parameter values.
 */
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/PictureComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Quorin::EngineCore::ShapesLive
{
namespace
{
constexpr uint16 kTarget = 64;
constexpr float kPi = 3.14159265358979f;

// Positions pass through unchanged, so reference points are given directly in clip space, from -1
// to 1.
constexpr const char* kPlainVertex = "attribute vec2 aPosition; void main() { gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
constexpr const char* kPlainFragment = "precision highp float; uniform vec4 uColour; void main() { gl_FragColor = uColour; }\n";

// The round corners' parabola sine, computed here from its definition.
float ParabolaSine(float x)
{
    // A parabola through 0 at 0 and ±pi and through ±1 at ±pi/2; it holds for x from -pi to pi, so
    // callers must wrap larger angles. The fabs makes it odd, so one formula serves both signs.
    const float y = 4.0f / kPi * x - 4.0f / (kPi * kPi) * x * std::fabs(x);
    // Pulls the parabola towards the true sine and leaves 0 and ±1 as they are. At pi/6, y is
    // 0.5556 and the correction is 0.225 x (0.3086 - 0.5556) = -0.0556, which gives 0.5.
    return y + 0.225f * (y * std::fabs(y) - y);
}

using Points = std::vector<float>;

// Round rectangles and ellipses drawn by the device against the same outlines drawn with plain GL.
class GFXDeviceShapesLiveTest : public Testing::LiveDeviceTest<kTarget>
{
protected:
    void SetUp() override { OpenDevice(); }
    void TearDown() override { CloseDevice(); }

    std::vector<uint8> ReadAll() const
    {
        // Four bytes a pixel: 64 x 64 x 4 = 16384.
        std::vector<uint8> pixels(size_t(kTarget) * kTarget * 4);
        uint16 width = kTarget, height = kTarget;
        EXPECT_TRUE(oDevice.ReadPixels(0, 0, width, height, pixels.data()));
        return pixels;
    }

    // One opaque fan of points (x, y pairs) in `colour` on black, with plain GL.
    void DrawReference(const Points& points, const float (&colour)[4])
    {
        const GFXGLFunctions& gl = GL();
        // The points are passed as client memory; with a buffer bound, GL would take the pointer
        // as an offset into that buffer.
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.pfnViewport(0, 0, kTarget, kTarget);
        gl.pfnClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT);
        // Depth, culling and blending may be left on by the device's own draws and could hide or
        // tint the fan.
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnDisable(GL_BLEND);
        const GLsizei count = GLsizei(points.size() / 2);
        if (IsGLES1())
        {
            // With both matrices at identity, the points are clip coordinates here too, as in the
            // GLES2 shader.
            for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_MODELVIEW)})
            {
                gl.pfnMatrixMode(mode);
                gl.pfnLoadIdentity();
            }
            gl.pfnDisable(GL_TEXTURE_2D);
            gl.pfnDisable(GL_LIGHTING);
            gl.pfnDisable(GL_ALPHA_TEST);
            gl.pfnColor4f(colour[0], colour[1], colour[2], colour[3]);
            // An enabled colour array would take the place of the colour set by glColor4f.
            gl.pfnDisableClientState(GL_COLOR_ARRAY);
            gl.pfnDisableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.pfnEnableClientState(GL_VERTEX_ARRAY);
            gl.pfnVertexPointer(2, GL_FLOAT, 0, points.data());
            gl.pfnDrawArrays(GL_TRIANGLE_FAN, 0, count);
            return;
        }
        Testing::LiveGLProgram program;
        // Fixes aPosition at attribute 0, the index enabled and filled below.
        ASSERT_TRUE(program.LinkSources(kPlainVertex, kPlainFragment, {{0, "aPosition"}}));
        gl.pfnUseProgram(program.iProgram);
        gl.pfnUniform4f(gl.pfnGetUniformLocation(program.iProgram, "uColour"), colour[0], colour[1], colour[2], colour[3]);
        // Arrays the device left enabled would still be fetched during this draw, from pointers
        // that have nothing to do with the fan.
        for (GLuint attribute = 0; attribute < 8; ++attribute)
            gl.pfnDisableVertexAttribArray(attribute);
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, points.data());
        gl.pfnDrawArrays(GL_TRIANGLE_FAN, 0, count);
        // Released before the local program object goes out of scope, as GL puts off deleting a
        // program that is current.
        gl.pfnUseProgram(0);
    }

    // Draws with the device, then the reference, and compares every pixel.
    template <typename Draw>
    void ExpectSameAsReference(Draw draw, const Points& reference, const float (&colour)[4])
    {
        // Opaque black, the same background the reference clears to; any other would show up as a
        // difference around the shape.
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
        draw();
        oDevice.Get2DLayer().End2D();
        // Must be read before DrawReference, which clears the same target.
        const std::vector<uint8> drawn = ReadAll();
        DrawReference(reference, colour);
        const std::vector<uint8> expected = ReadAll();
        uint32 lit = 0;
        // Looks at the red byte of each pixel: 255 inside the shape, 0 on the background.
        for (size_t i = 0; i < expected.size(); i += 4)
            lit += expected[i] > 100 ? 1 : 0;
        // Two empty pictures would also match, so the reference has to cover a fair area first.
        EXPECT_GT(lit, 100u);
        Testing::ExpectSamePixels(drawn, expected, kTarget);
    }

    // A running total for the frame, so tests subtract the value they took before drawing.
    uint32 DrawnVertices() const { return oDevice.GetFrameStatistics().iVertices; }
};

// 0x80 is full intensity: 0x804020FF draws (1, 0.5, 0.25).
constexpr uint32 kColour = 0x804020FF;
// Each colour byte counts double: 0x40 is 64 and gives 128, 0x20 is 32 and gives 64, while 0x80
// would give 256 and stops at 255.
constexpr float kExpected[4] = {1.0f, 128.0f / 255.0f, 64.0f / 255.0f, 1.0f};

TEST_P(GFXDeviceShapesLiveTest, ARoundRectangleIsAFanOfFourQuarterArcs)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    const float minX = -0.75f, maxX = 0.75f, minY = -0.5f, maxY = 0.5f, r = 0.25f;
    Points fan = {0.0f, 0.0f};
    // Arc centres, counterclockwise from the upper right: (0.5, 0.25), (-0.5, 0.25), (-0.5,
    // -0.25), (0.5, -0.25).
    const float corners[4][2] = {{maxX - r, maxY - r}, {minX + r, maxY - r}, {minX + r, minY + r}, {maxX - r, minY + r}};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= 8; ++i)
        {
            // Each corner turns a further quarter: the point at angle t + corner x pi/2.
            const float t = float(i) * kPi / 16.0f, s = ParabolaSine(t), c = ParabolaSine(t + kPi / 2.0f > kPi ? t - 1.5f * kPi : t + kPi / 2.0f);
            // Turning (c, s) by a quarter gives (-s, c), so one sine and cosine serve four
            // corners. Corner 1 at t = 0 has the direction (0, 1), which puts its first point at
            // (-0.5, 0.5) on the top edge.
            const float dx[4] = {c, -s, -c, s}, dy[4] = {s, c, -s, -c};
            fan.insert(fan.end(), {corners[corner][0] + r * dx[corner], corners[corner][1] + r * dy[corner]});
        }
    // Repeats the first rim point, (0.75, 0.25), to close the fan: 1 centre + 4 x 9 arc points + 1
    // = 38 points.
    fan.insert(fan.end(), {maxX, maxY - r});
    ExpectSameAsReference(
        [&]
        {
            EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawRoundRectangle(
                {.oMin = Vector2(minX, minY), .oMax = Vector2(maxX, maxY), .iColor = kColour, .bClampU = true, .bClampV = true, .iFilter = 4}, r));
        },
        fan, kExpected);
}

TEST_P(GFXDeviceShapesLiveTest, EllipsesAreCachedWholeAndFlattenedByCrops)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    const float minX = -0.5f, maxX = 0.5f, minY = -0.75f, maxY = 0.75f;
    Points whole = {0.0f, 0.0f}, cropped = {0.0f, 0.0f};
    // Runs to 32 inclusive, so the last point falls on the first and closes the fan: the centre
    // and 33 rim points make 34.
    for (int i = 0; i <= 32; ++i)
    {
        const float a = 2.0f * kPi * float(i) / 32.0f, x = 0.5f * std::cos(a), y = 0.75f * std::sin(a);
        whole.insert(whole.end(), {x, y});
        // Points left of the centre keep their height and move to x = 0, so the fan keeps its 34
        // points but its left triangles have no area.
        cropped.insert(cropped.end(), {std::max(x, 0.0f), y});
    }
    const uint32 before = DrawnVertices();
    ExpectSameAsReference(
        [&]
        {
            // The second ellipse lies exactly over the first, so the picture must not change while
            // the vertex count doubles.
            for (int twice = 0; twice < 2; ++twice)
                EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawEllipse(
                    {.oMin = Vector2(minX, minY), .oMax = Vector2(maxX, maxY), .iColor = kColour, .bClampU = true, .bClampV = true, .iFilter = 4},
                    0.0f, 2.0f * kPi));
        },
        whole, kExpected);
    // The plain GL reference does not pass through the device and adds nothing here.
    EXPECT_EQ(DrawnVertices() - before, 2u * 34u);
    // Cropping the left half collapses it onto the vertical centre line.
    ExpectSameAsReference(
        [&]
        {
            // The crop is a share of the width: -0.5 + 0.5 x 1 = 0, the x at which the reference
            // is cut.
            EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawEllipse({.oMin = Vector2(minX, minY),
                                                             .oMax = Vector2(maxX, maxY),
                                                             .iColor = kColour,
                                                             .fCropLeft = 0.5f,
                                                             .bClampU = true,
                                                             .bClampV = true,
                                                             .iFilter = 4},
                                                            0.0f, 2.0f * kPi));
        },
        cropped, kExpected);
}

TEST_P(GFXDeviceShapesLiveTest, OutlinesDrawTheirRimPointsOnce)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    struct Case
    {
        const char* pName;
        bool bEllipse;
        int32 iFilled;
        // For a round rectangle fFirst is the radius and fSecond is not used; for an ellipse they
        // are the start and end angles.
        float fFirst, fSecond;
        uint32 iVertices;
    };
    // Filling adds the centre to the rim: 37 becomes 38 for the rectangle and 33 becomes 34 for
    // the half ellipse. A radius of 0 puts an arc's nine points in one place, yet they are still
    // drawn and counted.
    const Case kCases[] = {
        {"round rectangle of radius 0, filled", false, 1, 0.0f, 0.0f, 38},
        {"round rectangle of radius 0, outline", false, 0, 0.0f, 0.0f, 37},
        {"upper half ellipse, outline", true, 0, 0.0f, kPi, 33},
        {"upper half ellipse, filled sector", true, 1, 0.0f, kPi, 34},
        {"whole ellipse from the top, outline", true, 0, kPi / 2.0f, 2.5f * kPi, 34},
        {"whole ellipse from the top, filled, not cached", true, 1, kPi / 2.0f, 2.5f * kPi, 34},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        const uint32 before = DrawnVertices();
        const bool drawn = test.bEllipse ? GFXShapeDrawer(oDevice).DrawEllipse({.oMin = Vector2(-0.5f, -0.5f),
                                                                                .oMax = Vector2(0.5f, 0.5f),
                                                                                .iFilled = test.iFilled,
                                                                                .iColor = kColour,
                                                                                .bClampU = true,
                                                                                .bClampV = true,
                                                                                .iFilter = 4},
                                                                               test.fFirst, test.fSecond)
                                         : GFXShapeDrawer(oDevice).DrawRoundRectangle({.oMin = Vector2(-0.5f, -0.5f),
                                                                                       .oMax = Vector2(0.5f, 0.5f),
                                                                                       .iFilled = test.iFilled,
                                                                                       .iColor = kColour,
                                                                                       .bClampU = true,
                                                                                       .bClampV = true,
                                                                                       .iFilter = 4},
                                                                                      test.fFirst);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(DrawnVertices() - before, test.iVertices);
    }
    // Nothing for a round rectangle without height.
    const uint32 before = DrawnVertices();
    // Having nothing to draw is not a failure: the call returns true and adds no vertex.
    EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawRoundRectangle(
        {.oMin = Vector2(-0.5f, 0.0f), .oMax = Vector2(0.5f, 0.0f), .iColor = kColour, .bClampU = true, .bClampV = true, .iFilter = 4}, 0.1f));
    EXPECT_EQ(DrawnVertices(), before);
    oDevice.Get2DLayer().End2D();
}

// A cropped quad goes through the ring: filled, its corners carry the cropped texture rectangle;
// as an outline, five points back to the first whose texture coordinates are not written.
TEST_P(GFXDeviceShapesLiveTest, AnOutlineWritesOnlyThePositionsOfItsFivePoints)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    const GFXDynamicVertexBuffer* ring = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D);
    ASSERT_NE(ring, nullptr);
    const GFXVertexFormat& format = ring->GetFormat();
    // The offset is cast to unsigned when a vertex is read, so a negative one would point far
    // outside the buffer.
    ASSERT_GE(format.iTexCoord0, 0);
    // Reads two floats of the i-th vertex of the latest draw, counted from the ring's first
    // vertex. The range and data are fetched at each call because a new draw moves them, and
    // memcpy needs no alignment.
    const auto vertex = [&](uint32 i, int32 offset) {
        float pair[2];
        std::memcpy(pair, ring->GetData() + (ring->GetFirstVertex() + i) * format.iStride + uint32(offset), sizeof pair);
        return std::vector<float>{pair[0], pair[1]};
    };
    // The outline comes second and must get vertices the filled quad has not written, or old
    // texture coordinates would show instead of 0.
    for (const int32 filled : {1, 0})
    {
        SCOPED_TRACE(filled);
        ASSERT_TRUE(GFXShapeDrawer(oDevice).DrawQuad({.oMin = Vector2(-0.5f, -0.5f),
                                                      .oMax = Vector2(0.5f, 0.5f),
                                                      .iFilled = filled,
                                                      .fCropLeft = 0.5f,
                                                      .fOffsetU = 0.25f,
                                                      .fOffsetV = 0.5f,
                                                      .fScaleU = 0.5f,
                                                      .fScaleV = 0.25f,
                                                      .iFilter = 4}));
        EXPECT_EQ(ring->GetEndVertex() - ring->GetFirstVertex(), filled ? 4u : 5u);
        // Cropping half of the left side moves the left edge from -0.5 to 0. The fifth point is
        // the first again and closes the outline.
        const std::vector<std::vector<float>> positions = {{0.0f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0.0f, 0.5f}, {0.0f, -0.5f}};
        // u runs from 0.25 + 0.5 x 0.5 = 0.5 to 0.25 + 0.5 = 0.75, and v from 0.5 to 0.5 + 0.25 =
        // 0.75; the crop moves the left u along with the edge.
        const std::vector<std::vector<float>> corners = {{0.5f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.75f}, {0.5f, 0.75f}};
        for (uint32 i = 0; i < (filled ? 4u : 5u); ++i)
        {
            // Exact comparison works because these values and their sums are exact in binary
            // floating point.
            EXPECT_EQ(vertex(i, format.iPosition), positions[i]) << i;
            // There are four texture corners, so the fifth point of an outline must not index
            // them.
            const std::vector<float> expected = filled ? corners[i] : std::vector<float>{0.0f, 0.0f};
            EXPECT_EQ(vertex(i, format.iTexCoord0), expected) << i;
        }
    }
    oDevice.Get2DLayer().End2D();
}

// Without this line the TEST_P bodies above would have no parameter to run with; BackEndName
// supplies the name suffix for each value.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, GFXDeviceShapesLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
