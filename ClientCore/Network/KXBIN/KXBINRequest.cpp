#include "ClientCore/Network/KXBIN/KXBINRequest.h"

#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINSocket.h"
#include "ClientCore/Network/NetworkLog.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

KXBINRequest::KXBINRequest(NetworkManager* network, KXBINConnectionManager* manager, uint32 transport, uint8 kind, int socket)
    : iKind(kind), iCreated(Now()), iPeerIPv4(KXBINSocket::GetPeerIPv4(socket)), pNetwork(network), pManager(manager), sHost("LocalHost"), iTransport(transport), iSocket(socket)
{
    ResetActivityTimers();
}

KXBINRequest::~KXBINRequest()
{
    Close();
    {
        // What it still had waiting leaves the manager's total with it.
        MutexLock lock(oSendLock);
        oSendQueue.SetDataSize(0);
        oStreamSendQueue.SetDataSize(0);
        CountUnsent();
    }
    // Unregisters itself from the sound device.
    delete pSoundStream;
}

uint64 KXBINRequest::Now() { return Timer::GetClockMicroseconds(); }

double KXBINRequest::GetAge() const { return double(Now() - iCreated) / 1e6; }

String KXBINRequest::GetPeerAddress() const
{
    if (!bOutgoing)
        if (String peer = KXBINSocket::GetPeerAddress(GetSocket()); !peer.IsEmpty())
            return peer;
    String text;
    text.Format("%s:%u", sHost.GetBuffer(), unsigned(iPort));
    return text;
}

bool KXBINRequest::IsLoopback() const { return bOutgoing && pManager && pManager->IsHosting(); }

void KXBINRequest::SetHost(const String& host, uint16 port)
{
    Log::MessageF(LogCategory::kNetwork, "Connected ( %s ) :SetHost %s:%i->%s:%i", IsConnected() ? "true" : "false", sHost.GetBuffer(), int(iPort),
                  host.GetBuffer(), int(port));
    if (host != sHost || port != iPort)
    {
        Close();
        sHost = host;
        iPort = port;
    }
    if (pNetwork)
    {
        sProxyHost = pNetwork->GetConnectionSettings().sProxyHost;
        iProxyPort = uint32(pNetwork->GetConnectionSettings().iProxyPort);
    }
    bConnectFailed = false;
    bLinkError = false;
    iRetryCount = 0;
    RestartRetryTimer();
}

void KXBINRequest::Close()
{
    if (!IsConnected())
        return;
    QueueLeaves();
    if (pManager)
        pManager->RemoveConnection(this);
    {
        MutexLock lock(oSendLock);
        KXBINSocket::Send(GetSocket(), oSendQueue.GetData(), oSendQueue.GetDataSize());
        oSendQueue.SetDataSize(0);
        CountUnsent();
    }
    CloseTransport();
}

void KXBINRequest::QueueLeaves()
{
    Buffer leaves;
    if (!bOutgoing || !EncodeControlFrame(KXBINFrame::kCodeLeave, 0xFFFFFFFFu, 0, leaves, false))
        return;
    MutexLock lock(oSendLock);
    AddUnsent(oSendQueue, leaves.GetDataSize(), leaves.GetData());
}

bool KXBINRequest::HandOver()
{
    MutexLock lock(oSendLock);
    SendQueues();
    if (bLinkError || oSendQueue.GetDataSize() || oStreamSendQueue.GetDataSize())
        return false;
    KXBINSocket::EndSending(GetSocket());
    return KXBINSocket::GetUnacknowledgedBytes(GetSocket()) == 0;
}

// A link that failed or was dropped keeps nothing for its peer: its close never waits on it.
void KXBINRequest::CloseTransport() { ReplaceSocket(-1, bLinkError || bClosing); }

void KXBINRequest::ReplaceSocket(int socket, bool discard)
{
    // Under the send lock: a thread sending at once never writes to a descriptor being closed.
    MutexLock lock(oSendLock);
    int old = iSocket.exchange(socket);
    KXBINSocket::Close(old, discard);
}

int KXBINRequest::OpenSocket(bool& answered)
{
    const uint32 timeout = pNetwork->GetTimeout();
    KXBINSocket::ConnectAnswer answer;
    int socket = KXBINSocket::Connect(sHost, iPort, timeout, &answer);
    answered = answer != KXBINSocket::kConnectNoAnswer;
    // A target without a host or a port is no target, through a proxy or not.
    if (socket < 0 && !sProxyHost.IsEmpty() && !sHost.IsEmpty() && iPort != 0)
    {
        bool denied = false;
        socket = KXBINSocket::ConnectThroughSOCKS4(sHost, iPort, sProxyHost, iProxyPort, timeout, denied);
        if (denied && pManager)
            pManager->bProxyDenied = true;
        answered = socket < 0 && (answered || denied);
    }
    // The host reached and closing the link is told as the close it is, as a read that meets it is.
    if (socket < 0 && answer == KXBINSocket::kConnectClosed)
        bPeerClosed = true;
    return socket;
}

