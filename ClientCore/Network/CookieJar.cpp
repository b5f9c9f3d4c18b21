/*
 * Keeps the cookies that servers set and builds the text that sends them back. Store splits a
 * response header into lines and gives each Set-Cookie value to StoreLine, which parses it,
 * settles its expiry, path and domain, and then replaces the stored cookie of the same name, path
 * and domain. Both text getters go through MakeCookieText, which filters and orders the stored
 * array without changing it. Times are seconds on the clock of the caller's `now`, and an expiry
 * of 0 means the cookie has none. An empty domain marks a cookie that is for its own host only.
 */
#include "ClientCore/Network/CookieJar.h"

#include "ClientCore/Network/PublicSuffix.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text between `begin` and `end` without blanks at either end.
String TrimmedText(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    String text;
    text.AddData(uint32(end - begin), begin);
    return text;
}

// Control bytes would end or split the request line the cookie is sent in.
bool IsSendable(const String& text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative, fall below 0x20
    // and be refused.
    for (uint32 i = 0; i < text.GetCharCount(); ++i)
        if (uint8(text[i]) < 0x20 || text[i] == 0x7F)
            return false;
    return true;
}

bool EqualsNoCase(const String& text, const char* name) { return text.GetCharCount() == std::strlen(name) && text.FindFirst(name, 0, kNotFound, false) == 0; }

// The directory of a request path: up to its last "/", or "/" itself.
String DefaultPath(const String& requestPath)
{
    // "/shop/cart" gives "/shop". For "/cart" the only slash is at 0, so the answer is "/", as it
    // is for a path that does not start with a slash.
    const uint32 slash = requestPath.FindLast("/");
    if (!requestPath.BeginsWith(String("/")) || slash == 0 || slash == kNotFound)
        return String("/");
    String path;
    path.AddData(slash, requestPath.GetBuffer());
    return path;
}

bool PathMatches(const String& cookiePath, const String& path)
{
    if (!path.BeginsWith(cookiePath))
        return false;
    const uint32 length = cookiePath.GetCharCount();
    // The cookie path "/shop" fits "/shop" and "/shop/cart" but not "/shopping". The length test
    // comes first, so `path[length]` is read only when the path is longer.
    return path.GetCharCount() == length || cookiePath.EndsWith(String("/")) || path[length] == '/';
}

// The colon (0x3A) lies outside these ranges, so "10:18:14" stays one token, while the hyphen is
// inside and splits "09-Jun-2021" into three.
bool IsDelimiter(uint8 c)
{
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An address names one machine: its trailing labels ("0.1") are no domain it belongs to.
bool IsIPAddress(const String& host)
{
    in_addr v4{};
    // A colon is taken as a sign of IPv6, so the host must come without its port.
    return host.FindFirst(":") != kNotFound || host.BeginsWith(String("[")) || inet_pton(AF_INET, host.GetBuffer(), &v4) == 1;
}

// 1 to `most` digits at `at`, not followed by another digit; the position after them.
bool ReadNumber(const char* token, uint32 length, uint32& at, uint32 least, uint32 most, int& value)
{
    uint32 count = 0;
    value = 0;
    while (at < length && IsDigit(token[at]) && count < most)
    {
        value = value * 10 + (token[at++] - '0');
        ++count;
    }
    // "2021" read with `most` 2 fails because a digit follows the second one. `at` has moved even
    // then, so callers set it back before trying again. Other characters may follow the number.
    return count >= least && (at == length || !IsDigit(token[at]));
}
}

String CookieJar::GetURLPath(const String& url)
{
    const uint32 scheme = url.FindFirst("://");
    const uint32 slash = url.FindFirst("/", scheme == kNotFound ? 0 : scheme + 3);
    if (slash == kNotFound)
        return String("/");
    uint32 end = url.FindFirstOf("?#", slash);
    if (end == kNotFound)
        end = url.GetCharCount();
    String path;
    path.AddData(end - slash, url.GetBuffer() + slash);
    return path;
}

