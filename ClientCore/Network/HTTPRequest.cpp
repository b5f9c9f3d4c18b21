#include "ClientCore/Network/HTTPRequest.h"
#include "ClientCore/Network/NetworkLog.h"

#include "ClientCore/Messaging/MessageBuilder.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// Room for the response's first bytes, up to the end of its header (it doubles when a header is longer).
constexpr uint32 kIOBufferSize = 16u << 10;
// Free room kept in the received data for one read from the socket; the data doubles as it grows.
constexpr uint32 kReceiveRoom = 64u << 10;

bool BeginsWithScheme(const String& url, const char* scheme, uint32 length)
{
    return url.GetCharCount() >= length && url.FindFirst(scheme, 0, length, false) == 0;
}

// Line breaks would end the request line early. A URL without "://" names its host from its first
// character; a scheme must be one that is spoken here.
bool IsAcceptableURL(const String& url)
{
    if (url.FindFirst("\r") != kNotFound || url.FindFirst("\n") != kNotFound)
        return false;
    return url.FindFirst("://") == kNotFound || BeginsWithScheme(url, "http://", 7) || BeginsWithScheme(url, "https://", 8);
}
}

HTTPRequest::~HTTPRequest() { SocketClose(); }

HTTPRequest* HTTPRequest::Create(uint32 kind, const String& url)
{
    if (!IsAcceptableURL(url))
        return nullptr;
    HTTPRequest* request = new (QUORIN_HERE) HTTPRequest();
    if (!request)
        return nullptr;
    request->iKind = kind;
    request->oTransfer = MemoryTransfer::ForThread();
    request->sURL = url;
    uint32 port = 0;
    if (ParseURL(url, request->sHost, port, request->bHTTPS))
        request->sURL += "/";
    request->sConnectHost = request->sHost;
    request->iConnectPort = int32(port);
    request->RestartTimer();
    return request;
}

