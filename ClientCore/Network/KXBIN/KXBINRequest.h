#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>

namespace Quorin::EngineCore
{
class Game;
class SNDStream;
class Vector3;
}

namespace Quorin::ClientCore
{
class KXBINConnectionManager;
class NetworkManager;

// One end of a binary-protocol connection: the raw bytes received, the queues that hand received
// frames from the network thread to the main thread (two sets, one filled while the other drains),
// the bytes waiting to be sent, the socket and the keep-alive state. An outgoing connection of a
// hosting manager is the in-process loopback: no socket, its bytes go straight to its own queues.
class KXBINRequest : public EngineCore::TaggedObject<EngineCore::kMemoryTagNetwork>
{
public:
    // Room a link keeps for what it receives once all it had is taken; more is given back.
    static constexpr uint32 kKeptReceiveRoom = 64u << 10;
    static constexpr uint16 kNoPort = 65535;
    static constexpr uint8 kKindUser = 3;
    static constexpr uint8 kKindStream = 4;
    static constexpr uint8 kKindBoth = 7;
    static constexpr uint32 kTransportSockets = 1;
    // What may wait to be sent to one peer: a peer that reads nothing is dropped past it rather than
    // held in memory without end.
    static constexpr uint32 kMaxUnsentBytes = 8u << 20;
    // The scene id that stands for every local user in the main thread's message queue.
    static constexpr uint32 kEveryLocalUser = 0xFFFFFFFFu;

    KXBINRequest(NetworkManager* network, KXBINConnectionManager* manager, uint32 transport, uint8 kind = 0, int socket = -1);
    ~KXBINRequest();
    KXBINRequest(const KXBINRequest&) = delete;
    KXBINRequest& operator=(const KXBINRequest&) = delete;

    // The left and right gains (16.16) of a voice from `source` as heard at `listener`, whose X axis
    // is `listenerX`: it fades past the reference distance (to the farthest of 1000) and pans to
    // its side, neither ear below 0.2.
    static void ComputeVoiceGains(const EngineCore::Vector3& source, const EngineCore::Vector3& listener, const EngineCore::Vector3& listenerX,
                                  float referenceDistance, float rolloff, int32& left, int32& right);

    // Changes the target (closing a link to another one), takes the network manager's proxy, and
    // clears the failure marks.
    void SetHost(const EngineCore::String& host, uint16 port);
    // Leaves for the local users of an outgoing link, then drops it from the manager and closes it.
    void Close();
    // Queues the leaves of the local users when the link is outgoing.
    void QueueLeaves();
    // Closing, with the network thread stopped: sends what the socket takes of what waits and, once
    // all went, the end of the stream; true once the peer has acknowledged all of it.
    bool HandOver();

    bool Connect();
    bool Reconnect();
    // Port 0 listens on a port the system picks (a local peer session), written back to `port`.
    bool Listen(uint16& port, bool pickPort = false);

    // Any thread. The loopback delivers to its own main-thread queues.
    void QueueSend(uint32 size, const uint8* bytes);
    void SendFrameToUser(uint32 size, const uint8* frame);
    bool SendControlMessage(uint32 code, uint32 userID, uint32 argument, bool serverSide);
    void QueueStreamData(uint32 size, const uint8* bytes);
    void SendPing();

    // Network thread.
    bool ReceivePendingData();
    bool SendPendingData();
    // Only progress counts as activity: while bytes wait for a peer that took none of them for the
    // time-out, nothing it sends restarts the timers or clears the retries.
    void ResetActivityTimers();
    void ClearRetries();
    bool IsSendStalled() const;
    bool IsIdleTimeoutExpired() const;
    bool IsRetryTimeoutExpired(float seconds) const;
    void RestartRetryTimer() { iRetryStart.store(Now(), std::memory_order_relaxed); }
    uint32 RaiseRetryCount() { return ++iRetryCount; }
    bool IsPingOutstanding() const { return bPingOutstanding.load(std::memory_order_relaxed); }
    void SetPingOutstanding() { bPingOutstanding.store(true, std::memory_order_relaxed); }
    void MarkClosing() { bClosing.store(true, std::memory_order_release); }
    bool HasPendingStreamData();
    // Bytes wait in either send queue (or another thread is queuing some).
    bool HasUnsentData();
    // Any thread: the bytes of both send queues, as the last change left them.
    uint64 GetUnsentBytes() const { return iUnsentBytes.load(std::memory_order_relaxed); }
    // Any thread: what this link received and the game has not processed yet (frames waiting for the
    // main thread, bytes short of a whole frame).
    uint64 GetIncomingBytes() const
    {
        return iSetBytes.load(std::memory_order_relaxed) + iMainBytes.load(std::memory_order_relaxed) + iReceivedBytes.load(std::memory_order_relaxed);
    }
    // Network thread: the link holds its bound of received bytes (or the links together theirs): it
    // is not read until the game has taken them.
    bool IsReadHeld(uint64 incomingTotal) const;
    // A user was given to this link: it is no longer a link waiting to join.
    void SetJoined() { bJoined.store(true, std::memory_order_release); }
    bool HasJoined() const { return bJoined.load(std::memory_order_acquire); }
    // Seconds since the connection was made.
    double GetAge() const;
    // Who is at the other end, for log lines: an accepted peer's address, else the target.
    EngineCore::String GetPeerAddress() const;
    // An accepted peer's IPv4 address (host order), as it was when the link came; 0 for none.
    uint32 GetPeerIPv4() const { return iPeerIPv4; }

