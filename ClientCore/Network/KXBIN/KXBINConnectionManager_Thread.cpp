// The network thread: accepts peers, connects, keeps every user connection alive, measures the
// round trip, moves the bytes and searches this machine for servers. It never touches the game.
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/KXBIN/KXBINSocket.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <poll.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr uint32 kLoopbackSearchSkip = 127;
}

int KXBINConnectionManager::Run()
{
    const int result = RunSocketLoop();
    // Whatever the search still awaited goes with the thread: it starts anew with the next one.
    oServerProbes.CloseAll();
    if (bResetStatuses)
        bStatusesToReset = true;
    return result;
}

void KXBINConnectionManager::RaiseIdleSleep()
{
    if (iIdleSleep < kMaxIdleSleepMilliseconds)
        ++iIdleSleep;
}

int KXBINConnectionManager::RunSocketLoop()
{
    while (!IsStopRequested())
    {
        if (iSearchPort.load(std::memory_order_acquire) != -1)
            ProbeNextServer();
        SearchPeers();
        if (IsStopRequested())
            break;
        if (KXBINRequest* listener = pListener)
        {
            if (!listener->IsConnected())
            {
                Stop();
                break;
            }
            AcceptWaitingLinks(listener->GetSocket());
        }
        // Accepted sockets wait for the main thread; the links already taken are served meanwhile, or
        // a host that keeps being knocked at (a search knocks at every address) would hear no peer.
        {
            MutexLock lock(oTableLock);
            ConnectionPass();
        }
        IdleWait();
    }
    return 0;
}

void KXBINConnectionManager::IdleWait()
{
    aPollEntries.RemoveAll(false);
    const bool wake = iWakeEvent >= 0 && aPollEntries.Add({iWakeEvent, POLLIN, 0}) != kNotFound;
    if (pListener && pListener->IsConnected())
        aPollEntries.Add({pListener->GetSocket(), POLLIN, 0});
    {
        MutexLock lock(oTableLock);
        for (KXBINRequest* connection : aConnections)
            if (connection->IsConnected() && !connection->IsClosed())
            {
                // A link held back is not waited on for reading: the game taking its bytes wakes the
                // thread.
                const short read = connection->IsReadHeld(iIncomingTotal) ? 0 : POLLIN;
                const short events = short(connection->HasUnsentData() ? read | POLLOUT : read);
                if (events)
                    aPollEntries.Add({connection->GetSocket(), events, 0});
            }
    }
    bWaiting = true;
    // Bytes queued while this pass looked elsewhere would sit out the whole sleep: a writer that
    // came before the flag above did not wake the event.
    if (bQueued.exchange(false))
    {
        bWaiting = false;
        iIdleSleep = 0;
        return;
    }
    // Even right after activity the thread waits rather than spins: every event it serves wakes
    // it, and a spinning thread loses its core to the busy ones on a loaded machine.
    const int ready = poll(aPollEntries.GetData(), aPollEntries.GetCount(), int(iIdleSleep ? iIdleSleep : 1));
    bWaiting = false;
    if (ready > 0 && wake && (aPollEntries[0].revents & POLLIN))
    {
        uint64_t drained;
        if (read(iWakeEvent, &drained, sizeof drained) < 0)
            return;
        iIdleSleep = 0;
    }
}

void KXBINConnectionManager::QueueGreeting(KXBINRequest* connection, bool rejoin)
{
    connection->SendControlMessage(KXBINFrame::kCodeUserIDRequest, 0xFFFFFFFFu, 0, false);
    connection->SendControlMessage(KXBINFrame::kCodeHandshake, 0xFFFFFFFFu, 0, false);
    if (!rejoin)
        return;
    connection->SendControlMessage(KXBINFrame::kCodeJoin, 0xFFFFFFFFu, 0, false);
    connection->SendControlMessage(KXBINFrame::kCodeUserScene, 0xFFFFFFFFu, 0, false);
}

