// The plain TCP side of a request's connection, and the SOCKS4 proxy. Every wait is bounded by the
// connection timeout, and reads take only what the socket holds, so the worker never blocks on a
// silent peer.
#include "ClientCore/Network/HTTPRequest.h"

#include "ClientCore/Network/NameLookup.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/SOCKS4.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// Plain sends go out at most this many bytes at a time.
constexpr uint32 kMaxPlainSend = 512;
}

bool HTTPRequest::WaitForSocket(int socket, short events, uint64 deadline, int cancelEvent)
{
    for (;;)
    {
        const uint64 now = Timer::GetClockMicroseconds();
        if (now >= deadline)
            return false;
        // The cancel event wakes a wait that the manager's reset must not sit through.
        pollfd entries[2] = {{socket, events, 0}, {cancelEvent, POLLIN, 0}};
        const uint64 left = (deadline - now + 999) / 1000;
        const int ready = poll(entries, cancelEvent >= 0 ? 2 : 1, int(left > 1000000 ? 1000000 : left));
        if (ready > 0)
            return !(entries[1].revents & POLLIN) && (entries[0].revents & (events | POLLERR | POLLHUP)) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

addrinfo* HTTPRequest::SocketResolveAddress(bool useProxy) const
{
    const bool proxy = useProxy && !oSettings.sProxyHost.IsEmpty();
    const String& host = proxy ? oSettings.sProxyHost : sConnectHost;
    const int32 port = proxy ? oSettings.iProxyPort : iConnectPort;
    if (host.IsEmpty() || port < 1 || port > 65535)
        return nullptr;
    return NameLookup::Resolve(host, port, AF_UNSPEC, NameLookup::DeadlineIn(oSettings.iTimeout), oSettings.iCancelEvent);
}

bool HTTPRequest::ConnectTo(addrinfo* addresses)
{
    // Each address in turn: a name may resolve to an IPv6 address the server does not listen on.
    for (const addrinfo* address = addresses; address && iSocket < 0; address = address->ai_next)
    {
        const int socketHandle = socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (socketHandle < 0)
            continue;
        const int on = 1;
        setsockopt(socketHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        int failure = 0;
        socklen_t failureSize = sizeof failure;
        bool connected = connect(socketHandle, address->ai_addr, address->ai_addrlen) == 0 || errno == EISCONN;
        if (!connected && errno != EINPROGRESS && errno != EAGAIN)
            iConnectError = errno;
        else if (!connected && !WaitForSocket(socketHandle, POLLOUT, NameLookup::DeadlineIn(oSettings.iTimeout), oSettings.iCancelEvent))
            iConnectError = ETIMEDOUT;
        else if (!connected)
        {
            connected = getsockopt(socketHandle, SOL_SOCKET, SO_ERROR, &failure, &failureSize) == 0 && failure == 0;
            iConnectError = failure;
        }
        if (connected)
            iSocket = socketHandle;
        else
            close(socketHandle);
    }
    if (addresses)
        freeaddrinfo(addresses);
    return iSocket >= 0;
}

bool HTTPRequest::SocketConnect()
{
    if (iTransportKind != kTransportSockets || sConnectHost.IsEmpty() || iConnectPort < 1)
    {
        bAborted = true;
        return false;
    }
    iConnectError = 0;
    bool connected = ConnectTo(SocketResolveAddress(false));
    // The proxy is a fallback for plain requests only: https never goes through it.
    if (!connected && !bHTTPS && !oSettings.sProxyHost.IsEmpty())
        connected = ConnectTo(SocketResolveAddress(true)) && SocketConnectThroughSOCKS4();
    // A refused connection, a proxy's refusal or a TLS failure is the peer's answer; a connection not
    // made otherwise may be the network's, which the host may say comes back.
    bool answered = bProxyDenied || iConnectError == ECONNREFUSED;
    if (connected && bHTTPS && !TLSHandshake())
        connected = false, answered = true;
    if (!connected)
    {
        SocketClose();
        // When the host says the network is there, the next poll tries again, until the timeout.
        bAborted = answered || !oSettings.pNetwork || oSettings.pNetwork->IsConnectFailureFinal();
        // The cause in words, for the log line the failed request leaves (a TLS failure has said its own).
        if (bAborted && sConnectionWarning.IsEmpty())
            sConnectionWarning.Format("Cannot connect to %s:%d: %s", sConnectHost.GetBuffer(), int(iConnectPort),
                                      iConnectError ? strerrordesc_np(iConnectError) : "the name does not resolve to an address");
        return false;
    }
    bAborted = false;
    return true;
}

bool HTTPRequest::SocketConnectThroughSOCKS4()
{
    const SOCKS4::Result result = SOCKS4::Connect(iSocket, sConnectHost, uint32(iConnectPort), NameLookup::DeadlineIn(oSettings.iTimeout), oSettings.iCancelEvent);
    bProxyDenied = result == SOCKS4::kResultDenied;
    return result == SOCKS4::kResultGranted;
}

int32 HTTPRequest::SocketSend(Buffer& buffer)
{
    if (!buffer.GetDataSize())
        return 0;
    if (iSocket < 0)
    {
        bSocketError = true;
        return -1;
    }
    if (pTLSSession)
        return TLSSend(buffer);
    const uint32 count = buffer.GetDataSize() < kMaxPlainSend ? buffer.GetDataSize() : kMaxPlainSend;
    const ssize_t sent = send(iSocket, buffer.GetData(), count, MSG_NOSIGNAL);
    if (sent < 0)
    {
        if (errno != EAGAIN && errno != EINTR)
            bSocketError = true;
        return -1;
    }
    return int32(sent);
}

int32 HTTPRequest::SocketReceive(Buffer& buffer)
{
    if (iSocket < 0)
    {
        bSocketError = true;
        return -1;
    }
    // Reads fill the room the caller made and never grow the buffer (its caps are the caller's), and
    // one pass takes at most kMaxReceivePass: the worker holds the manager's mutex meanwhile.
    uint32 total = 0;
    for (;;)
    {
        const uint32 free = buffer.GetCapacity() - buffer.GetDataSize();
        const uint32 room = free < kMaxReceivePass - total ? free : kMaxReceivePass - total;
        if (!room)
            return int32(total);
        uint8* into = buffer.GetData() + buffer.GetDataSize();
        const int32 read = pTLSSession ? TLSRead(into, room) : PlainRead(into, room);
        if (read > 0)
        {
            buffer.SetDataSize(buffer.GetDataSize() + uint32(read));
            total += uint32(read);
            // A plain read short of its room has emptied the socket; TLS reads stop at each record.
            if (!pTLSSession && uint32(read) < room)
                return int32(total);
            continue;
        }
        if (read == kReceiveWouldBlock)
            return total ? int32(total) : kReceiveWouldBlock;
        // A transport error is kept even after bytes arrived: a reset must never pass for the close
        // that ends a response without a length. A close read after bytes is kept as well: a TLS
        // closing alert is read once, and the socket need not show it again.
        if (read < 0)
            bSocketError = true;
        else if (total)
            bPeerClosed = true;
        return total ? int32(total) : read;
    }
}

int32 HTTPRequest::PlainRead(uint8* into, uint32 room)
{
    for (;;)
    {
        const ssize_t read = recv(iSocket, into, room, 0);
        if (read >= 0)
            return int32(read);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kReceiveWouldBlock : -1;
    }
}

void HTTPRequest::SocketClose()
{
    bPeerClosed = false;
    if (iSocket < 0)
        return;
    TLSClose();
    shutdown(iSocket, SHUT_RDWR);
    close(iSocket);
    iSocket = -1;
}
}
