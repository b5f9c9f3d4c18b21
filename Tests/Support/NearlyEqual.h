/*
 * Compares two vectors or two rotations component by component within an absolute tolerance and
 * returns a gtest AssertionResult, so that a failing EXPECT_TRUE prints both values.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quorin::EngineCore::Testing
{
inline ::testing::AssertionResult NearlyEqual(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    // A NaN component makes its comparison false, so such vectors count as different.
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// Rotations compare up to sign: q and -q are one rotation.
inline ::testing::AssertionResult NearlyEqual(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    // The largest gap between a and b; the next line takes it between a and -b, since a + b is a -
    // (-b). For (0, 0, 0, 1) and (0, 0, 0, -1), same is 2 but opposite is 0, so they match.
    const float same = std::fmax(std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y)), std::fmax(std::fabs(a.z - b.z), std::fabs(a.w - b.w)));
    const float opposite = std::fmax(std::fmax(std::fabs(a.x + b.x), std::fabs(a.y + b.y)), std::fmax(std::fabs(a.z + b.z), std::fabs(a.w + b.w)));
    if (std::fmin(same, opposite) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z
                                         << ", " << b.w << ")";
}
}
