#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// One host's cookies with the attributes that decide where they go: the path they cover, when they
// end and whether they may travel only over https. Domain is not kept: a jar belongs to one exact
// host. HttpOnly has no meaning here (no page script reads cookies), so it is read and dropped.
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
        // Seconds since 1970 after which the cookie is gone; 0 for a cookie that lasts the session.
        int64 iExpires = 0;
        bool bSecure = false;
    };

    // Takes every "Set-Cookie" line of a response header to a request for `requestPath` (the URL's
    // path, "/" when it has none), at `now` (seconds since 1970).
    void Store(const EngineCore::String& responseHeader, const EngineCore::String& requestPath, int64 now);
    // The "name=value; " items that a request for `path` carries: only live cookies whose path covers
    // it, and Secure ones only when the request goes over https.
    EngineCore::String GetCookieText(const EngineCore::String& path, bool https, int64 now) const;
    uint32 GetCount() const { return aCookies.GetCount(); }

    // The path of an http or https URL: from the first "/" after the host to the query, "/" when none.
    static EngineCore::String GetURLPath(const EngineCore::String& url);
    // A cookie date (the lenient reading of the cookie standard); false when it is no date.
    static bool ParseDate(const char* text, uint32 length, int64& time);

private:
    void StoreLine(const char* line, uint32 length, const EngineCore::String& requestPath, int64 now);

    EngineCore::Array<Cookie> aCookies;
};
}
