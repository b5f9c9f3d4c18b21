#pragma once

#include "ClientCore/Network/KXBIN/KXBINDiscovery.h"
#include "ClientCore/Network/KXBIN/KXBINServerProbes.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

#include <atomic>
#include <poll.h>

namespace Quorin::ClientCore
{
class KXBINRequest;
class NetworkManager;

// The client's binary-protocol endpoint: connects to a game server, hosts a game that other
// clients join, searches for servers on this machine, and owns every connection with the users
// and sessions they carry. Its thread moves the bytes; `Update`, on the main thread, makes
// connections of accepted sockets and has what each received processed.
class KXBINConnectionManager : public EngineCore::Thread, public EngineCore::TaggedObject<EngineCore::kMemoryTagNetwork>
{
public:
    static constexpr uint32 kStopPort = 65535;
    static constexpr uint32 kNoUser = 0xFFFFFFFFu;
    static constexpr uint32 kKeepAliveRetries = 3;
    static constexpr float kLatencyPingInterval = 10.0f;
    static constexpr uint32 kMaxIdleSleepMilliseconds = 10;
    static constexpr uint32 kLastSearchHost = 246;
    static constexpr const char* kDefaultSession = "Default";
    // A local peer session search probes this often and gives up after this long.
    static constexpr float kPeerProbeInterval = 0.5f;
    static constexpr float kPeerSearchTime = 3.0f;
    // Closing all its links (a quit, a change of server), the manager gives their peers together this
    // long to take what it still sends them: the links of those that did not are reset. Each link
    // would otherwise wait out the network time-out as it closes.
    static constexpr float kHandOverTime = 1.0f;

    // The local users as the network thread may read them: it never touches the game itself.
    struct LocalUsers
    {
        uint32 iMainUser = 0;
        EngineCore::Array<uint32, EngineCore::kMemoryTagNetwork> aIDs;
        EngineCore::Array<uint32, EngineCore::kMemoryTagNetwork> aScenes;
        EngineCore::String sSession;
        uint32 iGameIdentifier = 0;
        bool bGame = false;
    };

    // What a host lets links that come to it hold, so that links that never join, or peers that never
    // read, cannot take its memory without end. Set before hosting.
    struct Limits
    {
        // Accepted links that hold no user yet (a search's knocks among them): past it, a new link
        // takes the place of a waiting one. Accepted links in all: past it, a new link is closed at once.
        uint32 iMaxWaitingLinks = 256;
        uint32 iMaxLinks = 1024;
        // What a link that holds no user may have sent short of a whole frame.
        uint32 iMaxWaitingBytes = 64u << 10;
        // Seconds a link has to get a user before it is closed.
        float fJoinTime = 10.0f;
        // What may wait to be sent to all peers together: past it, the peer with the most waiting is
        // dropped.
        uint64 iMaxUnsentBytes = 64ull << 20;
        // What one link may have received and not yet had processed by the game (parsed frames
        // waiting for the next frame, and bytes short of a whole frame): past it, the link is not read
        // until the game has taken what it holds, and its peer waits to send.
        uint32 iMaxIncomingBytes = 4u << 20;
        // The same for all links together: past it, only links that hold nothing are read.
        uint64 iMaxIncomingTotal = 64ull << 20;
    };

    // What a host knows of a peer's user, whether or not its own game has that user: the game has
    // the session's users only while the host plays in that session itself.
    struct PeerUser
    {
        uint32 iScene = 0;
        EngineCore::Array<uint32, EngineCore::kMemoryTagNetwork> aRecipients;
    };

    explicit KXBINConnectionManager(NetworkManager* network);
    ~KXBINConnectionManager() override;

    void SetTag(const char* tag) { sTag = tag; }
    const char* GetTag() const { return sTag; }

    void Connect(const EngineCore::String& host, uint32 port);
    // Port 0 hosts a local peer session: a port the system picks, announced to searching games;
    // a search on port 0 looks for such sessions on the local network.
    void Host(uint32 port);
    void SearchServers(int32 port);
    void Disconnect();
    void Update();
    // A refusal from the server: the update drops every connection once it has processed them.
    void RequestDisconnect() { bDisconnectRequested = true; }

    // `outgoing` false for a socket this host accepted.
    KXBINRequest* CreateConnection(int socket, bool outgoing = true);
    void RemoveConnection(KXBINRequest* connection);
    void CreateOutgoingConnections();
    void BroadcastControlMessage(uint32 code, uint32 userID, uint32 argument);
    // The same, to the users of a named session (none when it is gone).
    void BroadcastControlMessageToSession(const EngineCore::String& session, uint32 code, uint32 userID, uint32 argument);

    // Hosting: passes a message frame of `senderID` on to the other peers of its session (never back
    // to the sender's), one of a scene only to the users in that scene. Main thread, or the network
    // thread during its pass.
    void RelayToSession(uint32 senderID, uint32 size, const uint8* frame, bool sceneOnly, uint32 sceneID);