// Each token fills the first field still open that it fits, tried as time, day, month, year. In
// "Wed, 09 Jun 2021 10:18:14 GMT", "Wed" fits none, 09 is the day, Jun gives month 5, 2021 is too
// long for a day and becomes the year, and "GMT" is ignored. `time` is set only on success.
bool CookieJar::ParseDate(const char* text, uint32 length, int64& time)
{
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (uint32 at = 0; at < length;)
    {
        while (at < length && IsDelimiter(uint8(text[at])))
            ++at;
        const uint32 start = at;
        while (at < length && !IsDelimiter(uint8(text[at])))
            ++at;
        const char* token = text + start;
        const uint32 size = at - start;
        if (!size)
            continue;
        uint32 p = 0;
        int h = 0, m = 0, s = 0;
        // The time must be tried before the day, since "10:18:14" would also pass as the day 10: a
        // colon may follow a number.
        if (!foundTime && ReadNumber(token, size, p, 1, 2, h) && p < size && token[p++] == ':' && ReadNumber(token, size, p, 1, 2, m) &&
            p < size && token[p++] == ':' && ReadNumber(token, size, p, 1, 2, s))
        {
            foundTime = true;
            hour = h, minute = m, second = s;
            continue;
        }
        p = 0;
        int value = 0;
        if (!foundDay && ReadNumber(token, size, p, 1, 2, value))
        {
            foundDay = true;
            day = value;
            continue;
        }
        if (!foundMonth && size >= 3)
        {
            for (int i = 0; i < 12 && !foundMonth; ++i)
                if (strncasecmp(token, kMonths[i], 3) == 0)
                    foundMonth = true, month = i;
            if (foundMonth)
                continue;
        }
        p = 0;
        if (!foundYear && ReadNumber(token, size, p, 2, 4, value))
        {
            foundYear = true;
            year = value;
        }
    }
    // Two-digit years are split at 70: 94 becomes 1994 and 21 becomes 2021.
    if (foundYear && year >= 70 && year <= 99)
        year += 1900;
    else if (foundYear && year >= 0 && year <= 69)
        year += 2000;
    if (!foundTime || !foundDay || !foundMonth || !foundYear || day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59)
        return false;
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month;
    date.tm_mday = day;
    date.tm_hour = hour;
    date.tm_min = minute;
    date.tm_sec = second;
    // timegm reads the fields as UTC, so the machine's time zone does not shift the expiry.
    time = int64(timegm(&date));
    return true;
}

bool CookieJar::DomainMatches(const String& host, const String& domain)
{
    const uint32 hostLength = host.GetCharCount(), domainLength = domain.GetCharCount();
    if (!domainLength || hostLength < domainLength || strcasecmp(host.GetBuffer() + hostLength - domainLength, domain.GetBuffer()) != 0)
        return false;
    return hostLength == domainLength || (host[hostLength - domainLength - 1] == '.' && !IsIPAddress(host));
}

// False means the whole cookie must be refused. True with an empty `domain` means it is kept for
// this host only. Leading dots go and letters become lower case, so that stored domains can be
// compared with plain equality.
bool CookieJar::AcceptDomain(const String& value, const String& host, String& domain)
{
    domain.Empty();
    const char* text = value.GetBuffer();
    while (*text == '.')
        ++text;
    for (; *text; ++text)
    {
        const char lower = *text >= 'A' && *text <= 'Z' ? char(*text - 'A' + 'a') : *text;
        domain.AddData(1, &lower);
    }
    if (domain.IsEmpty())
        return true;
    if (!DomainMatches(host, domain))
        return false;
    // Never every host under a single label or a public suffix: only the one that named it.
    if (domain.FindFirst(".") == kNotFound || PublicSuffix::IsPublicSuffix(domain.GetBuffer()))
    {
        // DomainMatches has already passed, so equal lengths mean the host is the domain itself.
        // The host "com" may name "com" and gets a cookie of its own; "a.com" may not.
        const bool self = host.GetCharCount() == domain.GetCharCount();
        domain.Empty();
        return self;
    }
    return true;
}

