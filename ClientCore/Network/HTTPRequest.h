#pragma once

#include "ClientCore/Messaging/HTTPChunkedDecoder.h"
#include "ClientCore/Network/CacheTransfers.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/MemoryTransfer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
struct addrinfo;

namespace Quorin::ClientCore
{
class NetworkManager;

// What a connection reads of the network manager's settings, copied into the request when it starts
// so that the worker thread never reads a setting the main thread may be changing.
struct HTTPConnectionSettings
{
    uint32 iTimeout = 5;
    EngineCore::String sProxyHost;
    int32 iProxyPort = 1080;
    // Certificate authorities for https: the system's store when empty.
    EngineCore::String sCAFile;
    // Largest response body held at once; a response past it fails.
    uint32 iMaxBodySize = 256u << 20;
    // Readable when the connection manager stops: connects and handshakes give up at once.
    int iCancelEvent = -1;
    // Asked whether a connection that could not be made has failed for good (its reachability
    // answer, which it reads under its own lock); null: always.
    const NetworkManager* pNetwork = nullptr;
};

// One HTTP/1.0 exchange: the request text, its connection (plain TCP or TLS), the response as it
// arrives and the caller's callbacks. The manager's worker thread runs the send and receive steps
// under the manager's mutex; the main thread takes the request from it (`bTaken`) to deliver, pause
// and end it with the mutex released.
class HTTPRequest : public EngineCore::TaggedObject<EngineCore::kMemoryTagNetwork>
{
public:
    enum Kind : uint32
    {
        kKindGet = 1,
        kKindPost = 2,
        kKindFilePost = 3
    };
    enum TransportKind : uint32
    {
        kTransportSockets = 1
    };
    // A receive that took no bytes but left the connection open (a TLS record still incomplete).
    static constexpr int32 kReceiveWouldBlock = -3;
    // Most bytes one receive step takes: the mutex it runs under stays short, whatever the peer's pace.
    static constexpr uint32 kMaxReceivePass = 1u << 20;
    // Body bytes the worker takes between two looks of the main thread: past them it leaves the socket
    // alone (the server's sends then wait), so a stalled frame costs no memory growth.
    static constexpr uint32 kMaxUnseenBytes = 4u << 20;
    // Largest response header: it gathers in memory and is searched for its end as it grows.
    static constexpr uint32 kMaxHeaderSize = 256u << 10;
    // A chunked body's counters are 32-bit, like every body's.
    static constexpr uint64 kMaxChunkedTotal = 0xFFFFFFFFu;
    // Redirects followed before a request gives up.
    static constexpr uint32 kMaxRedirects = 10;

    using Callbacks = CacheTransfers::Callbacks;

    virtual ~HTTPRequest();

    // Null, with nothing made, when the URL holds a CR, LF or NUL or is not http or https.
    static HTTPRequest* CreateGet(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::String& referer);
    static HTTPRequest* CreatePost(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::String& referer,
                                   const EngineCore::Buffer& postData);
    static HTTPRequest* CreateFilePost(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::String& referer,
                                       const EngineCore::Buffer& file, const EngineCore::String& fileName);
    enum Redirect : uint32
    {
        kRedirectFollowed,
        kRedirectTooMany,
        // From https to http: the rest of the exchange would go in clear.
        kRedirectDowngrade
    };
    // The absolute URL of a redirect's target (relative targets stay on this server), or why the
    // redirect is refused.
    Redirect ResolveRedirect(const EngineCore::String& target, EngineCore::String& url) const;
    // A redirect of `from` to `url` with the cookie text of that host: the same kind, callbacks (but
    // the cancel query) and quiet flag. Another server never gets a post's body: the post becomes a get.
    static HTTPRequest* CreateRedirect(const HTTPRequest& from, const EngineCore::String& url, const EngineCore::String& cookie,
                                       const EngineCore::String& referer);

    // Worker thread steps.
    bool SendRequestData();
    // Whether the response is complete (or failed: see `IsStatusAccepted`).
    bool ReceiveResponseData();

    // Keeps the response header in `sReceivedCookies` when it sets a cookie.
    void CollectCookies();
    // Main thread: hands the received data to the caller; true when the request is done with it.
    bool DeliverData();
    // Pauses (closing the connection, rebuilding the request with a Range line) or resumes.
    void Restart(bool pause);
    bool IsTimedOut() const;
    void RestartTimer();

    // Connection, on the worker thread (plain side in HTTPRequest_Socket.cpp, TLS in HTTPRequest_TLS.cpp).
    bool SocketConnect();
    int32 SocketSend(EngineCore::Buffer& buffer);
    // Reads into the buffer's free room (never growing it): the byte count, 0 when the peer closed,
    // kReceiveWouldBlock, or -1 with the socket error set.
    int32 SocketReceive(EngineCore::Buffer& buffer);
    void SocketClose();
    // Bytes already decrypted and waiting: the socket may not show them as readable.
    bool HasPendingTLSData() const;

