/*
 * Creates, connects, accepts, reads, writes and closes IPv4 TCP sockets through static calls that
 * keep no state: the caller owns the socket number and passes it back each time. An outgoing link
 * goes from name resolution through socket set-up to a bounded connect, with a SOCKS4 exchange on
 * top when a proxy is used; an incoming one goes from Listen to Accept. Both end up non-blocking,
 * so Send and Receive answer 0 when there is nothing to do yet and -1 on a failure. Close also
 * sets the caller's number to -1, which makes a second Close harmless.
 */
#include "ClientCore/Network/KXBIN/KXBINSocket.h"

#include "ClientCore/Network/NameLookup.h"
#include "ClientCore/Network/NetworkLog.h"
#include "ClientCore/Network/SOCKS4.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// Reads in chunks of this much room, so a burst of frames costs few calls.
constexpr uint32 kReceiveRoom = 64 * 1024;

void SetOption(int socket, int level, int name, const void* value, socklen_t size) { setsockopt(socket, level, name, value, size); }

int NewSocket(uint32 timeoutSeconds)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        return -1;
    const int on = 1;
    SetOption(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval send{time_t(timeoutSeconds), 0};
    SetOption(s, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    // One microsecond is as short as this bound gets; a zero timeval would mean no time limit at
    // all.
    const timeval receive{0, 1};
    SetOption(s, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
    const linger stay{1, int(timeoutSeconds)};
    SetOption(s, SOL_SOCKET, SO_LINGER, &stay, sizeof stay);
    return s;
}

// Connects without waiting longer than the timeout; the socket stays non-blocking. `error` is the
// cause of a failure (0 for a timeout).
bool ConnectWithin(int s, const sockaddr_in& address, uint32 timeoutSeconds, int& error)
{
    error = 0;
    // Set before the connect, so that it returns at once with EINPROGRESS and the poll below does
    // the bounded waiting.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EISCONN)
        return true;
    if (errno != EINPROGRESS && errno != EAGAIN)
    {
        error = errno;
        return false;
    }
    pollfd entry{s, POLLOUT, 0};
    // Here 5 seconds become 5000 ms. On a timeout `error` is still 0, which Connect reports as
    // kConnectNoAnswer.
    if (poll(&entry, 1, int(timeoutSeconds * 1000)) != 1)
        return false;
    socklen_t size = sizeof error;
    // A failed connect makes the socket writable too, so the outcome is read from SO_ERROR, which
    // also hands the cause to the caller.
    return getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool Resolve(const String& host, uint32 port, uint32 timeoutSeconds, sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16(port));
    // The cast to 16 bits above would make port 1 of 65537, so the full number is checked before
    // the address counts as usable.
    if (host.IsEmpty() || port == 0 || port > 65535)
        return false;
    if (inet_pton(AF_INET, host.GetBuffer(), &address.sin_addr) == 1)
        return true;
    // The lookup gets a deadline of its own and the connect after it a fresh bound: with 5
    // seconds, a name may take about 10 in all.
    addrinfo* found = NameLookup::Resolve(host, int32(port), AF_INET, NameLookup::DeadlineIn(timeoutSeconds), -1);
    if (!found)
        return false;
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool IsPrivate(uint32 address)
{
    return (address >> 24) == 10 || (address >> 20) == 0xAC1 || (address >> 16) == 0xC0A8;
}
}

int KXBINSocket::Connect(const String& host, uint32 port, uint32 timeoutSeconds, ConnectAnswer* answer)
{
    if (answer)
        *answer = kConnectNoAnswer;
    sockaddr_in address;
    if (!Resolve(host, port, timeoutSeconds, address))
        return -1;
    int s = NewSocket(timeoutSeconds);
    int error = 0;
    if (s >= 0 && !ConnectWithin(s, address, timeoutSeconds, error))
    {
        // Close sets `s` to -1, which the return below hands back. The cause is already in
        // `error`, out of reach of the calls inside Close that may change errno.
        Close(s);
        // A reset met by the connect (the thread waited while the host accepted and reset the link)
        // is the host's close, not a host out of reach.
        if (answer)
            *answer = error == ECONNREFUSED ? kConnectRefused : error == ECONNRESET || error == EPIPE ? kConnectClosed : kConnectNoAnswer;
    }
    return s;
}

int KXBINSocket::ConnectThroughSOCKS4(const String& host, uint32 port, const String& proxyHost, uint32 proxyPort, uint32 timeoutSeconds,
                                      bool& denied)
{
    denied = false;
    int s = Connect(proxyHost, proxyPort, timeoutSeconds);
    if (s < 0)
        return -1;
    const SOCKS4::Result result = SOCKS4::Connect(s, host, port, NameLookup::DeadlineIn(timeoutSeconds), -1);
    denied = result == SOCKS4::kResultDenied;
    if (result == SOCKS4::kResultGranted)
        return s;
    // The number may be reused by the system at once: the caller must never see it.
    Close(s);
    return -1;
}

int KXBINSocket::Listen(uint32& port, uint32 timeoutSeconds, bool pickPort)
{
    if ((port == 0 && !pickPort) || port > 65535)
    {
        Log::Warning(LogCategory::kNetwork, "Cannot create listener  : invalid port.");
        return -1;
    }
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
    {
        Log::WarningF(LogCategory::kNetwork, "Cannot create listener (error code : %d).", errno);
        return -1;
    }
    const int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        Log::WarningF(LogCategory::kNetwork, "Cannot setup listener (error code : %d).", errno);
    const linger stay{1, int(timeoutSeconds)};
    SetOption(s, SOL_SOCKET, SO_LINGER, &stay, sizeof stay);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        // The address, the port and the system's reason, so that a port another program holds is
        // named as such.
        const int error = errno;
        Log::WarningF(LogCategory::kNetwork, "Cannot bind listener (error code : %d). 0.0.0.0:%u : %s", error, unsigned(port), std::strerror(error));
        Close(s);
        return -1;
    }
    if (listen(s, 1024) != 0)
    {
        Log::WarningF(LogCategory::kNetwork, "Cannot create listener (error code : %d).", errno);
        Close(s);
        return -1;
    }
    // With port 0 the system chose the number at bind, so it is read back here; for a given port
    // the same number is written again.
    socklen_t length = sizeof address;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // A waiting connection can vanish between the poll and the accept in Accept; a blocking
    // listener would then hang there.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    return s;
}

int KXBINSocket::Accept(int listener, uint32 timeoutMicroseconds)
{
    pollfd entry{listener, POLLIN, 0};
    const timespec wait{time_t(timeoutMicroseconds / 1000000), long(timeoutMicroseconds % 1000000) * 1000};
    if (ppoll(&entry, 1, &wait, nullptr) != 1 || (entry.revents & (POLLERR | POLLNVAL)))
        return -1;
    // Linux does not pass the listener's non-blocking mode on, so it is asked for here.
    const int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s >= 0)
    {
        const int on = 1;
        SetOption(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return s;
}

int32 KXBINSocket::Send(int socket, const uint8* bytes, uint32 count)
{
    if (!count)
        return 0;
    if (socket < 0)
        return -1;
    // May take fewer bytes than `count`, and the caller has to keep the rest. MSG_NOSIGNAL turns a
    // write to a broken link into an error instead of a SIGPIPE, which would end the process by
    // default.
    const ssize_t sent = send(socket, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0)
        return int32(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int32 KXBINSocket::Receive(int socket, Buffer& buffer)
{
    if (socket < 0)
        return -1;
    // One non-blocking read of what waits, at most the room: what does not fit is taken at the next
    // pass. Room is made only for bytes that came, so a link costs what its peer sent, not more.
    int waiting = 0;
    // Even with no bytes reported one byte is asked for, because only the recv tells an idle link
    // (EAGAIN) from one the peer has closed (0).
    if (ioctl(socket, FIONREAD, &waiting) != 0 || waiting < 1)
        waiting = 1;
    // With 200000 bytes waiting this reads at most 65536 and leaves the others in the socket.
    const uint32 room = waiting < int(kReceiveRoom) ? uint32(waiting) : kReceiveRoom;
    const uint32 used = buffer.GetDataSize();
    if (!buffer.ReserveDoubling(used + room))
        return -1;
    // Bytes land behind the data already there, and the size moves only by what was received, so a
    // failed read leaves the content as it was.
    const ssize_t received = recv(socket, buffer.GetData() + used, room, MSG_DONTWAIT);
    if (received > 0)
    {
        buffer.SetDataSize(used + uint32(received));
        return int32(received);
    }
    // A readable socket with nothing to read is a peer that closed the link.
    if (received == 0)
        return -1;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ETIMEDOUT ? 0 : -1;
}

uint32 KXBINSocket::GetPeerIPv4(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (socket < 0 || getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET)
        return 0;
    return ntohl(address.sin_addr.s_addr);
}

String KXBINSocket::GetPeerAddress(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    char dotted[INET_ADDRSTRLEN];
    String text;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
        inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted))
        text.Format("%s:%u", dotted, unsigned(ntohs(address.sin_port)));
    return text;
}

void KXBINSocket::EndSending(int socket) { shutdown(socket, SHUT_WR); }

uint32 KXBINSocket::GetUnacknowledgedBytes(int socket)
{
    int unacknowledged = 0;
    // A failed query also gives 0, so 0 alone does not prove that the peer has everything.
    return ioctl(socket, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 ? uint32(unacknowledged) : 0;
}

void KXBINSocket::Close(int& socket, bool discard)
{
    if (socket < 0)
        return;
    if (discard)
    {
        // Zero seconds of linger make close drop the unsent bytes and reset the link, in place of
        // the wait set up at creation.
        const linger reset{1, 0};
        SetOption(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    shutdown(socket, SHUT_RDWR);
    close(socket);
    socket = -1;
}

String KXBINSocket::GetLocalHostAddress()
{
    char name[256] = {};
    // The last byte is held back and stays zero, so a name cut short is still terminated.
    if (gethostname(name, sizeof name - 1) != 0)
        return String();
    String text(name);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return text;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        char dotted[INET_ADDRSTRLEN];
        if (IsPrivate(ntohl(address.s_addr)) && inet_ntop(AF_INET, &address, dotted, sizeof dotted))
            text = dotted;
    }
    freeifaddrs(list);
    return text;
}
}
