// The HTTP client's rules that need no peer: cookie jars, redirect targets, settings and post data.
#include "ClientCore/Network/CookieJar.h"
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTPRequest.h"
#include "ClientCore/Network/NetworkInfos.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;
using EngineCore::String;

// The size is passed explicitly, so the bytes need no terminating zero and a zero byte inside them
// would be kept.
std::string Text(const Buffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()); }

// Each row builds a response header, stores it in a fresh jar at a fixed time, then asks that jar
// for the text of a later request, so no row can see another's cookies.
TEST(HTTPRules, CookiesKeepTheirPathExpiryAndSecureFlag)
{
    // A fixed time passed to both the store and the lookup keeps the expiry rows independent of
    // the machine's clock. It lies between the 1970 and 2100 dates used below, which makes one of
    // them past and the other future.
    constexpr int64 kNow = 1700000000;
    const struct
    {
        const char* pName;
        const char* pSet; // "Set-Cookie" values, "|" between lines, set by a response to /dir/page
        // Path of the later request that asks for cookies, not the Path attribute of the cookie.
        const char* pPath;
        bool bHTTPS;
        int64 iLater; // seconds after the store
        // The exact text expected, order included. Every pair ends in "; ", even the last one, and
        // an empty string means that no cookie is sent.
        const char* pSent;
    } cases[] = {
        {"none", "", "/", false, 0, ""},
        {"no pair", "noequals; Path=/", "/", false, 0, ""},
        {"empty name", "=1", "/", false, 0, ""},
        {"quoted pair", "\"a=1\"", "/dir/page", false, 0, "a=1; "},
        {"default path is the folder", "a=1", "/other", false, 0, ""},
        {"default path covers its folder", "a=1", "/dir/x", false, 0, "a=1; "},
        {"path prefix only at a slash", "a=1; Path=/di", "/dir/x", false, 0, ""},
        {"path with its trailing slash", "a=1; path=/dir/", "/dir/x", false, 0, "a=1; "},
        {"a path not beginning with / is the default", "a=1; Path=x", "/dir/x", false, 0, "a=1; "},
        {"longer paths first", "a=1; Path=/|b=2; Path=/dir", "/dir/x", false, 0, "b=2; a=1; "},
        {"same name and path replaces", "a=1; Path=/|a=2; Path=/", "/", false, 0, "a=2; "},
        {"same name, other path stays", "a=1; Path=/|a=2; Path=/dir", "/dir", false, 0, "a=2; a=1; "},
        {"secure over https", "s=1; Secure; Path=/", "/", true, 0, "s=1; "},
        {"secure never over http", "s=1; SECURE; Path=/|p=2; Path=/", "/", false, 0, "p=2; "},
        {"max-age alive", "a=1; Max-Age=10; Path=/", "/", false, 9, "a=1; "},
        {"max-age ended", "a=1; Max-Age=10; Path=/", "/", false, 10, ""},
        {"max-age zero deletes", "a=1; Path=/|a=2; Max-Age=0; Path=/", "/", false, 0, ""},
        {"max-age negative deletes", "a=1; Path=/|a=; max-age=-1; Path=/", "/", false, 0, ""},
        {"max-age not a number is ignored", "a=1; Max-Age=1x; Path=/", "/", false, 1000000, "a=1; "},
        {"expires in the past deletes", "a=1; Path=/|a=2; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/", "/", false, 0, ""},
        {"expires in the future", "a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/", "/", false, 1000000, "a=1; "},
        {"max-age wins over expires", "a=1; Max-Age=5; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/", "/", false, 6, ""},
        {"an unreadable date lasts the session", "a=1; Expires=soon; Path=/", "/", false, 1000000, "a=1; "},
        {"httponly is read and dropped", "a=1; HttpOnly; Path=/", "/", false, 0, "a=1; "},
        {"control bytes are refused", "a=1\x01; Path=/", "/", false, 0, ""},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pName);
        std::string header = "HTTP/1.1 200 OK\r\n";
        std::string set = item.pSet;
        // Cuts the row at each bar into one Set-Cookie line per piece. For "a=1; Path=/|b=2;
        // Path=/dir" the bar is at 11, so the first piece is 11 characters long and the next
        // starts at 12; no further bar is found, the rest is taken and npos ends the loop. The
        // check for an empty set keeps the "none" row from adding a Set-Cookie line with no value.
        for (size_t at = 0; !set.empty() && at != std::string::npos;)
        {
            const size_t bar = set.find('|', at);
            header += "Set-Cookie: " + set.substr(at, bar == std::string::npos ? bar : bar - at) + "\r\n";
            at = bar == std::string::npos ? bar : bar + 1;
        }
        header += "\r\n";
        CookieJar jar;
        // The response path matters only where a cookie has no usable Path of its own: /dir/page
        // then gives /dir, which covers /dir/x but not /other.
        jar.Store(String(header.c_str()), String("/dir/page"), String("www.example.com"), kNow);
        // Expiry is exclusive: with Max-Age=10 the cookie is still sent 9 seconds after the store
        // and is gone at 10.
        const String sent = jar.GetCookieText(String(item.pPath), item.bHTTPS, kNow + item.iLater);
        // An empty result is compared through a literal, so the check does not depend on what
        // GetBuffer returns for an empty String.
        EXPECT_STREQ(sent.IsEmpty() ? "" : sent.GetBuffer(), item.pSent);
    }
}

