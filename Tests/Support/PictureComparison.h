#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// How far llvmpipe's read-back channels may stray from a reference the test computed itself.
constexpr int kPictureTolerance = 3;

// A read-back picture (RGBA, `width` pixels a row) against its reference, channel by channel: the
// first `channels` of each pixel within kPictureTolerance. The first few differences are reported
// with their place, so that a failure shows where the pictures part.
inline void ExpectSamePixels(const std::vector<uint8>& actual, const std::vector<uint8>& expected, uint32 width, uint32 channels = 4,
                             const char* what = "")
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    uint32 wrong = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (i % 4 < channels && std::abs(int(actual[i]) - int(expected[i])) > kPictureTolerance && wrong++ < 8)
            ADD_FAILURE() << what << (*what ? ": " : "") << "pixel " << (i / 4) % width << "," << (i / 4) / width << " channel " << i % 4 << ": "
                          << int(actual[i]) << " instead of " << int(expected[i]);
    EXPECT_EQ(wrong, 0u) << what;
}
}
