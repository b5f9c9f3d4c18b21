/*
 * Feeds the math package fixed arguments, as Lua text and as native values, and compares the texts
 * of the results. The tables pin the edge behaviour scripts can rely on: crossed limits, ties,
 * division by zero, zero vectors, missed rays and arguments that are no numbers. The random test
 * differs, since its results depend on a generator whose state carries over from call to call. The
 * last test reads the package's table itself for constants, function count and native keys.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/LowLevel/Foundation/Math.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Number;
using Testing::Text;

class AIScriptAPI_MathTest : public Testing::ScriptPackageTest
{
protected:
    AIScriptAPI_MathTest() : ScriptPackageTest(AIScriptAPI_Math::GetInstance()) {}
};

// Wraps plain floats as native arguments, so that a case's native list reads like the arguments in
// its Lua text. The values are already floats here, so 3.14159 reaches the native face in single
// precision.
std::vector<QelX::AIVariable> Numbers(std::initializer_list<float> values)
{
    std::vector<QelX::AIVariable> numbers;
    for (const float value : values)
        numbers.push_back(Number(value));
    return numbers;
}

// Angles go in and come out in degrees. The native values mirror the Lua text except in the last
// few cases, where a bad text stands in for nil and for a table, both of which must read as 0.
TEST_F(AIScriptAPI_MathTest, ScalarsAnglesAndRounding)
{
    // When clamp's limits are crossed the upper one wins: 5 is raised to 10, then lowered to 0. A
    // tie in roundToNearestInteger goes down, so 2.5 gives 2 and -2.5 gives -3. A tie between
    // powers of two also goes down: 3 gives 2, 6 gives 4, and 3221225472, midway between 2^31 and
    // 2^32, gives 2^31, while the next float up gives 2^32. Inputs of 0, 0.5 and -5 give 2. A
    // negative digit count in trunc acts like 0, and mod keeps the sign of its first argument.
    ExpectBothFaces({
        {"math.clamp ( 5, 10, 0 )", "clamp", Numbers({5, 10, 0}), {"0"}},
        {"math.clamp ( 5, 0, 10 )", "clamp", Numbers({5, 0, 10}), {"5"}},
        {"math.interpolate ( 0, 10, 2 )", "interpolate", Numbers({0, 10, 2}), {"10"}},
        {"math.interpolate ( 0, 10, 0.25 )", "interpolate", Numbers({0, 10, 0.25f}), {"2.5"}},
        {"math.sin ( 90 )", "sin", Numbers({90}), {"1"}},
        {"math.cos ( 180 )", "cos", Numbers({180}), {"-1"}},
        {"math.tan ( 45 )", "tan", Numbers({45}), {"1"}},
        {"math.asin ( 1 )", "asin", Numbers({1}), {"90"}},
        {"math.acos ( 0 )", "acos", Numbers({0}), {"90"}},
        {"math.atan ( 1 )", "atan", Numbers({1}), {"45"}},
        {"math.atan2 ( 1, 0 )", "atan2", Numbers({1, 0}), {"90"}},
        {"math.min ( 2, -3 )", "min", Numbers({2, -3}), {"-3"}},
        {"math.max ( 2, -3 )", "max", Numbers({2, -3}), {"2"}},
        {"math.sqrt ( 16 )", "sqrt", Numbers({16}), {"4"}},
        {"math.pow ( 2, 10 )", "pow", Numbers({2, 10}), {"1024"}},
        {"math.floor ( -1.5 )", "floor", Numbers({-1.5f}), {"-2"}},
        {"math.ceil ( -1.5 )", "ceil", Numbers({-1.5f}), {"-1"}},
        {"math.abs ( -0 )", "abs", Numbers({-0.0f}), {"0"}},
        {"math.abs ( -7.5 )", "abs", Numbers({-7.5f}), {"7.5"}},
        {"math.trunc ( 3.14159, 2 )", "trunc", Numbers({3.14159f, 2}), {"3.14"}},
        {"math.trunc ( -3.14159, 2 )", "trunc", Numbers({-3.14159f, 2}), {"-3.14"}},
        {"math.trunc ( 2.7, -1 )", "trunc", Numbers({2.7f, -1}), {"2"}},
        {"math.trunc ( -2.7, 0 )", "trunc", Numbers({-2.7f, 0}), {"-2"}},
        {"math.roundToNearestInteger ( 2.5 )", "roundToNearestInteger", Numbers({2.5f}), {"2"}},
        {"math.roundToNearestInteger ( 2.51 )", "roundToNearestInteger", Numbers({2.51f}), {"3"}},
        {"math.roundToNearestInteger ( -2.5 )", "roundToNearestInteger", Numbers({-2.5f}), {"-3"}},
        {"math.roundToNearestPowerOfTwo ( 0 )", "roundToNearestPowerOfTwo", Numbers({0}), {"2"}},
        {"math.roundToNearestPowerOfTwo ( 0.5 )", "roundToNearestPowerOfTwo", Numbers({0.5f}), {"2"}},
        {"math.roundToNearestPowerOfTwo ( 1 )", "roundToNearestPowerOfTwo", Numbers({1}), {"1"}},
        {"math.roundToNearestPowerOfTwo ( 3 )", "roundToNearestPowerOfTwo", Numbers({3}), {"2"}},
        {"math.roundToNearestPowerOfTwo ( 6 )", "roundToNearestPowerOfTwo", Numbers({6}), {"4"}},
        {"math.roundToNearestPowerOfTwo ( 7 )", "roundToNearestPowerOfTwo", Numbers({7}), {"8"}},
        {"math.roundToNearestPowerOfTwo ( -5 )", "roundToNearestPowerOfTwo", Numbers({-5}), {"2"}},
        {"math.roundToNearestPowerOfTwo ( 3221225472 )", "roundToNearestPowerOfTwo", Numbers({3221225472.0f}), {"2.14748e+09"}},
        {"math.roundToNearestPowerOfTwo ( 3221225728 )", "roundToNearestPowerOfTwo", Numbers({3221225728.0f}), {"4.29497e+09"}},
        {"math.mod ( 5, 0 )", "mod", Numbers({5, 0}), {"0"}},
        {"math.mod ( -5, 3 )", "mod", Numbers({-5, 3}), {"-2"}},
        {"math.log ( 1 )", "log", Numbers({1}), {"0"}},
        {"math.log10 ( 1000 )", "log10", Numbers({1000}), {"3"}},
        {"math.log ( -1 )", "log", Numbers({-1}), {"-inf"}},
        // Arguments that are no numbers read as 0; numeric texts read as their number.
        {"math.abs ( ' 2.5 ' )", "abs", {Text(" 2.5 ")}, {"2.5"}},
        {"math.abs ( nil )", "abs", {Text("2.5x")}, {"0"}},
        {"math.abs ( {} )", "abs", {Text("")}, {"0"}},
        {"math.abs ( )", "abs", {}, {"0"}},
    });
}

TEST_F(AIScriptAPI_MathTest, RandomGeneratorsAndTheirSeeds)
{
    // A known start, so that the seed can be compared before and after the next call.
    Math::SetRandomSeed(7);
    const uint32 seed = Math::GetRandomSeed();
    // Equal limits leave nothing to choose: the result is that limit and the seed must not move,
    // so no number is drawn.
    EXPECT_EQ(RunLua("math.random ( 3, 3 )"), std::vector<std::string>{"3"});
    EXPECT_EQ(Math::GetRandomSeed(), seed);
    RunLua("math.resetRandomSeed ( 0 )");
    // Both numbers come from one chunk and are kept as the reference for the sequence that starts
    // at seed 0.
    const std::vector<std::string> fromZero = RunLua("math.random ( 0, 100 ), math.random ( 0, 100 )");
    // A seed of 1.9 has to start the same sequence as a seed of 0, as the next two checks show.
    RunNative("resetRandomSeed", Numbers({1.9f}));
    EXPECT_EQ(RunNative("random", Numbers({0, 100})), std::vector<std::string>{fromZero[0]});
    // The native call took the first number and Lua now gets the second, which works only if both
    // faces draw from one shared generator.
    EXPECT_EQ(RunLua("math.random ( 0, 100 )"), std::vector<std::string>{fromZero[1]});
    // The second argument is a hard bound on the distance from the centre and not a standard
    // deviation: with 10 and 2 all 50 values must lie within 8 and 12. With a deviation of 2,
    // about a third of them would fall outside.
    for (int i = 0; i < 50; ++i)
    {
        // The face returns texts, so the value is turned back into a float before it is compared.
        const float value = std::stof(RunLua("math.gaussianRandom ( 10, 2 )")[0]);
        EXPECT_GE(value, 8.0f);
        EXPECT_LE(value, 12.0f);
    }
}

TEST_F(AIScriptAPI_MathTest, CurvesClampTheirFactor)
{
    // The Bezier curve at 0.5 is (0 + 3 * 1 + 3 * 2 + 3) / 8 = 1.5, and a factor of 7 counts as 1
    // and gives the last point. Catmull-Rom runs from the second point at 0 to the third at 1. The
    // B-spline need not touch its points: at 0 it is (0 + 4 * 6 + 12) / 6 = 6, and a factor of -1
    // counts as 0.
    ExpectBothFaces({
        {"math.evaluateBezier ( 0, 1, 2, 3, 0.5 )", "evaluateBezier", Numbers({0, 1, 2, 3, 0.5f}), {"1.5"}},
        {"math.evaluateBezier ( 0, 1, 2, 3, 7 )", "evaluateBezier", Numbers({0, 1, 2, 3, 7}), {"3"}},
        {"math.evaluateCatmullRom ( 0, 1, 2, 3, 0 )", "evaluateCatmullRom", Numbers({0, 1, 2, 3, 0}), {"1"}},
        {"math.evaluateCatmullRom ( 0, 1, 2, 3, 1 )", "evaluateCatmullRom", Numbers({0, 1, 2, 3, 1}), {"2"}},
        {"math.evaluateBSpline ( 0, 6, 12, 18, 0 )", "evaluateBSpline", Numbers({0, 6, 12, 18, 0}), {"6"}},
        {"math.evaluateBSpline ( 0, 6, 12, 18, -1 )", "evaluateBSpline", Numbers({0, 6, 12, 18, -1}), {"6"}},
    });
}

TEST_F(AIScriptAPI_MathTest, RaysHitOrGiveThreeNils)
{
    // A ray is an origin, a direction and a length, and a hit beyond the length is a miss: the
    // plane 10 away is found with length 20 but not with 5. The plane is a normal and d with n * p
    // + d = 0, so normal y and d = -2 lie at y = 2, and the normal need not have length 1. The
    // sphere and the box give the nearest point of entry, -2 and -1 here. A miss still returns
    // three values, all nil.
    ExpectBothFaces({
        {"math.computeRayPlaneIntersection ( 0, 10, 0, 0, -1, 0, 20, 0, 2, 0, 0 )", "computeRayPlaneIntersection",
         Numbers({0, 10, 0, 0, -1, 0, 20, 0, 2, 0, 0}), {"0", "0", "0"}},
        {"math.computeRayPlaneIntersection ( 0, 10, 0, 0, -1, 0, 5, 0, 2, 0, 0 )", "computeRayPlaneIntersection",
         Numbers({0, 10, 0, 0, -1, 0, 5, 0, 2, 0, 0}), {"nil", "nil", "nil"}},
        {"math.computeRayPlaneIntersection ( 0, -10, 0, 0, 1, 0, 20, 0, 1, 0, -2 )", "computeRayPlaneIntersection",
         Numbers({0, -10, 0, 0, 1, 0, 20, 0, 1, 0, -2}), {"0", "2", "0"}},
        {"math.computeRaySphereIntersection ( -10, 0, 0, 1, 0, 0, 20, 0, 0, 0, 2 )", "computeRaySphereIntersection",
         Numbers({-10, 0, 0, 1, 0, 0, 20, 0, 0, 0, 2}), {"-2", "0", "0"}},
        {"math.computeRaySphereIntersection ( -10, 5, 0, 1, 0, 0, 20, 0, 0, 0, 2 )", "computeRaySphereIntersection",
         Numbers({-10, 5, 0, 1, 0, 0, 20, 0, 0, 0, 2}), {"nil", "nil", "nil"}},
        {"math.computeRayAABoxIntersection ( 0, 0, -10, 0, 0, 1, 20, -1, -1, -1, 1, 1, 1 )", "computeRayAABoxIntersection",
         Numbers({0, 0, -10, 0, 0, 1, 20, -1, -1, -1, 1, 1, 1}), {"0", "0", "-1"}},
        {"math.computeRayAABoxIntersection ( 0, 0, -10, 0, 0, 1, 5, -1, -1, -1, 1, 1, 1 )", "computeRayAABoxIntersection",
         Numbers({0, 0, -10, 0, 0, 1, 5, -1, -1, -1, 1, 1, 1}), {"nil", "nil", "nil"}},
    });
}

TEST_F(AIScriptAPI_MathTest, VectorsOfThreeNumbers)
{
    // Unlike the scalar interpolate, vectorInterpolate does not clamp its factor: 2 runs past the
    // end to 2, 4, 6. A zero vector has no direction, so normalising it or setting its length
    // gives zeros and not NaN. Reflecting takes away twice the part along the normal: for 1, -1, 0
    // and the normal y that part is -1, which gives 1, 1, 0.
    ExpectBothFaces({
        {"math.vectorAdd ( 1, 2, 3, 4, 5, 6 )", "vectorAdd", Numbers({1, 2, 3, 4, 5, 6}), {"5", "7", "9"}},
        {"math.vectorSubtract ( 1, 2, 3, 4, 5, 6 )", "vectorSubtract", Numbers({1, 2, 3, 4, 5, 6}), {"-3", "-3", "-3"}},
        {"math.vectorDotProduct ( 1, 2, 3, 4, 5, 6 )", "vectorDotProduct", Numbers({1, 2, 3, 4, 5, 6}), {"32"}},
        {"math.vectorCrossProduct ( 1, 0, 0, 0, 1, 0 )", "vectorCrossProduct", Numbers({1, 0, 0, 0, 1, 0}), {"0", "0", "1"}},
        {"math.vectorNormalize ( 0, 3, 4 )", "vectorNormalize", Numbers({0, 3, 4}), {"0", "0.6", "0.8"}},
        {"math.vectorNormalize ( 0, 0, 0 )", "vectorNormalize", Numbers({0, 0, 0}), {"0", "0", "0"}},
        {"math.vectorLength ( 0, 3, 4 )", "vectorLength", Numbers({0, 3, 4}), {"5"}},
        {"math.vectorScale ( 1, 2, 3, 2 )", "vectorScale", Numbers({1, 2, 3, 2}), {"2", "4", "6"}},
        {"math.vectorInterpolate ( 0, 0, 0, 1, 2, 3, 2 )", "vectorInterpolate", Numbers({0, 0, 0, 1, 2, 3, 2}), {"2", "4", "6"}},
        {"math.vectorReflect ( 1, -1, 0, 0, 1, 0 )", "vectorReflect", Numbers({1, -1, 0, 0, 1, 0}), {"1", "1", "0"}},
        {"math.vectorSetLength ( 0, 3, 4, 10 )", "vectorSetLength", Numbers({0, 3, 4, 10}), {"0", "6", "8"}},
        {"math.vectorSetLength ( 0, 0, 0, 10 )", "vectorSetLength", Numbers({0, 0, 0, 10}), {"0", "0", "0"}},
    });
}

TEST_F(AIScriptAPI_MathTest, ConstantsAndNativeKeysAreThePublishedOnes)
{
    // The constants are compared by their bits, so a change in the last place shows, which a short
    // decimal text would hide.
    uint32 bits[3];
    for (uint32 i = 0; i < 3; ++i)
        std::memcpy(&bits[i], &rPackage.GetConstantAt(i)->fValue, 4);
    // Joining the three names checks both the names and their order in one comparison; the bit
    // checks below rely on that order.
    EXPECT_EQ(std::string(rPackage.GetConstantAt(0)->pName) + std::string(rPackage.GetConstantAt(1)->pName) + rPackage.GetConstantAt(2)->pName,
              "kInfinitykEpsilonkPi");
    // kInfinity is the largest finite float and not the IEEE infinity, so arithmetic such as
    // subtracting it from itself gives 0 and not NaN.
    EXPECT_EQ(bits[0], 0x7F7FFFFFu);
    EXPECT_EQ(bits[1], 0x358637BDu);
    EXPECT_EQ(bits[2], 0x40490FDBu);
    EXPECT_EQ(rPackage.GetFunctionCount(), 41u);
    // Samples from the table, looked up by name, so their place among the 41 functions does not
    // matter.
    const std::vector<std::pair<const char*, uint32>> keys = {
        {"clamp", 0xD2393966u}, {"vectorSetLength", 0x8033F48Bu}, {"trunc", 0x04834BE9u}, {"computeRayAABoxIntersection", 0x66F626F2u}};
    for (const auto& [name, key] : keys)
        for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
            if (std::string(rPackage.GetFunctionAt(i)->pName) == name)
            {
                EXPECT_EQ(rPackage.GetFunctionAt(i)->iNativeKey, key) << name;
            }
    // Every function's key is one the table pins, not a computed one.
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
        EXPECT_NE(rPackage.GetFunctionAt(i)->iNativeKey, ScriptNativeKey::Hash("math", rPackage.GetFunctionAt(i)->pName)) << rPackage.GetFunctionAt(i)->pName;
}
}
}
