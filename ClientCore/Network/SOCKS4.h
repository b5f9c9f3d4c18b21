#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// The SOCKS4 CONNECT exchange on a socket already connected to the proxy, shared by HTTP requests
// and the binary protocol's connections: version 4, an empty user ID, and the host name left to the
// proxy (the 4a form) when the client cannot resolve it itself. Every wait ends at the deadline.
class SOCKS4
{
public:
    static constexpr uint8 kGranted = 0x5A;
    // A reply is 8 bytes; its first 4 carry the answer.
    static constexpr uint32 kReplySize = 8;
    static constexpr uint32 kShortestReply = 4;
    // What the network manager logs when a proxy does not grant a connection.
    static constexpr const char* kDeniedText = "Proxy NetworkRequest Denied";

    enum Result
    {
        kResultGranted,
        // The proxy answered anything but a grant, closed early, or said too little before the deadline.
        kResultDenied,
        // The request could not be sent (or the host name is too long to ask for).
        kResultFailed
    };

    // Asks the proxy at `socket` for `host`:`port`; `deadline` and `cancelEvent` as `WaitForSocket`'s.
    static Result Connect(int socket, const EngineCore::String& host, uint32 port, uint64 deadline, int cancelEvent);
    // Reads the reply and no byte past it (what follows belongs to the target): granted or denied.
    static Result ReadReply(int socket, uint64 deadline, int cancelEvent);
};
}