// The first three dates write the same instant in three layouts and must give the same number. The
// fourth has no weekday, a lower-case month and a one-digit hour, and is still read. Day 32, hour
// 24, the year 1600, a missing time and empty text are refused.
TEST(HTTPRules, CookieDatesAndURLPaths)
{
    const struct
    {
        const char* pDate;
        int64 iTime; // -1: no date
    } dates[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"06 nov 2069 8:49:37", 3150953377},
        {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
        {"Sun, 06 Nov 1600 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994", -1},
        {"", -1},
    };
    for (const auto& item : dates)
    {
        SCOPED_TRACE(item.pDate);
        int64 time = -1;
        // The length goes in separately, and the return value alone says whether a date was read.
        EXPECT_EQ(CookieJar::ParseDate(item.pDate, uint32(std::strlen(item.pDate)), time), item.iTime != -1);
        // After a refusal the output is deliberately left unchecked, so callers should look at the
        // result before using the time.
        if (item.iTime != -1)
        {
            EXPECT_EQ(time, item.iTime);
        }
    }
    // The path ends at the first ? or #, so the slash inside "?q=/z" does not count, and a URL
    // with no path at all gives "/".
    const struct
    {
        const char* pURL;
        const char* pPath;
    } urls[] = {{"http://a.test", "/"}, {"http://a.test/", "/"}, {"https://a.test:8/x/y?q=/z", "/x/y"}, {"http://a.test/x#f", "/x"}};
    for (const auto& item : urls)
        EXPECT_STREQ(CookieJar::GetURLPath(String(item.pURL)).GetBuffer(), item.pPath) << item.pURL;
}

// A Domain the setting host belongs to shares the cookie with the domain's other hosts; one it does
// not belong to, a single label or a public suffix never does, and an address belongs to no domain.
TEST(HTTPRules, ACookiesDomainDecidesWhichOtherHostsGetIt)
{
    const struct
    {
        const char* pName;
        const char* pHost;
        // A Domain that is refused drops the whole cookie, so the setting host gets nothing back
        // either. An empty Domain, or a host that names itself as a single label or an address,
        // instead leaves a cookie for that host alone.
        const char* pSet;
        const char* pOwn;    // what the setting host is sent
        const char* pOther;  // the host asking besides
        const char* pShared; // what that one is sent
    } cases[] = {
        {"a sibling of the domain", "login.example.com", "sid=1; Domain=example.com", "sid=1; ", "data.example.com", "sid=1; "},
        {"the domain itself", "login.example.com", "sid=1; Domain=example.com", "sid=1; ", "example.com", "sid=1; "},
        {"a leading dot and capitals", "login.example.com", "sid=1; Domain=.Example.COM", "sid=1; ", "DATA.example.com", "sid=1; "},
        {"another domain", "login.example.com", "sid=1; Domain=example.com", "sid=1; ", "evil.com", ""},
        {"a name that only ends alike", "login.example.com", "sid=1; Domain=example.com", "sid=1; ", "badexample.com", ""},
        {"no domain: the host alone", "login.example.com", "sid=1", "sid=1; ", "data.example.com", ""},
        {"a domain the host is not in", "evil.com", "sid=1; Domain=example.com", "", "data.example.com", ""},
        {"a public suffix", "login.example.com", "sid=1; Domain=com", "", "evil.com", ""},
        {"a public suffix of two labels", "a.b.co.uk", "sid=1; Domain=co.uk", "", "c.co.uk", ""},
        {"a single label named by itself stays with it", "localhost", "sid=1; Domain=localhost", "sid=1; ", "a.localhost", ""},
        {"an empty domain: the host alone", "login.example.com", "sid=1; Domain=", "sid=1; ", "data.example.com", ""},
        {"an address's last numbers", "127.1.0.1", "sid=1; Domain=0.1", "", "127.2.0.1", ""},
        {"an address's last numbers after a dot", "127.1.0.1", "sid=1; Domain=.0.1", "", "127.2.0.1", ""},
        {"an address named by itself", "127.1.0.1", "sid=1; Domain=127.1.0.1", "sid=1; ", "127.2.0.1", ""},
        {"an IPv6 address's last numbers", "::ffff:127.1.0.1", "sid=1; Domain=0.1", "", "::ffff:127.2.0.1", ""},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pName);
        CookieJar jar;
        // Path=/ is added to every row so that only the domain decides the outcome. The header has
        // no status line or closing blank line here, so Store has to find cookie lines without
        // them.
        jar.Store(String((std::string("Set-Cookie: ") + item.pSet + "; Path=/\r\n").c_str()), String("/"), String(item.pHost), 0);
        // This lookup takes no host: a jar holds the cookies set by one host, and this is what
        // that host gets back, shared or not.
        const String own = jar.GetCookieText(String("/"), false, 0);
        EXPECT_STREQ(own.IsEmpty() ? "" : own.GetBuffer(), item.pOwn);
        // Asks the setting host's jar on behalf of a different host, so only cookies with an
        // accepted Domain may appear. The row without a Domain shows the difference: "sid=1; "
        // above, nothing here.
        const String shared = jar.GetDomainCookieText(String(item.pOther), String("/"), false, 0);
        EXPECT_STREQ(shared.IsEmpty() ? "" : shared.GetBuffer(), item.pShared);
    }

    // A host's new value for the domain replaces another host's.
    CookieJar first, second;
    // One cookie is shared through the domain and one belongs to the host alone, to show that only
    // the shared kind can be replaced from another jar.
    first.Store(String("Set-Cookie: sid=1; Domain=example.com; Path=/\r\nSet-Cookie: own=1; Path=/\r\n"), String("/"), String("a.example.com"), 0);
    second.Store(String("Set-Cookie: sid=2; Domain=example.com; Path=/\r\n"), String("/"), String("b.example.com"), 0);
    // Both jars hold sid for the same domain and path, so the older jar gives its copy up. Its
    // host-only cookie has no counterpart in the other jar and stays.
    first.ForgetReplacedBy(second);
    EXPECT_STREQ(first.GetCookieText(String("/"), false, 0).GetBuffer(), "own=1; ");
}

