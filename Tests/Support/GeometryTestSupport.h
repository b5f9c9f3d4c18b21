/*
 * Support for geometry tests: comparisons that return gtest assertion results, builders for
 * matrices and quaternions, and a seeded source of random inputs. The comparisons take an absolute
 * tolerance per element, so it does not scale with the size of the values. The stream operators
 * stand in the engine's namespace, where argument-dependent lookup finds them when a failure
 * message prints a vector or a quaternion.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

namespace Quorin::EngineCore
{
inline std::ostream& operator<<(std::ostream& out, const Vector3& v) { return out << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline std::ostream& operator<<(std::ostream& out, const Quaternion& q)
{
    return out << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

namespace GeometryTest
{
constexpr float kPi = 3.14159265358979f;

inline testing::AssertionResult VectorNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    // A NaN makes its comparison false, so it ends in the failure below and never passes as near.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// A quaternion and its negation are the same rotation.
inline testing::AssertionResult RotationNear(const Quaternion& actual, const Quaternion& expected, float tolerance = 1e-5f)
{
    // The sign brings `actual` to the same side as `expected` before the elements are compared.
    // For (0, 0, 0, -1) against (0, 0, 0, 1) the dot product is -1, the sign flips `actual`, and
    // the two match.
    const float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    const Quaternion a = actual * sign;
    if (std::fabs(a.x - expected.x) <= tolerance && std::fabs(a.y - expected.y) <= tolerance && std::fabs(a.z - expected.z) <= tolerance &&
        std::fabs(a.w - expected.w) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected << " (or its negation)";
}

inline testing::AssertionResult MatrixNear(const Matrix44& actual, const Matrix44& expected, float tolerance = 1e-5f)
{
    // The negated `<=` also catches NaN, which a plain `>` would let through. The first element
    // out of tolerance ends the check.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance))
            return testing::AssertionFailure() << "element " << i << " is " << actual.m[i] << ", expected " << expected.m[i];
    return testing::AssertionSuccess();
}

inline Matrix44 MatrixFromElements(std::initializer_list<float> elements)
{
    // Elements land in the storage order of `m`, and nothing checks their count: pass no more than
    // 16.
    Matrix44 m;
    int i = 0;
    for (float e : elements)
        m.m[i++] = e;
    return m;
}

inline Quaternion AxisAngle(const Vector3& axis, float angle)
{
    Quaternion q;
    q.SetAxisAngle(axis, angle);
    return q;
}

// Fixed seeds: the same cases every run.
class Random
{
public:
    explicit Random(unsigned seed) : oEngine(seed) {}
    // The distribution is made anew for each draw, so the sequence depends on the seed and the
    // draws before it.
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(oEngine); }
    Vector3 InBox(float extent) { return Vector3(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)); }
    Quaternion UnitQuaternion()
    {
        // Scaling a point of a cube to unit length favours the directions of the cube's corners:
        // the rotations vary but are not evenly spread.
        Quaternion q(Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f));
        return q * (1.0f / std::sqrt(q.GetSquaredLength()));
    }
    Matrix44 Matrix(float extent)
    {
        Matrix44 m;
        for (float& e : m.m)
            e = Uniform(-extent, extent);
        return m;
    }

private:
    std::mt19937 oEngine;
};
}
}
