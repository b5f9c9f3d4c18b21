/*
 * Checks how a received HTTP response is taken apart: the header is split from the body, single
 * fields are read from the header text, and a chunked body is decoded. The field reader takes a
 * field constant and an output whose type must suit that field, and its return value tells whether
 * the field was found and valid. Many outputs start with a value that no row expects, so a test
 * can tell a written result from an untouched one. The last test covers the splitting of a URL
 * into host, port and scheme.
 */
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tests/Support/BufferText.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;
using EngineCore::String;

using Testing::BufferText;
using Testing::BytesOf;

TEST(HTTPResponseTest, SplitsAtTheFirstEmptyLine)
{
    struct Case
    {
        const char* pName;
        std::string sReceived;
        bool bSplit;
        const char* pHeader;
        std::string sBody;
    };
    // The header keeps its closing empty line, and a later empty line belongs to the body. The
    // binary row gives its length, 15 + 4 + 2 = 21, because the text holds a NUL. Without an empty
    // line the split fails and both outputs keep what they held, so a caller can try again once
    // more bytes have come.
    const Case cases[] = {
        {"CR LF", "HTTP/1.0 200 OK\r\nA: 1\r\n\r\nbody\n\nmore", true, "HTTP/1.0 200 OK\r\nA: 1\r\n\r\n", "body\n\nmore"},
        {"LF only", "HTTP/1.0 200 OK\nA: 1\n\nbody", true, "HTTP/1.0 200 OK\nA: 1\n\n", "body"},
        {"binary body", std::string("HTTP/1.0 200 OK\r\n\r\n\x00\xff", 21), true, "HTTP/1.0 200 OK\r\n\r\n", std::string("\x00\xff", 2)},
        {"header only", "HTTP/1.0 204 No Content\r\n\r\n", true, "HTTP/1.0 204 No Content\r\n\r\n", ""},
        {"incomplete", "HTTP/1.0 200 OK\r\nA: 1\r\n", false, "kept", "kept"},
        {"nothing", "", false, "kept", "kept"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        String header("kept");
        BytesOf body("kept");
        EXPECT_EQ(MessageParser::SplitHTTPResponse(BytesOf(test.sReceived), header, body), test.bSplit);
        EXPECT_STREQ(header.GetBuffer(), test.pHeader);
        EXPECT_EQ(BufferText(body), test.sBody);
    }
}

// The outputs may be reused without clearing: the second call replaces "ab" with "abcd" and does
// not append to it.
TEST(HTTPResponseTest, KeepsAHeaderOfTheSameLengthAndRefillsTheBody)
{
    String header("HTTP/1.0 200 OK\r\n\r\n");
    Buffer body;
    ASSERT_TRUE(MessageParser::SplitHTTPResponse(BytesOf("HTTP/1.0 200 OK\r\n\r\nab"), header, body));
    ASSERT_TRUE(MessageParser::SplitHTTPResponse(BytesOf("HTTP/1.0 200 OK\r\n\r\nabcd"), header, body));
    EXPECT_EQ(BufferText(body), "abcd");
}

TEST(HTTPResponseTest, StatusComesFromTheStatusLine)
{
    struct Case
    {
        const char* pHeader;
        // 1 for the success and redirect codes listed here, 0 for the others. This is not the code
        // itself, which an int32 output receives.
        uint8 iAccepted;
    };
    // Only the first line decides, so "200 OK" in a later field does not rescue a 500 or 403. The
    // code must be exactly three digits, which rules out 2000 and 20, and the reason text is not
    // looked at. A line without a code still counts as read and gives 0.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n", 1},
        {"HTTP/1.1 204 No Content\r\n\r\n", 1},
        {"HTTP/1.0 206 Partial Content\r\n\r\n", 1},
        {"HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\n\r\n", 1},
        {"HTTP/1.0 302 Found\r\n\r\n", 1},
        {"HTTP/1.0 302 forced.302\r\n\r\n", 1},
        {"HTTP/1.0 307 Temporary Redirect\r\n\r\n", 1},
        {"HTTP/1.0 200\r\n\r\n", 1},
        {"HTTP/1.0 404 Not Found\r\n\r\n", 0},
        {"HTTP/1.0 500 Internal Server Error\r\nX-Note: 200 OK\r\n\r\n", 0},
        {"HTTP/1.0 403 Forbidden\r\nSet-Cookie: s=200 OK\r\n\r\n", 0},
        {"X 200 OK\r\n\r\n", 0},
        {"HTTP/1.0 2000 OK\r\n\r\n", 0},
        {"HTTP/1.0 20 OK\r\n\r\n", 0},
        {"HTTP/1.0", 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pHeader);
        // Neither 0 nor 1, so a call that wrote nothing would fail the comparison.
        uint8 accepted = 7;
        EXPECT_TRUE(MessageParser::GetHTTPHeaderField(test.pHeader, MessageParser::kHTTPFieldStatus, &accepted));
        EXPECT_EQ(accepted, test.iAccepted);
    }
}

