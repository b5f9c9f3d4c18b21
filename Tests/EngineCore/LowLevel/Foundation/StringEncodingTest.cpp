/*
 * Checks the conversions String offers between plain text and HTML references, URL escapes and
 * escapes described by a scanf-like format. The HTML and URL operations change a String in place,
 * so their tables go through ExpectEach, which applies one operation to each input and compares
 * bytes and length. Round trips then check that decoding undoes encoding. EncodeUTF8 fills its
 * target from a separate source, and its tests also watch the warnings through LogRecorder.
 */
#include "EngineCore/LowLevel/Foundation/String.h"

#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

struct EncodingCase
{
    std::string sIn, sOut;
};

template <typename Operation>
void ExpectEach(const EncodingCase* cases, size_t count, Operation operation)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Made from a C string, so an input ends at its first zero byte.
        String text(cases[i].sIn.c_str());
        operation(text);
        EXPECT_EQ(std::string(text.GetBuffer()), cases[i].sOut) << "from '" << cases[i].sIn << '\'';
        // GetLength counts the ending zero, so "a+b%2Fc" with its 7 characters has length 8. An
        // empty text has length 0, not 1.
        EXPECT_EQ(text.GetLength(), cases[i].sOut.empty() ? 0u : uint32(cases[i].sOut.size() + 1));
    }
}

TEST(StringEncodingTest, EncodeHTML)
{
    // In a run of blanks every second one becomes &#160; and a single blank stays. UTF-8 sequences
    // are written as their code point: E2 82 AC is 0x20AC, hence &#8364;. Letters, digits and
    // control characters pass unchanged.
    const EncodingCase cases[] = {
        {"a b", "a b"},
        {"a  b", "a &#160;b"},
        {"a   b", "a &#160; b"},
        {"  x", " &#160;x"},
        {"\xC3\xA9", "&#233;"},
        {"<", "&#60;"},
        {"&#", "&#38;&#35;"},
        {"\xE2\x82\xAC", "&#8364;"},
        {"\xF0\x9F\x98\x80!", "&#128512;&#33;"},
        // A byte that starts no valid sequence is its own code.
        {"\xFF", "&#255;"},
        {"\x80" "a", "&#128;a"},
        {"\xC3", "&#195;"},
        {"\xC3" "A", "&#195;A"},
        {"\t\n\x01", "\t\n\x01"},
        {"Az09", "Az09"},
        {"", ""},
    };
    ExpectEach(cases, std::size(cases), [](String& s) { s.EncodeHTML(); });
}

TEST(StringEncodingTest, DecodeHTML)
{
    // Numeric references become UTF-8, so &#233; gives two bytes, but named ones give a single
    // byte: &Icirc; is just CE. &#160; becomes a plain blank, which undoes what EncodeHTML does to
    // runs. Decoding is a single pass, so "&amp;lt;" stops at "&lt;". 1114111 is 0x10FFFF, the
    // last code point; one more and the reference stays as text.
    const EncodingCase cases[] = {
        {"&lt;b&gt;", "<b>"},
        {"&#233;", "\xC3\xA9"},
        {"&#65;", "A"},
        {"&Icirc;x", "\xCE" "x"},
        {"&amp;lt;", "&lt;"},
        {"&foo;", "&foo;"},
        {"&#160;", " "},
        {"&#1600;", "\xD9\x80"},
        {"&nbsp;&quot;", " \""},
        {"&euro;&mdash;", "\x80\x96"},
        {"&reg;&yen;&Ugrave;&szlig;&yuml;&AElig;&iquest;&plusmn;", "\xAE\xA5\xD9\xDF\xFF\xC6\xBF\xB1"},
        {"&#8364;", "\xE2\x82\xAC"},
        // Every code point has a reference, including those beyond five digits.
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&#1114111;", "\xF4\x8F\xBF\xBF"},
        {"&#1114112;", "&#1114112;"},
        {"&#12345678;", "&#12345678;"},
        // A zero reference disappears, and the text after it is still decoded.
        {"&#0;x", "x"},
        {"&#0;&lt;", "<"},
        {"&lt", "&lt"},
        {"&ltx;", "&ltx;"},
        {"&lt ;", "&lt ;"},
        {"&#65x;", "&#65x;"},
        {"&#;", "&#;"},
        {"&#x41;", "&#x41;"},
        {"&# 65;", "&# 65;"},
        {"&#-65;", "&#-65;"},
        {"&", "&"},
        {"a&b&lt;", "a&b<"},
        {"&&lt;", "&<"},
        {"&amp;&amp;", "&&"},
        {"x&#59;y", "x;y"},
        {"", ""},
    };
    ExpectEach(cases, std::size(cases), [](String& s) { s.DecodeHTML(); });
}

TEST(StringEncodingTest, HTMLRoundTripsUTF8Text)
{
    const std::string text = "  Caf\xC3\xA9 <b>&amp;</b>  \xE2\x82\xAC 5 \xF0\x9F\x98\x80   end; \"q\"  ";
    String s(text.c_str());
    // The decode is chained on the result, so EncodeHTML must return s itself; with a copy, s
    // would stay encoded and the comparison would fail.
    s.EncodeHTML().DecodeHTML();
    EXPECT_EQ(std::string(s.GetBuffer()), text);
}

