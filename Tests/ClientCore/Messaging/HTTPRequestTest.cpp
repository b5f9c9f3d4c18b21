/*
 * Compares whole HTTP/1.0 requests, byte for byte, with the texts expected from the message
 * builder. A request is made in two steps: one call builds the header lines (and, for a POST, the
 * body), a second puts the request line, Host and User-Agent before them and an empty line after
 * them. The header text is passed between the steps as a plain string, so a range line can be
 * added in between. The remaining tests cover form fields, which are encoded and joined in a
 * buffer, with a limit on the length of a name or value.
 */
#include "ClientCore/Messaging/MessageBuilder.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tests/Support/BufferText.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;
using EngineCore::String;

using Testing::BufferText;
using Testing::BytesOf;

struct GetCase
{
    const char* pName;
    const char* pURL;
    const char* pHost;
    const char* pCookies;
    const char* pReferer;
    // Ends the lines of the first step with LF instead of CR LF. The request line, Host,
    // User-Agent and the closing empty line keep CR LF either way.
    bool bLFMode;
    const char* pExpected;
};

// A URL with no path is sent whole as the request target. Empty cookies or an empty referer give
// no line at all. CR and LF are removed from the URL, host, cookies and referer, so "h\r\nX: 2"
// stays one Host line, "hX: 2", and cannot start a header of its own.
const GetCase kGetCases[] = {
    {"path and query", "http://example.org/a/b?c=1", "example.org", "", "", false,
     "GET /a/b?c=1 HTTP/1.0\r\nHost: example.org\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n"},
    {"no path after the host", "http://example.org", "example.org", "", "", false,
     "GET http://example.org HTTP/1.0\r\nHost: example.org\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n"},
    {"cookie then referer", "https://h.net/x", "h.net", "a=1; b=2; ", "file:///p/QelStartup.kpk", false,
     "GET /x HTTP/1.0\r\nHost: h.net\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nCookie: a=1; b=2; \r\n"
     "Referer: file:///p/QelStartup.kpk\r\n\r\n"},
    {"line-feed mode", "http://h/y", "h", "c=3; ", "", true,
     "GET /y HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\nConnection: close\nCookie: c=3; \n\r\n"},
    {"line ends in outside texts are dropped", "http://h/a\r\nX-Evil: 1", "h\r\nX: 2", "a=1\r\nSet: 1", "r\nInjected: 1", false,
     "GET /aX-Evil: 1 HTTP/1.0\r\nHost: hX: 2\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nCookie: a=1Set: 1\r\n"
     "Referer: rInjected: 1\r\n\r\n"},
};

TEST(HTTPRequestTest, GetRequestsAreExactTexts)
{
    for (const GetCase& test : kGetCases)
    {
        SCOPED_TRACE(test.pName);
        String headers;
        // The header text comes first, as the request call copies it in as it stands; the line-end
        // mode is not passed on to that call.
        MessageBuilder::BuildHTTPHeaders(test.pURL, test.pCookies, test.pReferer, test.bLFMode, headers);
        Buffer request;
        ASSERT_TRUE(MessageBuilder::BuildHTTPGetRequest(test.pURL, test.pHost, headers, &request));
        EXPECT_EQ(BufferText(request), test.pExpected);
    }
}

struct PostCase
{
    const char* pName;
    const char* pCookies;
    const char* pReferer;
    // The body as the caller gives it; it may open with header lines of its own, ended by an empty
    // line.
    const char* pBody;
    bool bLFMode;
    const char* pExpected;
};