    bool AddUserToSession(const EngineCore::String& name, uint32 userID);
    bool RemoveUserFromSession(const EngineCore::String& name, uint32 userID);
    bool GetSessionUsers(const EngineCore::String& name, EngineCore::Array<uint32, EngineCore::kMemoryTagNetwork>& out) const;
    EngineCore::String GetUserSessionName(uint32 userID) const;
    uint32 GetSessionUserCount(const EngineCore::String& name) const;
    EngineCore::String GetSessionNameAt(uint32 index) const;
    uint32 GetSessionCount() const { return oSessions.GetCount(); }

    // Both users are in one session (any thread that may read the sessions).
    bool ShareSession(uint32 first, uint32 second) const;
    // The running game's main user, from the last update's copy off the main thread.
    uint32 GetMainUser() const;
    bool SharesSessionWithHost(uint32 userID) const { return ShareSession(GetMainUser(), userID); }

    // Hosting, main thread: a peer's user as the server holds it; null for none.
    PeerUser* GetPeerUser(uint32 userID, bool create = false);

    bool HasUserConnection(uint32 userID) const { return oUserConnections.Contains(userID); }
    KXBINRequest* GetUserConnection(uint32 userID) const;
    KXBINRequest* GetStreamConnection(uint32 userID) const;
    void SetUserConnection(KXBINRequest* connection, uint32 userID);
    void SetStreamConnection(KXBINRequest* connection, uint32 userID);
    void RemoveUser(uint32 userID);
    uint32 GetConnectionUserAt(const KXBINRequest* connection, uint32 n) const;

    // Wraps the record at `position` of `records` in a frame for `out`; 0 for a scene's record (the
    // caller delivers it locally too), else 1. `position` is left at the next record or kept.
    int BuildUserMessageFrame(const EngineCore::Buffer& records, uint32& position, uint32 senderID, uint32 target, EngineCore::Buffer* out) const;
    int BuildStreamFrame(const EngineCore::Buffer& audio, uint32 senderID, uint32 target, uint32 format, EngineCore::Buffer& out) const;

    // The local users now: from the game on the main thread, from the last update's copy elsewhere.
    void ReadLocalUsers(LocalUsers& users) const;
    // Any thread: the user is in the running game, local or remote, in that scene (never scene 0),
    // as the last update saw the game.
    bool IsUserInScene(uint32 userID, uint32 sceneID) const;
    static bool IsMainThread();

    bool IsHosting() const { return bHosting.load(std::memory_order_acquire); }
    KXBINRequest* GetOutgoingUserConnection() const { return pOutgoingUser; }
    KXBINRequest* GetOutgoingStreamConnection() const { return pOutgoingStream; }
    uint32 GetConnectionCount() const { return aConnections.GetCount(); }
    KXBINRequest* GetConnectionAt(uint32 index) const { return aConnections[index]; }
    float GetLastPing() const { return fLastPing.load(std::memory_order_acquire); }
    void SetLastPing(float seconds) { fLastPing.store(seconds, std::memory_order_release); }
    // Seconds since the last ping frame was encoded.
    float GetPingElapsed() const;
    void RestartPingTimer();
    // Any thread: bytes were queued to send; an idle network thread wakes for them at once.
    void Wake();
    // Network thread, in its pass, after a frame was relayed: past the bound of what waits for all
    // peers, the peers with most waiting are dropped before the next frame is.
    void BoundRelayedBytes();

    Limits oLimits;

protected:
    int Run() override;
    int RunSocketLoop();

private:
    void StopThread();
    void ResetNetworkStatuses();
    // A host's scripts read its sessions as a client reads a server's list: the host's record of
    // itself follows its session table.
    void PublishSessions();
    void SendToScratchUsers(uint32 code, uint32 userID, uint32 argument);
    // Hosting: what `peer`'s control frames told the loopbacks, processed at once.
    void ProcessLoopbackControl(const KXBINRequest* peer);
    void DeleteConnections();
    // With the thread stopped: every link hands over what it still has for its peer within one
    // shared time, and is closed, reset past it (with a line).
    void HandOverConnections();
    void ConnectionPass();
    void ProbeNextServer();
    void SearchPeers();
    void RaiseIdleSleep();
    // The idle sleep, cut short by a socket with data, by the listener or by queued bytes.
    void IdleWait();
    void KeepAlive(KXBINRequest* connection);
    // Hosting, network thread: takes the links waiting at `listener`'s door and keeps those admitted
    // for the main thread.
    void AcceptWaitingLinks(int listener);
    // Hosting, network thread: whether the link just accepted on `socket` may stay, with a line for
    // the first one turned away since the last that stayed.
    bool AdmitLink(int socket);
    // Hosting, network thread, with every link without a user in the scratch addresses: closes a
    // waiting link (with a line for the first of a run) to make room for one from `newcomer`; false
    // when none waits.
    bool MakeRoom(uint32 newcomer);
    // The waiting links from `address` in the sorted scratch addresses, and the newcomer's own.
    uint32 CountWaiting(uint32 address, uint32 newcomer) const;
    // Hosting, under the table lock: a link that got no user in time is closed, with a line.
    void CloseIfNotJoined(KXBINRequest* connection);
    // Under the table lock: drops the peers holding the most until what waits for all fits.
    void BoundUnsentBytes();
    // Under the table lock: what all links hold received and not yet processed, for the pass.
    void CountIncomingBytes();
    void RefreshLocalUsers();
    void ApplySearchResult();
    void RefreshSearchWanted();
    // Queues the user-id request and the handshake (and after a reconnect the join and the scene)
    // for every local user.
    static void QueueGreeting(KXBINRequest* connection, bool rejoin);