TEST(StringEncodingTest, EncodeURL)
{
    // Letters and digits alone stay as they are; even "-_.~" is escaped. A blank becomes '+',
    // which is why a real '+' has to become %2B.
    const EncodingCase cases[] = {
        {"a b/c", "a+b%2Fc"},
        {"\xC3\xA9", "%C3%A9"},
        {"-_.~", "%2D%5F%2E%7E"},
        {"+%", "%2B%25"},
        {"Az09", "Az09"},
        {"\x01\xFF", "%01%FF"},
        {"", ""},
    };
    ExpectEach(cases, std::size(cases), [](String& s) { s.EncodeURL(); });
}

TEST(StringEncodingTest, DecodeURL)
{
    // An escape without two hex digits stays as text, yet what follows its '%' is still decoded:
    // "%+1" gives "% 1". %00 disappears instead of ending the text. Results are not decoded again,
    // so "%2525" gives "%25".
    const EncodingCase cases[] = {
        {"a+b%2Fc", "a b/c"},
        // A '+' is a space wherever it stands, the last characters included.
        {"a+b", "a b"},
        {"+", " "},
        {"ab+", "ab "},
        {"%C3%A9", "\xC3\xA9"},
        {"%2f", "/"},
        {"%zz", "%zz"},
        {"%4", "%4"},
        {"%", "%"},
        {"100%", "100%"},
        {"%4g1", "%4g1"},
        {"%+1", "% 1"},
        {"%00a", "a"},
        {"%2525", "%25"},
        {"%41%42", "AB"},
        {"plain", "plain"},
        {"", ""},
    };
    ExpectEach(cases, std::size(cases), [](String& s) { s.DecodeURL(); });
}

TEST(StringEncodingTest, URLRoundTripsEveryByte)
{
    std::string text = "a b ";
    // Starts at 1 because a zero byte would end the text.
    for (int c = 1; c < 256; ++c)
        text += char(c);
    String s(text.c_str());
    s.EncodeURL();
    // The cast matters: bytes from 0x80 up can be negative as char, and isalnum is undefined for
    // such values.
    for (const char* p = s.GetBuffer(); *p; ++p)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(*p)) || *p == '%' || *p == '+') << int(*p);
    s.DecodeURL();
    EXPECT_EQ(std::string(s.GetBuffer()), text);
}

TEST(StringEncodingTest, EncodeUTF8)
{
    struct Escape
    {
        const char* pFormat;
        std::string sSource, sResult;
    };
    const Escape cases[] = {
        {"\\u%4x", "A\\u00e9B", "A\xC3\xA9" "B"},
        {"\\u%4x", "\\u00e9f", "\xC3\xA9" "f"},
        {"\\u%x", "\\u20AC", "\xE2\x82\xAC"},
        {"&#%d;", "x&#8364;y", "x\xE2\x82\xAC" "y"},
        {"U+%X", "U+1F600", "\xF0\x9F\x98\x80"},
        {"U+%X", "U+0X41", "A"},
        {"%%u%x", "%u41%", "A%"},
        {"%i", "0x41,0101,65", "A,A,A"},
        {"%o", "101", "A"},
        {"%u", "65", "A"},
        {"%lx", "41", "A"},
        {"<%hhd>", "<65>", "A"},
        // A blank in the format matches any run of blanks, none included.
        {"# %d", "#65 #  66", "A B"},
        // Latin-1 bytes become UTF-8.
        {"%c", "caf\xE9", "caf\xC3\xA9"},
        // A zero code disappears; codes beyond Unicode, negative numbers and partial escapes stay.
        {"\\u%4x", "\\u0000x", "x"},
        {"\\u%x", "\\u110000", "\\u110000"},
        {"#%d", "#-5", "#-5"},
        {"&#%d;", "&#65x", "&#65x"},
        {"\\u%4x", "\\u", "\\u"},
        {"\\u%4x", "\\uzz", "\\uzz"},
        {"\\u%4x", "", ""},
    };
    for (const Escape& c : cases)
    {
        LogRecorder warnings;
        // Filled beforehand to show that the result replaces the old text and is not added to it.
        String target("previous text");
        target.EncodeUTF8(String(c.sSource.c_str()), c.pFormat);
        EXPECT_EQ(std::string(target.GetBuffer()), c.sResult) << c.pFormat << " on " << c.sSource;
        EXPECT_TRUE(LogRecorder::Warnings().empty());
    }

    // Source and target are the same String, so the source must not be overwritten before it has
    // been read.
    String same("\\u0041\\u0042");
    same.EncodeUTF8(same, "\\u%4x");
    EXPECT_STREQ(same.GetBuffer(), "AB");
}

TEST(StringEncodingTest, EncodeUTF8RefusesFormatsItCannotReadSafely)
{
    // Among these are formats with no conversion, with two, with an unfinished one, and with kinds
    // that read text or floats or, like %n, store through a pointer.
    const char* formats[] = {"%s", "%d%d", "abc", "%n", "%5c", "%lc", "%*d", "%", "x%", "%0d", "%f", "%p", "%[a]", "%s%s%s%s%n", "%99999999999999d%", nullptr};
    for (const char* format : formats)
    {
        LogRecorder warnings;
        String target;
        target.EncodeUTF8(String("\\u0041 %s 12"), format);
        // A refused format still fills the target, with the source copied unchanged; the %s inside
        // the source is plain text.
        EXPECT_STREQ(target.GetBuffer(), "\\u0041 %s 12") << (format ? format : "null");
        // ASSERT, because the next line reads the first warning and there must be one.
        ASSERT_EQ(LogRecorder::Warnings().size(), 1u);
        EXPECT_EQ(LogRecorder::Warnings()[0], "invalid escape format (one integer or character conversion expected)");
    }
}
}
}