bool KXBINRequest::Connect()
{
    if (iTransport != kTransportSockets || !pNetwork)
        return false;
    bool answered = false;
    const int socket = OpenSocket(answered);
    // No target, a refusal of the host or a proxy's ends it; a connection not made may be the
    // network's, which the host may say comes back: the next pass then tries again.
    bConnectFailed = socket < 0 && (sHost.IsEmpty() || iPort == 0 || answered || pNetwork->IsConnectFailureFinal());
    if (socket < 0)
        return false;
    oReceive.SetDataSize(0);
    ReplaceSocket(socket);
    return true;
}

bool KXBINRequest::Reconnect()
{
    if (iTransport != kTransportSockets || !pNetwork)
        return false;
    bool answered = false;
    const int socket = OpenSocket(answered);
    if (socket < 0)
        return false;
    // What the old link left half-received belongs to no frame of the new one.
    oReceive.SetDataSize(0);
    bLinkError = false;
    ReplaceSocket(socket);
    return true;
}

bool KXBINRequest::Listen(uint16& port, bool pickPort)
{
    if (iTransport != kTransportSockets || !pNetwork)
        return false;
    uint32 bound = port;
    const int socket = KXBINSocket::Listen(bound, pNetwork->GetTimeout(), pickPort);
    if (socket < 0)
        return false;
    port = uint16(bound);
    ReplaceSocket(socket);
    sHost = KXBINSocket::GetLocalHostAddress();
    Log::MessageF(LogCategory::kNetwork, "Server created on port %d (hostname: %s).", int(port), sHost.GetBuffer());
    return true;
}

// Queueing ----------------------------------------------------------------------------------------

void KXBINRequest::QueueSend(uint32 size, const uint8* bytes)
{
    if (IsLoopback())
    {
        oMessages.AddData(size, bytes);
        return;
    }
    MutexLock lock(oSendLock);
    AddUnsent(oSendQueue, size, bytes);
    SendNowOrWake();
}

void KXBINRequest::SendFrameToUser(uint32 size, const uint8* frame)
{
    if (size < KXBINFrame::kHeaderSize)
        return;
    if (IsLoopback())
    {
        oMessages.AddData(size - KXBINFrame::kHeaderSize, frame + KXBINFrame::kHeaderSize);
        return;
    }
    MutexLock lock(oSendLock);
    const uint32 start = oSendQueue.GetDataSize();
    if (AddUnsent(oSendQueue, size, frame) && GetClientLevel() < 2)
        KXBINFrame::WriteU32(oSendQueue.GetData() + start + 13, pManager ? pManager->GetConnectionUserAt(this, 0) : 0xFFFFFFFFu);
    SendNowOrWake();
}

bool KXBINRequest::SendControlMessage(uint32 code, uint32 userID, uint32 argument, bool serverSide)
{
    Buffer encoded;
    if (!EncodeControlFrame(code, userID, argument, encoded, serverSide))
        return true;
    if (IsLoopback())
    {
        ParseFrames(encoded, oMessages, oControl, &oAudio);
        return true;
    }
    MutexLock lock(oSendLock);
    AddUnsent(oSendQueue, encoded.GetDataSize(), encoded.GetData());
    SendNowOrWake();
    return true;
}

void KXBINRequest::QueueStreamData(uint32 size, const uint8* bytes)
{
    if (IsLoopback())
    {
        oAudio.AddData(size, bytes);
        return;
    }
    MutexLock lock(oSendLock);
    AddUnsent(oStreamSendQueue, size, bytes);
    SendNowOrWake();
}

bool KXBINRequest::AddUnsent(Buffer& queue, uint32 size, const uint8* bytes)
{
    const uint64 waiting = uint64(oSendQueue.GetDataSize()) + oStreamSendQueue.GetDataSize();
    if (waiting + size > kMaxUnsentBytes)
    {
        Log::WarningF(LogCategory::kNetwork, "KXBIN peer %s reads too slowly (%llu bytes waiting for it, at most %u) : connection closed",
                      GetPeerAddress().GetBuffer(), static_cast<unsigned long long>(waiting), kMaxUnsentBytes);
        DropUnsent();
        return false;
    }
    if (!waiting)
        iUnsentSince.store(Now(), std::memory_order_relaxed);
    const bool added = queue.AddData(size, bytes);
    CountUnsent();
    return added;
}

