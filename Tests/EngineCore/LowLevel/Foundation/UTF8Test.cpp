/*
 * Checks the UTF-8 encoder and decoder against byte sequences written out by hand, then against
 * each other. The tables pin both sides of each length step and the inputs that must be refused.
 * The last test feeds each encoder result to the decoder, so the two must agree on length and
 * value.
 */
#include "EngineCore/LowLevel/Foundation/UTF8.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
// The string is built from the returned count, so the zero byte of code point 0 is kept and a
// refused code point gives an empty string.
std::string Encoded(uint32 codePoint)
{
    char out[8] = {};
    const uint32 count = UTF8::Encode(codePoint, out);
    return std::string(out, count);
}
}

TEST(UTF8, EncodeAtEveryLengthBoundary)
{
    const struct
    {
        uint32 iCodePoint;
        const char* pBytes;
    } kCases[] = {
        {0x00, ""}, {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.iCodePoint);
        // A std::string made from a char pointer stops at the first zero byte, so code point 0
        // needs its one-byte result built by length.
        const std::string expected = c.iCodePoint == 0 ? std::string(1, '\0') : std::string(c.pBytes);
        EXPECT_EQ(Encoded(c.iCodePoint), expected);
    }
}

TEST(UTF8, EncodeRefusesCodePointsWithoutAFourByteForm)
{
    for (uint32 codePoint : {0x200000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        // The filler shows that a refusal leaves the buffer untouched as well as returning 0.
        char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        EXPECT_EQ(UTF8::Encode(codePoint, out), 0u);
        EXPECT_EQ(std::string(out, 8), "xxxxxxxx");
    }
}

TEST(UTF8, DecodeValidAndInvalidSequences)
{
    // Five- and six-byte forms decode although Encode stops at four bytes: F8 88 80 80 80 carries
    // 8 << 18 = 0x200000.
    const struct
    {
        const char* pBytes;
        uint32 iLength;
        uint32 iCodePoint;
    } kCases[] = {
        {"A", 1, 0x41},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
        {"\xC0\x81", 2, 0x01},          // overlong, accepted
        {"\xED\xA0\x80", 3, 0xD800},    // surrogate, accepted
        {"\xC3\xA9rest", 2, 0xE9},      // only the first sequence
        {"\x80", 0, 0},                 // continuation byte first
        {"\xBF\x80", 0, 0},
        {"\xFE\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xC3\x41", 0, 0},             // not a continuation byte
        {"\xC3", 0, 0},                 // the terminator ends the sequence
        {"\xE2\x82", 0, 0},
        {"\xF0\x9F\x98", 0, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pBytes);
        // A value that no row expects, so a failed decode must store 0 itself and not just leave
        // the output alone.
        uint32 codePoint = 0xDEAD;
        EXPECT_EQ(UTF8::Decode(reinterpret_cast<const unsigned char*>(c.pBytes), &codePoint), c.iLength);
        EXPECT_EQ(codePoint, c.iCodePoint);
    }
    // A lone terminator is a valid one-byte sequence: length 1 tells it from malformed input,
    // which also stores 0 but returns 0.
    const unsigned char terminator[] = {0};
    uint32 codePoint = 0xDEAD;
    EXPECT_EQ(UTF8::Decode(terminator, &codePoint), 1u);
    EXPECT_EQ(codePoint, 0u);
}

TEST(UTF8, EveryEncodedCodePointDecodesBack)
{
    for (uint32 codePoint = 1; codePoint <= UTF8::kLargestCodePoint; ++codePoint)
    {
        unsigned char bytes[8] = {};
        const uint32 count = UTF8::Encode(codePoint, reinterpret_cast<char*>(bytes));
        uint32 decoded = 0;
        // ASSERT ends the test at the first mismatch; EXPECT could report one for each code point
        // left in the range.
        ASSERT_EQ(UTF8::Decode(bytes, &decoded), count) << codePoint;
        ASSERT_EQ(decoded, codePoint);
    }
}
}
