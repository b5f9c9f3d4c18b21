/*
 * Runs IntToString over a table of values and bases and compares the text left in the buffer. The
 * rows reach both ends of the int range and include bases 0, 1 and 17, for which the text must be
 * empty.
 */
#include "EngineCore/LowLevel/Foundation/IntToString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace Quorin::EngineCore
{
TEST(IntToString, DigitsInEveryBase)
{
    const struct
    {
        int iValue;
        uint32 iBase;
        const char* pText;
    } kCases[] = {
        {255, 16, "ff"},
        {0, 10, "0"},
        {0, 2, "0"},
        {7, 10, "7"},
        {1234567890, 10, "1234567890"},
        {INT_MAX, 16, "7fffffff"},
        {INT_MAX, 2, "1111111111111111111111111111111"},
        {10, 2, "1010"},
        {100, 8, "144"},
        {35, 12, "2b"},
        {-1, 10, "-1"},
        {-255, 16, "-ff"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 2, "-10000000000000000000000000000000"},
        {255, 17, ""},
        {255, 1, ""},
        {255, 0, ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.iValue) + " base " + std::to_string(c.iBase));
        char buffer[kIntToStringSize];
        // With no zero byte left in the buffer, the comparison passes only if the call writes its
        // own terminator, for the empty results too.
        std::fill(buffer, buffer + kIntToStringSize, 'x');
        EXPECT_EQ(IntToString(c.iValue, buffer, c.iBase), buffer);
        EXPECT_STREQ(buffer, c.pText);
    }
}
}
