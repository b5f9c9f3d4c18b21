// The HTTP/1.0 response reading of `MessageParser`, and URL splitting.
#include "ClientCore/Messaging/MessageParser.h"

#include "ClientCore/Messaging/HTTPChunkedDecoder.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>
#include <strings.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// A run of bytes of a header; never past its end.
struct HeaderText
{
    const char* pText;
    uint32 iLength;

    explicit HeaderText(const String& text) : pText(text.GetBuffer()), iLength(text.GetCharCount()) {}
    HeaderText(const char* text, uint32 length) : pText(text), iLength(length) {}

    // Positions count from the start of the whole header, so a result can serve as the next
    // `from`. A `from` at or past the end gives kNotFound, which also keeps `iLength - from` from
    // wrapping.
    uint32 Find(const char* what, uint32 from) const
    {
        const size_t count = std::strlen(what);
        if (from >= iLength)
            return kNotFound;
        const void* at = memmem(pText + from, iLength - from, what, count);
        return at ? uint32(static_cast<const char*>(at) - pText) : kNotFound;
    }
    uint32 FindOf(const char* set, uint32 from) const
    {
        // strchr also finds the terminating zero of `set`, so without the first test a zero byte
        // in the header would count as a match.
        for (uint32 i = from; i < iLength; ++i)
            if (pText[i] && std::strchr(set, pText[i]))
                return i;
        return kNotFound;
    }
};

// The text between two positions, without spaces, double quotes and semicolons at either end.
String Trimmed(const HeaderText& header, uint32 from, uint32 to)
{
    auto trimmed = [](char c) { return c == ' ' || c == '"' || c == ';'; };
    // For ` "v1"; ` the front stops at v and the back just after 1. Both loops test `from < to`,
    // so a range of nothing but such characters ends up empty instead of crossing over.
    while (from < to && trimmed(header.pText[from]))
        ++from;
    while (to > from && trimmed(header.pText[to - 1]))
        --to;
    String value;
    value.AddData(to - from, header.pText + from);
    return value;
}

// The value of the first "name" that a ":" follows on its own line; false when absent.
bool FieldValue(const HeaderText& header, const char* name, String& value)
{
    const uint32 at = header.Find(name, 0);
    if (at == kNotFound)
        return false;
    const uint32 from = at + uint32(std::strlen(name));
    uint32 end = header.FindOf("\r\n;", from);
    if (end == kNotFound)
        end = header.iLength;
    // This search runs through the whole header, so its result must be compared with `end`;
    // otherwise the colon of a later line would be taken for this field's.
    const uint32 colon = header.Find(":", from);
    if (colon == kNotFound || colon >= end)
        return false;
    value = Trimmed(header, colon + 1, end);
    return true;
}

// The value of the first line that starts with "name" (in any case) and a ":"; false when absent.
bool LineFieldValue(const HeaderText& header, const char* name, String& value)
{
    const uint32 length = uint32(std::strlen(name));
    for (uint32 line = 0; line < header.iLength;)
    {
        // CR and LF each end a line here, so a CRLF pair yields an extra empty line, which matches
        // no name and only moves the scan on by one byte.
        uint32 end = header.FindOf("\r\n", line);
        if (end == kNotFound)
            end = header.iLength;
        uint32 colon = line + length;
        // `colon <= end` proves the line is long enough to hold the name, which keeps the
        // comparison inside it.
        if (colon <= end && strncasecmp(header.pText + line, name, length) == 0)
        {
            while (colon < end && (header.pText[colon] == ' ' || header.pText[colon] == '\t'))
                ++colon;
            if (colon < end && header.pText[colon] == ':')
            {
                value = Trimmed(header, colon + 1, end);
                return true;
            }
        }
        line = end + 1;
    }
    return false;
}

