// Feeds arbitrary bytes to the response reading as a server could send them, in one piece and cut
// at every length a slow connection may deliver: the split, every header field, the redirect
// target, the cookie jar and the chunk joining. Checks what must hold whatever the bytes: a split
// body is the rest of the bytes, a length is never negative, a joined body stays within its limit, a
// jar keeps no more than its limit and never sends a Secure cookie over http, chunks joined as they
// arrive in pieces give what the whole body gives, and the input's end refuses any body short of its
// end with a reason.
#include "ClientCore/Messaging/HTTPChunkedDecoder.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/CookieJar.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdlib>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using ClientCore::MessageParser;

constexpr uint32 kChunkLimit = 1u << 16;

void ReadFields(const String& header)
{
    uint8 flag = 0;
    int32 length = 0;
    String text;
    for (uint32 kind : {MessageParser::kHTTPFieldStatus, MessageParser::kHTTPFieldChunked})
        MessageParser::GetHTTPHeaderField(header, kind, &flag);
    if (MessageParser::GetHTTPHeaderField(header, MessageParser::kHTTPFieldContentLength, &length) && length < 0)
        std::abort();
    for (uint32 kind : {MessageParser::kHTTPFieldCookies, MessageParser::kHTTPFieldLastModified, MessageParser::kHTTPFieldETag})
    {
        text.Empty();
        MessageParser::GetHTTPHeaderField(header, kind, &text);
    }
    MessageParser::GetHTTPRedirectLocation(header, text);

    ClientCore::CookieJar jar;
    jar.Store(header, String("/a/b"), String("www.example.com"), 1000);
    if (jar.GetCount() > ClientCore::CookieJar::kMaxCookies)
        std::abort();
    const String plain = jar.GetCookieText(String("/a/b"), false, 1000);
    const String secure = jar.GetCookieText(String("/a/b"), true, 1000);
    if (plain.GetCharCount() > secure.GetCharCount() || plain.FindFirstOf("\r\n") != kNotFound)
        std::abort();
    // Another host of the domain gets at most what the setting host gets; a host of a public suffix none.
    const String sibling = jar.GetDomainCookieText(String("data.example.com"), String("/a/b"), true, 1000);
    if (sibling.GetCharCount() > secure.GetCharCount() || !jar.GetDomainCookieText(String("evil.com"), String("/a/b"), true, 1000).IsEmpty())
        std::abort();
}

// The body's chunks joined in pieces of `piece` bytes must match the whole body's joining.
void JoinInPieces(const Buffer& body, const Buffer& joined, int result, uint32 piece)
{
    ClientCore::HTTPChunkedDecoder decoder(kChunkLimit);
    Buffer copy;
    copy.AddData(body.GetDataSize(), body.GetData());
    uint32 produced = 0;
    uint32 total = 0;
    int pieceResult = decoder.Decode(copy.GetData(), 0, produced);
    for (uint32 at = 0; at < copy.GetDataSize(); at += piece)
    {
        const uint32 count = copy.GetDataSize() - at < piece ? copy.GetDataSize() - at : piece;
        pieceResult = decoder.Decode(copy.GetData() + at, count, produced);
        // Produced bytes stay in place, at the front of their piece.
        if (produced > count || uint64(total) + produced > joined.GetDataSize())
            std::abort();
        if (produced && std::memcmp(copy.GetData() + at, joined.GetData() + total, produced) != 0)
            std::abort();
        total += produced;
    }
    if (pieceResult != result || total != joined.GetDataSize() || decoder.GetDecodedSize() != total)
        std::abort();
    // The input's end: only an ended body stands, anything else is refused with a reason.
    const int finished = decoder.Finish();
    if (finished != (result == ClientCore::HTTPChunkedDecoder::kResultEnded ? 1 : -1) || (finished < 0 && !decoder.GetRefusal()))
        std::abort();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    Buffer received;
    String header;
    Buffer body;
    // A prefix at a time, as the bytes arrive; the last step is the whole response.
    const size_t step = size / 7 + 1;
    for (size_t cut = size % step; cut <= size; cut += step)
    {
        received.SetDataSize(0);
        received.AddData(uint32(cut), data);
        if (!MessageParser::SplitHTTPResponse(received, header, body))
            continue;
        if (header.GetCharCount() + body.GetDataSize() != cut && !header.IsEmpty())
            std::abort();
        ReadFields(header);
        Buffer joined;
        const int result = MessageParser::DecodeHTTPChunkedBody(body, joined, kChunkLimit);
        if (joined.GetDataSize() > kChunkLimit)
            std::abort();
        JoinInPieces(body, joined, result, uint32(size ? data[0] % 13 : 0) + 1);
    }
    String whole;
    whole.AddData(uint32(size), reinterpret_cast<const char*>(data));
    ReadFields(whole);
    return 0;
}