void CookieJar::Store(const String& responseHeader, const String& requestPath, const String& host, int64 now)
{
    const char* text = responseHeader.GetBuffer();
    const uint32 length = responseHeader.GetCharCount();
    static constexpr char kField[] = "Set-Cookie:";
    constexpr uint32 kFieldLength = sizeof(kField) - 1;
    for (uint32 at = 0; at < length;)
    {
        uint32 end = at;
        while (end < length && text[end] != '\n')
            ++end;
        uint32 lineEnd = end > at && text[end - 1] == '\r' ? end - 1 : end;
        // The search range is just as long as the field name, so only a match at the start of the
        // line counts. A line with nothing after the colon is skipped.
        if (lineEnd - at > kFieldLength && responseHeader.FindFirst(kField, at, at + kFieldLength, false) == at)
            StoreLine(text + at + kFieldLength, lineEnd - at - kFieldLength, requestPath, host, now);
        at = end + 1;
    }
}

void CookieJar::StoreLine(const char* line, uint32 length, const String& requestPath, const String& host, int64 now)
{
    // The limit covers the attributes too, not just the name and value.
    if (length > kMaxCookieSize)
        return;
    const char* end = line + length;
    const char* pairEnd = static_cast<const char*>(std::memchr(line, ';', length));
    if (!pairEnd)
        pairEnd = end;
    // Blanks and double quotes around the whole pair are dropped, as the header reader does.
    const char* pair = line;
    const char* pairLast = pairEnd;
    while (pair < pairLast && (IsBlank(*pair) || *pair == '"'))
        ++pair;
    while (pairLast > pair && (IsBlank(pairLast[-1]) || pairLast[-1] == '"'))
        --pairLast;
    // The first equals sign splits the pair, so "a=b=c" is the name "a" with the value "b=c". A
    // pair without one is dropped; an empty value is allowed, an empty name is not.
    const char* equals = static_cast<const char*>(std::memchr(pair, '=', size_t(pairLast - pair)));
    if (!equals)
        return;
    Cookie cookie;
    cookie.sName = TrimmedText(pair, equals);
    cookie.sValue = TrimmedText(equals + 1, pairLast);
    if (cookie.sName.IsEmpty() || !IsSendable(cookie.sName) || !IsSendable(cookie.sValue))
        return;
    bool hasMaxAge = false;
    bool accepted = true;
    // `at` stands on the semicolon before the next attribute, or on `end` when there is none left.
    // When an attribute is repeated, the last path or domain decides.
    for (const char* at = pairEnd; at < end;)
    {
        const char* partEnd = static_cast<const char*>(std::memchr(at + 1, ';', size_t(end - at - 1)));
        if (!partEnd)
            partEnd = end;
        const char* part = at + 1;
        const char* split = static_cast<const char*>(std::memchr(part, '=', size_t(partEnd - part)));
        const String name = TrimmedText(part, split ? split : partEnd);
        const String value = split ? TrimmedText(split + 1, partEnd) : String();
        int64 time = 0;
        if (EqualsNoCase(name, "max-age") && !value.IsEmpty())
        {
            // A delta in seconds, winning over any date; zero or less ends the cookie now.
            const bool negative = value[0] == '-';
            uint64 seconds = 0;
            bool digits = value.GetCharCount() > (negative ? 1u : 0u);
            for (uint32 i = negative ? 1 : 0; i < value.GetCharCount() && digits; ++i)
            {
                digits = IsDigit(value[i]);
                // Growth stops once the value reaches 2^40, so a long run of digits cannot
                // overflow, yet the loop goes on checking that the rest are digits.
                if (seconds < (1ull << 40))
                    seconds = seconds * 10 + uint64(value[i] - '0');
            }
            if (digits)
            {
                hasMaxAge = true;
                // 1 stands for "already over", since 0 would mean no expiry at all. An earlier
                // date is overwritten here, and `hasMaxAge` keeps a later one from taking over.
                cookie.iExpires = negative || seconds == 0 ? 1 : now + int64(seconds < (1ull << 40) ? seconds : (1ull << 40));
            }
        }
        else if (EqualsNoCase(name, "expires") && !hasMaxAge && ParseDate(value.GetBuffer(), value.GetCharCount(), time))
            cookie.iExpires = time > 0 ? time : 1;
        else if (EqualsNoCase(name, "path"))
            cookie.sPath = value.BeginsWith(String("/")) && IsSendable(value) ? value : String();
        else if (EqualsNoCase(name, "secure"))
            cookie.bSecure = true;
        else if (EqualsNoCase(name, "domain"))
            accepted = AcceptDomain(value, host, cookie.sDomain);
        at = partEnd;
    }
    if (!accepted)
        return;
    // Covers a missing path as well as one refused above for lacking a leading slash or holding
    // control bytes.
    if (cookie.sPath.IsEmpty())
        cookie.sPath = DefaultPath(requestPath);

    // Expired cookies go first: a cookie that ends now only removes its old value.
    for (uint32 i = aCookies.GetCount(); i-- > 0;)
    {
        // Walking backwards lets RemoveAt shift only entries already looked at.
        const Cookie& stored = aCookies[i];
        if ((stored.iExpires && stored.iExpires <= now) || (stored.sName == cookie.sName && stored.sPath == cookie.sPath && stored.sDomain == cookie.sDomain))
            aCookies.RemoveAt(i);
    }
    if (cookie.iExpires && cookie.iExpires <= now)
        return;
    // New cookies are added at the end and a replaced one moves there too, so index 0 is the one
    // set longest ago.
    if (aCookies.GetCount() >= kMaxCookies)
        aCookies.RemoveAt(0);
    aCookies.Add(cookie);
}