void KXBINRequest::CountUnsent()
{
    const uint64 now = uint64(oSendQueue.GetDataSize()) + oStreamSendQueue.GetDataSize();
    const uint64 before = iUnsentBytes.exchange(now, std::memory_order_relaxed);
    if (pManager)
        pManager->iUnsentTotal.fetch_add(now - before, std::memory_order_relaxed);
}

void KXBINRequest::DropUnsent()
{
    oSendQueue.Reallocate(0);
    oStreamSendQueue.Reallocate(0);
    CountUnsent();
    iUnsentSince.store(0, std::memory_order_relaxed);
    bLinkError = true;
    MarkClosing();
}

void KXBINRequest::SendNowOrWake()
{
    // The first bytes since the network thread's last send go at once (a send never blocks): a
    // lone message need not wait for that thread to wake. The rest of a burst is the thread's, sent
    // together, as is what the link cannot take yet or a link still to be opened.
    if (!bSentAtOnce && IsConnected())
    {
        SendQueues();
        bSentAtOnce = true;
    }
    // Told once, the thread sends all that follows in its next pass: a burst wakes it once.
    if ((oSendQueue.GetDataSize() || oStreamSendQueue.GetDataSize()) && pManager && !bThreadTold)
    {
        pManager->Wake();
        bThreadTold = true;
    }
}

void KXBINRequest::SendQueues()
{
    bool taken = false;
    for (Buffer* queue : {&oSendQueue, &oStreamSendQueue})
    {
        const int32 count = KXBINSocket::Send(GetSocket(), queue->GetData(), queue->GetDataSize());
        if (count < 0)
        {
            // A send that meets the peer's reset reads as the peer's close, as a receive that meets it
            // does: which of the two the network thread tries first is chance.
            bLinkError = true;
            if (IsConnected())
                bPeerClosed = true;
        }
        else if (count > 0)
            queue->RemoveLeft(uint32(count));
        taken = taken || count > 0;
    }
    CountUnsent();
    // Room a burst needed is given back once it went: a queue keeps what a link needs between bursts.
    for (Buffer* queue : {&oSendQueue, &oStreamSendQueue})
        if (!queue->GetDataSize() && queue->GetCapacity() > kKeptReceiveRoom)
            queue->Reallocate(0);
    if (!oSendQueue.GetDataSize() && !oStreamSendQueue.GetDataSize())
        iUnsentSince.store(0, std::memory_order_relaxed);
    else if (taken)
        iUnsentSince.store(Now(), std::memory_order_relaxed);
}

void KXBINRequest::SendPing() { SendControlMessage(KXBINFrame::kCodePing, 0xFFFFFFFFu, 0, false); }

bool KXBINRequest::HasUnsentData()
{
    // A thread holding the lock is queuing: count its bytes as waiting, so that the thread looks
    // again at once rather than after a whole sleep.
    if (!oSendLock.TryLock())
        return true;
    const bool unsent = oSendQueue.GetDataSize() || oStreamSendQueue.GetDataSize();
    oSendLock.Unlock();
    return unsent;
}

bool KXBINRequest::HasPendingStreamData()
{
    MutexLock lock(oSendLock);
    return oStreamSendQueue.GetDataSize() != 0;
}

// Network-thread pumps -----------------------------------------------------------------------------

void KXBINRequest::ResetActivityTimers()
{
    if (IsSendStalled())
        return;
    const uint64 now = Now();
    iIdleStart.store(now, std::memory_order_relaxed);
    iRetryStart.store(now, std::memory_order_relaxed);
    bPingOutstanding.store(false, std::memory_order_relaxed);
}

void KXBINRequest::ClearRetries()
{
    if (!IsSendStalled())
        iRetryCount = 0;
}

bool KXBINRequest::IsSendStalled() const
{
    const uint64 since = iUnsentSince.load(std::memory_order_relaxed);
    return since && Now() - since > GetTimeoutMicroseconds();
}

bool KXBINRequest::IsIdleTimeoutExpired() const { return Now() - iIdleStart.load(std::memory_order_relaxed) > GetTimeoutMicroseconds(); }

uint64 KXBINRequest::GetTimeoutMicroseconds() const { return uint64(pNetwork ? pNetwork->GetTimeout() : 5) * 1000000u; }

bool KXBINRequest::IsRetryTimeoutExpired(float seconds) const
{
    return double(Now() - iRetryStart.load(std::memory_order_relaxed)) > double(seconds) * 1e6;
}

