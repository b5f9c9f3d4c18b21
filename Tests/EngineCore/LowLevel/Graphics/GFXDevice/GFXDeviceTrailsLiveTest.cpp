#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCurveDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTrailDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LiveReferencePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other live tests.
namespace Quorin::EngineCore::TrailsLive
{
namespace
{
using Testing::LeakCheckPause;

constexpr uint16 kSide = 64;

using Testing::ReferenceVertex;

std::vector<uint8> DrawReference(GLenum mode, const std::vector<std::vector<ReferenceVertex>>& runs, bool additive, bool gles1, GLenum shadeModel = GL_SMOOTH)
{
    return Testing::DrawReference(kSide, mode, runs, additive, Testing::ReferenceTexture(), gles1, shadeModel);
}

std::vector<uint8> ReadPicture() { return Testing::ReadReferencePicture(kSide); }

void ExpectSamePicture(const std::vector<uint8>& drawn, const std::vector<uint8>& reference, uint32 minimumPainted)
{
    Testing::ExpectSameReferencePicture(kSide, drawn, reference, minimumPainted);
}

class GFXDeviceTrailsLiveTest : public Testing::LiveDeviceTest<kSide>
{
protected:
    void SetUp() override
    {
        oFactory.SetCreateFunction(GFXPolygonTrail::kResourceType, &GFXPolygonTrail::Create);
        CoreServices::SetResourceFactory(&oFactory);
        OpenDevice();
        PlaceOnTheTarget();
    }
    void TearDown() override
    {
        CloseDevice();
        CoreServices::SetResourceFactory(nullptr);
    }

