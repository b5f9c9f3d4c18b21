// The door of a host: which accepted links it keeps, and which waiting link makes room for a newcomer.
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/KXBIN/KXBINSocket.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
String DottedIPv4(uint32 address)
{
    String text;
    text.Format("%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu);
    return text;
}
}

void KXBINConnectionManager::AcceptWaitingLinks(int listener)
{
    // Every link at the door is taken each pass, so that a crowd never fills the system's backlog and
    // has the next peer refused there; no more than may wait, though, or links of this very pass would
    // make room for each other before they were ever read. Only a look: the idle wait already wakes
    // for a peer at the door, and a wait here would hold back every connection's bytes.
    for (uint32 i = 0; i < std::max(oLimits.iMaxWaitingLinks, 1u); ++i)
    {
        int socket = KXBINSocket::Accept(listener, 0);
        if (socket < 0)
            return;
        if (!AdmitLink(socket))
        {
            KXBINSocket::Close(socket);
            continue;
        }
        MutexLock lock(oPendingLock);
        aPendingSockets.Add(socket);
    }
}

bool KXBINConnectionManager::AdmitLink(int socket)
{
    uint32 links = 0;
    aWaitingAddresses.RemoveAll(false);
    {
        MutexLock lock(oTableLock);
        for (const KXBINRequest* connection : aConnections)
            if (!connection->IsOutgoing() && !connection->IsClosed())
            {
                ++links;
                if (!connection->HasJoined())
                    aWaitingAddresses.Add(connection->GetPeerIPv4());
            }
    }
    {
        MutexLock lock(oPendingLock);
        links += aPendingSockets.GetCount();
        for (const int pending : aPendingSockets)
            aWaitingAddresses.Add(KXBINSocket::GetPeerIPv4(pending));
    }
    const uint32 waiting = aWaitingAddresses.GetCount();
    const bool admitted = links < oLimits.iMaxLinks && (waiting < oLimits.iMaxWaitingLinks || MakeRoom(KXBINSocket::GetPeerIPv4(socket)));
    if (!admitted && !bTurningAway)
        Log::WarningF(LogCategory::kNetwork, "KXBIN host turns new links away : %u links (at most %u), %u of them without a user (at most %u)", links,
                      oLimits.iMaxLinks, waiting, oLimits.iMaxWaitingLinks);
    bTurningAway = !admitted;
    if (waiting < oLimits.iMaxWaitingLinks)
        bMakingRoom = false;
    return admitted;
}

uint32 KXBINConnectionManager::CountWaiting(uint32 address, uint32 newcomer) const
{
    const auto [first, last] = std::equal_range(aWaitingAddresses.begin(), aWaitingAddresses.end(), address);
    return uint32(last - first) + (address == newcomer);
}

bool KXBINConnectionManager::MakeRoom(uint32 newcomer)
{
    std::sort(aWaitingAddresses.begin(), aWaitingAddresses.end());
    uint32 most = CountWaiting(newcomer, newcomer);
    for (const uint32 address : aWaitingAddresses)
        most = std::max(most, CountWaiting(address, newcomer));
    // The newcomer counts with its address: an address that would hold more than any other loses its
    // oldest, and where shares are even, the oldest of all goes, so that a crowd from everywhere lets
    // in each newcomer for as long as it takes the crowd to fill every slot again.
    uint32 crowded = 0;
    bool closed = false;
    {
        MutexLock lock(oTableLock);
        KXBINRequest* oldest = nullptr;
        for (KXBINRequest* connection : aConnections)
            if (!connection->IsOutgoing() && !connection->IsClosed() && !connection->HasJoined() &&
                CountWaiting(connection->GetPeerIPv4(), newcomer) == most && (!oldest || connection->GetAge() > oldest->GetAge()))
                oldest = connection;
        if (oldest)
        {
            crowded = oldest->GetPeerIPv4();
            oldest->bLinkError = true;
            oldest->MarkClosing();
            closed = true;
        }
    }
    if (!closed)
    {
        // Accepted links still waiting for the main thread are the newest: the first of them is the oldest.
        MutexLock lock(oPendingLock);
        for (uint32 i = 0; i < aPendingSockets.GetCount() && !closed; ++i)
            if (const uint32 address = KXBINSocket::GetPeerIPv4(aPendingSockets[i]); CountWaiting(address, newcomer) == most)
            {
                crowded = address;
                KXBINSocket::Close(aPendingSockets[i], true);
                aPendingSockets.RemoveAt(i);
                closed = true;
            }
    }
    // A crowd makes room at every link it opens: the first of a run is told.
    if (closed && !bMakingRoom)
        Log::WarningF(LogCategory::kNetwork,
                      "KXBIN host has %u links without a user (at most %u) : the oldest from %s, which holds %u of them, is closed to let in a link from %s",
                      aWaitingAddresses.GetCount(), oLimits.iMaxWaitingLinks, DottedIPv4(crowded).GetBuffer(),
                      CountWaiting(crowded, newcomer) - (crowded == newcomer), DottedIPv4(newcomer).GetBuffer());
    bMakingRoom = closed;
    return closed;
}
}