TEST(HTTPResponseTest, CookiesKeepTheFirstPairOfEachLine)
{
    String cookies;
    ASSERT_TRUE(MessageParser::GetHTTPHeaderField("HTTP/1.0 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: \"b=2\"\r\n\r\n",
                                                  MessageParser::kHTTPFieldCookies, &cookies));
    // Attributes after the first ';' and quotes around the pair are dropped. Each pair ends with
    // "; ", the form in which the request tests pass cookies to the message builder.
    EXPECT_STREQ(cookies.GetBuffer(), "a=1; b=2; ");

    String none;
    // A Set-Cookie line without a colon holds no pair, and with no pair found the call reports the
    // field as absent.
    EXPECT_FALSE(MessageParser::GetHTTPHeaderField("HTTP/1.0 200 OK\r\nSet-Cookie\r\n\r\n", MessageParser::kHTTPFieldCookies, &none));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(HTTPResponseTest, TextFieldsAndLengths)
{
    const String header("HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n"
                        "ETag: \"abc-1\"\r\nTransfer-Encoding: chunked\r\n\r\n");
    int32 length = 0;
    ASSERT_TRUE(MessageParser::GetHTTPHeaderField(header, MessageParser::kHTTPFieldContentLength, &length));
    EXPECT_EQ(length, 1234);
    String modified;
    ASSERT_TRUE(MessageParser::GetHTTPHeaderField(header, MessageParser::kHTTPFieldLastModified, &modified));
    EXPECT_STREQ(modified.GetBuffer(), "Wed, 21 Oct 2015 07:28:00 GMT");
    String tag;
    ASSERT_TRUE(MessageParser::GetHTTPHeaderField(header, MessageParser::kHTTPFieldETag, &tag));
    // The quotes around the tag are not part of the result.
    EXPECT_STREQ(tag.GetBuffer(), "abc-1");
    uint8 chunked = 0;
    ASSERT_TRUE(MessageParser::GetHTTPHeaderField(header, MessageParser::kHTTPFieldChunked, &chunked));
    EXPECT_EQ(chunked, 1);
    // The name transfer-coding is read as the same field. `chunked` still holds 1 from the call
    // before, so the 0 must have been written by this one.
    ASSERT_TRUE(MessageParser::GetHTTPHeaderField("transfer-coding: gzip\r\n\r\n", MessageParser::kHTTPFieldChunked, &chunked));
    EXPECT_EQ(chunked, 0);
}

// Field names have no case, and chunked must be the last coding; a name inside another field's
// value is not a field.
TEST(HTTPResponseTest, ChunkedIsTheLastCodingOfTheFieldLine)
{
    const struct
    {
        const char* pHeader;
        int iChunked; // -1: no field
    } cases[] = {
        {"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n", 1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding : gzip, chunked \r\n\r\n", 1},
        {"HTTP/1.1 200 OK\nTRANSFER-ENCODING:chunked\n\n", 1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: notchunked\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nX-Note: Transfer-Encoding: chunked\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding-Note: chunked\r\n\r\n", -1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pHeader);
        uint8 chunked = 7;
        EXPECT_EQ(MessageParser::GetHTTPHeaderField(test.pHeader, MessageParser::kHTTPFieldChunked, &chunked), test.iChunked >= 0);
        // For an absent field only the return value is checked, not what became of the output.
        if (test.iChunked >= 0)
        {
            EXPECT_EQ(chunked, test.iChunked);
        }
    }
}

TEST(HTTPResponseTest, MissingAndHostileFieldsAreAbsent)
{
    struct Case
    {
        const char* pHeader;
    };
    // The value must be digits only and fit an int32: 2147483648 is one too many, and 2147483647
    // is accepted below. In the first row the colon belongs to the next line and must not be taken
    // for this field's.
    const Case lengths[] = {
        {"Content-Length 12\r\nX: 1\r\n\r\n"}, {"Content-Length: -5\r\n\r\n"},        {"Content-Length: 99999999999\r\n\r\n"},
        {"Content-Length: 2147483648\r\n\r\n"}, {"Content-Length: 12abc\r\n\r\n"},   {"Content-Length: \r\n\r\n"},
        {"HTTP/1.0 200 OK\r\n\r\n"},
    };
    for (const Case& test : lengths)
    {
        SCOPED_TRACE(test.pHeader);
        int32 length = 77;
        EXPECT_FALSE(MessageParser::GetHTTPHeaderField(test.pHeader, MessageParser::kHTTPFieldContentLength, &length));
        // A refused length leaves the output alone, so a caller's default survives.
        EXPECT_EQ(length, 77);
    }
    int32 largest = 0;
    EXPECT_TRUE(MessageParser::GetHTTPHeaderField("Content-Length: 2147483647\r\n", MessageParser::kHTTPFieldContentLength, &largest));
    EXPECT_EQ(largest, 2147483647);
    int32 code = 0;
    EXPECT_TRUE(MessageParser::GetHTTPHeaderField("HTTP/1.1 206 Partial Content\r\n\r\n", MessageParser::kHTTPFieldStatus, &code));
    EXPECT_EQ(code, 206);
    // With an int32 output a malformed code makes the call fail, where the uint8 output gives true
    // and 0.
    EXPECT_FALSE(MessageParser::GetHTTPHeaderField("HTTP/1.1 2060 Partial\r\n\r\n", MessageParser::kHTTPFieldStatus, &code));

    uint8 flag = 0;
    int32 number = 0;
    String text;
    EXPECT_FALSE(MessageParser::GetHTTPHeaderField("", MessageParser::kHTTPFieldStatus, &flag));
    // The cast gives the null pointer the output type that would otherwise suit a status.
    EXPECT_FALSE(MessageParser::GetHTTPHeaderField("HTTP/1.0 200 OK\r\n", MessageParser::kHTTPFieldStatus, static_cast<uint8*>(nullptr)));
    // An output of the wrong type is refused even though the field is there: a tag is no number,
    // and a status is not given as text.
    EXPECT_FALSE(MessageParser::GetHTTPHeaderField("Content-Length: 1\r\n", MessageParser::kHTTPFieldETag, &number));
    EXPECT_FALSE(MessageParser::GetHTTPHeaderField("ETag: x\r\n", MessageParser::kHTTPFieldStatus, &text));
}

// Both parts are needed: a Location in a 200 is ignored, and a 301 without one gives no target.
TEST(HTTPResponseTest, RedirectTargetsOnlyForRedirects)
{
    String location;
    ASSERT_TRUE(MessageParser::GetHTTPRedirectLocation("HTTP/1.0 302 Found\r\nLocation: http://h/next\r\n\r\n", location));
    EXPECT_STREQ(location.GetBuffer(), "http://h/next");
    String other;
    EXPECT_FALSE(MessageParser::GetHTTPRedirectLocation("HTTP/1.0 200 OK\r\nLocation: http://h/next\r\n\r\n", other));
    EXPECT_FALSE(MessageParser::GetHTTPRedirectLocation("HTTP/1.0 301 Moved Permanently\r\n\r\n", other));
}

TEST(HTTPResponseTest, ChunkedBodies)
{
    struct Case
    {
        const char* pName;
        std::string sBody;
        int iResult;
        std::string sData;
        uint32 iLimit;
    };
    // Data decoded before a refusal or a wait stays in the output. With a limit of 12 the first
    // chunk of 8 is kept, and the second is refused because 8 + 8 = 16. After the last chunk the
    // result stays 0 until the empty line that ends the trailer. The size line without an end is
    // refused instead of being waited for.
    const Case cases[] = {
        {"two chunks", "4\r\nWiki\r\n5;ext=1\r\npedia\r\n0\r\n\r\n", 1, "Wikipedia", 1024},
        {"line feeds and a trailer", "3\nabc\n0\nX-T: 1\n\n", 1, "abc", 1024},
        {"upper-case size", "A\r\n0123456789\r\n0\r\n\r\n", 1, "0123456789", 1024},
        {"waiting for data", "4\r\nWi", 0, "Wi", 1024},
        {"waiting for the last chunk", "4\r\nWiki\r\n", 0, "Wiki", 1024},
        {"waiting for the trailer's end", "1\r\nx\r\n0\r\n", 0, "x", 1024},
        {"size without digits", "zz\r\nabc\r\n", -1, "", 1024},
        {"chunk without its line end", "2\r\nabc\r\n0\r\n\r\n", -1, "ab", 1024},
        {"huge size", "FFFFFFFFFFFFFFFF\r\n", -1, "", 1024},
        {"past the limit", "8\r\n12345678\r\n8\r\n12345678\r\n0\r\n\r\n", -1, "12345678", 12},
        {"endless size line", std::string(2000, '1'), -1, "", 1u << 30},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        Buffer out;
        EXPECT_EQ(MessageParser::DecodeHTTPChunkedBody(BytesOf(test.sBody), out, test.iLimit), test.iResult);
        EXPECT_EQ(BufferText(out), test.sData);
    }
}

TEST(HTTPResponseTest, URLsGiveHostPortAndScheme)
{
    struct Case
    {
        const char* pURL;
        const char* pHost;
        uint32 iPort;
        bool bHTTPS;
        // The expected return value: true when nothing follows the host, the case in which a GET
        // sends the whole URL as its target.
        bool bNoPath;
    };
    // The port defaults to 80, or 443 for https, whose name has no case; a URL without a scheme
    // counts as http. An empty port or one past 65535 gives 0 and not the default, so a caller can
    // tell it from a missing one. A colon after the first slash belongs to the path.
    const Case cases[] = {
        {"http://example.org", "example.org", 80, false, true},
        {"HTTPS://secure.net:8443/a", "secure.net", 8443, true, false},
        {"https://secure.net/a", "secure.net", 443, true, false},
        {"http://h:/x", "h", 0, false, false},
        {"http://h:99999/x", "h", 0, false, false},
        {"host.only/p", "host.only", 80, false, false},
        {"http://h/p:1", "h", 80, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pURL);
        String host;
        // No row expects 1, so a port that was never written shows up.
        uint32 port = 1;
        bool https = false;
        EXPECT_EQ(ParseURL(test.pURL, host, port, https), test.bNoPath);
        EXPECT_STREQ(host.GetBuffer(), test.pHost);
        EXPECT_EQ(port, test.iPort);
        EXPECT_EQ(https, test.bHTTPS);
    }
}
}
}
