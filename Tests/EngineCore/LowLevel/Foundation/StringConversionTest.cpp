/*
 * Checks how String reads unsigned integers, booleans and floats from text. Each table pairs a
 * text with whether it is accepted and, where a value is read, with the value expected. The output
 * is preset before a read, because the readers differ on failure: ToUInt leaves it untouched,
 * while ToFloat and ParseFloat set it to 0.
 */
#include "EngineCore/LowLevel/Foundation/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
TEST(StringConversionTest, ToUInt)
{
    struct Case
    {
        const char* pText;
        bool bValid;
        uint32 iValue;
    };
    // The hex prefix must be a lower-case 0x, though the digits after it may be of either case.
    // Signs, blanks and trailing characters refuse the whole text.
    const Case cases[] = {
        {"123", true, 123},
        {"0", true, 0},
        {"007", true, 7},
        {"0x1F", true, 31},
        {"0xff", true, 255},
        {"0xAbC", true, 0xABC},
        {"4294967295", true, 0xFFFFFFFFu},
        // Beyond 32 bits a value reads as the largest one.
        {"4294967296", true, 0xFFFFFFFFu},
        {"99999999999999999999999", true, 0xFFFFFFFFu},
        {"0x100000000", true, 0xFFFFFFFFu},
        {"0x", false, 0},
        {"0X1F", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"12a", false, 0},
        {" 12", false, 0},
        {"1f", false, 0},
        {"0x1G", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        const String text(c.pText);
        // No case yields this value, so finding it afterwards shows that a refused text wrote
        // nothing.
        uint32 value = 0xDEAD;
        EXPECT_EQ(text.ToUInt(&value), c.bValid) << c.pText;
        EXPECT_EQ(value, c.bValid ? c.iValue : 0xDEADu) << c.pText;
        // Without an output the call must give the same verdict.
        EXPECT_EQ(text.ToUInt(), c.bValid) << c.pText;
    }
}

TEST(StringConversionTest, ToBoolean)
{
    struct Case
    {
        const char* pText;
        bool bValid, bValue;
    };
    // Only the two exact lower-case words are accepted; a trailing blank or a missing letter is
    // enough to refuse.
    const Case cases[] = {
        {"true", true, true}, {"false", true, false}, {"True", false, false}, {"TRUE", false, false},
        {"true ", false, false}, {"fals", false, false}, {"1", false, false}, {"", false, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected value, so a valid case passes only if the output
        // was really written.
        bool value = !c.bValue;
        EXPECT_EQ(String(c.pText).ToBoolean(&value), c.bValid) << c.pText;
        if (c.bValid)
        {
            EXPECT_EQ(value, c.bValue) << c.pText;
        }
        EXPECT_EQ(String(c.pText).ToBoolean(), c.bValid) << c.pText;
    }
}

TEST(StringConversionTest, ToFloatWithoutOutputOnlyChecksTheCharacters)
{
    struct Case
    {
        const char* pText;
        bool bAccepted;
    };
    // Digits, signs, points and exponent letters pass in any arrangement, so "e" is accepted here
    // although it is no number.
    const Case cases[] = {
        {"1.5e2", true}, {"+-.eE0", true}, {"e", true}, {"", false}, {"1,5", false}, {" 1", false}, {"abc", false}, {"1f", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.pText).ToFloat(), c.bAccepted) << c.pText;

    float value = 9;
    EXPECT_TRUE(String("-2.5").ToFloat(&value));
    EXPECT_EQ(value, -2.5f);
    // The same "e" that passes the character check fails once a value is asked for, so a true
    // result from the call without output does not promise a readable number.
    EXPECT_FALSE(String("e").ToFloat(&value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(String().ToFloat(&value));
}

TEST(StringConversionTest, ParseFloat)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::string sText;
        bool bStrict, bValid;
        float fValue;
    };
    // 1e39 is beyond the largest float, about 3.4e38, and reads as infinity; 1e-50 is below the
    // smallest and reads as 0. Both still count as valid. In lenient reading a second point starts
    // another fraction, so "1.5.3" gives 1.5 + 0.3 = 1.8. A minus after a zero is taken as the
    // sign, so "0-2" gives -2, but after a nonzero number, as in "1-2", it refuses the text. "abc"
    // is a valid 0, while an empty text fails.
    const Case cases[] = {
        {"1.5e2", true, true, 150},
        {"-2", true, true, -2},
        {"1-2", true, false, 0},
        {"3.5kg", true, false, 0},
        {"0.25", true, true, 0.25f},
        {"+7", true, true, 7},
        {"1E3", true, true, 1000},
        {"2.5e-1", true, true, 0.25f},
        {"1e+2", true, true, 100},
        {"-0.5", true, true, -0.5f},
        {".5", true, true, 0.5f},
        {"5.", true, true, 5},
        {"0.1", true, true, 0.1f},
        {"3.14159", true, true, 3.14159f},
        {"123456.789", true, true, 123456.789f},
        {"1e39", true, true, kInfinity},
        {"1e-50", true, true, 0},
        {"0e999999999999", true, true, 0},
        // Strict means one well-formed number: these are not numbers at all.
        {".", true, false, 0},
        {"-", true, false, 0},
        {"+", true, false, 0},
        {"e5", true, false, 0},
        {"1e", true, false, 0},
        {"1.5.3", true, false, 0},
        {"1e2e3", true, false, 0},
        {"1e2.5", true, false, 0},
        {"1+2", true, false, 0},
        {"--1", true, false, 0},
        {"1e-+2", true, false, 0},
        {" 1", true, false, 0},
        {"1 ", true, false, 0},
        // Lenient reading: blanks skipped, the number ends where it cannot go on.
        {"  3.5kg", false, true, 3.5f},
        {"\t\n-4x", false, true, -4},
        {"1.5.3", false, true, 1.8f},
        {"0-2", false, true, -2},
        {"+5+", false, true, 5},
        {"abc", false, true, 0},
        {"", false, false, 0},
        {"1-2", false, false, 0},
        {"0.5-1", false, false, 0},
        {"2e-1-", false, true, 0.2f},
    };
    for (const Case& c : cases)
    {
        float value = 9;
        EXPECT_EQ(String::ParseFloat(c.sText.c_str(), uint32(c.sText.size()), c.bStrict, &value), c.bValid)
            << '\'' << c.sText << "' strict " << c.bStrict;
        // Compared exactly, so 0.1 must come out as the very float the compiler makes of 0.1f. A
        // failed read must have replaced the 9 with 0.
        EXPECT_EQ(value, c.bValid ? c.fValue : 0.0f) << '\'' << c.sText << "' strict " << c.bStrict;
    }
}

TEST(StringConversionTest, ParseFloatReadsOnlyItsCount)
{
    float value = 9;
    // Strict reading accepts this because the text ends after "12"; the digits behind the count
    // are not looked at.
    EXPECT_TRUE(String::ParseFloat("12345", 2, true, &value));
    EXPECT_EQ(value, 12.0f);
    // A zero byte ends the text whatever the count says.
    EXPECT_TRUE(String::ParseFloat("1\0" "9", 3, false, &value));
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(String::ParseFloat(nullptr, 3, false, &value));
    EXPECT_EQ(value, 0.0f);
    // Unlike ToFloat, ParseFloat has no mode that only checks: without an output it fails even for
    // a good number.
    EXPECT_FALSE(String::ParseFloat("1", 1, false, nullptr));
    // Set again, since the value is already 0 from the null text and would not show whether the
    // next call clears it.
    value = 9;
    EXPECT_FALSE(String::ParseFloat("1", 0, false, &value));
    EXPECT_EQ(value, 0.0f);
}
}
}
