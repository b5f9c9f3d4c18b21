// The HTTP/1.0 request texts of `MessageBuilder`.
#include "ClientCore/Messaging/MessageBuilder.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr char kRequestLineEnd[] = "\r\n";
constexpr char kUserAgentLine[] = "User-Agent: Brix3D WebPlayer\r\n";
constexpr char kBoundary[] = "BrixFile";

const char* LineEnd(bool lfMode) { return lfMode ? "\n" : "\r\n"; }

// Outside text copied into a header or request line without the bytes that would end the line.
void AddLineText(String& out, const char* text, uint32 count)
{
    const char* end = text + count;
    while (text < end)
    {
        // A run stops at a CR or LF and the next one starts just past it, so a, CR, LF, b gives
        // the run a, an empty run and the run b: ab.
        const char* stop = text;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        out.AddData(uint32(stop - text), text);
        text = stop + 1;
    }
}

void AddLineText(String& out, const String& text) { AddLineText(out, text.GetBuffer(), text.GetCharCount()); }

// "Name: value" and the line end, only when the value is not empty.
void AddHeaderLine(String& out, const char* name, const String& value, bool lfMode)
{
    if (value.IsEmpty())
        return;
    out += name;
    AddLineText(out, value);
    out += LineEnd(lfMode);
}

void AddLength(String& out, uint64 length, bool lfMode)
{
    // 16 characters of name, at most 20 digits of a 64-bit number, two for the line end and the
    // final zero make 39, within the 48.
    char line[48];
    std::snprintf(line, sizeof line, "Content-Length: %llu%s", static_cast<unsigned long long>(length), LineEnd(lfMode));
    out += line;
}

// The path of the request line: from the first "/" at or after index 8, so that the scheme and host
// of an absolute URL are skipped; the whole URL when there is none.
void AddRequestLine(String& line, const char* method, const String& url)
{
    line = method;
    const uint32 slash = url.GetCharCount() > 8 ? url.FindFirst("/", 8) : kNotFound;
    const uint32 start = slash == kNotFound ? 0 : slash;
    AddLineText(line, url.GetBuffer() + start, url.GetCharCount() - start);
    line += " HTTP/1.0";
    line += kRequestLineEnd;
}

bool BuildRequest(const char* method, const String& url, const String& host, const String& headers, const Buffer* body, Buffer* request)
{
    if (!request)
        return false;
    String text;
    AddRequestLine(text, method, url);
    text += "Host: ";
    AddLineText(text, host);
    text += kRequestLineEnd;
    text += kUserAgentLine;
    // These lines must already end with their own line end: the one added next is then the empty
    // line that closes the header, and the body follows right after it.
    text += headers;
    text += kRequestLineEnd;
    request->AddData(text.GetCharCount(), text.GetBuffer());
    if (body)
        request->AddData(body->GetDataSize(), body->GetData());
    return true;
}

bool IsFormPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
}

// Form encoding: letters, digits and "*-._" as they are, the blank as "+", every other byte as
// "%XX". Sized first and written in place: a value may be a megabyte long.
void AddFormText(Buffer& post, const String& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Read as unsigned so that a byte past 127, such as 0xE9, gives the hex indexes 14 and 9 (%E9)
    // and not a negative one.
    const auto* in = reinterpret_cast<const unsigned char*>(text.GetBuffer());
    const uint32 count = text.GetCharCount();
    // Counts one byte for plain characters and blanks and three for the rest, by the same test as
    // the writing loop, which must fill the room exactly: a b& needs 1 + 1 + 1 + 3 = 6 bytes for
    // a+b%26.
    uint32 size = 0;
    for (uint32 i = 0; i < count; ++i)
        size += IsFormPlain(in[i]) || in[i] == ' ' ? 1 : 3;
    // Kept as an offset, with the pointer taken after the buffer has grown, because growing may
    // move the data.
    const uint32 start = post.GetDataSize();
    if (!post.AddData(size, nullptr))
        return;
    char* out = reinterpret_cast<char*>(post.GetData()) + start;
    for (uint32 i = 0; i < count; ++i)
    {
        const unsigned char c = in[i];
        if (IsFormPlain(c))
            *out++ = char(c);
        else if (c == ' ')
            *out++ = '+';
        else
        {
            *out++ = '%';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 15];
        }
    }
}

// The header lines a post body may carry in front of an empty line: accepted only when every line
// holds a ":". Returns the prefix length (up to and including its last "\n"), 0 when there is none;
// `referer` tells whether the candidate names its own Referer, accepted or not.
uint32 FindHeaderPrefix(const Buffer& body, bool& referer)
{
    referer = false;
    // Two LFs in a row end the prefix; line ends of CR LF do not form that pair.
    const uint32 pair = body.FindData(2, "\n\n", 0);
    if (pair == kNotFound)
        return 0;
    const char* text = reinterpret_cast<const char*>(body.GetData());
    // Counts the first LF of the pair but not the second. For a body of A: b, two LFs and x=1, the
    // pair is at 4 and the length is 5.
    const uint32 length = pair + 1;
    referer = length >= 8 && memmem(text, length, "Referer:", 8) != nullptr;
    for (uint32 start = 0; start < length;)
    {
        const char* line = text + start;
        const char* end = static_cast<const char*>(std::memchr(line, '\n', length - start));
        // One line without a colon, or an empty first line, makes the whole text body, so that
        // ordinary text with a blank line in it is not taken for headers.
        if (end == line || !std::memchr(line, ':', size_t(end - line)))
            return 0;
        start = uint32(end - text) + 1;
    }
    return length;
}
}