bool KXBINRequest::ReceivePendingData()
{
    if (!IsConnected() && !Connect())
        return false;
    const int32 received = KXBINSocket::Receive(GetSocket(), oReceive);
    if (received < 0)
    {
        // The peer hung up, or the link broke: it is gone for good, and the game hears so at its next
        // frame rather than when the keep-alive runs out. A client that lost its server's link stops.
        bLinkError = true;
        bPeerClosed = true;
        MarkClosing();
        if (bOutgoing && pManager && !pManager->IsHosting() && (GetKind() & 2))
            pManager->Stop();
        return false;
    }
    uint32 consumed;
    {
        IncomingSet& set = aSets[iFillSet.load(std::memory_order_acquire)];
        MutexLock lock(set.oLock);
        const uint64 before = set.GetBytes();
        consumed = ParseFrames(oReceive, set.oMessages, set.oControl, &set.oAudio);
        iSetBytes.fetch_add(set.GetBytes() - before, std::memory_order_relaxed);
    }
    if (consumed)
    {
        ResetActivityTimers();
        oReceive.RemoveLeft(consumed);
    }
    if (received > 0)
        ResetActivityTimers();
    BoundReceived();
    iReceivedBytes.store(oReceive.GetDataSize(), std::memory_order_relaxed);
    return !bLinkError;
}

bool KXBINRequest::IsReadHeld(uint64 incomingTotal) const
{
    if (!pManager || IsLoopback())
        return false;
    const uint64 held = GetIncomingBytes();
    return held >= pManager->oLimits.iMaxIncomingBytes || (held && incomingTotal >= pManager->oLimits.iMaxIncomingTotal);
}

void KXBINRequest::BoundReceived()
{
    const uint32 held = oReceive.GetDataSize();
    if (!bOutgoing && pManager && !HasJoined() && held > pManager->oLimits.iMaxWaitingBytes)
    {
        Log::WarningF(LogCategory::kNetwork, "KXBIN link from %s sent %u bytes short of a whole frame before it got a user (at most %u) : connection closed",
                      GetPeerAddress().GetBuffer(), held, pManager->oLimits.iMaxWaitingBytes);
        bLinkError = true;
        MarkClosing();
        oReceive.Reallocate(0);
        return;
    }
    if (!held && oReceive.GetCapacity() > kKeptReceiveRoom)
        oReceive.Reallocate(0);
}

bool KXBINRequest::SendPendingData()
{
    if (!IsConnected() && !Connect())
        return false;
    if (oSendLock.TryLock())
    {
        SendQueues();
        bSentAtOnce = bThreadTold = false;
        oSendLock.Unlock();
    }
    // Only what the peer sends shows it is alive: a link that takes bytes may still lead nowhere.
    return !bLinkError;
}

// Main-thread collection ---------------------------------------------------------------------------

void KXBINRequest::TakeSet(IncomingSet& set)
{
    iSetBytes.fetch_sub(set.GetBytes(), std::memory_order_relaxed);
    oControl.AddData(set.oControl.GetDataSize(), set.oControl.GetData());
    oMessages.AddData(set.oMessages.GetDataSize(), set.oMessages.GetData());
    oAudio.AddData(set.oAudio.GetDataSize(), set.oAudio.GetData());
    set.oControl.SetDataSize(0);
    set.oMessages.SetDataSize(0);
    set.oAudio.SetDataSize(0);
}

// A set's control frames and messages are taken together: a scene frame never waits an update
// behind the events that came after it.
bool KXBINRequest::CollectIncoming()
{
    const uint32 fill = iFillSet.load(std::memory_order_relaxed);
    IncomingSet& drained = aSets[fill ^ 1];
    if (drained.oLock.TryLock())
    {
        TakeSet(drained);
        drained.oLock.Unlock();
        IncomingSet& filling = aSets[fill];
        if (filling.oLock.TryLock())
        {
            if (filling.HasData())
            {
                iFillSet.store(fill ^ 1, std::memory_order_release);
                TakeSet(filling);
            }
            filling.oLock.Unlock();
        }
    }
    iMainBytes.store(uint64(oControl.GetDataSize()) + oMessages.GetDataSize() + oAudio.GetDataSize(), std::memory_order_relaxed);
    return HasControlFrames() || oMessages.GetDataSize() || oAudio.GetDataSize();
}

void KXBINRequest::CountProcessed()
{
    iMainBytes.store(uint64(oControl.GetDataSize()) + oMessages.GetDataSize() + oAudio.GetDataSize(), std::memory_order_relaxed);
    if (bReadHeld.exchange(false) && pManager)
        pManager->Wake();
}
}
