// Feeds arbitrary bytes to the SOCKS4 reply reader as a proxy that says them and hangs up: only a
// reply of at least 4 bytes whose second is the grant lets a connection through, and the reader
// never takes a byte past the reply's 8.
#include "ClientCore/Network/SOCKS4.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

using namespace Quorin;
using Quorin::ClientCore::SOCKS4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // More than a socket pair holds unread would block the writer; a reply never needs as much.
    const size_t count = size > 4096 ? 4096 : size;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    if (count && send(ends[0], data, count, MSG_NOSIGNAL) != ssize_t(count))
        std::abort();
    shutdown(ends[0], SHUT_WR);
    const SOCKS4::Result result = SOCKS4::ReadReply(ends[1], EngineCore::Timer::GetClockMicroseconds() + 1000000u, -1);
    if (result == SOCKS4::kResultGranted && (count < SOCKS4::kShortestReply || data[1] != SOCKS4::kGranted))
        std::abort();
    // What follows the reply stays for the target's stream.
    uint8 rest[4096];
    const ssize_t left = recv(ends[1], rest, sizeof rest, MSG_DONTWAIT);
    if (count > SOCKS4::kReplySize && left != ssize_t(count - SOCKS4::kReplySize))
        std::abort();
    close(ends[0]);
    close(ends[1]);
    return 0;
}
