#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class Buffer;
}

namespace Quorin::ClientCore
{
// The TCP side of the binary protocol's connections. Sockets are set up so that the network thread
// never blocks on them: reads take only what the socket holds, sends never wait for room.
class KXBINSocket
{
public:
    // What the host answered to a connection that was not made.
    enum ConnectAnswer : uint32
    {
        kConnectNoAnswer,
        // Nothing listens there.
        kConnectRefused,
        // It took the link and reset it before the connect returned: it closed the link.
        kConnectClosed
    };
    // A connected socket to `host`:`port` within `timeoutSeconds`, or -1. A dotted address is used as
    // it stands; a name is resolved with the same bound.
    static int Connect(const EngineCore::String& host, uint32 port, uint32 timeoutSeconds, ConnectAnswer* answer = nullptr);
    // A socket connected to the SOCKS4 proxy at `proxyHost`:`proxyPort` that granted the way on to
    // `host`:`port`, or -1; `denied` when the proxy was reached but did not grant it.
    static int ConnectThroughSOCKS4(const EngineCore::String& host, uint32 port, const EngineCore::String& proxyHost, uint32 proxyPort,
                                    uint32 timeoutSeconds, bool& denied);
    // A listening socket on every local address, or -1 with a log line. Port 0 is refused unless
    // `pickPort`, where the system picks a free one, written back to `port`.
    static int Listen(uint32& port, uint32 timeoutSeconds, bool pickPort = false);
    // An accepted socket, or -1 when none is waiting within `timeoutMicroseconds`.
    static int Accept(int listener, uint32 timeoutMicroseconds);
    // Bytes sent (0 when the socket has no room now), or -1 when the link failed.
    static int32 Send(int socket, const uint8* bytes, uint32 count);
    // Appends what the socket holds to `buffer`, which grows only by what came: bytes received, 0 for
    // nothing, -1 when the peer closed the link or it failed.
    static int32 Receive(int socket, EngineCore::Buffer& buffer);
    // The peer's IPv4 address (host order), 0 when the socket has none.
    static uint32 GetPeerIPv4(int socket);
    // The peer's "address:port", empty when the socket has none.
    static EngineCore::String GetPeerAddress(int socket);
    // Sends the end of the stream after what the system holds for the peer.
    static void EndSending(int socket);
    // Bytes sent (the end of the stream among them) that the peer has not acknowledged yet.
    static uint32 GetUnacknowledgedBytes(int socket);
    // `discard`: what the system still holds for the peer is dropped rather than waited for (a link
    // given up on must not hold the thread that closes it for the linger time).
    static void Close(int& socket, bool discard = false);
    // The name a listener shows: the machine's last private address, else its host name.
    static EngineCore::String GetLocalHostAddress();
};
}