HTTPRequest* HTTPRequest::CreateGet(const String& url, const String& cookie, const String& referer)
{
    HTTPRequest* request = Create(kKindGet, url);
    if (!request)
        return nullptr;
    request->sCookie = cookie;
    MessageBuilder::BuildHTTPHeaders(request->sURL, cookie, referer, false, request->sExtraHeaders);
    request->BuildRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreatePost(const String& url, const String& cookie, const String& referer, const Buffer& postData)
{
    HTTPRequest* request = Create(kKindPost, url);
    if (!request)
        return nullptr;
    request->sCookie = cookie;
    request->bQuiet = postData.FindData(5, "<soap", 0) != kNotFound;
    MessageBuilder::BuildHTTPPostHeaders(request->sURL, cookie, referer, postData, false, request->sExtraHeaders, request->oBody);
    request->BuildRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreateFilePost(const String& url, const String& cookie, const String& referer, const Buffer& file,
                                         const String& fileName)
{
    HTTPRequest* request = Create(kKindFilePost, url);
    if (!request)
        return nullptr;
    request->sCookie = cookie;
    request->sFileName = fileName;
    MessageBuilder::BuildHTTPMultipartFileBody(request->sURL, cookie, referer, file, fileName, false, request->sExtraHeaders, request->oBody);
    request->BuildRequestText();
    return request;
}

HTTPRequest::Redirect HTTPRequest::ResolveRedirect(const String& target, String& url) const
{
    if (iRedirects >= kMaxRedirects)
        return kRedirectTooMany;
    url = target;
    if (!BeginsWithScheme(target, "http://", 7) && !BeginsWithScheme(target, "https://", 8))
    {
        const uint32 hostEnd = sURL.FindFirst("/", bHTTPS ? 8 : 7);
        url.Empty();
        url.AddData(hostEnd == kNotFound ? sURL.GetCharCount() : hostEnd, sURL.GetBuffer());
        if (!target.BeginsWith(String("/")))
            url += "/";
        url += target;
    }
    return !bHTTPS || BeginsWithScheme(url, "https://", 8) ? kRedirectFollowed : kRedirectDowngrade;
}

HTTPRequest* HTTPRequest::CreateRedirect(const HTTPRequest& from, const String& url, const String& cookie, const String& referer)
{
    String host;
    uint32 port = 0;
    bool https = false;
    ParseURL(url, host, port, https);
    const bool sameServer = host == from.sHost && int32(port) == from.iConnectPort && https == from.bHTTPS;
    HTTPRequest* request = nullptr;
    if (from.iKind == kKindGet || !sameServer)
        request = CreateGet(url, cookie, referer);
    else if ((request = Create(from.iKind, url)))
    {
        request->sCookie = cookie;
        request->sFileName = from.sFileName;
        request->oBody = from.oBody;
        if (request->oBody.GetDataSize() != from.oBody.GetDataSize())
        {
            delete request;
            return nullptr;
        }
        // The same server: the post goes again as it was built, header lines and cookies included.
        request->sExtraHeaders = from.sExtraHeaders;
        request->BuildRequestText();
    }
    if (!request)
        return nullptr;
    request->iRedirects = from.iRedirects + 1;
    request->oTransfer = from.oTransfer;
    request->oCallbacks = from.oCallbacks;
    request->oCallbacks.pfnCancel = nullptr;
    request->bQuiet = from.bQuiet;
    request->iTransportKind = from.iTransportKind;
    return request;
}

void HTTPRequest::BuildRequestText()
{
    oIOBuffer.SetDataSize(0);
    String headers(sExtraHeaders);
    headers += sRangeText;
    if (iKind == kKindGet)
        MessageBuilder::BuildHTTPGetRequest(sURL, sHost, headers, &oIOBuffer);
    else
        MessageBuilder::BuildHTTPPostRequest(sURL, sHost, headers, oBody, &oIOBuffer);
    bTextPending = true;
}

void HTTPRequest::RestartTimer() { iLastProgress.store(Timer::GetClockMicroseconds(), std::memory_order_relaxed); }

bool HTTPRequest::IsTimedOut() const
{
    const int64 elapsed = int64(Timer::GetClockMicroseconds() - iLastProgress.load(std::memory_order_relaxed));
    uint64 limit = uint64(oSettings.iTimeout) * 1000000u;
    if (sResponseHeader.IsEmpty())
        limit <<= 1;
    return elapsed > int64(limit);
}

bool HTTPRequest::SendRequestData()
{
    if (iSocket < 0 && !SocketConnect())
        return false;
    const uint32 before = oIOBuffer.GetDataSize();
    const int32 sent = SocketSend(oIOBuffer);
    if (bSocketError)
        return false;
    if (sent > 0)
    {
        iBytesTransferred += uint32(sent);
        if (uint32(sent) < before)
            oIOBuffer.RemoveLeft(uint32(sent));
        else
        {
            bTextPending = false;
            oIOBuffer.SetDataSize(0);
        }
    }
    RestartTimer();
    return true;
}

bool HTTPRequest::ReceiveResponseData()
{
    // Its connection closed with the whole response: nothing more is read, nor connected for.
    if (bComplete)
        return true;
    if (iSocket < 0 && !SocketConnect())
        return false;
    // Until the header has arrived the bytes gather in the I/O buffer; after it they go straight into
    // the received data, which grows by doubling so a long body costs no copy per read.
    const bool hadHeader = !sResponseHeader.IsEmpty();
    Buffer& target = hadHeader ? oReceivedData : oIOBuffer;
    const uint32 room = hadHeader ? kReceiveRoom : kIOBufferSize;
    if (target.GetCapacity() - target.GetDataSize() < room)
    {
        // Never past what the caps let through: one read's room beyond the largest header or body.
        const uint64 limit = uint64(hadHeader ? oSettings.iMaxBodySize : kMaxHeaderSize) + room;
        const uint64 wanted = uint64(target.GetDataSize()) + room;
        const uint64 doubled = uint64(target.GetCapacity()) * 2;
        const uint64 grown = doubled < wanted ? wanted : doubled > limit ? limit : doubled;
        if (wanted > limit || grown > 0xFFFFFFFFu || !target.Reserve(uint32(grown)))
        {
            bSocketError = true;
            return false;
        }
    }
    const int32 received = SocketReceive(target);
    if (received == kReceiveWouldBlock)
        return false;
    if (received <= 0)
        return bSocketError ? false : EndAtPeerClose();
    if (hadHeader)
    {
        const uint32 body = bChunked ? DecodeChunks(target.GetDataSize() - uint32(received)) : uint32(received);
        iBytesTransferred += body;
        iUnseenBytes += body;
        DropPastLength();
    }
    else if (MessageParser::SplitHTTPResponse(oIOBuffer, sResponseHeader, oReceivedData))
    {
        uint8 accepted = 0;
        bStatusAccepted = MessageParser::GetHTTPHeaderField(sResponseHeader, MessageParser::kHTTPFieldStatus, &accepted) && accepted;
        // A resume holds only the bytes from its range on: a server that ignored the range and sent the
        // whole body again would repeat the delivered ones.
        int32 code = 0;
        if (iBytesDelivered && !sRangeText.IsEmpty() &&
            (!MessageParser::GetHTTPHeaderField(sResponseHeader, MessageParser::kHTTPFieldStatus, &code) || code != 206))
            bStatusAccepted = false;
        uint8 chunked = 0;
        bChunked = MessageParser::GetHTTPHeaderField(sResponseHeader, MessageParser::kHTTPFieldChunked, &chunked) && chunked;
        oChunks = HTTPChunkedDecoder(kMaxChunkedTotal);
        // Chunks carry their own length: a Content-Length beside them is not read.
        int32 length = 0;
        bNoLength = !bChunked && !MessageParser::GetHTTPHeaderField(sResponseHeader, MessageParser::kHTTPFieldContentLength, &length);
        iContentLength = bChunked || bNoLength ? 0 : uint32(length);
        if (bChunked)
            DecodeChunks(0);
        // A resumed download drops what it held: its range starts at the delivered count.
        iBytesTransferred = oReceivedData.GetDataSize();
        iUnseenBytes = iBytesTransferred;
        DropPastLength();
        oIOBuffer.SetDataSize(0);
    }
    const uint32 headerSize = sResponseHeader.IsEmpty() ? oIOBuffer.GetDataSize() : sResponseHeader.GetCharCount();
    if (oReceivedData.GetDataSize() > oSettings.iMaxBodySize || headerSize > kMaxHeaderSize)
    {
        bSocketError = true;
        return false;
    }
    bComplete = !sResponseHeader.IsEmpty() && HasWholeBody(false);
    if (bComplete)
    {
        // A peer that resets the connection after its whole body has still answered; whatever it
        // sends past the body is not read.
        bSocketError = false;
        SocketClose();
    }
    else if (bPeerClosed && !bSocketError)
        return EndAtPeerClose();
    RestartTimer();
    return bStatusAccepted ? bComplete : true;
}

bool HTTPRequest::EndAtPeerClose()
{
    if (!sResponseHeader.IsEmpty())
    {
        uint8 accepted = 0;
        bStatusAccepted = MessageParser::GetHTTPHeaderField(sResponseHeader, MessageParser::kHTTPFieldStatus, &accepted) && accepted;
    }
    // Whatever arrived is the whole response, unless its length or its chunks say otherwise or its
    // header never ended (a closed socket stays readable: waiting would only spin).
    bComplete = !sResponseHeader.IsEmpty() && HasWholeBody(true);
    if (bComplete)
        return true;
    bSocketError = true;
    if (bChunked && oChunks.GetResult() == HTTPChunkedDecoder::kResultMoreNeeded)
    {
        oChunks.Finish();
        sConnectionWarning.Format("Malformed chunked HTTP body refused: %s", oChunks.GetRefusal());
    }
    return false;
}

void HTTPRequest::DropPastLength()
{
    if (bChunked || bNoLength || iBytesTransferred <= iContentLength)
        return;
    // The extra bytes all came with this pass: earlier ones never went past the length.
    const uint32 extra = iBytesTransferred - iContentLength;
    oReceivedData.SetDataSize(oReceivedData.GetDataSize() - extra);
    iBytesTransferred = iContentLength;
    iUnseenBytes = iUnseenBytes > extra ? iUnseenBytes - extra : 0;
}

bool HTTPRequest::HasWholeBody(bool closed) const
{
    if (bChunked)
        return oChunks.GetResult() == HTTPChunkedDecoder::kResultEnded;
    return bNoLength ? closed : iContentLength == iBytesTransferred;
}

uint32 HTTPRequest::DecodeChunks(uint32 from)
{
    uint32 produced = 0;
    const int result = oChunks.Decode(oReceivedData.GetData() + from, oReceivedData.GetDataSize() - from, produced);
    oReceivedData.SetDataSize(from + produced);
    if (result == HTTPChunkedDecoder::kResultMalformed)
    {
        sConnectionWarning.Format("Malformed chunked HTTP body refused: %s", oChunks.GetRefusal());
        bSocketError = true;
    }
    // Callers learn the whole length with the last chunk, as with a Content-Length.
    if (result == HTTPChunkedDecoder::kResultEnded)
        iContentLength = uint32(oChunks.GetDecodedSize());
    return produced;
}

void HTTPRequest::CollectCookies()
{
    if (sResponseHeader.IsEmpty())
        return;
    // The whole header is kept only when it sets a cookie: the jar reads each line's attributes.
    String names;
    sReceivedCookies.Empty();
    if (MessageParser::GetHTTPHeaderField(sResponseHeader, MessageParser::kHTTPFieldCookies, &names))
        sReceivedCookies = sResponseHeader;
}

bool HTTPRequest::DeliverData()
{
    iUnseenBytes = 0;
    const bool hasHeader = !sResponseHeader.IsEmpty();
    if (!oCallbacks.pfnData)
    {
        iLastAnswer = 0;
        if (hasHeader)
        {
            oReceivedData.SetDataSize(0);
            CollectCookies();
        }
        return hasHeader;
    }
    // Before the response has begun there is nothing to hand on: a caller answering "done" to an
    // empty call would end the request before its answer (or its failure) could arrive.
    if (!hasHeader && bStatusAccepted && !bComplete)
        return false;
    const uint32 size = oReceivedData.GetDataSize();
    const uint8* data = size ? oReceivedData.GetData() : nullptr;
    const bool wasFinished = bFinished;
    int32 answer = 0;
    {
        // What the caller keeps of the response is the transfer's too.
        const MemoryTransfer::Scope charge(oTransfer);
        answer = oCallbacks.pfnData(data, bStatusAccepted ? int32(size) : -2, iContentLength, bComplete, sResponseHeader, oCallbacks.pDataUser1,
                                    oCallbacks.pDataUser2);
    }
    // The callback cancelled its own request: its answer (a pause would revive it) is not acted on.
    if (bFinished && !wasFinished)
        return true;
    bool done = false;
    switch (answer)
    {
    case CacheTransfers::kAnswerDone:
        bComplete = true;
        iBytesDelivered += size;
        CollectCookies();
        oReceivedData.SetDataSize(0);
        done = true;
        break;
    case CacheTransfers::kAnswerFailed:
    {
        String url;
        LoggableURL(sURL, url);
        Log::WarningF(LogCategory::kEnvironment, "%s cannot be processed.", url.GetBuffer());
        iBytesDelivered += size;
        oReceivedData.SetDataSize(0);
        done = true;
        break;
    }
    case CacheTransfers::kAnswerKeep:
        if (hasHeader && !bNoLength)
            RestartTimer();
        break;
    case CacheTransfers::kAnswerPause:
        // A caller pauses after keeping what it was handed: the resumed request starts after it.
        iBytesDelivered += size;
        oReceivedData.SetDataSize(0);
        Restart(true);
        break;
    case CacheTransfers::kAnswerNothingTaken:
        if (answer != iLastAnswer)
            RestartTimer();
        break;
    default:
        iBytesDelivered += size;
        oReceivedData.SetDataSize(0);
        if (answer != iLastAnswer)
            RestartTimer();
        break;
    }
    iLastAnswer = answer;
    return done;
}

void HTTPRequest::Restart(bool pause)
{
    if (pause == bPaused)
        return;
    bPaused = pause;
    SocketClose();
    RestartTimer();
    bFinished = false;
    if (!pause)
        return;
    sResponseHeader.Empty();
    sRangeText.Empty();
    if (iBytesTransferred)
        MessageBuilder::AppendHTTPRangeHeader(sRangeText, iBytesDelivered);
    BuildRequestText();
}

void HTTPRequest::LoggableURL(const String& url, String& out)
{
    uint32 end = url.FindFirst("?");
    if (end == kNotFound)
        end = url.FindFirst("#");
    out.Empty();
    out.AddData(end == kNotFound ? url.GetCharCount() : end, url.GetBuffer());
}
}
