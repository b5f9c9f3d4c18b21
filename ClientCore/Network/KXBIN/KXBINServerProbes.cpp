#include "ClientCore/Network/KXBIN/KXBINServerProbes.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

bool KXBINServerProbes::Start(uint32 host, uint32 port, uint64 now)
{
    if (IsFull() || !port || port > 65535)
        return false;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16(port));
    address.sin_addr.s_addr = htonl((127u << 24) | (host & 0xFF));
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS && errno != EAGAIN)
    {
        close(s);
        return false;
    }
    aProbes[iCount++] = {s, host, now, false, false};
    return true;
}

uint32 KXBINServerProbes::Poll(const Buffer& ping, uint64 now)
{
    pollfd entries[kMaxProbes];
    for (uint32 i = 0; i < iCount; ++i)
        entries[i] = {aProbes[i].iSocket, short(aProbes[i].bAnswered ? 0 : aProbes[i].bSent ? POLLIN : POLLOUT), 0};
    if (iCount && poll(entries, iCount, 0) < 0)
        return 0;
    // Backwards: a probe ended takes the last one's place, which has been looked at already.
    for (uint32 i = iCount; i-- > 0;)
    {
        Probe& probe = aProbes[i];
        if (probe.bAnswered)
            continue;
        const short events = entries[i].revents;
        bool done = now - probe.iStart > kAnswerWindowMicroseconds;
        if (!probe.bSent && (events & (POLLOUT | POLLERR | POLLHUP)))
        {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(probe.iSocket, SOL_SOCKET, SO_ERROR, &error, &length);
            // A link refused, or one that will not take a few bytes, leads to no server.
            probe.bSent = !error && ping.GetDataSize() &&
                          send(probe.iSocket, ping.GetData(), ping.GetDataSize(), MSG_NOSIGNAL) == ssize_t(ping.GetDataSize());
            done = done || !probe.bSent;
        }
        else if (probe.bSent && (events & (POLLIN | POLLERR | POLLHUP)))
        {
            // Any answer at all is a server's; a link closed without one is not.
            uint8 bytes[64];
            const ssize_t count = recv(probe.iSocket, bytes, sizeof bytes, MSG_DONTWAIT);
            probe.bAnswered = count > 0;
            done = !probe.bAnswered && (done || count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK));
        }
        if (done)
            CloseAt(i);
    }
    // The first address that answers is the server, as when each waited its turn: an answer waits
    // for the lower addresses still in their window.
    uint32 lowest = 0;
    bool answered = false;
    for (uint32 i = 0; i < iCount; ++i)
        if (!lowest || aProbes[i].iHost < lowest)
        {
            lowest = aProbes[i].iHost;
            answered = aProbes[i].bAnswered;
        }
    return answered ? lowest : 0;
}

bool KXBINServerProbes::HasAnswer() const
{
    for (uint32 i = 0; i < iCount; ++i)
        if (aProbes[i].bAnswered)
            return true;
    return false;
}

void KXBINServerProbes::CloseAt(uint32 index)
{
    close(aProbes[index].iSocket);
    aProbes[index] = aProbes[--iCount];
}

void KXBINServerProbes::CloseAll()
{
    while (iCount)
        CloseAt(iCount - 1);
}
}