// A body prefix ended by "\n\n" moves into the headers if its lines have the form of header
// fields, and Content-Length then counts only what follows: "X-Extra: 1\n\nname=value" sends 10.
// If a line has no colon, the whole text stays the body: "a=1\n\nb=2" sends 8. A Referer in the
// prefix takes the place of the caller's. The text "<soap:" switches the content type to XML even
// when it is not at the start. Unlike in a GET, the cookie line comes last.
const PostCase kPostCases[] = {
    {"form", "", "", "name=value", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: 10\r\n\r\nname=value"},
    {"soap anywhere", "k=v; ", "ref", "x<soap:Envelope/>", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nReferer: ref\r\nContent-Length: 17\r\nCookie: k=v; \r\n\r\n"
     "x<soap:Envelope/>"},
    {"header prefix", "", "", "X-Extra: 1\n\nname=value", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nX-Extra: 1\nContent-Length: 10\r\n\r\nname=value"},
    {"a line without a colon is no prefix", "", "", "a=1\n\nb=2", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: 8\r\n\r\na=1\n\nb=2"},
    {"the prefix's own referer", "", "mine", "Referer: theirs\nX-A: 1\n\nabc", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: theirs\nX-A: 1\nContent-Length: 3\r\n\r\nabc"},
    {"a refused prefix naming a referer still drops ours", "", "mine", "Referer: x\nbody\n\nrest", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: 21\r\n\r\nReferer: x\nbody\n\nrest"},
    {"an empty first line is no prefix", "", "", "\n\nq", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: 3\r\n\r\n\n\nq"},
    {"line-feed mode", "c=1; ", "r", "v=1", true,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\nConnection: close\nReferer: r\nContent-Length: 3\nCookie: c=1; \n\r\nv=1"},
    {"empty body", "", "", "", false,
     "POST /p HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
};

TEST(HTTPRequestTest, PostRequestsAreExactTexts)
{
    for (const PostCase& test : kPostCases)
    {
        SCOPED_TRACE(test.pName);
        String headers;
        Buffer body;
        // `body` receives the text without any moved prefix. The request must be built from this
        // pair, because the Content-Length in `headers` counts this body and not the input.
        MessageBuilder::BuildHTTPPostHeaders("http://h/p", test.pCookies, test.pReferer, BytesOf(test.pBody), test.bLFMode, headers, body);
        Buffer request;
        ASSERT_TRUE(MessageBuilder::BuildHTTPPostRequest("http://h/p", "h", headers, body, &request));
        EXPECT_EQ(BufferText(request), test.pExpected);
    }
}

TEST(HTTPRequestTest, MultipartUploadIsExactText)
{
    // The length is given because the first byte is NUL, which would end a plain C string at once.
    // The CR LF and 0xFF inside show that file bytes pass through unchanged, also in line-feed
    // mode.
    const std::string file("\x00\x01\r\n\xff", 5);
    struct Case
    {
        bool bLFMode;
        const char* pReferer;
        const char* pFileName;
        std::string sExpected;
    };
    // The mode also sets the line ends inside the body, and so its length. The second body has 7
    // line ends one byte shorter and a file name one byte longer ("aX: 1.bmp" against "shot.jpg"),
    // hence 178 - 7 + 1 = 172. Line ends are dropped from the file name, which would otherwise
    // break its part header.
    const Case cases[] = {
        {false, "ref", "shot.jpg",
         std::string("POST /up HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
                     "Referer: ref\r\nContent-Type: multipart/form-data; boundary=BrixFile\r\nConnection: close\r\n"
                     "Content-Length: 178\r\nCookie: s=1; \r\n\r\n"
                     "--BrixFile\r\nContent-Disposition: form-data; name=\"KXFile\"; filename=\"shot.jpg\"\r\n"
                     "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n") +
             file + "\r\n--BrixFile--\r\n"},
        {true, "", "a\r\nX: 1.bmp",
         std::string("POST /up HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
                     "Content-Type: multipart/form-data; boundary=BrixFile\nConnection: close\n"
                     "Content-Length: 172\nCookie: s=1; \n\r\n"
                     "--BrixFile\nContent-Disposition: form-data; name=\"KXFile\"; filename=\"aX: 1.bmp\"\n"
                     "Content-Type: application/octet-stream\nContent-Transfer-Encoding: binary\n\n") +
             file + "\n--BrixFile--\n"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pFileName);
        String headers;
        Buffer body;
        MessageBuilder::BuildHTTPMultipartFileBody("http://h/up", "s=1; ", test.pReferer, BytesOf(file), test.pFileName, test.bLFMode,
                                                   headers, body);
        Buffer request;
        ASSERT_TRUE(MessageBuilder::BuildHTTPPostRequest("http://h/up", "h", headers, body, &request));
        EXPECT_EQ(BufferText(request), test.sExpected);
        const std::string text = BufferText(body);
        // Measures the body itself, so the number in the expected text is not the only check on
        // the length.
        EXPECT_NE(std::string(headers.GetBuffer()).find("Content-Length: " + std::to_string(text.size())), std::string::npos);
    }
}

TEST(HTTPRequestTest, ResumedGetEndsItsRangeLineWithALineFeed)
{
    String headers;
    MessageBuilder::BuildHTTPHeaders("http://h/f", "", "", false, headers);
    // Must come after the headers are built and before the request, which adds the closing empty
    // line. The range is open-ended: 4096 asks for everything from that offset on.
    MessageBuilder::AppendHTTPRangeHeader(headers, 4096);
    Buffer request;
    ASSERT_TRUE(MessageBuilder::BuildHTTPGetRequest("http://h/f", "h", headers, &request));
    EXPECT_EQ(BufferText(request), "GET /f HTTP/1.0\r\nHost: h\r\nUser-Agent: Brix3D WebPlayer\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nRange: bytes=4096-\n\r\n");
}

TEST(HTTPRequestTest, RequestsNeedAnOutputBuffer)
{
    Buffer body;
    EXPECT_FALSE(MessageBuilder::BuildHTTPGetRequest("http://h/", "h", "", nullptr));
    EXPECT_FALSE(MessageBuilder::BuildHTTPPostRequest("http://h/", "h", "", body, nullptr));
}

TEST(HTTPRequestTest, FormValuesAreURLEncoded)
{
    Buffer post;
    EXPECT_TRUE(MessageBuilder::AddFormValue(post, "ENVNAME", "My Save"));
    EXPECT_TRUE(MessageBuilder::AddFormValue(post, "PLAYER", "42"));
    // '&' and '=' inside a name or value are escaped, so this value cannot add an ADMIN field of
    // its own.
    EXPECT_TRUE(MessageBuilder::AddFormValue(post, "a&b", "x=1&ADMIN=1"));
    EXPECT_TRUE(MessageBuilder::AddFormValue(post, "SAVE_ENVNAME", "1.5*-~\r\n%"));
    // The separating '&' is written only before the second and later fields. A space becomes '+',
    // while '.', '*', '-' and '_' stay as they are and '~' is escaped.
    EXPECT_EQ(BufferText(post), "ENVNAME=My+Save&PLAYER=42&a%26b=x%3D1%26ADMIN%3D1&SAVE_ENVNAME=1.5*-%7E%0D%0A%25");
}

// A field's name or value is taken up to the limit and refused, with a line and nothing appended, one
// byte past it.
TEST(HTTPRequestTest, FormFieldsAreBounded)
{
    constexpr uint32 kLimit = MessageBuilder::kMaxFormFieldLength;
    // Pins the limit, because the expected log line below spells out 1048577 and 1048576.
    static_assert(kLimit == 1u << 20);
    const String atLimit(std::string(kLimit, 'a').c_str());
    const String pastLimit(std::string(kLimit + 1, 'b').c_str());
    struct Case
    {
        const char* pName;
        // References, so that the rows do not copy the strings of a megabyte.
        const String& oName;
        const String& oValue;
        bool bTaken;
    };
    const String empty;
    const String login("LOGIN");
    const Case cases[] = {
        {"empty", empty, empty, true},
        {"value at the limit", login, atLimit, true},
        {"name at the limit", atLimit, empty, true},
        {"value past the limit", login, pastLimit, false},
        {"name past the limit", pastLimit, empty, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        EngineCore::Testing::LogRecorder log;
        Buffer post;
        // A field already in place shows that a refusal leaves earlier data alone and does not
        // append even the '&'.
        ASSERT_TRUE(post.AddData(3, "x=1"));
        EXPECT_EQ(MessageBuilder::AddFormValue(post, c.oName, c.oValue), c.bTaken);
        // The 2 is for '&' and '='. The letters used here encode to themselves, so the count of
        // characters is the count of bytes: "LOGIN" with the longest value adds 5 + 1048576 + 2.
        const uint32 added = c.oName.GetCharCount() + c.oValue.GetCharCount() + 2;
        EXPECT_EQ(post.GetDataSize(), c.bTaken ? 3 + added : 3u);
        if (c.bTaken)
            EXPECT_TRUE(log.Warnings().empty());
        else
            EXPECT_EQ(log.Warnings(), std::vector<std::string>{"HTTP form : field '" + std::string(EngineCore::LogName(c.oName).GetBuffer()) +
                                                               "' refused : 1048577 bytes, past the limit of 1048576"});
    }
}
}
}