void KXBINConnectionManager::CloseIfNotJoined(KXBINRequest* connection)
{
    if (connection->IsOutgoing() || connection->HasJoined() || connection->GetAge() <= double(oLimits.fJoinTime))
        return;
    Log::WarningF(LogCategory::kNetwork, "KXBIN link from %s got no user within %g seconds : connection closed", connection->GetPeerAddress().GetBuffer(),
                  double(oLimits.fJoinTime));
    connection->MarkClosing();
}

void KXBINConnectionManager::BoundUnsentBytes()
{
    for (;;)
    {
        uint64 total = 0, most = 0;
        KXBINRequest* largest = nullptr;
        for (KXBINRequest* connection : aConnections)
        {
            if (connection->IsClosed())
                continue;
            const uint64 unsent = connection->GetUnsentBytes();
            total += unsent;
            if (unsent > most)
            {
                most = unsent;
                largest = connection;
            }
        }
        if (total <= oLimits.iMaxUnsentBytes || !largest)
            return;
        Log::WarningF(LogCategory::kNetwork, "KXBIN peers have %llu bytes waiting, past the %llu allowed : %s, with %llu of them, is dropped",
                      static_cast<unsigned long long>(total), static_cast<unsigned long long>(oLimits.iMaxUnsentBytes),
                      largest->GetPeerAddress().GetBuffer(), static_cast<unsigned long long>(most));
        // What waited for it goes now, not when the main thread deletes the link.
        MutexLock lock(largest->oSendLock);
        largest->DropUnsent();
    }
}

void KXBINConnectionManager::BoundRelayedBytes()
{
    if (iUnsentTotal.load(std::memory_order_relaxed) > oLimits.iMaxUnsentBytes && !IsMainThread())
        BoundUnsentBytes();
}

void KXBINConnectionManager::CountIncomingBytes()
{
    iIncomingTotal = 0;
    for (const KXBINRequest* connection : aConnections)
        if (!connection->IsClosed())
            iIncomingTotal += connection->GetIncomingBytes();
}

void KXBINConnectionManager::KeepAlive(KXBINRequest* connection)
{
    if (!(connection->GetKind() & 2) || !connection->IsIdleTimeoutExpired())
        return;
    if (connection->IsConnected() && !connection->IsPingOutstanding() && !connection->bLinkError)
    {
        connection->ResetActivityTimers();
        connection->SendPing();
        connection->SetPingOutstanding();
        connection->RestartRetryTimer();
        return;
    }
    const float timeout = float(pNetwork ? pNetwork->GetTimeout() : 5);
    if (!connection->IsRetryTimeoutExpired(timeout))
        return;
    if (connection->RaiseRetryCount() >= kKeepAliveRetries)
    {
        connection->MarkClosing();
        if (!IsHosting())
            Stop();
        return;
    }
    if (connection->IsOutgoing() && !IsHosting() && connection->Reconnect())
        QueueGreeting(connection, true);
    // Each round pings again once the idle time has run out once more.
    connection->RestartRetryTimer();
    connection->ResetActivityTimers();
}

