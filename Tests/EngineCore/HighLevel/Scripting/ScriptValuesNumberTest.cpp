#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "Tests/Support/ShortestNumberReference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::DoubleBits;
using Testing::FloatFromBits;

// A float's number against both earlier roads at once.
double EarlierRoads(float value)
{
    const double library = Testing::LibraryReference(value);
    return DoubleBits(library) == DoubleBits(Testing::PrintedReference(value)) ? library : std::nan("");
}

// The float patterns in [first, last) whose number differs from the earlier roads (NaNs left out).
struct Mismatches
{
    uint64 iCount = 0;
    std::vector<uint32> aFirst;

    void Compare(uint64 first, uint64 last) { iCount += Testing::CountNumberMismatches(first, last, &EarlierRoads, aFirst); }
    void Compare(float value)
    {
        const uint32 bits = std::bit_cast<uint32>(value);
        Compare(bits, uint64(bits) + 1);
    }
    std::string Describe() const { return Testing::DescribeNumberMismatches(aFirst, &EarlierRoads); }
};

TEST(ScriptValuesNumberTest, ShortFloatsReachLuaAsTheirDecimal)
{
    lua_State* state = luaL_newstate();
    // Whole numbers go as they are; others as the double of their shortest decimal.
    const struct
    {
        float fValue;
        double dExpected;
    } kCases[] = {{0.1f, 0.1},       {-2.7f, -2.7},         {1.5f, 1.5},     {3.0f, 3.0},        {16777216.0f, 16777216.0},
                  {1e-5f, 1e-5},     {123456.7f, 123456.7}, {0.3333333f, 0.3333333}, {1e10f, 1e10}, {-0.0f, -0.0}};
    for (const auto& test : kCases)
    {
        ScriptValues::PushNumber(state, test.fValue);
        EXPECT_EQ(DoubleBits(lua_tonumber(state, -1)), DoubleBits(test.dExpected)) << test.fValue;
        lua_pop(state, 1);
    }
    ScriptValues::PushNumber(state, std::numeric_limits<float>::infinity());
    EXPECT_EQ(lua_tonumber(state, -1), std::numeric_limits<double>::infinity());
    ScriptValues::PushNumber(state, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(lua_tonumber(state, -1)));
    lua_close(state);
}

// Recent conversions are kept: repeats, and floats that share a place among the kept ones, still
// reach Lua as their own shortest decimal.
TEST(ScriptValuesNumberTest, RepeatedAndCollidingFloatsKeepTheirOwnNumber)
{
    lua_State* state = luaL_newstate();
    std::mt19937 bits(7);
    std::vector<float> values;
    for (int i = 0; i < 4096; ++i)
        values.push_back(FloatFromBits(bits() & 0xBFFFFFFF));
    uint32 mismatches = 0;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < values.size(); i += size_t(round + 1))
        {
            ScriptValues::PushNumber(state, values[i]);
            const double expected = std::fabs(values[i]) < 16777216.0f && values[i] == std::trunc(values[i]) ? double(values[i])
                                                                                                            : ScriptValues::ShortestNumber(values[i]);
            mismatches += DoubleBits(lua_tonumber(state, -1)) != DoubleBits(expected) && !std::isnan(values[i]);
            lua_pop(state, 1);
        }
    EXPECT_EQ(mismatches, 0u);
    lua_close(state);
}

// The cases where the shortest decimal and the printed one can part (powers of two, with a narrower
// rounding interval below them; subnormals, with a wide one) and the classes scripts meet most:
// zeros, whole numbers, powers of ten, the largest floats, both signs.
TEST(ScriptValuesNumberTest, EdgeFloatsMatchTheEarlierRoads)
{
    Mismatches mismatches;
    for (const uint32 sign : {0u, 0x80000000u})
    {
        for (uint32 exponent = 0; exponent < 255; ++exponent)
        {
            const uint64 power = sign | exponent << 23;
            mismatches.Compare(power > 4 ? power - 4 : 0, power + 5);
        }
        mismatches.Compare(sign, sign + 0x10000);
        mismatches.Compare(sign | 0x7F0000, sign | 0x810000);
        mismatches.Compare(sign | 0x7F7F0000, sign | 0x7F800000);
        for (int exponent = -45; exponent <= 38; ++exponent)
        {
            const uint32 nearest = sign | std::bit_cast<uint32>(std::strtof(("1e" + std::to_string(exponent)).c_str(), nullptr));
            mismatches.Compare((nearest & 0x7FFFFFFF) > 4 ? nearest - 4 : nearest, uint64(nearest) + 5);
        }
        for (int whole = 0; whole <= 100000; ++whole)
            mismatches.Compare(std::bit_cast<float>(sign | std::bit_cast<uint32>(float(whole))));
        for (float whole = 16777216.0f; std::isfinite(whole); whole *= 3.0f)
            mismatches.Compare(std::bit_cast<float>(sign | std::bit_cast<uint32>(whole)));
    }
    EXPECT_EQ(mismatches.iCount, 0u) << mismatches.Describe();
}

// Every exponent with random significands, and the coordinates games move through, where most floats
// take the road of scaled doubles; either sign.
TEST(ScriptValuesNumberTest, EveryExponentAndGameCoordinatesMatchTheEarlierRoads)
{
    Mismatches mismatches;
    std::mt19937 bits(20261214);
    for (const uint32 sign : {0u, 0x80000000u})
    {
        for (uint32 exponent = 0; exponent < 255; ++exponent)
            for (int i = 0; i < 1000; ++i)
                mismatches.Compare(std::bit_cast<float>(uint32(sign | exponent << 23 | (bits() & 0x7FFFFF))));
        std::uniform_real_distribution<float> coordinates(0.0f, 1000.0f);
        for (int i = 0; i < 100000; ++i)
            mismatches.Compare(std::bit_cast<float>(sign | std::bit_cast<uint32>(coordinates(bits))));
        // Steps of a frame from decimals set by scripts, as movers make them.
        for (int i = 0; i < 20000; ++i)
            mismatches.Compare(std::bit_cast<float>(sign | std::bit_cast<uint32>(float(i) * 0.01f + float(i % 97) / 60.0f)));
    }
    EXPECT_EQ(mismatches.iCount, 0u) << mismatches.Describe();
}

TEST(ScriptValuesNumberTest, AMillionFloatsMatchTheEarlierRoads)
{
    Mismatches mismatches;
    std::mt19937 bits(20261213);
    for (int i = 0; i < 1000000; ++i)
    {
        const uint64 pattern = bits();
        mismatches.Compare(pattern, pattern + 1);
    }
    EXPECT_EQ(mismatches.iCount, 0u) << mismatches.Describe();
}
}
}
