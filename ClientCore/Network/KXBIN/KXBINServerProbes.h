#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;
}

namespace Quorin::ClientCore
{
// The probes of a server search on this machine: each a link to one address that sends a ping once
// connected and waits a while for any answer. Nothing here blocks, and many probes wait at once, so
// a peer that takes links and never answers costs the search one answer window rather than one per
// address, and never holds up the thread that probes.
class KXBINServerProbes
{
public:
    static constexpr uint32 kMaxProbes = 64;
    // Long enough for a host that answers from its main thread a few frames later on a busy machine
    // (there a second was too short, and each search that ended empty knocked at the host again with
    // every address).
    static constexpr uint64 kAnswerWindowMicroseconds = 3000000;

    KXBINServerProbes() = default;
    ~KXBINServerProbes() { CloseAll(); }
    KXBINServerProbes(const KXBINServerProbes&) = delete;
    KXBINServerProbes& operator=(const KXBINServerProbes&) = delete;

    // Opens a probe to 127.0.0.`host`:`port` at `now` (microseconds); false when there is no room or
    // nothing listens there.
    bool Start(uint32 host, uint32 port, uint64 now);
    // Sends `ping` on the probes that connected, reads the answers and ends the probes past their
    // window without one: the host that answered once no lower host may still answer, else 0.
    uint32 Poll(const EngineCore::Buffer& ping, uint64 now);
    // A host answered: higher ones need not be asked.
    bool HasAnswer() const;
    uint32 GetCount() const { return iCount; }
    bool IsFull() const { return iCount == kMaxProbes; }
    void CloseAll();

private:
    struct Probe
    {
        int iSocket;
        uint32 iHost;
        uint64 iStart;
        bool bSent;
        bool bAnswered;
    };
    // Ends the probe at `index`, the last one taking its place.
    void CloseAt(uint32 index);

    Probe aProbes[kMaxProbes];
    uint32 iCount = 0;
};
}