void MessageBuilder::BuildHTTPHeaders(const String&, const String& cookies, const String& referer, bool lfMode, String& headers)
{
    const char* eol = LineEnd(lfMode);
    // Assigned, not appended: earlier text in the headers is lost, so a range line has to be added
    // after this call.
    headers = "Content-Type: application/x-www-form-urlencoded";
    headers += eol;
    headers += "Connection: close";
    headers += eol;
    AddHeaderLine(headers, "Cookie: ", cookies, lfMode);
    AddHeaderLine(headers, "Referer: ", referer, lfMode);
}

void MessageBuilder::BuildHTTPPostHeaders(const String&, const String& cookies, const String& referer, const Buffer& body, bool lfMode,
                                          String& headers, Buffer& bodyOut)
{
    const char* eol = LineEnd(lfMode);
    // AddFormValue encodes every <, so a form built with it cannot pass for SOAP.
    const bool soap = body.FindData(5, "<soap", 0) != kNotFound;
    bool prefixReferer = false;
    const uint32 prefix = FindHeaderPrefix(body, prefixReferer);
    headers = "Content-Type: ";
    headers += soap ? "text/xml; charset=utf-8" : "application/x-www-form-urlencoded";
    headers += eol;
    headers += "Connection: close";
    headers += eol;
    if (!prefixReferer)
        AddHeaderLine(headers, "Referer: ", referer, lfMode);
    // The prefix lines keep the LF they came with, whatever the mode.
    headers.AddData(prefix, reinterpret_cast<const char*>(body.GetData()));
    // Steps over the empty line's LF too: with a prefix of 5 the body begins at 6, and 9 bytes in
    // all leave a Content-Length of 3.
    const uint32 skip = prefix ? prefix + 1 : 0;
    AddLength(headers, body.GetDataSize() - skip, lfMode);
    AddHeaderLine(headers, "Cookie: ", cookies, lfMode);
    bodyOut.AddData(body.GetDataSize() - skip, body.GetData() + skip);
}

void MessageBuilder::BuildHTTPMultipartFileBody(const String&, const String& cookies, const String& referer, const Buffer& file,
                                                const String& fileName, bool lfMode, String& headers, Buffer& bodyOut)
{
    const char* eol = LineEnd(lfMode);
    String part;
    part += "--";
    part += kBoundary;
    part += eol;
    part += "Content-Disposition: form-data; name=\"KXFile\"; filename=\"";
    AddLineText(part, fileName);
    part += "\"";
    part += eol;
    part += "Content-Type: application/octet-stream";
    part += eol;
    part += "Content-Transfer-Encoding: binary";
    part += eol;
    part += eol;
    // This line end belongs to the boundary that follows it, not to the file, whose bytes stay
    // unchanged.
    String closing(eol);
    closing += "--";
    closing += kBoundary;
    closing += "--";
    closing += eol;

    // The file post names its page first.
    headers.Empty();
    AddHeaderLine(headers, "Referer: ", referer, lfMode);
    headers += "Content-Type: multipart/form-data; boundary=";
    headers += kBoundary;
    headers += eol;
    headers += "Connection: close";
    headers += eol;
    // Must count exactly the three pieces appended below, in 64 bits so that a file near 4 GiB
    // cannot wrap the sum. With LF line ends the closing piece is 1 + 2 + 8 + 2 + 1 = 14 bytes.
    AddLength(headers, uint64(part.GetCharCount()) + file.GetDataSize() + closing.GetCharCount(), lfMode);
    AddHeaderLine(headers, "Cookie: ", cookies, lfMode);

    bodyOut.AddData(part.GetCharCount(), part.GetBuffer());
    bodyOut.AddData(file.GetDataSize(), file.GetData());
    bodyOut.AddData(closing.GetCharCount(), closing.GetBuffer());
}

void MessageBuilder::AppendHTTPRangeHeader(String& headers, uint32 offset)
{
    char line[40];
    // An offset of 500 gives bytes=500-, an open range up to the end. The line must be added
    // before the request is built, since the empty line is put after the headers there.
    std::snprintf(line, sizeof line, "Range: bytes=%u-\n", offset);
    headers += line;
}

bool MessageBuilder::BuildHTTPGetRequest(const String& url, const String& host, const String& headers, Buffer* request)
{
    return BuildRequest("GET ", url, host, headers, nullptr, request);
}

bool MessageBuilder::BuildHTTPPostRequest(const String& url, const String& host, const String& headers, const Buffer& body, Buffer* request)
{
    return BuildRequest("POST ", url, host, headers, &body, request);
}

bool MessageBuilder::AddFormValue(Buffer& post, const String& name, const String& value)
{
    // The lengths are taken before encoding, which can triple them, so an accepted value adds at
    // most 3 MiB.
    if (name.GetCharCount() > kMaxFormFieldLength || value.GetCharCount() > kMaxFormFieldLength)
    {
        Log::WarningF(LogCategory::kNetwork, "HTTP form : field '%s' refused : %u bytes, past the limit of %u", LogName(name).GetBuffer(),
                      std::max(name.GetCharCount(), value.GetCharCount()), kMaxFormFieldLength);
        return false;
    }
    // Data already in the buffer counts as an earlier pair. Adding user with a&b and then n with 1
    // gives user=a%26b&n=1, where the encoded ampersand cannot be taken for the separator.
    if (post.GetDataSize())
        post.AddData(1, "&");
    AddFormText(post, name);
    post.AddData(1, "=");
    AddFormText(post, value);
    return true;
}
}