    // Waits until `socket` is ready for `events`; false at the deadline or when `cancelEvent` fires.
    static bool WaitForSocket(int socket, short events, uint64 deadline, int cancelEvent);

    // The URL as logs show it: scheme, host and path, without a query that may carry private data.
    static void LoggableURL(const EngineCore::String& url, EngineCore::String& out);

    uint32 iKind = kKindGet;
    EngineCore::String sURL;
    EngineCore::String sHost;
    EngineCore::String sExtraHeaders;
    EngineCore::String sRangeText;
    EngineCore::Buffer oBody;
    EngineCore::String sFileName;
    EngineCore::String sCookie;
    Callbacks oCallbacks;

    EngineCore::String sResponseHeader;
    EngineCore::Buffer oReceivedData;
    uint32 iContentLength = 0;
    // The response header when it sets cookies (the jar reads their attributes), else empty.
    EngineCore::String sReceivedCookies;
    bool bNoLength = false;
    // The peer's close was read along with the last bytes of a pass: the response ends after them,
    // whether or not the socket shows it again.
    bool bPeerClosed = false;
    // The body comes in chunks, joined as they arrive; the decoder starts again with each response.
    bool bChunked = false;
    HTTPChunkedDecoder oChunks{kMaxChunkedTotal};
    bool bComplete = false;
    bool bPaused = false;
    bool bStatusAccepted = true;
    bool bRedirectChecked = false;
    uint32 iBytesTransferred = 0;
    uint32 iBytesDelivered = 0;
    int32 iLastAnswer = 0;
    int32 iSlot = -1;
    uint32 iServerKey = 0;
    uint32 iRedirects = 0;
    bool bTextPending = false;
    // Bytes received since the last delivery; the worker stops reading at kMaxUnseenBytes and sets
    // `bThrottled` for the main thread to wake it once it has delivered.
    uint32 iUnseenBytes = 0;
    bool bThrottled = false;
    EngineCore::Buffer oIOBuffer;

    // What the response takes, on the worker and in the callbacks it is handed to, is the script's
    // that made the request (a redirect's is its first request's): past its bound the request fails.
    EngineCore::MemoryTransfer oTransfer;

    HTTPConnectionSettings oSettings;
    EngineCore::String sConnectHost;
    int32 iConnectPort = 80;
    uint32 iTransportKind = kTransportSockets;
    bool bHTTPS = false;
    int iSocket = -1;
    // The errno of the last connection attempt that failed; 0 when no address was tried.
    int iConnectError = 0;
    bool bSocketError = false;
    bool bFinished = false;
    bool bAborted = false;
    bool bQuiet = false;
    // The SOCKS4 proxy refused the connection.
    bool bProxyDenied = false;
    // Why the worker could not connect, for the main thread to log: workers never log.
    EngineCore::String sConnectionWarning;
    // Set while the worker connects outside the manager's mutex: the main thread leaves the request
    // alone until it is cleared.
    std::atomic<bool> bConnecting{false};
    // Set under the manager's mutex while the main thread runs the caller's callbacks with the mutex
    // released: the worker leaves the request alone until it is cleared.
    bool bTaken = false;
    SSL* pTLSSession = nullptr;
    SSL_CTX* pTLSContext = nullptr;

private:
    HTTPRequest() = default;
    static HTTPRequest* Create(uint32 kind, const EngineCore::String& url);
    // The request text of the kind into the I/O buffer, with the range line when resuming.
    void BuildRequestText();
    // The addresses of the target (or of the proxy); null when it does not resolve within the timeout
    // or the manager stops meanwhile. The caller frees them.
    ::addrinfo* SocketResolveAddress(bool useProxy) const;
    bool SocketConnectThroughSOCKS4();
    // Tries each address until one connects; frees the list.
    bool ConnectTo(::addrinfo* addresses);
    bool TLSHandshake();
    int32 TLSSend(EngineCore::Buffer& buffer);
    // One read of at most `room` bytes: the count, 0 at the peer's close, kReceiveWouldBlock or -1.
    int32 PlainRead(uint8* into, uint32 room);
    int32 TLSRead(uint8* into, uint32 room);
    void TLSClose();
    // Whether the body has all arrived: by its last chunk, its length, or (without either) the
    // server's close.
    bool HasWholeBody(bool closed) const;
    // The peer closed: whatever arrived is the whole response when its length, chunks and header say
    // so, else a transport error.
    bool EndAtPeerClose();
    // Bytes past the announced length are not the body's: they are dropped.
    void DropPastLength();
    // Decodes the chunk bytes of the received data from `from` on, in place; the data bytes among them.
    uint32 DecodeChunks(uint32 from);
    // Microseconds of the stopwatch clock at the last progress; read by the main thread while the
    // worker writes it.
    std::atomic<uint64> iLastProgress{0};
};
}