    KXBINRequest* pListener = nullptr;
    KXBINRequest* pOutgoingUser = nullptr;
    KXBINRequest* pOutgoingStream = nullptr;
    EngineCore::Array<KXBINRequest*, EngineCore::kMemoryTagNetwork> aConnections;
    EngineCore::Array<int, EngineCore::kMemoryTagNetwork> aPendingSockets;
    EngineCore::Array<uint32, EngineCore::kMemoryTagNetwork> aScratchUsers;
    // The network thread's polls, kept from pass to pass.
    EngineCore::Array<pollfd, EngineCore::kMemoryTagNetwork> aPollEntries;
    EngineCore::Array<KXBINRequest*, EngineCore::kMemoryTagNetwork> aPolled;
    // The addresses of the links without a user, as the last admission counted them (network thread).
    EngineCore::Array<uint32, EngineCore::kMemoryTagNetwork> aWaitingAddresses;
    EngineCore::StringHashTable<EngineCore::Array<uint32, EngineCore::kMemoryTagNetwork>, EngineCore::kMemoryTagNetwork> oSessions;
    EngineCore::IntegerHashTable<EngineCore::String, EngineCore::kMemoryTagNetwork> oUserSessions;
    EngineCore::IntegerHashTable<KXBINRequest*, EngineCore::kMemoryTagNetwork> oUserConnections;
    EngineCore::IntegerHashTable<KXBINRequest*, EngineCore::kMemoryTagNetwork> oStreamConnections;
    mutable EngineCore::Mutex oTableLock;
    EngineCore::Mutex oPendingLock;
    mutable EngineCore::Mutex oLocalUsersLock;
    LocalUsers oLocalUsers;
    EngineCore::IntegerHashTable<PeerUser, EngineCore::kMemoryTagNetwork> oPeerUsers;
    // Every user of the running game, and every peer's user of a host, with its scene, under the same lock.
    EngineCore::IntegerHashTable<uint32, EngineCore::kMemoryTagNetwork> oGameUserScenes;
    NetworkManager* pNetwork = nullptr;
    std::atomic<uint64> iPingStart{0};
    std::atomic<float> fLastPing{-1.0f};
    std::atomic<bool> bResetStatuses{true};
    std::atomic<bool> bHosting{false};
    std::atomic<int32> iSearchPort{-1};
    // The network manager still waits for the search (its status is 1), as the last update saw it.
    std::atomic<bool> bSearchWanted{false};
    uint32 iNextSearchHost = 1;
    // The search's links awaiting answers, and the ping they send (written when the search starts).
    KXBINServerProbes oServerProbes;
    EngineCore::Buffer oSearchPing;
    bool bDisconnectRequested = false;
    // What the thread leaves for the main thread: statuses to reset, a search that ended and the
    // server it found (under the pending lock).
    std::atomic<bool> bStatusesToReset{false};
    std::atomic<bool> bSearchEnded{false};
    // A SOCKS4 proxy refused a connection: the network manager logs it.
    std::atomic<bool> bProxyDenied{false};
    EngineCore::String sFoundServer;
    uint32 iFoundPort = 0;
    // Local peer sessions: the host's responder or the searcher's probes; opened and closed while
    // the thread is stopped.
    KXBINDiscovery oDiscovery;
    bool bPeerSearch = false;
    uint64 iPeerSearchStart = 0;
    uint64 iLastProbe = 0;
    uint32 iIdleSleep = 0;
    // What all links held received and unprocessed at the start of this pass (network thread).
    uint64 iIncomingTotal = 0;
    // What waits to be sent on all links, as each link last counted its own.
    std::atomic<uint64> iUnsentTotal{0};
    int iWakeEvent = -1;
    // The thread waits on the wake event: a writer that sees it wakes it, the others need not;
    // `bQueued` tells a thread about to wait that something came meanwhile.
    std::atomic<bool> bWaiting{false};
    std::atomic<bool> bQueued{false};
    bool bTurningAway = false;
    bool bMakingRoom = false;
    const char* sTag = "SMN3";

    friend class KXBINRequest;
};
}
