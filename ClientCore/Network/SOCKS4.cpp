/*
 * Asks a SOCKS4 proxy to open a link to a host and port. `Connect` builds the whole request in one
 * buffer, sends it through `SendAll` and takes the result from `ReadReply`. Both transfer loops
 * use non-blocking calls and wait in `WaitForSocket`, so one deadline and one cancel event cover
 * the exchange.
 */
#include "ClientCore/Network/SOCKS4.h"

#include "ClientCore/Network/HTTPRequest.h"
#include "ClientCore/Network/NameLookup.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr uint32 kMaxHostLength = 255;

bool SendAll(int socket, const uint8* bytes, uint32 count, uint64 deadline, int cancelEvent)
{
    while (count)
    {
        // `MSG_NOSIGNAL` turns a connection closed by the proxy into an error return instead of a
        // SIGPIPE that could end the process.
        const ssize_t sent = send(socket, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
        {
            bytes += sent;
            count -= uint32(sent);
        }
        else if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else if (!HTTPRequest::WaitForSocket(socket, POLLOUT, deadline, cancelEvent))
            return false;
    }
    return true;
}
}

SOCKS4::Result SOCKS4::Connect(int socket, const String& host, uint32 port, uint64 deadline, int cancelEvent)
{
    // 8 fixed bytes, the empty user ID's terminator, then the longest name and its terminator: 265
    // bytes.
    uint8 request[8 + 1 + kMaxHostLength + 1];
    uint32 size = 0;
    request[size++] = 4;
    request[size++] = 1;
    // High byte first: port 8080 (0x1F90) goes out as 0x1F, 0x90.
    request[size++] = uint8(port >> 8);
    request[size++] = uint8(port);
    addrinfo* found = NameLookup::Resolve(host, 0, AF_INET, deadline, cancelEvent);
    const bool resolved = found != nullptr;
    if (resolved)
    {
        std::memcpy(request + size, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, 4);
        freeaddrinfo(found);
    }
    else
    {
        // 0.0.0.1: the name follows the user ID, for the proxy to resolve.
        const uint8 proxySide[4] = {0, 0, 0, 1};
        std::memcpy(request + size, proxySide, 4);
    }
    size += 4;
    request[size++] = 0;
    if (!resolved)
    {
        const uint32 length = host.GetCharCount();
        if (length > kMaxHostLength)
            return kResultFailed;
        // The extra byte is the terminator, which marks the name's end for the proxy.
        std::memcpy(request + size, host.GetBuffer(), length + 1);
        size += length + 1;
    }
    if (!SendAll(socket, request, size, deadline, cancelEvent))
        return kResultFailed;
    return ReadReply(socket, deadline, cancelEvent);
}

SOCKS4::Result SOCKS4::ReadReply(int socket, uint64 deadline, int cancelEvent)
{
    uint8 reply[kReplySize];
    uint32 got = 0;
    while (got < kReplySize)
    {
        const ssize_t read = recv(socket, reply + got, kReplySize - got, MSG_DONTWAIT);
        if (read > 0)
        {
            got += uint32(read);
            continue;
        }
        if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
        if (errno != EINTR && !HTTPRequest::WaitForSocket(socket, POLLIN, deadline, cancelEvent))
            break;
    }
    // The code is in the second byte, so a reply cut short after 4 bytes can still grant; one of 3
    // bytes is denied.
    return got >= kShortestReply && reply[1] == kGranted ? kResultGranted : kResultDenied;
}
}
