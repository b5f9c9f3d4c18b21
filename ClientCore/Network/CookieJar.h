#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// The cookies one host set, with the attributes that decide where they go: the domain they cover
// (none: only that host), the path, when they end and whether they may travel only over https.
// HttpOnly has no meaning here (no page script reads cookies), so it is read and dropped.
class CookieJar
{
public:
    // Kept per host, and bytes per cookie (name, value and attributes), as the cookie standard's minimums.
    static constexpr uint32 kMaxCookies = 50;
    static constexpr uint32 kMaxCookieSize = 4096;

    struct Cookie
    {
        EngineCore::String sName;
        EngineCore::String sValue;
        EngineCore::String sPath;
        // Lower case, without a leading "."; empty for a cookie of the setting host alone.
        EngineCore::String sDomain;
        // Seconds since 1970 after which the cookie is gone; 0 for a cookie that lasts the session.
        int64 iExpires = 0;
        bool bSecure = false;
    };

    // Takes every "Set-Cookie" line of a response header to a request to `host` for `requestPath`
    // (the URL's path, "/" when it has none), at `now` (seconds since 1970). A Domain the host does
    // not belong to, or one that is a single label or a public suffix (unless it is the host itself,
    // which keeps the cookie to itself), drops the cookie.
    void Store(const EngineCore::String& responseHeader, const EngineCore::String& requestPath, const EngineCore::String& host, int64 now);
    // The "name=value; " items that a request for `path` to the host that set them carries: only
    // live cookies whose path covers it, and Secure ones only when the request goes over https.
    EngineCore::String GetCookieText(const EngineCore::String& path, bool https, int64 now) const;
    // The same for a request to another host: only the cookies whose domain covers `host`.
    EngineCore::String GetDomainCookieText(const EngineCore::String& host, const EngineCore::String& path, bool https, int64 now) const;
    // Drops the domain cookies that `newer` holds too (same name, domain and path): one host's new
    // value replaces what another host of the domain set.
    void ForgetReplacedBy(const CookieJar& newer);
    uint32 GetCount() const { return aCookies.GetCount(); }

    // The path of an http or https URL: from the first "/" after the host to the query, "/" when none.
    static EngineCore::String GetURLPath(const EngineCore::String& url);
    // A cookie date (the lenient reading of the cookie standard); false when it is no date.
    static bool ParseDate(const char* text, uint32 length, int64& time);

    // The host is the domain or one of its subdomains (compared without case); an IP address is
    // only itself.
    static bool DomainMatches(const EngineCore::String& host, const EngineCore::String& domain);

private:
    void StoreLine(const char* line, uint32 length, const EngineCore::String& requestPath, const EngineCore::String& host, int64 now);
    // Takes the Domain attribute's value for a cookie set by `host`; false when the cookie must go.
    static bool AcceptDomain(const EngineCore::String& value, const EngineCore::String& host, EngineCore::String& domain);
    EngineCore::String MakeCookieText(const EngineCore::String* host, const EngineCore::String& path, bool https, int64 now) const;

    EngineCore::Array<Cookie> aCookies;
};
}
