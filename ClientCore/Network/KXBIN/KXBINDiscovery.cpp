/*
 * Finds game sessions over IPv4 UDP. A responder binds the discovery port and `Answer` drains the
 * waiting probes, replying to each sender with the TCP port; a searcher sends probes and
 * `ReadAnswer` takes one matching answer per call. Both roles share one non-blocking socket field,
 * and opening either closes what was open before. Nothing here waits or repeats on its own, so the
 * caller has to keep calling `Answer`, `Probe` and `ReadAnswer`.
 */
#include "ClientCore/Network/KXBIN/KXBINDiscovery.h"

#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/NetworkLog.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
int NewDatagramSocket()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    const int on = 1;
    // Reuse has to be set before `bind`: it lets several sockets on one machine share the
    // discovery port. Without SO_BROADCAST the system refuses the send to the broadcast address.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return s;
}

void SendTo(int s, const uint8* bytes, uint32 size, uint32 address, uint32 port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16(port));
    target.sin_addr.s_addr = htonl(address);
    sendto(s, bytes, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}
}

bool KXBINDiscovery::ReadProbe(const uint8* bytes, uint32 size, uint32 gameIdentifier)
{
    // The size is compared first, so neither the tag nor the identifier is read past a short
    // datagram.
    return size == kProbeSize && std::memcmp(bytes, kProbeTag, 4) == 0 && KXBINFrame::ReadU32(bytes + 4) == gameIdentifier;
}

bool KXBINDiscovery::ReadAnswerBytes(const uint8* bytes, uint32 size, uint32 gameIdentifier, uint32& port)
{
    if (size != kAnswerSize || std::memcmp(bytes, kAnswerTag, 4) != 0 || KXBINFrame::ReadU32(bytes + 4) != gameIdentifier)
        return false;
    // Low byte first: 0x90 0x1F gives 0x1F90, port 8080. `port` is written even when it is 0 and
    // the result is false.
    port = uint32(bytes[8]) | uint32(bytes[9]) << 8;
    return port != 0;
}

bool KXBINDiscovery::OpenResponder(uint32 gameIdentifier, uint16 tcpPort, uint32 discoveryPort)
{
    Close();
    iSocket = NewDatagramSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16(discoveryPort));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (iSocket < 0 || bind(iSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        // Logged before `Close`, which could change `errno`.
        Log::WarningF(LogCategory::kNetwork, "Cannot open the local session search (error code : %d).", errno);
        Close();
        return false;
    }
    iGameIdentifier = gameIdentifier;
    iTCPPort = tcpPort;
    iDiscoveryPort = discoveryPort;
    return true;
}

bool KXBINDiscovery::OpenSearcher(uint32 gameIdentifier, uint32 discoveryPort)
{
    Close();
    iSocket = NewDatagramSocket();
    if (iSocket < 0)
        return false;
    iGameIdentifier = gameIdentifier;
    iDiscoveryPort = discoveryPort;
    // The socket is never bound explicitly: the first send gives it a local port, and answers come
    // back there.
    Probe();
    return true;
}

void KXBINDiscovery::Close()
{
    if (iSocket >= 0)
        close(iSocket);
    iSocket = -1;
}

void KXBINDiscovery::Probe()
{
    if (iSocket < 0)
        return;
    uint8 probe[kProbeSize];
    std::memcpy(probe, kProbeTag, 4);
    KXBINFrame::WriteU32(probe + 4, iGameIdentifier);
    // The local network, and this machine, which a host without any network still serves.
    SendTo(iSocket, probe, kProbeSize, INADDR_BROADCAST, iDiscoveryPort);
    SendTo(iSocket, probe, kProbeSize, INADDR_LOOPBACK, iDiscoveryPort);
}

void KXBINDiscovery::Answer()
{
    // Larger than a probe on purpose: a 9-byte datagram reads as 9 and is refused, where an 8-byte
    // buffer would cut it to a valid size.
    uint8 bytes[64];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // Ends when no datagram waits or the receive fails. `length` is reset each pass, also after
    // `continue`, because `recvfrom` overwrites it.
    for (ssize_t size; iSocket >= 0 && (size = recvfrom(iSocket, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length)) >= 0;
         length = sizeof from)
    {
        if (!ReadProbe(bytes, uint32(size), iGameIdentifier))
            continue;
        uint8 answer[kAnswerSize];
        std::memcpy(answer, kAnswerTag, 4);
        KXBINFrame::WriteU32(answer + 4, iGameIdentifier);
        answer[8] = uint8(iTCPPort);
        answer[9] = uint8(iTCPPort >> 8);
        sendto(iSocket, answer, kAnswerSize, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from), length);
    }
}

bool KXBINDiscovery::ReadAnswer(String& host, uint32& port)
{
    uint8 bytes[64];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    for (ssize_t size; iSocket >= 0 && (size = recvfrom(iSocket, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length)) >= 0;
         length = sizeof from)
    {
        char text[INET_ADDRSTRLEN];
        // Stops at the first valid answer; later ones stay queued in the socket for the next call.
        if (ReadAnswerBytes(bytes, uint32(size), iGameIdentifier, port) && inet_ntop(AF_INET, &from.sin_addr, text, sizeof text))
        {
            host = text;
            return true;
        }
    }
    return false;
}
}