// More cookies than a host may keep push out the oldest; one too large is not kept.
TEST(HTTPRules, ACookieJarHasItsLimits)
{
    CookieJar jar;
    std::string header;
    // The bound is inclusive on purpose: it writes one cookie more than the limit, c0 being the
    // first and so the oldest.
    for (uint32 i = 0; i <= CookieJar::kMaxCookies; ++i)
        header += "Set-Cookie: c" + std::to_string(i) + "=1; Path=/\r\n";
    jar.Store(String(header.c_str()), String("/"), String("www.example.com"), 0);
    EXPECT_EQ(jar.GetCount(), CookieJar::kMaxCookies);
    // All cookies arrive in one Store with the same time, so age here means order of arrival. The
    // "=" in the search text keeps names such as c01 from matching.
    EXPECT_EQ(std::string(jar.GetCookieText(String("/"), false, 0).GetBuffer()).find("c0="), std::string::npos);

    for (uint32 size : {CookieJar::kMaxCookieSize, CookieJar::kMaxCookieSize + 1})
    {
        CookieJar one;
        // " big=" is 5 characters, so the text after the colon is exactly size characters long.
        // The leading space counts towards the limit: at kMaxCookieSize the cookie is kept, one
        // character more and it is refused.
        const std::string line = " big=" + std::string(size - 5, 'v');
        one.Store(String(("Set-Cookie:" + line + "\r\n").c_str()), String("/"), String("www.example.com"), 0);
        EXPECT_EQ(one.GetCount(), size <= CookieJar::kMaxCookieSize ? 1u : 0u) << size;
    }
}

// The rows cover how a target is resolved and when it is refused; the loop after them covers the
// limit on a chain of redirects.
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
        // The create functions return a raw pointer that the caller owns, hence the unique_ptr.
        std::unique_ptr<HTTPRequest> request(HTTPRequest::CreateGet(item.pFrom, String(), String()));
        ASSERT_NE(request, nullptr);
        String url;
        EXPECT_EQ(request->ResolveRedirect(item.pTarget, url), item.pURL ? HTTPRequest::kRedirectFollowed : HTTPRequest::kRedirectDowngrade);
        // A refused redirect has no URL to compare, so the output is checked only for followed
        // ones.
        if (item.pURL)
        {
            EXPECT_STREQ(url.GetBuffer(), item.pURL);
        }
    }

    std::unique_ptr<HTTPRequest> request(HTTPRequest::CreateGet("http://a.test/", String(), String()));
    // Follows a chain of kMaxRedirects hops, each request made from the one before. The count has
    // to travel with CreateRedirect; if a new request started again from zero, the check after the
    // loop would fail.
    for (uint32 hop = 1; hop <= HTTPRequest::kMaxRedirects; ++hop)
    {
        String url;
        ASSERT_EQ(request->ResolveRedirect("/next", url), HTTPRequest::kRedirectFollowed) << hop;
        // The argument is evaluated before reset deletes the old request, so the old one is still
        // alive while the new one is built from it.
        request.reset(HTTPRequest::CreateRedirect(*request, url, String(), String()));
        ASSERT_NE(request, nullptr);
    }
    String url;
    // The same target was accepted on every hop before, so only the length of the chain can cause
    // this refusal.
    EXPECT_EQ(request->ResolveRedirect("/next", url), HTTPRequest::kRedirectTooMany);
}