// Without a host no domain is checked, so cookies meant for one host only are included.
String CookieJar::GetCookieText(const String& path, bool https, int64 now) const { return MakeCookieText(nullptr, path, https, now); }

String CookieJar::GetDomainCookieText(const String& host, const String& path, bool https, int64 now) const
{
    return MakeCookieText(&host, path, https, now);
}

// Drops the cookies with a domain that `newer` also holds under the same name and path; host-only
// ones stay. `newer` must be another jar, as removing here would change the array being walked.
void CookieJar::ForgetReplacedBy(const CookieJar& newer)
{
    for (uint32 i = aCookies.GetCount(); i-- > 0;)
        for (const Cookie& cookie : newer.aCookies)
            if (!cookie.sDomain.IsEmpty() && cookie.sDomain == aCookies[i].sDomain && cookie.sName == aCookies[i].sName && cookie.sPath == aCookies[i].sPath)
            {
                aCookies.RemoveAt(i);
                // After the removal index `i` holds another cookie or none, so comparing further
                // would be wrong.
                break;
            }
}

String CookieJar::MakeCookieText(const String* host, const String& path, bool https, int64 now) const
{
    // Longer paths first, as the standard orders them; otherwise in the order they were set.
    Array<uint32> chosen;
    for (uint32 i = 0; i < aCookies.GetCount(); ++i)
    {
        const Cookie& cookie = aCookies[i];
        if ((cookie.iExpires && cookie.iExpires <= now) || (cookie.bSecure && !https) || !PathMatches(cookie.sPath, path))
            continue;
        // When a host is given, host-only cookies are left out, as they record no domain to
        // compare with it.
        if (host && (cookie.sDomain.IsEmpty() || !DomainMatches(*host, cookie.sDomain)))
            continue;
        uint32 at = chosen.GetCount();
        // Only strictly shorter paths are passed over, so equal lengths keep their order. Cookies
        // stored with the paths "/", "/a/b" and "/a" come out as indexes 1, 2, 0.
        while (at > 0 && aCookies[chosen[at - 1]].sPath.GetCharCount() < cookie.sPath.GetCharCount())
            --at;
        chosen.InsertAt(at, i);
    }
    String text;
    for (uint32 index : chosen)
    {
        text += aCookies[index].sName;
        text += "=";
        text += aCookies[index].sValue;
        // The last cookie gets the separator too, so the text reads "a=1; b=2; ", and it is empty
        // when no cookie was chosen.
        text += "; ";
    }
    return text;
}
}
