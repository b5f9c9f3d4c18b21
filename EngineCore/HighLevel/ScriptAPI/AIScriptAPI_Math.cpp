/*
 * Gives scripts a stateless set of numeric functions, apart from the random ones, which work on
 * the generator state held by Math. Each row of kFunctions binds a script name to a function
 * taking and returning plain floats, and vectors travel as three floats in and a tuple out. The
 * ray tests share one path: MakeRay builds a segment, the Ray3 method tests it, and HitPoint turns
 * the result into a point or three nils. Several functions give a fixed answer for degenerate
 * input, such as a zero divisor or a zero vector, instead of dividing by it.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Math.h"

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Ray3.h"
#include "EngineCore/LowLevel/Foundation/Sphere.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
namespace MathPackage
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// An absolute threshold: Random and Mod treat a smaller range or divisor as zero, and the plane
// test uses it to accept a normal as unit length. The script constant of the same name repeats the
// number in kConstants, so the two must be changed together.
constexpr float kEpsilon = 1e-6f;

using Vector = std::tuple<float, float, float>;
// Three nils on a miss.
using Hit = std::tuple<ScriptOptional<float>, ScriptOptional<float>, ScriptOptional<float>>;

// The upper bound is applied last and wins when the bounds are crossed: clamping 3 between 5 and 2
// gives 2.
float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }
float Unit(float factor) { return Clamp(factor, 0.0f, 1.0f); }
// The factor is held to 0..1, so the result stays between the ends: from 10 to 20, a factor of
// 0.25 gives 12.5 and a factor of 3 gives 20.
float Interpolate(float source, float destination, float factor) { return source + (destination - source) * Unit(factor); }

// Wraps a radian function so that its argument is in degrees; ToDegrees does the reverse for
// functions that return an angle.
template <float (*F)(float)>
float InDegrees(float angle)
{
    return F(angle * kDegreesToRadians);
}
template <float (*F)(float)>
float ToDegrees(float value)
{
    return F(value) * kRadiansToDegrees;
}
// The first argument is y, so 1 and 0 give 90. The signs of both choose the quadrant, which atan
// of a quotient cannot do.
float Atan2(float y, float x) { return std::atan2(y, x) * kRadiansToDegrees; }
float Min(float a, float b) { return a < b ? a : b; }
float Max(float a, float b) { return a > b ? a : b; }

// Toward zero; 0 seeds as 1 (the generator's rule).
void ResetRandomSeed(float seed) { Math::SetRandomSeed(uint32(ScriptValues::ToInt32(seed))); }
// When the ends are closer than kEpsilon, low is returned without a draw, so the generator's
// sequence does not advance.
float Random(float low, float high) { return std::fabs(high - low) >= kEpsilon ? low + (high - low) * Math::RandomFloat() : low; }
float GaussianRandom(float centre, float radius) { return Math::GaussianRandom(centre, radius); }

float Trunc(float value, float decimals)
{
    // Zero decimals take the direct route. Otherwise the value is scaled, cut toward zero and
    // scaled back: 2.789 with 2 decimals becomes 278.9, then 278, then 2.78, and -2.789 gives
    // -2.78 because negatives use ceil.
    const uint32 digits = ScriptValues::ToUInt32(decimals);
    if (digits == 0)
        return std::trunc(value);
    const float scale = std::pow(10.0f, float(digits));
    return (value < 0.0f ? std::ceil(value * scale) : std::floor(value * scale)) / scale;
}

// Halves go down.
float RoundToNearestInteger(float value)
{
    // Working from the floor makes halves go down for negatives too: 2.5 gives 2, 2.6 gives 3 and
    // -2.5 gives -3.
    const float low = std::floor(value);
    return value - low > 0.5f ? low + 1.0f : low;
}

// The nearer of the powers of two around the value, the lower on a tie; counted in 64 bits, so that
// values past 2^31 give 2^32 rather than wrapping.
float RoundToNearestPowerOfTwo(float value)
{
    const uint32 n = ScriptValues::ToUInt32(value);
    // Zero has no power of two below it and is answered with 2.
    if (n == 0)
        return 2.0f;
    // Clearing the lowest set bit leaves nothing only for a power of two, which is returned as it
    // is, 1 included.
    if ((n & (n - 1)) == 0)
        return float(n);
    uint64 low = 1;
    // Ends with low as the largest power not above n. For 6, low is 4 and high is 8, both 2 away,
    // so 4 is returned; 7 gives 8.
    while (low * 2 <= n)
        low *= 2;
    const uint64 high = low * 2;
    return float(n - low <= high - n ? low : high);
}

// The result takes the sign of value, so -7 and 3 give -1. A divisor smaller than kEpsilon in size
// gives 0, where fmod by zero would give NaN.
float Mod(float value, float divisor) { return std::fabs(divisor) >= kEpsilon ? std::fmod(value, divisor) : 0.0f; }
// A negative value is raised to 0 first, so it gives minus infinity like 0 does, not NaN; Log10
// follows the same rule.
float Log(float value) { return std::log(std::max(value, 0.0f)); }
float Log10(float value) { return std::log10(std::max(value, 0.0f)); }

// The standard functions are overloaded, so their bare addresses cannot serve as template
// arguments; these wrappers pick the float version for InDegrees, ToDegrees and Row.
float Sin(float x) { return std::sin(x); }
float Cos(float x) { return std::cos(x); }
float Tan(float x) { return std::tan(x); }
float Asin(float x) { return std::asin(x); }
float Acos(float x) { return std::acos(x); }
float Atan(float x) { return std::atan(x); }
float Sqrt(float x) { return std::sqrt(x); }
float Pow(float x, float y) { return std::pow(x, y); }
float Floor(float x) { return std::floor(x); }
float Ceil(float x) { return std::ceil(x); }
float Abs(float x) { return std::fabs(x); }

float EvaluateBSpline(float p0, float p1, float p2, float p3, float factor)
{
    // The weights sum to 6 before the division. At factor 0 they are 1, 4, 1 and 0, so the curve
    // passes near its control values rather than through them: 0, 6, 0, 0 starts at 4.
    const float t = Unit(factor), t2 = t * t, t3 = t2 * t, u = 1.0f - t;
    return (u * u * u * p0 + (3.0f * t3 - 6.0f * t2 + 4.0f) * p1 + (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * p2 + t3 * p3) / 6.0f;
}
float EvaluateBezier(float p0, float p1, float p2, float p3, float factor)
{
    // The curve starts at p0 and ends at p3, with p1 and p2 pulling it between; at factor 0.5 the
    // weights are 1/8, 3/8, 3/8 and 1/8.
    const float t = Unit(factor), u = 1.0f - t;
    return u * u * u * p0 + 3.0f * t * u * u * p1 + 3.0f * t * t * u * p2 + t * t * t * p3;
}
float EvaluateCatmullRom(float p0, float p1, float p2, float p3, float factor)
{
    // Runs from p1 at factor 0 to p2 at factor 1; p0 and p3 only shape the slopes at those ends.
    const float t = Unit(factor), t2 = t * t, t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

// The point at the hit's distance along the ray; three nils on a miss.
Hit HitPoint(const Ray3& ray, bool hit, float squaredDistance)
{
    if (!hit)
        return {};
    const Vector3 direction = ray.oEnd - ray.oStart;
    const float length = direction.GetLength();
    // The root of squaredDistance over the segment's length is the fraction to travel: a segment
    // of 10 along x from the origin with 9 gives (3, 0, 0). A segment of no length returns its
    // start, which avoids a division by zero.
    const Vector3 point = length > 0.0f ? ray.oStart + direction * (std::sqrt(squaredDistance) / length) : ray.oStart;
    return {{point.x, true}, {point.y, true}, {point.z, true}};
}
// The direction is not normalised, so the segment is as long as the direction's length times
// length: (0, 0, 2) with 5 ends 10 units away.
Ray3 MakeRay(float x, float y, float z, float dx, float dy, float dz, float length)
{
    const Vector3 start(x, y, z);
    return Ray3(start, start + Vector3(dx, dy, dz) * length);
}

Hit ComputeRayPlaneIntersection(float x, float y, float z, float dx, float dy, float dz, float length, float a, float b, float c, float d)
{
    const float squared = a * a + b * b + c * c;
    // Scales d along with the normal, so the plane itself stays where it was: (0, 2, 0, -4)
    // becomes (0, 1, 0, -2). A zero normal gets an inverse of 0 in place of a division by zero.
    if (std::fabs(squared - 1.0f) >= kEpsilon)
    {
        const float root = std::sqrt(squared);
        const float inverse = root > 0.0f ? 1.0f / root : 0.0f;
        a *= inverse, b *= inverse, c *= inverse, d *= inverse;
    }
    const Ray3 ray = MakeRay(x, y, z, dx, dy, dz, length);
    float distance = 0.0f;
    const bool hit = ray.IntersectPlane(Plane(a, b, c, d), distance, false);
    return HitPoint(ray, hit, distance);
}

Hit ComputeRaySphereIntersection(float x, float y, float z, float dx, float dy, float dz, float length, float cx, float cy, float cz, float radius)
{
    const Ray3 ray = MakeRay(x, y, z, dx, dy, dz, length);
    float distance = 0.0f;
    const bool hit = ray.IntersectSphere(Sphere(Vector3(cx, cy, cz), radius), distance);
    return HitPoint(ray, hit, distance);
}

Hit ComputeRayAABoxIntersection(float x, float y, float z, float dx, float dy, float dz, float length, float minX, float minY, float minZ, float maxX,
                                float maxY, float maxZ)
{
    const Ray3 ray = MakeRay(x, y, z, dx, dy, dz, length);
    float distance = 0.0f;
    const bool hit = ray.IntersectBox(Box(Vector3(minX, minY, minZ), Vector3(maxX, maxY, maxZ)), distance);
    return HitPoint(ray, hit, distance);
}

Vector Of(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector VectorAdd(float x1, float y1, float z1, float x2, float y2, float z2) { return Of(Vector3(x1, y1, z1) + Vector3(x2, y2, z2)); }
Vector VectorSubtract(float x1, float y1, float z1, float x2, float y2, float z2) { return Of(Vector3(x1, y1, z1) - Vector3(x2, y2, z2)); }
float VectorDotProduct(float x1, float y1, float z1, float x2, float y2, float z2) { return x1 * x2 + y1 * y2 + z1 * z2; }
Vector VectorCrossProduct(float x1, float y1, float z1, float x2, float y2, float z2)
{
    // Order matters: x cross y gives (0, 0, 1), and swapping the two vectors flips the sign.
    return {y1 * z2 - z1 * y2, z1 * x2 - x1 * z2, x1 * y2 - y1 * x2};
}
float VectorLength(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }
Vector VectorSetLength(float x, float y, float z, float length)
{
    const float current = VectorLength(x, y, z);
    // A zero vector has no direction to keep, so it stays zero whatever the length asked for;
    // VectorNormalize inherits this.
    if (current == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    // (3, 4, 0) set to 10 has a scale of 2 and becomes (6, 8, 0). A negative length turns the
    // vector round.
    const float scale = length / current;
    return {x * scale, y * scale, z * scale};
}
Vector VectorNormalize(float x, float y, float z) { return VectorSetLength(x, y, z, 1.0f); }
Vector VectorScale(float x, float y, float z, float scale) { return {x * scale, y * scale, z * scale}; }
Vector VectorInterpolate(float x1, float y1, float z1, float x2, float y2, float z2, float factor)
{
    // Unlike Interpolate, the factor is not clamped: 2 goes as far again beyond the second vector.
    return {x1 + (x2 - x1) * factor, y1 + (y2 - y1) * factor, z1 + (z2 - z1) * factor};
}
// V2 as passed, not normalised.
Vector VectorReflect(float x1, float y1, float z1, float x2, float y2, float z2)
{
    // (1, -1, 0) against (0, 1, 0) has a dot product of -1 and gives (1, 1, 0). This is a mirror
    // image only while V2 has unit length.
    const float twice = 2.0f * VectorDotProduct(x1, y1, z1, x2, y2, z2);
    return {x1 - twice * x2, y1 - twice * y2, z1 - twice * z2};
}

constexpr const char* kTwoVectors = "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z";
constexpr const char* kCurve = "nValue1, nValue2, nValue3, nValue4, nFactor";

template <auto F>
consteval ScriptAPIFunction Row(const char* name, const char* results, const char* arguments)
{
    return ScriptAPIRow<F>("math", name, results, arguments);
}

// The text columns name results and arguments in the order of the C++ signature, so a changed
// parameter list needs its row changed too.
constexpr ScriptAPIFunction kFunctions[] = {
    Row<&Clamp>("clamp", "nResult", "nNumber, nMin, nMax"),
    Row<&Interpolate>("interpolate", "nResult", "nSrc, nDst, nFactor"),
    Row<&InDegrees<&Sin>>("sin", "nResult", "nAngle"),
    Row<&InDegrees<&Cos>>("cos", "nResult", "nAngle"),
    Row<&InDegrees<&Tan>>("tan", "nResult", "nAngle"),
    Row<&ToDegrees<&Asin>>("asin", "nResult", "nValue"),
    Row<&ToDegrees<&Acos>>("acos", "nResult", "nValue"),
    Row<&ToDegrees<&Atan>>("atan", "nResult", "nValue"),
    Row<&Atan2>("atan2", "nResult", "nValue1, nValue2"),
    Row<&Min>("min", "nResult", "nValue1, nValue2"),
    Row<&Max>("max", "nResult", "nValue1, nValue2"),
    Row<&Sqrt>("sqrt", "nResult", "nValue"),
    Row<&ResetRandomSeed>("resetRandomSeed", "", "nValue"),
    Row<&Random>("random", "nValue", "nMin, nMax"),
    Row<&GaussianRandom>("gaussianRandom", "nValue", "nCenter, nRadius"),
    Row<&Pow>("pow", "nResult", "nValue, nPower"),
    Row<&Floor>("floor", "nResult", "nValue"),
    Row<&Trunc>("trunc", "nResult", "nValue, nDecimals"),
    Row<&RoundToNearestInteger>("roundToNearestInteger", "nResult", "nValue"),
    Row<&RoundToNearestPowerOfTwo>("roundToNearestPowerOfTwo", "nResult", "nValue"),
    Row<&Ceil>("ceil", "nResult", "nValue"),
    Row<&Abs>("abs", "nResult", "nValue"),
    Row<&Mod>("mod", "nResult", "nValue1, nValue2"),
    Row<&Log>("log", "nResult", "nValue"),
    Row<&Log10>("log10", "nResult", "nValue"),
    Row<&EvaluateBSpline>("evaluateBSpline", "nResult", kCurve),
    Row<&EvaluateBezier>("evaluateBezier", "nResult", kCurve),
    Row<&EvaluateCatmullRom>("evaluateCatmullRom", "nResult", kCurve),
    Row<&ComputeRayPlaneIntersection>("computeRayPlaneIntersection", "x, y, z",
                                      "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nPlaneA, nPlaneB, nPlaneC, nPlaneD"),
    Row<&ComputeRaySphereIntersection>("computeRaySphereIntersection", "x, y, z",
                                       "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSphereX, nSphereY, nSphereZ, nSphereR"),
    Row<&ComputeRayAABoxIntersection>("computeRayAABoxIntersection", "x, y, z",
                                      "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nBoxMinX, nBoxMinY, nBoxMinZ, "
                                      "nBoxMaxX, nBoxMaxY, nBoxMaxZ"),
    Row<&VectorAdd>("vectorAdd", "x, y, z", kTwoVectors),
    Row<&VectorSubtract>("vectorSubtract", "x, y, z", kTwoVectors),
    Row<&VectorDotProduct>("vectorDotProduct", "nResult", kTwoVectors),
    Row<&VectorCrossProduct>("vectorCrossProduct", "x, y, z", kTwoVectors),
    Row<&VectorNormalize>("vectorNormalize", "x, y, z", "nV1x, nV1y, nV1z"),
    Row<&VectorLength>("vectorLength", "nResult", "nV1x, nV1y, nV1z"),
    Row<&VectorScale>("vectorScale", "x, y, z", "nV1x, nV1y, nV1z, nScale"),
    Row<&VectorInterpolate>("vectorInterpolate", "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor"),
    Row<&VectorReflect>("vectorReflect", "x, y, z", kTwoVectors),
    Row<&VectorSetLength>("vectorSetLength", "x, y, z", "nV1x, nV1y, nV1z, nLength")};

constexpr ScriptAPIConstant Number(const char* name, float value) { return {name, ScriptAPIConstant::kTypeNumber, {value}, 0}; }
// The largest finite float, not the IEEE infinity.
constexpr ScriptAPIConstant kConstants[] = {Number("kInfinity", 3.40282347e38f), Number("kEpsilon", 1e-6f), Number("kPi", 3.14159265f)};

constinit const ScriptAPIPackage oPackage("math", ScriptAPIPackage::MakeList(kFunctions, kConstants));
}
}

const ScriptAPIPackage& AIScriptAPI_Math::GetInstance() { return MathPackage::oPackage; }
}
