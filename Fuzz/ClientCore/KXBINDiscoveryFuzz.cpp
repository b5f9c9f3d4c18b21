// Sends arbitrary datagrams to a searching game and to a hosting one over the loopback, as a peer on
// the local network would: the searcher takes only an answer for its game, with a port and the
// sender's address, and the host answers only a probe for its game, with its own port. The first
// byte chooses the side, the rest is the datagram.
#include "ClientCore/Network/KXBIN/KXBINDiscovery.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace Quorin;
using Quorin::ClientCore::KXBINDiscovery;

constexpr uint32 kGame = 0x01020304u;
constexpr uint16 kHostPort = 0x14EA;

// The peer's own datagram socket, which the searcher probes and which writes to both.
int gPeer = -1;
sockaddr_in gSearcherAddress{};
sockaddr_in gResponderAddress{};
KXBINDiscovery* gSearcher = nullptr;
KXBINDiscovery* gResponder = nullptr;

int LoopbackSocket(sockaddr_in& address)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    return s;
}

ssize_t Receive(uint8* bytes, size_t size, sockaddr_in* from)
{
    socklen_t length = sizeof(sockaddr_in);
    return recvfrom(gPeer, bytes, size, 0, reinterpret_cast<sockaddr*>(from), from ? &length : nullptr);
}

void SendTo(const sockaddr_in& address, const uint8* bytes, size_t size)
{
    if (sendto(gPeer, bytes, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) != ssize_t(size))
        std::abort();
}

void Drain()
{
    uint8 bytes[128];
    while (Receive(bytes, sizeof bytes, nullptr) >= 0)
    {
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EngineCore::Log::MuteMessages();
    EngineCore::Log::MuteWarnings();
    sockaddr_in peer{};
    gPeer = LoopbackSocket(peer);
    // The host's port: one the system gives, taken back at once for the responder.
    const int probe = LoopbackSocket(gResponderAddress);
    close(probe);
    gSearcher = new KXBINDiscovery();
    gResponder = new KXBINDiscovery();
    if (!gResponder->OpenResponder(kGame, kHostPort, ntohs(gResponderAddress.sin_port)) ||
        !gSearcher->OpenSearcher(kGame, ntohs(peer.sin_port)))
        std::abort();
    // The searcher's probe tells its address.
    uint8 bytes[64];
    ssize_t size = -1;
    for (int tries = 0; tries < 1000 && (size = Receive(bytes, sizeof bytes, &gSearcherAddress)) < 0; ++tries)
        usleep(1000);
    if (size != ssize_t(KXBINDiscovery::kProbeSize) || !KXBINDiscovery::ReadProbe(bytes, uint32(size), kGame))
        std::abort();
    Drain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > 1024)
        return 0;
    const uint8* datagram = data + 1;
    const uint32 count = uint32(size - 1);
    const bool probe = KXBINDiscovery::ReadProbe(datagram, count, kGame);
    uint32 port = 0;
    const bool answer = KXBINDiscovery::ReadAnswerBytes(datagram, count, kGame, port);
    if ((probe && count != KXBINDiscovery::kProbeSize) || (answer && (count != KXBINDiscovery::kAnswerSize || port == 0 || port > 65535)))
        std::abort();
    if (data[0] & 1)
    {
        // To the host: an answer comes back for a probe of its game, and for nothing else.
        SendTo(gResponderAddress, datagram, count);
        gResponder->Answer();
        uint8 reply[128];
        const ssize_t replied = Receive(reply, sizeof reply, nullptr);
        if (replied >= 0 && (!probe || replied != ssize_t(KXBINDiscovery::kAnswerSize) ||
                             !KXBINDiscovery::ReadAnswerBytes(reply, uint32(replied), kGame, port) || port != kHostPort))
            std::abort();
        if (probe && replied < 0)
            std::abort();
        Drain();
        return 0;
    }
    // To the searcher: the answer it takes names the loopback and the port the datagram carries.
    SendTo(gSearcherAddress, datagram, count);
    EngineCore::String host;
    uint32 found = 0;
    const bool taken = gSearcher->ReadAnswer(host, found);
    if (taken != answer || (taken && (found != port || std::strcmp(host.GetBuffer(), "127.0.0.1") != 0)))
        std::abort();
    return 0;
}
