/*
 * Gives a test a TCP listener that works without a thread and without blocking: each Pump call
 * takes the peer if there is none yet and drains what has arrived. The test has to keep calling it
 * until the expected bytes are there.
 */
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace Quorin::Testing
{
// A server on the loopback that takes one peer and keeps what it sends.
class RecordingServer
{
public:
    RecordingServer()
    {
        iListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(iListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(iListener, 4);
        // The port was bound as 0, so the system chose one; it is read back here.
        getsockname(iListener, reinterpret_cast<sockaddr*>(&address), &size);
        iPort = ntohs(address.sin_port);
    }
    ~RecordingServer()
    {
        if (iPeer >= 0)
            close(iPeer);
        close(iListener);
    }
    int Port() const { return iPort; }
    // Returns everything received so far, not only the new bytes. A failed accept leaves iPeer at
    // -1, and the next call tries again.
    const std::string& Pump()
    {
        if (iPeer < 0)
            iPeer = accept4(iListener, nullptr, nullptr, SOCK_NONBLOCK);
        char bytes[4096];
        for (ssize_t count; iPeer >= 0 && (count = recv(iPeer, bytes, sizeof bytes, 0)) > 0;)
            sReceived.append(bytes, size_t(count));
        return sReceived;
    }

private:
    int iListener = -1;
    int iPort = 0;
    int iPeer = -1;
    std::string sReceived;
};
}
