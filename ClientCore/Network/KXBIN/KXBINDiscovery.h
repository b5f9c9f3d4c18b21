#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// Peer sessions on the local network: a game hosting on port 0 listens on a port the system picks
// and answers the datagrams that searching games broadcast with that port; the searcher then joins
// over the same frames as any client. Datagrams carry a tag, the game identifier and, in answers,
// the port; anything else is ignored.
class KXBINDiscovery
{
public:
    static constexpr uint32 kPort = 5354;
    static constexpr uint32 kProbeSize = 8;
    static constexpr uint32 kAnswerSize = 10;
    static constexpr const char* kProbeTag = "QSRQ";
    static constexpr const char* kAnswerTag = "QSRA";

    KXBINDiscovery() = default;
    ~KXBINDiscovery() { Close(); }
    KXBINDiscovery(const KXBINDiscovery&) = delete;
    KXBINDiscovery& operator=(const KXBINDiscovery&) = delete;

    // A host answering probes for `gameIdentifier` with `tcpPort`; false when the datagram port
    // cannot be had.
    bool OpenResponder(uint32 gameIdentifier, uint16 tcpPort, uint32 discoveryPort = kPort);
    // A searcher: broadcasts a probe now (and at each `Probe`).
    bool OpenSearcher(uint32 gameIdentifier, uint32 discoveryPort = kPort);
    void Close();
    bool IsOpen() const { return iSocket >= 0; }

    // Responder: answers every probe waiting. Searcher: true, with the host's address and port,
    // when an answer for this game came.
    void Answer();
    bool ReadAnswer(EngineCore::String& host, uint32& port);
    void Probe();

    // The datagram readers, for any bytes: false unless they are exactly a probe or an answer for `gameIdentifier`.
    static bool ReadProbe(const uint8* bytes, uint32 size, uint32 gameIdentifier);
    static bool ReadAnswerBytes(const uint8* bytes, uint32 size, uint32 gameIdentifier, uint32& port);

private:
    int iSocket = -1;
    uint32 iGameIdentifier = 0;
    uint16 iTCPPort = 0;
    uint32 iDiscoveryPort = kPort;
};
}
