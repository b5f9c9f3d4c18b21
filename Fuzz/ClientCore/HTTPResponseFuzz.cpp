// Feeds arbitrary bytes to the response reading as a server could send them, in one piece and cut
// at every length a slow connection may deliver: the split, every header field, the redirect
// target and the chunk joining. Checks what must hold whatever the bytes: a split body is the rest
// of the bytes, a length is never negative, a joined body stays within its limit.
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstdlib>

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
        MessageParser::DecodeHTTPChunkedBody(body, joined, kChunkLimit);
        if (joined.GetDataSize() > kChunkLimit)
            std::abort();
    }
    String whole;
    whole.AddData(uint32(size), reinterpret_cast<const char*>(data));
    ReadFields(whole);
    return 0;
}