void KXBINConnectionManager::ConnectionPass()
{
    const bool hosting = IsHosting();
    // Every link is looked at: a search's probes alone bring a host hundreds, and a link never polled
    // is never read, answered or let go.
    aPollEntries.RemoveAll(false);
    aPolled.RemoveAll(false);
    BoundUnsentBytes();
    CountIncomingBytes();
    for (KXBINRequest* connection : aConnections)
    {
        if (connection && hosting)
            CloseIfNotJoined(connection);
        if (!connection || connection->IsClosed() || IsStopRequested())
            continue;
        if (connection->IsOutgoing())
        {
            if (!connection->HasRemoteHost() || hosting)
                continue;
            // Audio is what opens the stream connection.
            if (connection->GetKind() == KXBINRequest::kKindStream && !connection->IsConnected() && !connection->HasPendingStreamData())
                continue;
            if (!connection->IsConnected() && !connection->IsPingOutstanding() && connection->Connect() && (connection->GetKind() & 2))
                QueueGreeting(connection, false);
        }
        KeepAlive(connection);
        if (connection->IsClosed() || !connection->IsConnected())
            continue;
        if (!hosting && connection->IsOutgoing() && (GetPingElapsed() > kLatencyPingInterval || GetLastPing() < 0.0f) &&
            (connection->GetKind() & 2) && GetPingElapsed() > 1.0f)
            connection->SendPing();
        if (aPollEntries.Add({connection->GetSocket(), POLLIN, 0}) != kNotFound && aPolled.Add(connection) == kNotFound)
            aPollEntries.RemoveLast();
    }
    if (!aPolled.GetCount())
    {
        RaiseIdleSleep();
        return;
    }
    poll(aPollEntries.GetData(), aPollEntries.GetCount(), 0);
    bool active = false;
    for (uint32 i = 0; i < aPolled.GetCount(); ++i)
    {
        KXBINRequest* connection = aPolled[i];
        // A link that holds its bound of what the game has not taken yet is left unread: its peer
        // waits, the others do not.
        if ((aPollEntries[i].revents & (POLLIN | POLLHUP | POLLERR)) && connection->IsReadHeld(iIncomingTotal))
            connection->bReadHeld = true;
        else if (aPollEntries[i].revents & (POLLIN | POLLHUP | POLLERR))
        {
            active = true;
            connection->ReceivePendingData();
        }
        if (!connection->IsClosed())
            connection->SendPendingData();
    }
    if (active)
        iIdleSleep = 0;
    else
        RaiseIdleSleep();
}

void KXBINConnectionManager::SearchPeers()
{
    if (!oDiscovery.IsOpen())
        return;
    if (!bPeerSearch)
    {
        oDiscovery.Answer();
        return;
    }
    String host;
    uint32 port = 0;
    const uint64 now = Timer::GetClockMicroseconds();
    const bool found = oDiscovery.ReadAnswer(host, port);
    if (found || double(now - iPeerSearchStart) > double(kPeerSearchTime) * 1e6)
    {
        MutexLock lock(oPendingLock);
        if (found)
        {
            sFoundServer = host;
            iFoundPort = port;
        }
        bPeerSearch = false;
        oDiscovery.Close();
        bSearchEnded = true;
        return;
    }
    if (double(now - iLastProbe) > double(kPeerProbeInterval) * 1e6)
    {
        iLastProbe = now;
        oDiscovery.Probe();
    }
}

void KXBINConnectionManager::ProbeNextServer()
{
    // A login answered meanwhile, or any other status, ends the search without a word.
    if (!bSearchWanted.load(std::memory_order_acquire))
    {
        oServerProbes.CloseAll();
        iSearchPort = -1;
        iNextSearchHost = 1;
        return;
    }
    const int32 port = iSearchPort.load(std::memory_order_acquire);
    if (port == -1)
        return;
    const uint64 now = Timer::GetClockMicroseconds();
    if (const uint32 answered = oServerProbes.Poll(oSearchPing, now))
    {
        oServerProbes.CloseAll();
        MutexLock lock(oPendingLock);
        sFoundServer.Format("127.0.0.%u", answered);
        iFoundPort = uint32(port);
        iSearchPort = -1;
        bSearchEnded = true;
        return;
    }
    // The last addresses' answers are still awaited once every address has been asked.
    if (iNextSearchHost > kLastSearchHost)
    {
        if (!oServerProbes.GetCount())
        {
            iSearchPort = -1;
            bSearchEnded = true;
        }
        return;
    }
    if (oServerProbes.IsFull() || oServerProbes.HasAnswer())
        return;
    if (iNextSearchHost == kLoopbackSearchSkip)
        ++iNextSearchHost;
    oServerProbes.Start(iNextSearchHost++, uint32(port), now);
}
}