// Whether the last coding of a Transfer-Encoding list is "chunked", in any case.
bool EndsInChunked(const String& codings)
{
    const char* text = codings.IsEmpty() ? "" : codings.GetBuffer();
    uint32 end = codings.GetCharCount();
    while (end && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    // "gzip, chunked" is 13 long, so the word starts at 6 and the blank at 5 sets it apart, while
    // "xchunked" fails. The `end == 7` test comes first because the word then has no byte before
    // it.
    return end >= 7 && strncasecmp(text + end - 7, "chunked", 7) == 0 &&
           (end == 7 || text[end - 8] == ',' || text[end - 8] == ' ' || text[end - 8] == '\t');
}

// The three-digit code of a status line "HTTP/x.y code reason"; 0 when the header does not begin
// with one.
uint32 StatusCode(const HeaderText& header)
{
    if (header.iLength < 5 || std::memcmp(header.pText, "HTTP/", 5) != 0)
        return 0;
    uint32 i = 5;
    while (i < header.iLength && header.pText[i] != ' ' && header.pText[i] != '\r' && header.pText[i] != '\n')
        ++i;
    while (i < header.iLength && header.pText[i] == ' ')
        ++i;
    uint32 code = 0;
    uint32 digits = 0;
    // A fourth digit is read so that a longer number shows itself: "200" counts three digits and
    // gives 200, "2000" counts four and gives 0.
    for (; i < header.iLength && digits < 4 && header.pText[i] >= '0' && header.pText[i] <= '9'; ++i, ++digits)
        code = code * 10 + uint32(header.pText[i] - '0');
    const bool ended = i == header.iLength || header.pText[i] == ' ' || header.pText[i] == '\r' || header.pText[i] == '\n';
    return digits == 3 && ended ? code : 0;
}

// GetHTTPHeaderField counts these codes as good statuses and GetHTTPRedirectLocation gives a
// location for them alone, so a change here alters both.
bool IsRedirect(uint32 code) { return code == 301 || code == 302 || code == 307; }

// Only plain decimal digits up to 2^31 - 1; anything else is no length at all.
bool ToLength(const String& text, int32& length)
{
    if (text.IsEmpty())
        return false;
    uint64 value = 0;
    for (uint32 i = 0; i < text.GetCharCount(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + uint64(text[i] - '0');
        // Tested after each digit, so `value` stays far below the 64-bit limit however long the
        // text is. 2147483647 passes, 2147483648 is refused, and a refusal leaves `length` as it
        // was.
        if (value > 0x7FFFFFFFull)
            return false;
    }
    length = int32(value);
    return true;
}

int RefuseChunks(const char* why)
{
    Log::WarningF(LogCategory::kNetwork, "Malformed chunked HTTP body refused: %s", why);
    return -1;
}
}

bool ParseURL(const String& url, String& host, uint32& port, bool& https)
{
    const HeaderText text(url);
    https = text.iLength >= 5 && url.FindFirst("https", 0, 5, false) == 0;
    const uint32 scheme = text.Find("://", 0);
    const uint32 start = scheme == kNotFound ? 0 : scheme + 3;
    const uint32 slash = text.Find("/", start);
    const uint32 end = slash == kNotFound ? text.iLength : slash;
    // Starting past "://" skips the scheme's own colon; one after the slash belongs to the path
    // and is ruled out by the comparison with `end`.
    const uint32 colon = text.Find(":", start);
    host.Empty();
    if (colon != kNotFound && colon < end)
    {
        host.AddData(colon - start, url.GetBuffer() + start);
        uint64 value = 0;
        // The loop ends at the first non-digit or once the value passes 65535, so it cannot
        // overflow. A port that is too large, or a colon without digits, gives 0.
        for (uint32 i = colon + 1; i < end && url[i] >= '0' && url[i] <= '9' && value <= 65535; ++i)
            value = value * 10 + uint64(url[i] - '0');
        port = value <= 65535 ? uint32(value) : 0;
    }
    else
    {
        host.AddData(end - start, url.GetBuffer() + start);
        port = https ? 443 : 80;
    }
    return slash == kNotFound;
}

// The blank line that ends the header stays part of it. False means no blank line is there yet,
// and both outputs are then untouched.
bool MessageParser::SplitHTTPResponse(const Buffer& received, String& header, Buffer& body)
{
    uint32 end = received.FindData(4, "\r\n\r\n", 0);
    if (end != kNotFound)
        end += 4;
    else if ((end = received.FindData(2, "\n\n", 0)) != kNotFound)
        end += 2;
    else
        return false;
    // A header of the same length is taken to be the one copied before, which saves a copy when
    // more of the body has arrived. The string must therefore not be carried over from another
    // response.
    if (header.GetCharCount() != end)
    {
        header.Empty();
        header.AddData(end, reinterpret_cast<const char*>(received.GetData()));
    }
    body.SetDataSize(0);
    body.AddData(received.GetDataSize() - end, received.GetData() + end);
    return true;
}

// For the chunked field the result tells whether the field is there and `*out` whether "chunked"
// comes last, so "gzip" gives true with 0. For the status, a non-empty header gives true even when
// the code is a failure.
bool MessageParser::GetHTTPHeaderField(const String& header, uint32 kind, uint8* out)
{
    if (header.IsEmpty() || !out)
        return false;
    const HeaderText text(header);
    if (kind == kHTTPFieldStatus)
    {
        const uint32 code = StatusCode(text);
        *out = code == 200 || code == 204 || code == 206 || IsRedirect(code);
        return true;
    }
    if (kind != kHTTPFieldChunked)
        return false;
    // Servers send "Transfer-Encoding" (field names have no case); "transfer-coding" is the name this
    // client always looked for. Read as a substring, a name inside another field's value would
    // choose how the body is read.
    String value;
    if (!LineFieldValue(text, "Transfer-Encoding", value) && !LineFieldValue(text, "transfer-coding", value))
        return false;
    *out = EndsInChunked(value);
    return true;
}

// Without a valid status line the result is false but `*out` becomes 0; a missing or unusable
// Content-Length leaves `*out` alone.
bool MessageParser::GetHTTPHeaderField(const String& header, uint32 kind, int32* out)
{
    if (kind == kHTTPFieldStatus && out && !header.IsEmpty())
    {
        *out = int32(StatusCode(HeaderText(header)));
        return *out != 0;
    }
    String value;
    return kind == kHTTPFieldContentLength && out && !header.IsEmpty() && FieldValue(HeaderText(header), "Content-Length", value) &&
           ToLength(value, *out);
}

// ETag and Last-Modified replace what `*out` held, but cookies are added to its end, so pass an
// empty string to get this header's cookies alone.
bool MessageParser::GetHTTPHeaderField(const String& header, uint32 kind, String* out)
{
    if (header.IsEmpty() || !out)
        return false;
    const HeaderText text(header);
    if (kind == kHTTPFieldLastModified || kind == kHTTPFieldETag)
        return FieldValue(text, kind == kHTTPFieldETag ? "ETag" : "Last-Modified", *out);
    if (kind != kHTTPFieldCookies)
        return false;
    // Measured first and joined in one buffer: a header of thousands of cookies costs no copy per cookie.
    const auto forEachCookie = [&text](auto&& visit) {
        for (uint32 at = text.Find("Set-Cookie", 0); at != kNotFound;)
        {
            const uint32 from = at + 10;
            // The first semicolon ends the value, which drops the attributes: "a=1; Path=/" is
            // visited as "a=1". With a second cookie b=2 the joined text is "a=1; b=2; ".
            uint32 end = text.FindOf("\r\n;", from);
            if (end == kNotFound)
                end = text.iLength;
            const uint32 colon = text.Find(":", from);
            if (colon == kNotFound || colon >= end)
            {
                at = text.Find("Set-Cookie", from);
                continue;
            }
            visit(Trimmed(text, colon + 1, end));
            at = text.Find("Set-Cookie", colon + 1);
        }
    };
    uint64 size = 0;
    forEachCookie([&size](const String& cookie) { size += cookie.GetCharCount() + 2; });
    Buffer joined;
    // Each cookie takes at most its own bytes of the header (its "Set-Cookie" name makes room for "; ").
    if (size && !joined.Reserve(uint32(size)))
        return false;
    forEachCookie([&joined](const String& cookie) {
        joined.AddData(cookie.GetCharCount(), cookie.GetBuffer());
        joined.AddData(2, "; ");
    });
    out->AddData(joined.GetDataSize(), reinterpret_cast<const char*>(joined.GetData()));
    return !out->IsEmpty();
}

bool MessageParser::GetHTTPRedirectLocation(const String& header, String& location)
{
    const HeaderText text(header);
    return IsRedirect(StatusCode(text)) && FieldValue(text, "Location", location);
}

int MessageParser::DecodeHTTPChunkedBody(const Buffer& body, Buffer& out, uint32 limit)
{
    out.SetDataSize(0);
    if (!out.AddData(body.GetDataSize(), body.GetData()))
        return RefuseChunks("out of memory");
    // The decoder is given the bytes of `out` itself and starts afresh on each call, so `body`
    // must hold the chunked data from its beginning. `produced` then sets how much of `out`
    // counts.
    HTTPChunkedDecoder decoder(limit);
    uint32 produced = 0;
    const int result = decoder.Decode(out.GetData(), out.GetDataSize(), produced);
    out.SetDataSize(produced);
    return result == HTTPChunkedDecoder::kResultMalformed ? RefuseChunks(decoder.GetRefusal()) : result;
}
}