    ResourceFactory oFactory;
};

// The colour a trail gives a point at age fraction t, as the trail's colour rule states it: toward the
// middle colour before the middle position m, toward the end colour after it, each channel the sum of
// two truncated terms, the alpha then scaled by the opacity.
std::array<uint8, 4> TrailColor(const uint32 colors[3], float m, float t, float opacity)
{
    const bool first = t < m;
    const uint32 from = colors[first ? 0 : 1], to = colors[first ? 1 : 2];
    const float d = first ? t : t - m, span = first ? m : 1.0f - m;
    std::array<uint8, 4> rgba{};
    for (int c = 0; c < 4; ++c)
    {
        const float a = float((from >> (24 - 8 * c)) & 0xFF) / 255.0f, b = float((to >> (24 - 8 * c)) & 0xFF) / 255.0f;
        const int out = int(255.0f * std::min(1.0f, a * (1.0f - d / span)));
        const int in = int(float(int(255.0f * std::min(1.0f, b * d))) / span);
        rgba[c] = uint8(std::min(255, std::clamp(out, 0, 255) + std::clamp(in, 0, 255)));
    }
    rgba[3] = uint8(std::clamp(int(float(rgba[3]) * opacity), 0, 255));
    return rgba;
}

struct TrailCase
{
    uint32 iFlags;
    uint32 iStartColor;
    uint32 iMiddleColor;
    uint32 iEndColor;
    float fEndWidth;
    // Ages of the points (the lifetime is 1), oldest first, and the point after which the ribbon breaks.
    std::vector<float> aAges;
    int32 iBreakAfter;
    float fLeft;
};

constexpr float kTrailWidth = 0.5f;

TEST_P(GFXDeviceTrailsLiveTest, TrailsMatchTheStripsPlainGLDraws)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const TrailCase cases[] = {
        // Full width, from red through green to blue, fading out over its life.
        {0, 0xFF0000FF, 0x00FF0080, 0x0000FF00, 1.0f, {0.9f, 0.6f, 0.3f, 0.0f}, -1, -0.9f},
        // Narrowing to nothing, opaque, cut after its second point.
        {0, 0x00FFFFFF, 0xFFFF00FF, 0x808080FF, 0.0f, {0.8f, 0.55f, 0.3f, 0.1f}, 1, -0.3f},
        // Added to the frame, half as wide at the end of its life.
        {GFXPolygonTrail::kFlagAdditive, 0x2040FFFF, 0x2040FF80, 0x2040FF40, 0.5f, {0.5f, 0.25f, 0.0f}, -1, 0.3f},
    };
    std::vector<std::vector<ReferenceVertex>> runs[3];
    GFXTrailDrawer trails(oDevice);
    ASSERT_TRUE(trails.BeginPolygonTrails());
    for (uint32 k = 0; k < 3; ++k)
    {
        const TrailCase& c = cases[k];
        GFXPolygonTrail* trail = static_cast<GFXPolygonTrail*>(oFactory.CreateTemporaryResource(GFXPolygonTrail::kResourceType));
        ASSERT_NE(trail, nullptr);
        const uint32 n = uint32(c.aAges.size());
        trail->SetFlags(c.iFlags | GFXPolygonTrail::kFlagEmitAtOnce);
        const uint32 colors[3] = {c.iStartColor, c.iMiddleColor, c.iEndColor};
        trail->SetColors(colors[0], colors[1], colors[2]);
        trail->SetMiddlePosition(127);
        trail->SetEndWidthFactor(c.fEndWidth);
        trail->SetPointCount(uint16(n));
        trail->SetLifetime(1.0f);
        // Below zero: every update records, even one of no time.
        trail->SetEmissionInterval(-1.0f);

        // A point a step up the target per update; each update ages the points before it by its time,
        // so the times are the gaps between the ages.
        GFXPolygonTrailInstance instance;
        instance.SetTrail(trail);
        instance.Update(0.0f);
        for (uint32 j = 0; j < n; ++j)
        {
            const float y = -0.8f + 1.6f * float(j) / float(n - 1);
            instance.vAnchor0 = Vector3(c.fLeft, y, 0.0f);
            instance.vAnchor1 = Vector3(c.fLeft + kTrailWidth, y, 0.0f);
            ASSERT_TRUE(instance.Update(j + 1 < n ? c.aAges[j] - c.aAges[j + 1] : c.aAges[j]));
            if (int32(j) == c.iBreakAfter)
            {
                instance.Pause();
                instance.Start();
            }
        }
        ASSERT_EQ(instance.GetCount(), n);
        EXPECT_TRUE(trails.DrawPolygonTrail(&instance, 1.0f));

        // The same strips by hand: each point's inset and alpha from its age.
        std::vector<ReferenceVertex> run;
        for (uint32 j = 0; j < n; ++j)
        {
            const float t = c.aAges[j], y = instance.GetPoints()[j].vEdge0.y;
            const float inset = 0.5f * t * (1.0f - c.fEndWidth) * kTrailWidth;
            const std::array<uint8, 4> rgba = TrailColor(colors, 127.0f / 255.0f, t, 1.0f);
            run.push_back({{c.fLeft + inset, y, 0.0f}, {rgba[0], rgba[1], rgba[2], rgba[3]}});
            run.push_back({{c.fLeft + kTrailWidth - inset, y, 0.0f}, {rgba[0], rgba[1], rgba[2], rgba[3]}});
            if (int32(j) == c.iBreakAfter)
            {
                runs[k].push_back(run);
                run.clear();
            }
        }
        runs[k].push_back(run);
        trail->Release();
    }
    EXPECT_TRUE(trails.EndPolygonTrails());
    const std::vector<uint8> drawn = ReadPicture();

