#include "EngineCore/HighLevel/Scripting/ScriptValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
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
// What scripts have always been given: "%g" at 6 digits, then 7, 8 and 9 until the text reads back
// as the float, read as a double.
double PrintedReference(float value)
{
    if (std::isnan(value))
        return double(value);
    char text[32];
    for (int precision = 6; precision <= 9; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return std::strtod(text, nullptr);
}

float FromBits(uint32 bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint64 DoubleBits(double value)
{
    uint64 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The float patterns in [first, last) whose number differs from the reference (NaNs left out), with
// the first few kept for the failure text.
struct Mismatches
{
    std::atomic<uint64> iCount{0};
    std::vector<uint32> aFirst;
};

void Compare(uint64 first, uint64 last, Mismatches& mismatches, std::vector<uint32>& found)
{
    for (uint64 bits = first; bits < last; ++bits)
    {
        const float value = FromBits(uint32(bits));
        if (std::isnan(value) || DoubleBits(ScriptValues::ShortestNumber(value)) == DoubleBits(PrintedReference(value)))
            continue;
        ++mismatches.iCount;
        if (found.size() < 8)
            found.push_back(uint32(bits));
    }
}

std::string Describe(const std::vector<uint32>& patterns)
{
    std::string text;
    for (const uint32 bits : patterns)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%08x: %.17g against %.17g\n", bits, ScriptValues::ShortestNumber(FromBits(bits)),
                      PrintedReference(FromBits(bits)));
        text += line;
    }
    return text;
}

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
        values.push_back(FromBits(bits() & 0xBFFFFFFF));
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

// The cases where the shortest decimal and the printed one can part: powers of two (a narrower
// rounding interval below them), subnormals (a wide one), and their neighbours.
TEST(ScriptValuesNumberTest, EdgeFloatsMatchThePrintedForm)
{
    Mismatches mismatches;
    for (uint32 sign : {0u, 0x80000000u})
    {
        for (uint32 exponent = 0; exponent < 255; ++exponent)
        {
            const uint64 power = sign | exponent << 23;
            Compare(power > 4 ? power - 4 : 0, power + 5, mismatches, mismatches.aFirst);
        }
        Compare(sign, sign + 0x10000, mismatches, mismatches.aFirst);
        Compare(sign | 0x7F0000, sign | 0x810000, mismatches, mismatches.aFirst);
    }
    EXPECT_EQ(mismatches.iCount.load(), 0u) << Describe(mismatches.aFirst);
}

TEST(ScriptValuesNumberTest, AMillionFloatsMatchThePrintedForm)
{
    Mismatches mismatches;
    std::mt19937 bits(20261213);
    for (int i = 0; i < 1000000; ++i)
    {
        const uint64 pattern = bits();
        Compare(pattern, pattern + 1, mismatches, mismatches.aFirst);
    }
    EXPECT_EQ(mismatches.iCount.load(), 0u) << Describe(mismatches.aFirst);
}

// Every one of the 2^32 patterns: half an hour of processor time, so it runs only when asked
// (--gtest_also_run_disabled_tests), on three threads.
TEST(ScriptValuesNumberTest, DISABLED_EveryFloatMatchesThePrintedForm)
{
    constexpr uint64 kAll = uint64(1) << 32;
    constexpr uint64 kThreads = 3;
    Mismatches mismatches;
    std::vector<std::vector<uint32>> found(kThreads);
    std::vector<std::thread> threads;
    for (uint64 t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { Compare(kAll * t / kThreads, kAll * (t + 1) / kThreads, mismatches, found[t]); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<uint32>& some : found)
        mismatches.aFirst.insert(mismatches.aFirst.end(), some.begin(), some.end());
    EXPECT_EQ(mismatches.iCount.load(), 0u) << Describe(mismatches.aFirst);
}
}
}
