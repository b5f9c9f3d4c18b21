// The HTTP client's rules that need no peer: cookie jars, redirect targets, settings and post data.
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTPRequest.h"
#include "ClientCore/Network/NetworkInfos.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;
using EngineCore::String;

std::string Text(const Buffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()); }

TEST(HTTPRules, CookiesMergeByTheirWholeName)
{
    const struct
    {
        const char* pJar;
        const char* pReceived;
        const char* pMerged;
    } cases[] = {
        {"", "a=1; ", "a=1; "},
        {"a=1; ", "a=2; ", "a=2; "},
        {"ab=1; a=2; ", "a=3; ", "ab=1; a=3; "},
        {"a=1; b=2; ", "b=3; c=4; ", "a=1; b=3; c=4; "},
        {"xa=1; ", "a=2; ", "xa=1; a=2; "},
        {"a=1; ", "noequals; ", "a=1; "},
        {"a=1; ", "", "a=1; "},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.pJar) + " + " + item.pReceived);
        String jar(item.pJar);
        NetworkInfos::MergeCookies(jar, String(item.pReceived));
        EXPECT_STREQ(jar.IsEmpty() ? "" : jar.GetBuffer(), item.pMerged);
    }
}

TEST(HTTPRules, RedirectTargetsStayOnHTTPSAndStopAfterTen)
{
    const struct
    {
        const char* pFrom;
        const char* pTarget;
        const char* pURL; // null: refused as a downgrade
    } cases[] = {
        {"http://a.test/dir/page", "/other", "http://a.test/other"},
        {"http://a.test:8080/dir/page", "other", "http://a.test:8080/other"},
        {"http://a.test/page", "https://b.test/x", "https://b.test/x"},
        {"https://a.test/page", "/x", "https://a.test/x"},
        {"https://a.test/page", "http://a.test/x", nullptr},
        {"https://a.test/page", "HTTP://a.test/x", nullptr},
        {"https://a.test/page", "HTTPS://b.test/x", "HTTPS://b.test/x"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.pFrom) + " -> " + item.pTarget);
        std::unique_ptr<HTTPRequest> request(HTTPRequest::CreateGet(item.pFrom, String(), String()));
        ASSERT_NE(request, nullptr);
        String url;
        EXPECT_EQ(request->ResolveRedirect(item.pTarget, url), item.pURL ? HTTPRequest::kRedirectFollowed : HTTPRequest::kRedirectDowngrade);
        if (item.pURL)
        {
            EXPECT_STREQ(url.GetBuffer(), item.pURL);
        }
    }

    std::unique_ptr<HTTPRequest> request(HTTPRequest::CreateGet("http://a.test/", String(), String()));
    for (uint32 hop = 1; hop <= HTTPRequest::kMaxRedirects; ++hop)
    {
        String url;
        ASSERT_EQ(request->ResolveRedirect("/next", url), HTTPRequest::kRedirectFollowed) << hop;
        request.reset(HTTPRequest::CreateRedirect(*request, url, String(), String()));
        ASSERT_NE(request, nullptr);
    }
    String url;
    EXPECT_EQ(request->ResolveRedirect("/next", url), HTTPRequest::kRedirectTooMany);
}

TEST(HTTPRules, APostRedirectedToAnotherServerLosesItsBodyAndCookies)
{
    Buffer post;
    post.AddData(9, "secret=42");
    std::unique_ptr<HTTPRequest> request(HTTPRequest::CreatePost("http://a.test/form", "id=7", String(), post));
    ASSERT_NE(request, nullptr);
    const std::string sent = Text(request->oIOBuffer);
    EXPECT_NE(sent.find("Cookie: id=7"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - 9), "secret=42");

    std::unique_ptr<HTTPRequest> same(HTTPRequest::CreateRedirect(*request, "http://a.test/again", "id=7", String()));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->iKind, uint32(HTTPRequest::kKindPost));
    EXPECT_EQ(Text(same->oIOBuffer).rfind("POST /again HTTP/1.0\r\nHost: a.test\r\n", 0), 0u);

    std::unique_ptr<HTTPRequest> other(HTTPRequest::CreateRedirect(*request, "http://b.test/landing", String(), String()));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->iKind, uint32(HTTPRequest::kKindGet));
    const std::string redirected = Text(other->oIOBuffer);
    EXPECT_EQ(redirected.rfind("GET /landing HTTP/1.0\r\nHost: b.test\r\n", 0), 0u) << redirected;
    EXPECT_EQ(redirected.find("secret"), std::string::npos);
    EXPECT_EQ(redirected.find("Cookie"), std::string::npos);
}

TEST(HTTPRules, ConnectionCountsClampAndPostValuesJoin)
{
    NetworkManager network;
    network.Initialize(nullptr, nullptr);
    HTTPConnectionManager& http = *network.GetHTTPConnectionManager();
    for (const auto& [given, kept] : {std::pair{0, 1}, {-3, 3}, {100, 8}, {8, 8}, {9, 8}})
    {
        http.SetMaxConnections(given);
        EXPECT_EQ(http.GetMaxConnections(), kept) << given;
    }
    http.AddPostValue("a", "1", 0);
    http.AddPostValue("", "skipped", 0);
    Buffer raw;
    raw.AddData(3, "x&y");
    http.AddPostRawValue("b", raw, 3, 0);
    EXPECT_EQ(Text(http.GetPostData()), "a=1&b=x&y");
    http.ClearPostData();
    EXPECT_EQ(http.GetPostData().GetDataSize(), 0u);
}

// A caller that answers "done" to an empty call must not end a request whose answer has not begun.
TEST(HTTPRules, NothingIsDeliveredBeforeTheResponseBegins)
{
    std::unique_ptr<HTTPRequest> request(HTTPRequest::CreateGet("http://a.test/", String(), String()));
    int calls = 0;
    request->oCallbacks.pDataUser1 = &calls;
    request->oCallbacks.pfnData = [](const uint8*, int32, uint32, bool, const String&, void* user, void*) -> int32 {
        ++*static_cast<int*>(user);
        return 0;
    };
    EXPECT_FALSE(request->DeliverData());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(request->bComplete);
    // A failure is told even before the response began.
    request->bStatusAccepted = false;
    EXPECT_TRUE(request->DeliverData());
    EXPECT_EQ(calls, 1);
}

TEST(HTTPRules, LogsNeverShowAQuery)
{
    for (const auto& [url, shown] : {std::pair{"http://a.test/login?user=x&pwd=y", "http://a.test/login"}, {"http://a.test/p#frag", "http://a.test/p"},
                                     {"http://a.test/plain", "http://a.test/plain"}})
    {
        String out;
        HTTPRequest::LoggableURL(url, out);
        EXPECT_STREQ(out.GetBuffer(), shown);
    }
}
}
}
