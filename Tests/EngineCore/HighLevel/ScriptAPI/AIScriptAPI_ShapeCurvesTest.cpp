/*
 * Checks the script calls that build, edit, evaluate and remove an object's curves, and that the
 * curves count towards its bounding box. Each test first strips the shape from the plain object,
 * so the first curve added must bring the shape attributes back and gets index 0. Calls then go in
 * by table or as Lua text, and some results are read from the attributes directly. An evaluated
 * curve gives seven values: position, colour and opacity.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

#include "Tests/Support/ShapePackageTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

class AIScriptAPI_ShapeCurvesTest : public ShapePackageTest
{
protected:
    // Hands the base the shape package, to which the bare function names in the table belong; the
    // Lua strings spell out the shape prefix instead.
    AIScriptAPI_ShapeCurvesTest() : ShapePackageTest(AIScriptAPI_Shape::GetInstance()) {}

    // A plain object again, without a shape.
    void ResetPlain() { pPlain->DestroyAttributes(Object::kTypeShape, true); }
};

// Curves added to an object that had no shape, edited, evaluated by length and removed.
TEST_F(AIScriptAPI_ShapeCurvesTest, CurvesAreAddedEditedEvaluatedAndRemoved)
{
    ResetPlain();
    const QelX::AIVariable h = oPlain;
    // Without points the curve evaluates to the origin in opaque white. The three points give
    // lengths 10 + 30 = 40, so factor 0.25 is 10 along, at the corner, 0.5 is 20 along, at (10,
    // 10, 0), and 1.5 stops at the end. Colours are held to 0..1 and 0.5 reads back as 127 / 255 =
    // 0.498. Point index 3 is past the end and reads as zeros, while removing -1 drops the first
    // point, so (-5, 2, 0) moves to index 0.
    ExpectSequence(
        {
            {"getCurveCount", {h}, {"0"}},
            {"removeCurve", {h, Number(0)}, {}},
            {"addCurve", {h, Number(0)}, {"true"}},
            {"getCurveCount", {h}, {"1"}},
            {"getCurveStartColor", {h, Number(0)}, {"1", "1", "1"}},
            {"evaluateCurve", {h, Number(0), Number(0.3f)}, {"0", "0", "0", "1", "1", "1", "1"}},
            {"addCurvePoint", {h, Number(0), Number(0), Number(0), Number(0)}, {}},
            {"addCurvePoint", {h, Number(0), Number(10), Number(0), Number(0)}, {}},
            {"evaluateCurve", {h, Number(0), Number(0.25f)}, {"2.5", "0", "0", "1", "1", "1", "1"}},
            {"getCurveLength", {h, Number(0)}, {"10"}},
            {"addCurvePoint", {h, Number(0), Number(10), Number(30), Number(0)}, {}},
            {"getCurvePointCount", {h, Number(0)}, {"3"}},
            {"getCurveLength", {h, Number(0)}, {"40"}},
            {"evaluateCurve", {h, Number(0), Number(0.25f)}, {"10", "0", "0", "1", "1", "1", "1"}},
            {"evaluateCurve", {h, Number(0), Number(0.5f)}, {"10", "10", "0", "1", "1", "1", "1"}},
            {"evaluateCurve", {h, Number(0), Number(1.5f)}, {"10", "30", "0", "1", "1", "1", "1"}},
            {"setCurveStartOpacity", {h, Number(0), Number(0.5f)}, {}},
            {"setCurveStartColor", {h, Number(0), Number(1), Number(0), Number(0)}, {}},
            {"setCurveEndColor", {h, Number(0), Number(2), Number(-1), Number(0.5f)}, {}},
            {"setCurveEndOpacity", {h, Number(0), Number(1)}, {}},
            {"getCurveEndColor", {h, Number(0)}, {"1", "0", "0.498"}},
            {"evaluateCurve", {h, Number(0), Number(0)}, {"0", "0", "0", "1", "0", "0", "0.498"}},
            {"evaluateCurve", {h, Number(0), Number(1)}, {"10", "30", "0", "1", "0", "0.498", "1"}},
            {"getCurvePoint", {h, Number(0), Number(1)}, {"10", "0", "0"}},
            {"setCurvePoint", {h, Number(0), Number(1), Number(-5), Number(2), Number(0)}, {}},
            {"setCurvePoint", {h, Number(0), Number(3), Number(9), Number(9), Number(9)}, {}},
            {"getCurvePoint", {h, Number(0), Number(1)}, {"-5", "2", "0"}},
            {"getCurvePoint", {h, Number(0), Number(3)}, {"0", "0", "0"}},
            {"getCurvePoint", {h, Number(1), Number(0)}, {"0", "0", "0"}},
            {"getCurvePointCount", {h, Number(1)}, {"0"}},
            {"removeCurvePoint", {h, Number(0), Number(7)}, {}},
            {"removeCurvePoint", {h, Number(0), Number(-1)}, {}},
            {"getCurvePoint", {h, Number(0), Number(0)}, {"-5", "2", "0"}},
            {"addCurve", {h, Number(3)}, {"true"}},
            {"addCurve", {h, Number(258)}, {"true"}},
            {"removeCurve", {h, Number(0)}, {}},
            {"getCurveCount", {h}, {"2"}},
            {"removeCurve", {h, Number(2)}, {}},
            {"getCurveCount", {h}, {"2"}},
        },
        [this] { ResetPlain(); });
    // The set-up took the shape away, so attributes found here were made by addCurve, and without
    // a mesh.
    const ObjectShapeAttributes* shape = pPlain->GetShapeAttributes();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetMeshInstance(), nullptr);
    // Types 3 and 258 were added before the first curve went, so they now stand at 0 and 1. The
    // type wraps like a byte: 258 - 256 = 2.
    EXPECT_EQ(shape->GetCurve(0)->GetType(), 3);
    EXPECT_EQ(shape->GetCurve(1)->GetType(), 2);
    // Removing every curve keeps the flag.
    RunLua("shape.removeCurve ( hPlain, 0 )");
    // Index 0 again, because the remaining curve moved down when the first one went.
    RunLua("shape.removeCurve ( hPlain, 0 )");
    EXPECT_EQ(shape->GetCurveCount(), 0u);
    EXPECT_TRUE(shape->GetFlags() & ObjectShapeAttributes::kFlagCurves);
    EXPECT_EQ(RunLua("shape.addCurvePoint ( hPlain, 0, 1, 1, 1 )"), std::vector<std::string>{});
}

// The curved types start at their first point and end at their last.
TEST_F(AIScriptAPI_ShapeCurvesTest, CurvedTypesRunFromTheirFirstPointToTheirLast)
{
    // The last point is (12, 4, 0) for each type. A uniform cubic B-spline gets there if its
    // missing neighbour is mirrored through the end: x is (8 + 4 * 12 + 16) / 6 = 12.
    const std::pair<const char*, std::vector<std::string>> types[] = {
        {"shape.kCurveTypeBSpline", {"12", "4", "0", "1", "1", "1", "1"}},
        {"shape.kCurveTypeBezier", {"12", "4", "0", "1", "1", "1", "1"}},
        {"shape.kCurveTypeCatmullRom", {"12", "4", "0", "1", "1", "1", "1"}}};
    for (const auto& [type, end] : types)
    {
        SCOPED_TRACE(type);
        // Without this the next curve would be added after the last one, and index 0 would still
        // be the previous type.
        ResetPlain();
        RunLua(std::string("shape.addCurve ( hPlain, ") + type + " )");
        for (const char* point : {"0, 0, 0", "4, 4, 0", "8, 0, 0", "12, 4, 0"})
            RunLua(std::string("shape.addCurvePoint ( hPlain, 0, ") + point + " )");
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(RunLua("shape.evaluateCurve ( hPlain, 0, 0 )"), (std::vector<std::string>{"0", "0", "0", "1", "1", "1", "1"}));
        EXPECT_EQ(RunLua("shape.evaluateCurve ( hPlain, 0, 1 )"), end);
    }
}

// The object's box holds its curves' points.
TEST_F(AIScriptAPI_ShapeCurvesTest, TheCurvesWidenTheObjectsBox)
{
    ResetPlain();
    RunLua("shape.addCurve ( hPlain, 0 )");
    RunLua("shape.addCurvePoint ( hPlain, 0, -5, 0, 0 )");
    RunLua("shape.addCurvePoint ( hPlain, 0, -2, 1, 3 )");
    Box box;
    // The box is read only if the call reports that it filled one.
    ASSERT_TRUE(pPlain->GetShapeAttributes()->ComputeBoundingBox(box));
    EXPECT_EQ(box.oMin.x, -5.0f);
    // Both points have a negative x, so a box grown from the origin would wrongly end at 0 here.
    EXPECT_EQ(box.oMax.x, -2.0f);
    EXPECT_EQ(box.oMax.z, 3.0f);
}
}
}