    // Cuts `input` into frames and sorts them into the three outputs; answers the bytes consumed.
    // A broken frame marks the connection failed, with a log line, and ends the parse.
    uint32 ParseFrames(const EngineCore::Buffer& input, EngineCore::Buffer& messages, EngineCore::Buffer& control, EngineCore::Buffer* audio);

    // Main thread: takes the received data over; true when there is some to process.
    bool CollectIncoming();
    // Main thread, after processing: counts what is left; a link held back is read again.
    void CountProcessed();
    bool HasControlFrames() const { return oControl.GetDataSize() != 0; }
    void ProcessControlFrames();
    void DeliverUserMessages();
    void ProcessStreamFrames();

    bool IsConnected() const { return iSocket.load(std::memory_order_acquire) >= 0; }
    bool HasPeerClosed() const { return bPeerClosed.load(std::memory_order_acquire); }
    bool IsClosed() const { return bClosing.load(std::memory_order_acquire) || bConnectFailed.load(std::memory_order_acquire); }
    bool HasRemoteHost() const { return iPort != kNoPort && sHost != "LocalHost"; }
    bool IsOutgoing() const { return bOutgoing; }
    void SetOutgoing(bool outgoing) { bOutgoing = outgoing; }
    bool IsLoopback() const;
    uint8 GetKind() const { return iKind.load(std::memory_order_relaxed); }
    void SetKind(uint8 kind) { iKind.store(kind, std::memory_order_relaxed); }
    uint8 GetServerLevel() const { return iServerLevel.load(std::memory_order_relaxed); }
    uint8 GetClientLevel() const { return iClientLevel.load(std::memory_order_relaxed); }
    void SetLevels(uint8 server, uint8 client)
    {
        iServerLevel.store(server, std::memory_order_relaxed);
        iClientLevel.store(client, std::memory_order_relaxed);
    }
    int GetSocket() const { return iSocket.load(std::memory_order_acquire); }
    const EngineCore::String& GetHost() const { return sHost; }

    // Appends the control frames for `code` to `out` (any thread): see the protocol's control codes.
    bool EncodeControlFrame(uint32 code, uint32 userID, uint32 argument, EngineCore::Buffer& out, bool serverSide) const;

private:
    struct IncomingSet
    {
        EngineCore::Buffer oMessages;
        EngineCore::Buffer oControl;
        EngineCore::Buffer oAudio;
        EngineCore::Mutex oLock;
        bool HasData() const { return oMessages.GetDataSize() || oControl.GetDataSize() || oAudio.GetDataSize(); }
        uint64 GetBytes() const { return uint64(oMessages.GetDataSize()) + oControl.GetDataSize() + oAudio.GetDataSize(); }
    };