TEST(HTTPRules, APostRedirectedToAnotherServerLosesItsBodyAndCookies)
{
    Buffer post;
    // 9 is the length of "secret=42", without the terminating zero.
    post.AddData(9, "secret=42");
    std::unique_ptr<HTTPRequest> request(HTTPRequest::CreatePost("http://a.test/form", "id=7", String(), post));
    ASSERT_NE(request, nullptr);
    const std::string sent = Text(request->oIOBuffer);
    EXPECT_NE(sent.find("Cookie: id=7"), std::string::npos);
    // The body comes last in the request, so the final 9 bytes must be the post data unchanged.
    EXPECT_EQ(sent.substr(sent.size() - 9), "secret=42");

    // The host is unchanged, so the request stays a post; the cookies to send are again supplied
    // by the caller.
    std::unique_ptr<HTTPRequest> same(HTTPRequest::CreateRedirect(*request, "http://a.test/again", "id=7", String()));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->iKind, uint32(HTTPRequest::kKindPost));
    // rfind with position 0 can match only at the very start, which makes this a "begins with"
    // test.
    EXPECT_EQ(Text(same->oIOBuffer).rfind("POST /again HTTP/1.0\r\nHost: a.test\r\n", 0), 0u);

    // The caller passes no cookies for the new host, so the checks below show that neither the
    // first request's "id=7" nor its body is carried over.
    std::unique_ptr<HTTPRequest> other(HTTPRequest::CreateRedirect(*request, "http://b.test/landing", String(), String()));
    ASSERT_NE(other, nullptr);
    // Without its body the request cannot stay a post, so it turns into a get.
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
    // Zero becomes 1, a negative count is taken by its magnitude, and anything above 8 is cut to
    // 8.
    for (const auto& [given, kept] : {std::pair{0, 1}, {-3, 3}, {100, 8}, {8, 8}, {9, 8}})
    {
        http.SetMaxConnections(given);
        EXPECT_EQ(http.GetMaxConnections(), kept) << given;
    }
    // The network manager forwards the count as given, before and after its HTTP manager is made.
    for (const auto& [given, kept] : {std::pair{int16(-3), 3}, {int16(0), 1}, {int16(5), 5}, {int16(-100), 8}})
    {
        network.SetMaxHTTPConnections(given);
        EXPECT_EQ(http.GetMaxConnections(), kept) << given;
        NetworkManager later;
        // The count is set before Initialize, so the network manager has to hold it until the HTTP
        // manager exists and then hand it on. -100 must still end up as 8 by this route.
        later.SetMaxHTTPConnections(given);
        later.Initialize(nullptr, nullptr);
        EXPECT_EQ(later.GetHTTPConnectionManager()->GetMaxConnections(), kept) << given;
    }
    http.AddPostValue("a", "1", 0);
    // A value with an empty name adds nothing, not even a separator, so the next one is joined by
    // a single "&".
    http.AddPostValue("", "skipped", 0);
    Buffer raw;
    raw.AddData(3, "x&y");
    // A raw value goes in byte for byte: its own "&" is not escaped and reads like a separator in
    // the result.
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
    // The lambda captures nothing, since it has to convert to a plain function pointer; the
    // counter reaches it through the user pointer instead.
    request->oCallbacks.pDataUser1 = &calls;
    request->oCallbacks.pfnData = [](const uint8*, int32, uint32, bool, const String&, void* user, void*) -> int32 {
        ++*static_cast<int*>(user);
        return 0;
    };
    // On a fresh request the callback must not run at all. Its 0 would otherwise be taken as
    // "done" and complete the request before any answer had come.
    EXPECT_FALSE(request->DeliverData());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(request->bComplete);
    // A failure is told even before the response began.
    request->bStatusAccepted = false;
    // With the status refused, the callback runs exactly once although no response data has
    // arrived, so the caller learns of the failure.
    EXPECT_TRUE(request->DeliverData());
    EXPECT_EQ(calls, 1);
}

TEST(HTTPRules, LogsNeverShowAQuery)
{
    // The text is cut at the first ? or #, which keeps values such as the pwd in the first row out
    // of logs. A URL with neither passes through unchanged.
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