    // The trails lie apart: each is drawn alone over black with its own blending, and the pictures
    // put together.
    std::vector<uint8> reference(drawn.size(), 0);
    for (uint32 k = 0; k < 3; ++k)
    {
        const std::vector<uint8> one = DrawReference(GL_TRIANGLE_STRIP, runs[k], (cases[k].iFlags & GFXPolygonTrail::kFlagAdditive) != 0, IsGLES1());
        for (size_t i = 0; i < one.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                reference[i + c] = std::max(reference[i + c], one[i + c]);
    }
    ExpectSamePicture(drawn, reference, 600);
}

// The line strip of a curve as the curve rule gives it: its control points for a polyline, else
// `segments` vertices a span evaluated by length; each vertex coloured by the ends' mix at its place
// (the alpha by `alphaRamp` of theirs), truncated to bytes; then scaled by `scale` and moved by
// (`dx`, `dy`) as a model matrix would. The vertices matter where the fixed pipeline shades flat.
std::vector<ReferenceVertex> CurveStrip(GFXCurve& curve, uint32 segments, float alphaRamp, float scale = 1.0f, float dx = 0.0f, float dy = 0.0f)
{
    const bool polyline = curve.GetType() == Curve3::kTypeLinear;
    const uint32 n = curve.GetPointCount(), m = polyline ? n : (n - 1) * segments + 1;
    const auto channel = [](uint32 packed, int shift) { return float((packed >> shift) & 0xFF) / 255.0f; };
    const auto byte = [](float value) { return uint8(std::clamp(int(value * 255.0f), 0, 255)); };
    std::vector<ReferenceVertex> strip;
    for (uint32 i = 0; i < m; ++i)
    {
        const float t = float(i) / float(m - 1);
        Vector3 position;
        if (polyline)
            position = curve.GetPoint(i).vPosition;
        else
            curve.Evaluate(position, t, true);
        ReferenceVertex vertex = {{position.x * scale + dx, position.y * scale + dy, 0.0f}, {}};
        for (int c = 0; c < 3; ++c)
        {
            const float c0 = channel(curve.GetStartColor(), 24 - 8 * c), c1 = channel(curve.GetEndColor(), 24 - 8 * c);
            vertex.aColor[c] = byte(c0 + t * (c1 - c0));
        }
        const float a0 = channel(curve.GetStartColor(), 0), a1 = channel(curve.GetEndColor(), 0);
        vertex.aColor[3] = byte(a0 + alphaRamp * t * (a1 - a0));
        strip.push_back(vertex);
    }
    return strip;
}

TEST_P(GFXDeviceTrailsLiveTest, CurvesMatchTheLinesPlainGLDraws)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // A row through pixel centres: a Catmull-Rom along a straight line, walked by length, is that
    // line; its colour and alpha run evenly from end to end.
    const float y = (2.0f * 20.5f) / kSide - 1.0f;
    GFXCurve spline;
    spline.SetType(Curve3::kTypeCatmullRom);
    for (const float x : {-0.9f, -0.5f, -0.3f, 0.4f, 0.9f})
        spline.AddPoint(Vector3(x, y, 0.0f));
    spline.SetStartColor(0xFF000000 | 0xFF);
    spline.SetEndColor(0x00FF0000 | 0x40);
    // A polyline up a column, opaque, with its alpha ramp off: every vertex keeps the start alpha.
    const float x = (2.0f * 40.5f) / kSide - 1.0f;
    GFXCurve polyline;
    polyline.SetType(Curve3::kTypeLinear);
    for (const float py : {-0.9f, -0.2f, 0.8f})
        polyline.AddPoint(Vector3(x, py, 0.0f));
    polyline.SetStartColor(0x0000FFFF);
    polyline.SetEndColor(0xFFFFFF00);
    // Transparent at both ends: nothing drawn.
    GFXCurve hidden;
    hidden.AddPoint(Vector3(-1.0f, -1.0f, 0.0f));
    hidden.AddPoint(Vector3(1.0f, 1.0f, 0.0f));
    hidden.SetStartColor(0xFFFFFF00);
    hidden.SetEndColor(0xFFFFFF00);

    // A B-spline of two points (its straight line) in its object's space, placed on the row of pixel
    // centres 50 by its model matrix: half size, moved right and up.
    GFXCurve placed;
    placed.SetType(Curve3::kTypeBSpline);
    placed.AddPoint(Vector3(-1.0f, 0.0f, 0.0f));
    placed.AddPoint(Vector3(1.0f, 0.0f, 0.0f));
    placed.SetStartColor(0xFFFF00FF);
    placed.SetEndColor(0x00FFFFFF);
    const float placedY = (2.0f * 50.5f) / kSide - 1.0f;
    Matrix44 model, inverse;
    model.m[0] = model.m[5] = model.m[10] = 0.5f;
    model.m[12] = 0.3f;
    model.m[13] = placedY;
    inverse.Invert(model);