    static uint64 Now();
    uint64 GetTimeoutMicroseconds() const;
    // A socket to the target, else through the proxy when one is set; -1 when neither answers.
    // `answered` when it failed on a peer's answer: the host refused the connection or closed it, or
    // a proxy refused the way on.
    int OpenSocket(bool& answered);
    void CloseTransport();
    void ReplaceSocket(int socket, bool discard = false);
    // Under the send lock. Appends to one of the send queues; past the bound, empties both and drops
    // the peer with a log line instead.
    bool AddUnsent(EngineCore::Buffer& queue, uint32 size, const uint8* bytes);
    // Under the send lock, after the queues changed; the manager's total follows.
    void CountUnsent();
    // Under the send lock: empties both send queues, gives their room back and drops the peer.
    void DropUnsent();
    // Network thread, after a parse: a link without a user that holds more than its bound short of a
    // whole frame is closed, with a line; room no longer needed is given back.
    void BoundReceived();
    void SendNowOrWake();
    void SendQueues();
    bool EncodeOne(uint32 code, uint32 userID, uint32 argument, EngineCore::Buffer& out, bool serverSide) const;
    // Under the set's lock: moves all it holds into the main thread's queues.
    void TakeSet(IncomingSet& set);
    // The control frame at `position` (whose header is read) under server or client handling.
    void HandleControl(uint32 code, uint32 user, uint8 type, const uint8* payload, uint32 length, bool server);
    void HandleServerControl(uint32 code, uint32 user, uint8 type, const uint8* payload, uint32 length);
    void HandleClientControl(uint32 code, uint32 user, uint8 type, const uint8* payload, uint32 length);
    // Learns the two levels from a handshake or a user-id frame; answers how many payload bytes the
    // level byte took.
    uint32 LearnLevels(uint32 code, uint8 type, const uint8* payload, uint32 length, bool server);
    void Reply(uint32 code, uint32 user, bool server, uint32 argument = 0xFFFFFFFFu) { SendControlMessage(code, user, argument, server); }
    void RefuseSession();
    // A remote user of this engine's game, reached through this connection.
    void AddRemoteUser(uint32 user, uint32 scene);
    void RemoveRemoteUsers();
    // Hosting: keeps a peer's scene or voice recipients from a control frame about its user.
    void HoldPeerUser(uint32 code, uint32 user, const uint8* payload, uint32 length);
    void RemoveFromSession(uint32 user);
    bool IsLocalUser(uint32 user);
    // Whether a peer on this connection may speak about `user`: the host's own loopback speaks for
    // anyone, an accepted peer only for the users it registered.
    bool OwnsUser(uint32 user) const;
    void Refuse(const char* what, uint32 user);
    // A received audio block played through this connection's sound stream, from the sender's place
    // as the game's main user hears it.
    void PlayAudioBlock(EngineCore::Game& game, uint32 sender, uint32 format, const uint8* data, uint32 size);

    std::atomic<bool> bPingOutstanding{false};
    bool bOutgoing = true;
    std::atomic<uint8> iKind{0};
    std::atomic<uint8> iServerLevel{0};
    std::atomic<uint8> iClientLevel{0};
    EngineCore::Buffer oReceive;
    std::atomic<uint64> iIdleStart{0};
    std::atomic<uint64> iRetryStart{0};
    // Since when bytes wait to be sent with none taken, 0 while none wait.
    std::atomic<uint64> iUnsentSince{0};
    std::atomic<uint64> iUnsentBytes{0};
    // Received bytes in the incoming sets, in the main thread's queues, and short of a whole frame.
    std::atomic<uint64> iSetBytes{0};
    std::atomic<uint64> iMainBytes{0};
    std::atomic<uint64> iReceivedBytes{0};
    std::atomic<bool> bReadHeld{false};
    const uint64 iCreated;
    const uint32 iPeerIPv4;
    std::atomic<bool> bJoined{false};
    std::atomic<uint32> iRetryCount{0};
    EngineCore::Buffer oControl;
    EngineCore::Buffer oMessages;
    EngineCore::Buffer oAudio;
    IncomingSet aSets[2];
    // The set the network thread fills; written by the main thread only.
    std::atomic<uint32> iFillSet{0};
    EngineCore::Buffer oSendQueue;
    EngineCore::Buffer oStreamSendQueue;
    EngineCore::Mutex oSendLock;
    // Under the send lock, since the network thread's last send: a queuing thread sent at once, and
    // one woke the network thread.
    bool bSentAtOnce = false;
    bool bThreadTold = false;
    NetworkManager* pNetwork = nullptr;
    KXBINConnectionManager* pManager = nullptr;
    EngineCore::String sHost;
    uint16 iPort = kNoPort;
    // The SOCKS4 proxy, copied with the target so the network thread never reads a setting the
    // main thread may be changing; empty for none.
    EngineCore::String sProxyHost;
    uint32 iProxyPort = 0;
    uint32 iTransport = kTransportSockets;
    std::atomic<int> iSocket{-1};
    std::atomic<bool> bLinkError{false};
    std::atomic<bool> bClosing{false};
    std::atomic<bool> bConnectFailed{false};
    // The peer closed the link (or reset it) while it was up.
    std::atomic<bool> bPeerClosed{false};
    // The voice received on this connection; made at its first audio block.
    EngineCore::SNDStream* pSoundStream = nullptr;

    friend class KXBINConnectionManager;
};
}
