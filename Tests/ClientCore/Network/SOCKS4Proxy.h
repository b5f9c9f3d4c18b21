/*
 * Plays a SOCKS4 proxy in real threads, so that a client can be tested against a grant, a refusal
 * and several ways of failing. One thread accepts, and each client gets its own thread, which
 * reads the request, records it and then acts out the answer chosen at construction. Every wait
 * also watches one stop event, through which the destructor ends all threads before it closes the
 * listener.
 */
#pragma once

#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Quorin::Testing
{
// A SOCKS4 proxy on 127.0.0.1 that answers every request the same way; a granted connection is
// relayed to 127.0.0.1:`targetPort`, whatever it asked for. It keeps the requests it read.
class SOCKS4Proxy
{
public:
    enum Answer
    {
        kGrant,
        kDeny,
        // Reads the request and never answers.
        kSilent,
        // Reads the request and hangs up.
        kCloseEarly,
        // Three bytes of a grant, then nothing.
        kShortReply
    };

    explicit SOCKS4Proxy(Answer answer, int targetPort = 0) : eAnswer(answer), iTargetPort(targetPort)
    {
        iStop = eventfd(0, EFD_CLOEXEC);
        iListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        bind(iListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(iListener, 16);
        getsockname(iListener, reinterpret_cast<sockaddr*>(&address), &size);
        iPort = ntohs(address.sin_port);
        oAcceptor = std::thread([this] { AcceptLoop(); });
    }
    ~SOCKS4Proxy()
    {
        // No thread reads the event back, so it stays readable and ends every present and later
        // wait, not just one.
        const uint64_t one = 1;
        if (write(iStop, &one, sizeof one) < 0)
            return;
        // The acceptor goes first because it alone adds to aServers; once it has ended, the list
        // can be walked without a lock.
        oAcceptor.join();
        for (std::thread& thread : aServers)
            thread.join();
        close(iListener);
        close(iStop);
    }
    SOCKS4Proxy(const SOCKS4Proxy&) = delete;
    SOCKS4Proxy& operator=(const SOCKS4Proxy&) = delete;

    int Port() const { return iPort; }
    // Hands out a copy made under the lock, since client threads may still be adding requests.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(oLock);
        return aRequests;
    }

    // A request as a client writes it: version 4, CONNECT, the port, the address, an empty user ID.
    static std::string Request(int port, const std::string& address4, const std::string& hostName = "")
    {
        // The port goes high byte first: 8080 is 0x1F90 and becomes 0x1F, 0x90.
        std::string bytes{4, 1, char(port >> 8), char(port)};
        bytes += address4 + std::string(1, '\0');
        if (!hostName.empty())
            bytes += hostName + std::string(1, '\0');
        return bytes;
    }

private:
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    // A request up to its user ID's end, and the host name's end in the 0.0.0.x form.
    static bool IsWhole(const std::string& request)
    {
        // Eight fixed bytes come before the user ID, so the shortest whole request has 9: an empty
        // ID with its zero at index 8.
        const size_t end = request.size() >= 9 ? request.find('\0', 8) : std::string::npos;
        if (end == std::string::npos)
            return false;
        const bool named = request.compare(4, 3, std::string(3, '\0')) == 0 && request[7] != 0;
        return !named || request.find('\0', end + 1) != std::string::npos;
    }
    // Waits for `socket` to become readable; false once the proxy stops.
    bool WaitReadable(int socket, int other = -1)
    {
        // poll skips negative descriptors, so WaitReadable(-1) waits for the stop event alone.
        pollfd entries[3] = {{iStop, POLLIN, 0}, {socket, POLLIN, 0}, {other, POLLIN, 0}};
        // A hang-up or error also ends the wait with true; callers learn of it from the recv or
        // accept that follows.
        return poll(entries, other >= 0 ? 3 : 2, -1) > 0 && !(entries[0].revents & POLLIN);
    }
    void AcceptLoop()
    {
        while (WaitReadable(iListener))
        {
            const int client = accept4(iListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                aServers.emplace_back([this, client] { Serve(client); });
        }
    }
    void Serve(int client)
    {
        std::string request;
        char bytes[4096];
        while (!IsWhole(request) && WaitReadable(client))
        {
            const ssize_t count = recv(client, bytes, sizeof bytes, 0);
            if (count <= 0)
                break;
            request.append(bytes, size_t(count));
        }
        {
            // Recorded before the reply, so a client that has its answer finds its request in
            // Requests(). A request cut short by a hang-up or the stop is kept too, as far as it
            // came.
            std::lock_guard<std::mutex> lock(oLock);
            aRequests.push_back(request);
        }
        if (IsWhole(request))
            Reply(client);
        close(client);
    }
    void Reply(int client)
    {
        static const char kGranted[8] = {0, 0x5A, 0, 0, 0, 0, 0, 0};
        static const char kDenied[8] = {0, 0x5B, 0, 0, 0, 0, 0, 0};
        switch (eAnswer)
        {
        case kGrant:
            // The grant is sent only once the target has accepted. If dialling fails, the client
            // gets no reply and Serve closes its connection.
            if (const int target = Dial(); target >= 0)
            {
                send(client, kGranted, sizeof kGranted, MSG_NOSIGNAL);
                Relay(client, target);
                close(target);
            }
            break;
        case kDeny:
            send(client, kDenied, sizeof kDenied, MSG_NOSIGNAL);
            break;
        case kShortReply:
            send(client, kGranted, 3, MSG_NOSIGNAL);
            // Holds the connection open until the proxy stops; returning now would let Serve close
            // it, and the client would see a hang-up instead of a stalled reply.
            WaitReadable(-1);
            break;
        case kSilent:
            WaitReadable(-1);
            break;
        case kCloseEarly:
            break;
        }
    }
    int Dial() const
    {
        const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(iTargetPort);
        if (connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return target;
        close(target);
        return -1;
    }
    // Both ways until either side hangs up or the proxy stops.
    void Relay(int client, int target)
    {
        char bytes[65536];
        // The wait does not say which side is ready, so both are tried without blocking, and
        // EAGAIN marks the one with nothing to read. A count of 0 means that side hung up, which
        // ends both directions.
        while (WaitReadable(client, target))
            for (const auto& [from, to] : {std::pair{client, target}, std::pair{target, client}})
            {
                const ssize_t count = recv(from, bytes, sizeof bytes, MSG_DONTWAIT);
                if (count == 0 || (count < 0 && errno != EAGAIN))
                    return;
                if (count > 0 && send(to, bytes, size_t(count), MSG_NOSIGNAL) != count)
                    return;
            }
    }

    Answer eAnswer;
    int iTargetPort;
    int iStop = -1;
    int iListener = -1;
    int iPort = 0;
    std::thread oAcceptor;
    std::vector<std::thread> aServers;
    // Guards aRequests, which client threads write and the test reads.
    std::mutex oLock;
    std::vector<std::string> aRequests;
};
}