    GFXCurveDrawer curves(oDevice);
    ASSERT_TRUE(curves.BeginCurves());
    // The section leaves the shading to the draw set-up, which shades flat without a material: on the
    // fixed pipeline each segment takes its last vertex's colour.
    if (IsGLES1())
    {
        EXPECT_EQ(oDevice.GetCurrentContext()->GetState(GFXDeviceContext::kShadeModel), GFXDeviceContext::kShadeFlat);
    }
    EXPECT_TRUE(curves.DrawCurve(&spline, 8, 1.0f));
    EXPECT_TRUE(curves.DrawCurve(&polyline, 8, 0.0f));
    EXPECT_TRUE(curves.DrawCurve(&hidden, 8, 1.0f));
    oDevice.SetModelMatrix(model, &inverse);
    EXPECT_TRUE(curves.DrawCurve(&placed, 4, 1.0f));
    EXPECT_TRUE(curves.EndCurves());
    const std::vector<uint8> drawn = ReadPicture();

    const std::vector<std::vector<ReferenceVertex>> lines = {CurveStrip(spline, 8, 1.0f), CurveStrip(polyline, 8, 0.0f), CurveStrip(placed, 4, 1.0f, 0.5f, 0.3f, placedY)};
    ExpectSamePicture(drawn, DrawReference(GL_LINE_STRIP, lines, false, IsGLES1(), GL_FLAT), 80);
}

TEST_P(GFXDeviceTrailsLiveTest, SectionsDrawColoursFromTheirRingAsTheSecondBuffer)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXDevice::InputDatas& inputs = oDevice.GetInputDatas();
    GFXCurve curve;
    curve.AddPoint(Vector3(-0.5f, 0.0f, 0.0f));
    curve.AddPoint(Vector3(0.5f, 0.0f, 0.0f));
    curve.SetStartColor(0xFF0000FF);
    curve.SetEndColor(0x0000FFFF);
    GFXCurveDrawer curves(oDevice);
    ASSERT_TRUE(curves.BeginCurves());
    EXPECT_TRUE(curves.DrawCurve(&curve, 8, 1.0f));
    EXPECT_TRUE(curves.EndCurves());
    // The curve section keeps its references when it ends.
    const GFXDynamicVertexBuffer* curveRing = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferCurve);
    ASSERT_NE(curveRing, nullptr);
    EXPECT_EQ(inputs.pDynamicVertexBuffer, curveRing);
    EXPECT_EQ(inputs.pDynamicVertexBuffer2, curveRing);
    EXPECT_EQ(inputs.pVertexBuffer2, nullptr);

    GFXPolygonTrail* trail = static_cast<GFXPolygonTrail*>(oFactory.CreateTemporaryResource(GFXPolygonTrail::kResourceType));
    ASSERT_NE(trail, nullptr);
    trail->SetFlags(GFXPolygonTrail::kFlagEmitAtOnce);
    trail->SetPointCount(4);
    trail->SetLifetime(1.0f);
    trail->SetEmissionInterval(-1.0f);
    GFXPolygonTrailInstance instance;
    instance.SetTrail(trail);
    instance.Update(0.0f);
    for (const float y : {-0.5f, 0.0f, 0.5f})
    {
        instance.vAnchor0 = Vector3(-0.2f, y, 0.0f);
        instance.vAnchor1 = Vector3(0.2f, y, 0.0f);
        ASSERT_TRUE(instance.Update(0.1f));
    }
    GFXTrailDrawer trails(oDevice);
    ASSERT_TRUE(trails.BeginPolygonTrails());
    EXPECT_TRUE(trails.DrawPolygonTrail(&instance, 1.0f));
    const GFXDynamicVertexBuffer* trailRing = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBufferTrail);
    ASSERT_NE(trailRing, nullptr);
    EXPECT_EQ(inputs.pDynamicVertexBuffer, trailRing);
    EXPECT_EQ(inputs.pDynamicVertexBuffer2, trailRing);
    EXPECT_EQ(inputs.pVertexBuffer2, nullptr);
    // The trail section lets both go when it ends.
    EXPECT_TRUE(trails.EndPolygonTrails());
    EXPECT_EQ(inputs.pDynamicVertexBuffer, nullptr);
    EXPECT_EQ(inputs.pDynamicVertexBuffer2, nullptr);
    trail->Release();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, GFXDeviceTrailsLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
