/*
 * Runs the links of a KXBIN game as client, host or searcher: it owns the connections and maps
 * users to connections and sessions to users. Connect, Host, SearchServers and Disconnect first
 * stop the network thread, then change what it serves, and start it again where there is something
 * to serve. Update, on the main thread, turns pending sockets into connections, drops closed ones
 * and hands incoming frames on, controls first. Flags set elsewhere are taken there with an
 * exchange, so each is acted on once. oTableLock covers changes to the connection and session
 * tables, oLocalUsersLock the copy of the game's users, and oPendingLock the pending sockets and
 * the found server.
 */
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"

#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINGameLink.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/SOCKS4.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "ClientCore/Network/NetworkLog.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr uint32 kStopPollMicroseconds = 10000;
constexpr uint32 kScratchUsers = 1024;

// The same text gives the same key, so Host and PublishSessions reach the same session entry
// without passing the key between them.
uint32 TextKey(const String& text) { return Crc32::Compute(text.GetCharCount(), text.GetBuffer(), 0); }
}

KXBINConnectionManager::KXBINConnectionManager(NetworkManager* network) : pNetwork(network)
{
    SetName("KXBINConnectionManager");
    aScratchUsers.Reserve(kScratchUsers);
    // Non-blocking, so Wake can't stall on the write, and closed on exec, so child processes don't
    // inherit it. A failed creation leaves a negative value, which Wake and the destructor test
    // for.
    iWakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// The thread ends before anything it serves is deleted, and the connections go before the event is
// closed: Wake checks only that the descriptor isn't negative.
KXBINConnectionManager::~KXBINConnectionManager()
{
    StopAndWait(kStopPollMicroseconds);
    delete pListener;
    pListener = nullptr;
    DeleteConnections();
    oUserConnections.RemoveAll();
    oStreamConnections.RemoveAll();
    if (iWakeEvent >= 0)
        close(iWakeEvent);
}

// bQueued is raised first, so the news stays even when no event is written. Of several calls in a
// row, only the one that finds bWaiting set pays for the write, since the exchange clears it for
// the others.
void KXBINConnectionManager::Wake()
{
    const uint64_t one = 1;
    bQueued = true;
    if (iWakeEvent >= 0 && bWaiting.exchange(false) && write(iWakeEvent, &one, sizeof one) < 0)
        return;
}

// ReadLocalUsers and GetMainUser choose by this between the game itself, which they read on the
// main thread only, and the locked copy of its users.
bool KXBINConnectionManager::IsMainThread()
{
    return pthread_equal(Thread::GetCurrentThreadID(), Kernel::GetInstance()->GetMainThreadID()) != 0;
}

// The statuses the thread leaves to reset are reset now: a later update must not undo what the
// caller sets next.
void KXBINConnectionManager::StopThread()
{
    StopAndWait(kStopPollMicroseconds);
    if (bStatusesToReset.exchange(false))
        ResetNetworkStatuses();
}

// Queues the leaves on the live links, gives the peers up to kHandOverTime to take what was sent,
// then closes every connected transport. The network thread must be stopped, as this drives the
// links in its place.
void KXBINConnectionManager::HandOverConnections()
{
    const auto live = [](const KXBINRequest* connection) { return connection->IsConnected() && !connection->IsClosed(); };
    for (KXBINRequest* connection : aConnections)
        if (live(connection))
            connection->QueueLeaves();
    // kHandOverTime is in seconds and the clock in microseconds: 0.5 would add 500000.
    const uint64 deadline = Timer::GetClockMicroseconds() + uint64(double(kHandOverTime) * 1e6);
    for (;;)
    {
        uint32 stalled = 0;
        // Each stalled link adds one. The loop doesn't stop at the first, so a slow peer doesn't
        // keep the others from being served in the same pass.
        for (KXBINRequest* connection : aConnections)
            stalled += live(connection) && !connection->bLinkError && !connection->HandOver();
        // Read once, so the warning and the exit below agree. It follows the pass over the links,
        // so they get at least one try even if the time allowed is zero.
        const bool late = Timer::GetClockMicroseconds() >= deadline;
        if (stalled && late)
            Log::WarningF(LogCategory::kNetwork, "KXBIN closes %u links whose peers did not take all that was sent to them within %g seconds : they are reset",
                          stalled, double(kHandOverTime));
        if (!stalled || late)
            break;
        // The peers' acknowledgements come meanwhile.
        poll(nullptr, 0, 1);
    }
    for (KXBINRequest* connection : aConnections)
    {
        // A link that still holds unsent data is marked as failed before its transport closes; one
        // that handed everything over closes without the mark.
        if (live(connection) && !connection->HandOver())
            connection->bLinkError = true;
        if (connection->IsConnected())
            connection->CloseTransport();
    }
}

// To be called with the thread stopped. The hand-over is done for all links together, so its time
// limit is spent once and not per connection.
void KXBINConnectionManager::DeleteConnections()
{
    HandOverConnections();
    // A connected connection takes itself out of the list while it closes.
    while (aConnections.GetCount())
    {
        KXBINRequest* connection = aConnections[0];
        // Must come before the delete: it finds the connection in the tables by its pointer and
        // clears the outgoing pointers that name it.
        RemoveConnection(connection);
        delete connection;
    }
    pOutgoingUser = pOutgoingStream = nullptr;
}

// The current server and session are held twice, by the network manager and by the kernel, and
// both copies must be cleared or they would disagree. The kernel's may be absent.
void KXBINConnectionManager::ResetNetworkStatuses()
{
    if (!pNetwork)
        return;
    NetworkInfos& infos = pNetwork->GetNetworkInfos();
    infos.iCurrentGameServer = infos.iGameServerState = infos.iCurrentSession = infos.iSessionState = 0;
    if (Kernel::NetworkInfos* kernel = pNetwork->GetKernel() ? pNetwork->GetKernel()->GetNetworkInfos() : nullptr)
        kernel->iCurrentServerID = kernel->iCurrentServerState = kernel->iCurrentSessionID = kernel->iCurrentSessionState = 0;
}

// Points both outgoing links at a server and starts the thread. An empty host or kStopPort means
// leaving: the fresh links are still made, but listener, search and statuses are cleared and the
// thread isn't started.
void KXBINConnectionManager::Connect(const String& host, uint32 port)
{
    // A stop the thread made on its own before this call must not reset what the caller selects now.
    bResetStatuses = false;
    bStatusesToReset = false;
    StopThread();
    bResetStatuses = true;
    // Comes before the tables are emptied, because RemoveConnection reads from them which users
    // went with each connection.
    DeleteConnections();
    {
        MutexLock lock(oTableLock);
        oUserConnections.RemoveAll();
        oStreamConnections.RemoveAll();
    }
    CreateOutgoingConnections();
    for (KXBINRequest* connection : {pOutgoingUser, pOutgoingStream})
        if (connection)
            connection->SetHost(host, uint16(port));
    if (host.IsEmpty() || port == kStopPort)
    {
        oDiscovery.Close();
        bPeerSearch = false;
        delete pListener;
        pListener = nullptr;
        bHosting = false;
        ResetNetworkStatuses();
        // Leaves a stop requested. While it stands, Update makes no connections from pending
        // sockets.
        Stop();
        return;
    }
    Start();
}

// Opens the listener, enters this machine as the current server in both copies of the network
// infos and starts the thread. Only the low 16 bits of the port count: kStopPort there ends
// hosting, and 0 hosts for peers that search. A port of 65536 therefore acts as 0.
void KXBINConnectionManager::Host(uint32 port)
{
    // The listener and the loopback change under the thread's feet otherwise.
    const bool running = IsRunning() && !IsStopRequested();
    StopThread();
    oDiscovery.Close();
    bPeerSearch = false;
    if ((port & 0xFFFF) == kStopPort)
    {
        bHosting = false;
        delete pListener;
        pListener = nullptr;
        ResetNetworkStatuses();
        if (running)
            Start();
        return;
    }
    const bool peers = (port & 0xFFFF) == 0;
    if (!pListener)
        pListener = new (QUORIN_HERE) KXBINRequest(pNetwork, this, KXBINRequest::kTransportSockets);
    else
        pListener->CloseTransport();
    uint16 bound = uint16(port);
    KXBINGameLink* link = pNetwork ? pNetwork->GetGameLink() : nullptr;
    // The responder is opened only after Listen succeeded, since it is given the bound port. On
    // failure the thread is started again only if it was running before.
    if (!pListener || !pListener->Listen(bound, peers) ||
        (peers && !oDiscovery.OpenResponder(link ? link->GetGameIdentifier() : 0, bound)))
    {
        if (running)
            Start();
        return;
    }
    // The name and key below use the bound port, not the caller's value, whose upper bits may be
    // set: 72536 is cut to 7000.
    port = bound;
    bHosting = true;
    String text;
    text.Format("%s:%u", pListener->GetHost().GetBuffer(), port);
    const uint32 serverKey = TextKey(text);
    const String session(kDefaultSession);
    const uint32 sessionKey = TextKey(session);
    if (pNetwork)
    {
        NetworkInfos& infos = pNetwork->GetNetworkInfos();
        if (GameServerInfos* server = infos.GetGameServer(serverKey))
        {
            server->sName = text;
            server->sHost = pListener->GetHost();
            server->iPort = port;
            server->sSession = session;
            // Hosting again on the same port finds the entry already there; the session is added
            // only if missing, so it isn't listed twice.
            if (!server->oSessions.Contains(sessionKey))
                server->oSessions.Add(sessionKey, SessionInfos{session, 0});
        }
        infos.iGameServerState = 2;
        infos.iSessionState = 1;
        infos.iCurrentGameServer = serverKey;
        infos.iCurrentSession = sessionKey;
        if (Kernel::NetworkInfos* kernel = pNetwork->GetKernel() ? pNetwork->GetKernel()->GetNetworkInfos() : nullptr)
        {
            if (!kernel->oServers.Contains(serverKey))
                kernel->oServers.AddEmpty(serverKey);
            if (Kernel::ServerInfos* server = kernel->oServers.Get(serverKey))
            {
                server->sName = text;
                if (!server->oSessions.Contains(sessionKey))
                    server->oSessions.AddEmpty(sessionKey);
                if (Kernel::SessionInfos* entry = server->oSessions.Get(sessionKey))
                    entry->sName = session;
            }
            kernel->iCurrentServerState = 2;
            kernel->iCurrentSessionState = 1;
            kernel->iCurrentServerID = serverKey;
            kernel->iCurrentSessionID = sessionKey;
        }
    }
    // Update deletes a closed outgoing link and RemoveConnection nulls its pointer, so the links
    // may have to be made again.
    if (!pOutgoingUser)
        CreateOutgoingConnections();
    for (KXBINRequest* connection : {pOutgoingUser, pOutgoingStream})
        if (connection)
            connection->SetLevels(KXBINFrame::kLevel, KXBINFrame::kLevel);
    // The host's own game asks for its main user's ID over its outgoing link, as a request queued
    // before the thread starts.
    if (pOutgoingUser && link && link->GetGame())
        pOutgoingUser->SendControlMessage(KXBINFrame::kCodeUserIDRequest, link->GetGame()->GetMainUserID(), 0, false);
    Start();
}

// Port 0 looks for peers through oDiscovery, and another valid port is kept for probing hosts in
// turn. kStopPort or a negative port only clears the last search and returns with the thread
// stopped.
void KXBINConnectionManager::SearchServers(int32 port)
{
    StopThread();
    iNextSearchHost = 1;
    bSearchEnded = false;
    sFoundServer.Empty();
    // Closed only if a search opened it: on a host the same object is the responder that answers
    // searching peers and must stay open.
    if (bPeerSearch)
        oDiscovery.Close();
    bPeerSearch = false;
    iSearchPort = -1;
    if (port == int32(kStopPort) || port < 0)
        return;
    if (port == 0)
    {
        LocalUsers users;
        ReadLocalUsers(users);
        // A host can't search, because its responder occupies oDiscovery. The identifier limits
        // the search to this game.
        bPeerSearch = !IsHosting() && oDiscovery.OpenSearcher(users.iGameIdentifier);
        iPeerSearchStart = iLastProbe = Timer::GetClockMicroseconds();
        // Nothing to search with: the search ends at once, empty.
        bSearchEnded = !bPeerSearch;
    }
    else
    {
        // Its probes ping for every local user, client side, as the user connection writes a ping.
        if (!pOutgoingUser)
            CreateOutgoingConnections();
        // Emptied first, so that a second search doesn't keep the previous ping. The frame is
        // encoded here once, while the thread is stopped.
        oSearchPing.SetDataSize(0);
        if (pOutgoingUser)
            pOutgoingUser->EncodeControlFrame(KXBINFrame::kCodePing, KXBINRequest::kEveryLocalUser, 0, oSearchPing, false);
        iSearchPort = port;
    }
    RefreshSearchWanted();
    Start();
}

// Reduces the user state to one atomic flag, so that a reader on another thread needn't touch the
// network infos.
void KXBINConnectionManager::RefreshSearchWanted()
{
    bSearchWanted.store(pNetwork && pNetwork->GetNetworkInfos().iUserState == NetworkInfos::kUserStateWaiting, std::memory_order_release);
}

// Turns the end of a search into a user state. The exchange takes the end only once, and the state
// becomes finished whether or not a server was found.
void KXBINConnectionManager::ApplySearchResult()
{
    RefreshSearchWanted();
    if (!bSearchEnded.exchange(false) || !pNetwork)
        return;
    NetworkInfos& infos = pNetwork->GetNetworkInfos();
    // Another answer (a login's) came first: the search's end says nothing more.
    if (infos.iUserState != NetworkInfos::kUserStateWaiting)
        return;
    MutexLock lock(oPendingLock);
    // An empty name means nothing was found. The key here is made from the host text alone,
    // whereas Host makes its key from host and port.
    if (!sFoundServer.IsEmpty())
        if (GameServerInfos* server = infos.GetGameServer(TextKey(sFoundServer)))
        {
            server->sName = sFoundServer;
            server->sHost = sFoundServer;
            server->iPort = iFoundPort;
            server->sSession = kDefaultSession;
        }
    infos.iUserState = NetworkInfos::kUserStateSearchFinished;
}

// Drops every link and role but leaves fresh outgoing connections behind, so a later Connect or
// Host has them at hand. The thread runs afterwards only if it ran before.
void KXBINConnectionManager::Disconnect()
{
    // Must be read before StopThread, after which the thread counts as stopped in any case.
    const bool running = IsRunning() && !IsStopRequested();
    StopThread();
    oDiscovery.Close();
    bPeerSearch = false;
    delete pListener;
    pListener = nullptr;
    // Hosting ends before the connections are deleted: RemoveConnection broadcasts a leave for
    // each user while hosting, and here the links have their own leaves queued by the hand-over.
    bHosting = false;
    ResetNetworkStatuses();
    DeleteConnections();
    {
        MutexLock lock(oTableLock);
        oUserConnections.RemoveAll();
        oStreamConnections.RemoveAll();
    }
    CreateOutgoingConnections();
    if (running)
        Start();
}

// Copies the game's users, scenes and session under oLocalUsersLock for readers on other threads.
// Belongs on the main thread, since it walks the game's players.
void KXBINConnectionManager::RefreshLocalUsers()
{
    LocalUsers users;
    // Read before the lock is taken: off the main thread ReadLocalUsers takes the same lock, and
    // on it the lock is then held only for the copying.
    ReadLocalUsers(users);
    KXBINGameLink* link = pNetwork ? pNetwork->GetGameLink() : nullptr;
    const Game* game = link ? link->GetGame() : nullptr;
    MutexLock lock(oLocalUsersLock);
    oGameUserScenes.RemoveAll(false);
    for (uint32 i = 0; game && i < game->GetPlayerCount(); ++i)
        if (const GamePlayer* player = game->GetPlayerAt(i))
            oGameUserScenes.Add(player->GetID(), player->GetSceneID());
    // A host relays to its peers' users by the scenes it holds for them, ahead of its game's.
    for (uint32 i = 0; IsHosting() && i < oPeerUsers.GetCount(); ++i)
    {
        // Removing first makes the peer's scene replace the game's. If the game puts user 7 in
        // scene 2 and oPeerUsers says 3, the map ends with 3.
        oGameUserScenes.Remove(oPeerUsers.GetKeyAt(i));
        oGameUserScenes.Add(oPeerUsers.GetKeyAt(i), oPeerUsers.GetAt(i).iScene);
    }
    oLocalUsers.iMainUser = users.iMainUser;
    oLocalUsers.aIDs.Copy(users.aIDs);
    oLocalUsers.aScenes.Copy(users.aScenes);
    oLocalUsers.sSession = users.sSession;
    oLocalUsers.iGameIdentifier = users.iGameIdentifier;
    oLocalUsers.bGame = users.bGame;
}

// A user missing from the map counts as being in no scene. The answer is as fresh as the last
// RefreshLocalUsers.
bool KXBINConnectionManager::IsUserInScene(uint32 userID, uint32 sceneID) const
{
    // Scene 0 is none: a user held in no scene yet is in no frame's scene.
    if (!sceneID)
        return false;
    MutexLock lock(oLocalUsersLock);
    const uint32* scene = oGameUserScenes.Get(userID);
    return scene && *scene == sceneID;
}

// Gives kNoUser when there is no game. Off the main thread the answer comes from the last copy and
// may trail the game by an update.
uint32 KXBINConnectionManager::GetMainUser() const
{
    if (!IsMainThread())
    {
        MutexLock lock(oLocalUsersLock);
        return oLocalUsers.bGame ? oLocalUsers.iMainUser : kNoUser;
    }
    KXBINGameLink* link = pNetwork ? pNetwork->GetGameLink() : nullptr;
    const Game* game = link ? link->GetGame() : nullptr;
    return game ? game->GetMainUserID() : kNoUser;
}

// Two users without a session share none: both must have an entry, and the names must match.
bool KXBINConnectionManager::ShareSession(uint32 first, uint32 second) const
{
    const String* one = oUserSessions.Get(first);
    const String* two = oUserSessions.Get(second);
    return one && two && *one == *two;
}

// Null when the user is unknown and create is false. The pointer leads into oPeerUsers, so it
// mustn't be kept once the user is removed.
KXBINConnectionManager::PeerUser* KXBINConnectionManager::GetPeerUser(uint32 userID, bool create)
{
    if (create && !oPeerUsers.Contains(userID))
        oPeerUsers.AddEmpty(userID);
    return oPeerUsers.Get(userID);
}

// Reads the game on the main thread and the locked copy elsewhere. The main thread's branch
// appends to the arrays without emptying them, so callers pass a fresh LocalUsers.
void KXBINConnectionManager::ReadLocalUsers(LocalUsers& users) const
{
    if (!IsMainThread())
    {
        MutexLock lock(oLocalUsersLock);
        users.iMainUser = oLocalUsers.iMainUser;
        users.aIDs.Copy(oLocalUsers.aIDs);
        users.aScenes.Copy(oLocalUsers.aScenes);
        users.sSession = oLocalUsers.sSession;
        users.iGameIdentifier = oLocalUsers.iGameIdentifier;
        users.bGame = oLocalUsers.bGame;
        return;
    }
    KXBINGameLink* link = pNetwork ? pNetwork->GetGameLink() : nullptr;
    const Game* game = link ? link->GetGame() : nullptr;
    users.bGame = game != nullptr;
    users.iGameIdentifier = link ? link->GetGameIdentifier() : 0;
    users.iMainUser = game ? game->GetMainUserID() : 0;
    for (uint32 i = 0; game && i < game->GetPlayerCount(); ++i)
        if (const GamePlayer* player = game->GetPlayerAt(i); player && player->IsLocal())
        {
            // The two arrays run in parallel: the scene at an index belongs to the user at that
            // index, so they must grow together.
            users.aIDs.Add(player->GetID());
            users.aScenes.Add(player->GetSceneID());
        }
    users.sSession.Empty();
    const Kernel::NetworkInfos* kernel = pNetwork && pNetwork->GetKernel() ? pNetwork->GetKernel()->GetNetworkInfos() : nullptr;
    // An ID of 0 means none is current. The session name stays empty unless the server and the
    // session are both found.
    const Kernel::ServerInfos* server = kernel && kernel->iCurrentServerID ? kernel->oServers.Get(kernel->iCurrentServerID) : nullptr;
    const Kernel::SessionInfos* session = server && kernel->iCurrentSessionID ? server->oSessions.Get(kernel->iCurrentSessionID) : nullptr;
    if (session)
        users.sSession = session->sName;
}

// The main thread's turn. The users' scenes are refreshed first, so that whatever relays meanwhile
// works with this update's scenes.
void KXBINConnectionManager::Update()
{
    RefreshLocalUsers();
    ApplySearchResult();
    if (bStatusesToReset.exchange(false))
        ResetNetworkStatuses();
    if (bProxyDenied.exchange(false) && pNetwork)
        pNetwork->SetNetworkError(String(SOCKS4::kDeniedText));
    // TryLock keeps the game from waiting for the network thread. If the lock is taken, the
    // sockets stay in the list for the next update.
    if (!IsStopRequested() && oPendingLock.TryLock())
    {
        for (const int socket : aPendingSockets)
            CreateConnection(socket, false);
        aPendingSockets.RemoveAll(false);
        oPendingLock.Unlock();
    }
    aScratchUsers.Reserve(aScratchUsers.GetCount() + oUserConnections.GetCount());
    // The index advances only at the end of the body: removing a connection moves the next one
    // into its place, and stepping on would skip it.
    for (uint32 i = 0; i < aConnections.GetCount();)
    {
        KXBINRequest* connection = aConnections[i];
        if (connection->IsClosed())
        {
            // A client that lost its server, or never reached it, tells scripts so instead of
            // staying pending.
            const bool server = connection == pOutgoingUser && !IsHosting();
            // The thread stops with its server's link: its end is awaited here, so that the statuses
            // it leaves to reset are reset now, never over a server the game selects later.
            if (server)
            {
                StopThread();
                Log::WarningF(LogCategory::kNetwork, connection->HasPeerClosed() ? "KXBIN server %s:%u closed the connection" : "KXBIN server %s:%u cannot be reached",
                              connection->GetHost().GetBuffer(), unsigned(connection->iPort));
            }
            RemoveConnection(connection);
            delete connection;
            if (server)
                ResetNetworkStatuses();
            continue;
        }
        // The network thread relays by the users' scenes: a scene change counts from now, not
        // from the next update.
        if (connection->CollectIncoming())
        {
            if (connection->HasControlFrames())
            {
                connection->ProcessControlFrames();
                ProcessLoopbackControl(connection);
                RefreshLocalUsers();
            }
            // Follows the control frames, so that the users and scenes they changed are already in
            // place when scripts get the messages.
            connection->DeliverUserMessages();
            connection->ProcessStreamFrames();
        }
        connection->CountProcessed();
        ++i;
    }
    // Served after the loop, because Connect and Disconnect delete all connections and would pull
    // the list from under it. Without such a request, a stop that is pending while users are still
    // connected leads to a full Disconnect.
    if (bDisconnectRequested)
    {
        bDisconnectRequested = false;
        Connect(String(), kStopPort);
    }
    else if (IsStopRequested() && oUserConnections.GetCount())
        Disconnect();
}

// A peer's scene reaches the host's game on the loopback: it is known there before the events that
// followed it on the peer's link are handed to scripts.
void KXBINConnectionManager::ProcessLoopbackControl(const KXBINRequest* peer)
{
    // The peer itself is passed over, since its control frames have just been processed by the
    // caller.
    for (KXBINRequest* loopback : {pOutgoingUser, pOutgoingStream})
        if (loopback && loopback != peer && loopback->IsLoopback() && loopback->HasControlFrames())
            loopback->ProcessControlFrames();
}

// The connection starts with kind 0 and gets its role later from SetUserConnection or
// SetStreamConnection. Until then SendToScratchUsers passes it over. Null when memory runs out.
KXBINRequest* KXBINConnectionManager::CreateConnection(int socket, bool outgoing)
{
    KXBINRequest* connection = new (QUORIN_HERE) KXBINRequest(pNetwork, this, KXBINRequest::kTransportSockets, 0, socket);
    if (!connection)
        return nullptr;
    // Whole before the network thread, which serves the list meanwhile, can see it.
    connection->SetOutgoing(outgoing);
    MutexLock lock(oTableLock);
    aConnections.Add(connection);
    return connection;
}

// Takes a connection out of every table and has its users leave the game and their session. It
// doesn't delete the connection; that is left to the caller.
void KXBINConnectionManager::RemoveConnection(KXBINRequest* connection)
{
    MutexLock lock(oTableLock);
    KXBINGameLink* link = pNetwork ? pNetwork->GetGameLink() : nullptr;
    for (uint32 i = oUserConnections.GetCount(); i-- > 0;)
    {
        if (oUserConnections.GetAt(i) != connection)
            continue;
        const uint32 user = oUserConnections.GetKeyAt(i);
        // Released for the calls below, as RemoveUserFromSession takes this lock itself. The
        // tables may change until it is held again.
        oTableLock.Unlock();
        if (IsHosting())
            BroadcastControlMessage(KXBINFrame::kCodeLeave, user, 0xFFFFFFFFu);
        if (link && IsMainThread())
            link->RemoveUser(user);
        // The session is left only after the broadcast, which finds its recipients through the
        // leaving user's session.
        const String session = GetUserSessionName(user);
        if (!session.IsEmpty())
            RemoveUserFromSession(session, user);
        // The peers' scenes, like the game link above, are touched on the main thread only.
        if (IsMainThread())
            oPeerUsers.Remove(user);
        oTableLock.Lock();
        oUserConnections.Remove(user);
        // Starts the scan again from the end, as the table may have changed while unlocked. With 5
        // entries and a match at index 3, the count is now 4 and the next index looked at is 3.
        i = oUserConnections.GetCount();
    }
    for (uint32 i = oStreamConnections.GetCount(); i-- > 0;)
        if (oStreamConnections.GetAt(i) == connection)
            oStreamConnections.RemoveAt(i);
    for (uint32 i = aConnections.GetCount(); i-- > 0;)
        if (aConnections[i] == connection)
            aConnections.RemoveAt(i);
    if (pOutgoingUser == connection)
        pOutgoingUser = nullptr;
    if (pOutgoingStream == connection)
        pOutgoingStream = nullptr;
}

// Replaces both links to the server. Either pointer can be null afterwards, without a network
// manager or when memory runs out, so callers test them.
void KXBINConnectionManager::CreateOutgoingConnections()
{
    for (KXBINRequest* connection : {pOutgoingUser, pOutgoingStream})
        if (connection)
        {
            RemoveConnection(connection);
            delete connection;
        }
    pOutgoingUser = pOutgoingStream = nullptr;
    if (!pNetwork)
        return;
    KXBINRequest* user = new (QUORIN_HERE) KXBINRequest(pNetwork, this, KXBINRequest::kTransportSockets, KXBINRequest::kKindUser);
    KXBINRequest* stream = new (QUORIN_HERE) KXBINRequest(pNetwork, this, KXBINRequest::kTransportSockets, KXBINRequest::kKindStream);
    // Taken after both constructors have run, so the thread sees only finished connections in the
    // list.
    MutexLock lock(oTableLock);
    if (user)
        aConnections.Add(pOutgoingUser = user);
    if (stream)
        aConnections.Add(pOutgoingStream = stream);
}

// The recipients are the users of the session that userID is in. With 0xFFFFFFFF there is no such
// user, and the list already in aScratchUsers is used.
void KXBINConnectionManager::BroadcastControlMessage(uint32 code, uint32 userID, uint32 argument)
{
    if (userID != 0xFFFFFFFFu)
    {
        const String session = GetUserSessionName(userID);
        if (const Array<uint32, kMemoryTagNetwork>* users = session.IsEmpty() ? nullptr : oSessions.Get(session))
            aScratchUsers.Copy(*users);
    }
    SendToScratchUsers(code, userID, argument);
}

void KXBINConnectionManager::BroadcastControlMessageToSession(const String& session, uint32 code, uint32 userID, uint32 argument)
{
    // GetSessionUsers leaves its output alone for an unknown session, so the list is emptied here,
    // or the message would go to the users of an earlier broadcast.
    if (!GetSessionUsers(session, aScratchUsers))
        aScratchUsers.RemoveAll(false);
    SendToScratchUsers(code, userID, argument);
}

void KXBINConnectionManager::SendToScratchUsers(uint32 code, uint32 userID, uint32 argument)
{
    KXBINRequest* const* concerned = oUserConnections.Get(userID);
    bool loopbackTold = false;
    for (const uint32 user : aScratchUsers)
    {
        KXBINRequest* connection = oUserConnections.Contains(user) ? *oUserConnections.Get(user) : nullptr;
        // Skips users whose link is gone or closed, and links that have no role yet.
        if (!connection || connection->IsClosed() || !(connection->GetKind() & 3))
            continue;
        // The host's own side hears of the others on its loopback, once, as a client hears its
        // server; of its own users it knows already. The loopback's queues are the main thread's.
        if (connection->IsOutgoing() &&
            (!connection->IsLoopback() || loopbackTold || (concerned && *concerned == connection) || !IsMainThread()))
            continue;
        // Several of the host's users can share the loopback: with three of them in the list, the
        // first sends the message and the other two are skipped.
        loopbackTold = loopbackTold || connection->IsOutgoing();
        connection->SendControlMessage(code, userID, argument, true);
    }
}

// Passes a frame on unchanged to the sender's session. A sender without a session reaches nobody.
// With sceneOnly, only users known to be in sceneID get it.
void KXBINConnectionManager::RelayToSession(uint32 senderID, uint32 size, const uint8* frame, bool sceneOnly, uint32 sceneID)
{
    const String session = GetUserSessionName(senderID);
    const Array<uint32, kMemoryTagNetwork>* users = session.IsEmpty() ? nullptr : oSessions.Get(session);
    // To the other users: the sender's own engine has its users hear the event itself.
    const KXBINRequest* source = GetUserConnection(senderID);
    for (uint32 i = 0; users && i < users->GetCount(); ++i)
    {
        const uint32 user = (*users)[i];
        if (sceneOnly && !IsUserInScene(user, sceneID))
            continue;
        // Comparing links and not user IDs leaves out every user who shares the sender's
        // connection. Outgoing links are left out as well, so the frame goes only to connected
        // peers.
        if (KXBINRequest* peer = GetUserConnection(user); peer && peer != source && !peer->IsOutgoing())
        {
            peer->SendFrameToUser(size, frame);
            BoundRelayedBytes();
        }
    }
}

// Sessions -----------------------------------------------------------------------------------------

bool KXBINConnectionManager::AddUserToSession(const String& name, uint32 userID)
{
    // Only the default session exists; joining any other name fails and changes nothing.
    if (name != kDefaultSession)
        return false;
    {
        MutexLock lock(oTableLock);
        if (!oSessions.Contains(name))
            oSessions.AddEmpty(name);
        Array<uint32, kMemoryTagNetwork>* users = oSessions.Get(name);
        if (!users)
            return false;
        // Joining twice must not list the user twice, since the array's length is published as the
        // session's user count.
        if (users->Find(userID) == kNotFound)
            users->Add(userID);
        // Removed and added again, so a user has one session entry at most.
        oUserSessions.Remove(userID);
        oUserSessions.Add(userID, name);
    }
    PublishSessions();
    return true;
}

// False only when the session doesn't exist. For a user who isn't in it the result is still true,
// and the user's own session entry is dropped all the same.
bool KXBINConnectionManager::RemoveUserFromSession(const String& name, uint32 userID)
{
    {
        MutexLock lock(oTableLock);
        Array<uint32, kMemoryTagNetwork>* users = name == kDefaultSession ? oSessions.Get(name) : nullptr;
        if (!users)
            return false;
        if (const uint32 index = users->Find(userID); index != kNotFound)
            users->RemoveAt(index);
        oUserSessions.Remove(userID);
        // A host's own session stays, to be listed and joined, when its last player leaves: the
        // host itself may be one that left.
        if (!users->GetCount() && !IsHosting())
            oSessions.Remove(name);
    }
    PublishSessions();
    return true;
}

// Rebuilds the session list of the server being hosted, so it has to follow every change of
// oSessions. It does nothing on a client. A session with three users is listed with a count of 3.
void KXBINConnectionManager::PublishSessions()
{
    NetworkInfos* infos = IsHosting() && pNetwork ? &pNetwork->GetNetworkInfos() : nullptr;
    GameServerInfos* server = infos && infos->iCurrentGameServer ? infos->oGameServers.Get(infos->iCurrentGameServer) : nullptr;
    if (!server)
        return;
    server->oSessions.RemoveAll();
    for (uint32 i = 0; i < oSessions.GetCount(); ++i)
    {
        const String& name = oSessions.GetKeyAt(i);
        server->oSessions.Add(TextKey(name), SessionInfos{name, oSessions.GetAt(i).GetCount()});
    }
}

// On false, out keeps whatever it held before.
bool KXBINConnectionManager::GetSessionUsers(const String& name, Array<uint32, kMemoryTagNetwork>& out) const
{
    const Array<uint32, kMemoryTagNetwork>* users = oSessions.Get(name);
    if (!users)
        return false;
    out.Copy(*users);
    return true;
}

// Returned by value: RemoveConnection passes the name to RemoveUserFromSession, which removes the
// very entry it was read from. An empty name means no session.
String KXBINConnectionManager::GetUserSessionName(uint32 userID) const
{
    const String* name = oUserSessions.Get(userID);
    return name ? *name : String();
}

uint32 KXBINConnectionManager::GetSessionUserCount(const String& name) const
{
    const Array<uint32, kMemoryTagNetwork>* users = oSessions.Get(name);
    return users ? users->GetCount() : 0;
}

// The order is the table's own, so an index holds only until sessions change. One past the end
// gives an empty name.
String KXBINConnectionManager::GetSessionNameAt(uint32 index) const { return index < oSessions.GetCount() ? oSessions.GetKeyAt(index) : String(); }

// Users --------------------------------------------------------------------------------------------

KXBINRequest* KXBINConnectionManager::GetUserConnection(uint32 userID) const
{
    // A closed connection stays in the table until Update removes it, so it is treated as absent
    // here.
    KXBINRequest* const* connection = oUserConnections.Get(userID);
    return connection && !(*connection)->IsClosed() ? *connection : nullptr;
}

KXBINRequest* KXBINConnectionManager::GetStreamConnection(uint32 userID) const
{
    KXBINRequest* const* connection = oStreamConnections.Get(userID);
    return connection && !(*connection)->IsClosed() ? *connection : nullptr;
}

// A newer link takes over the user. The earlier one loses its entry here but stays in aConnections
// and isn't deleted.
void KXBINConnectionManager::SetUserConnection(KXBINRequest* connection, uint32 userID)
{
    connection->SetKind(KXBINRequest::kKindUser);
    connection->SetJoined();
    MutexLock lock(oTableLock);
    oUserConnections.Remove(userID);
    oUserConnections.Add(userID, connection);
}

void KXBINConnectionManager::SetStreamConnection(KXBINRequest* connection, uint32 userID)
{
    // Both roles, so a link that already serves a user keeps doing so when it also takes streams.
    connection->SetKind(KXBINRequest::kKindBoth);
    MutexLock lock(oTableLock);
    oStreamConnections.Remove(userID);
    oStreamConnections.Add(userID, connection);
}

// Only the two routes to the user go. The connection, which other users may share, and the user's
// session entry remain.
void KXBINConnectionManager::RemoveUser(uint32 userID)
{
    MutexLock lock(oTableLock);
    oUserConnections.Remove(userID);
    oStreamConnections.Remove(userID);
}

// Counts n down on matches only, as the link is compared first. If users 5, 9 and 12 are on links
// A, B and A, asking for n = 1 on A passes 5 and returns 12. 0xFFFFFFFF ends the enumeration.
uint32 KXBINConnectionManager::GetConnectionUserAt(const KXBINRequest* connection, uint32 n) const
{
    for (uint32 i = 0; i < oUserConnections.GetCount(); ++i)
        if (oUserConnections.GetAt(i) == connection && n-- == 0)
            return oUserConnections.GetKeyAt(i);
    return 0xFFFFFFFFu;
}

// Frame writers ------------------------------------------------------------------------------------

int KXBINConnectionManager::BuildUserMessageFrame(const Buffer& records, uint32& position, uint32 senderID, uint32 target, Buffer* out) const
{
    // position must not lie beyond the data, as the subtraction is unsigned. A record cut short,
    // here or in its body, returns 1 with position and out unchanged.
    if (records.GetDataSize() - position < MessageRecord::kSizeFieldSize)
        return 1;
    const uint8* record = records.GetData() + position;
    // The stored size leaves out the size field itself: a field that reads 10 means 10 bytes plus
    // kSizeFieldSize.
    const uint32 length = MessageRecord::ReadU16(record) + MessageRecord::kSizeFieldSize;
    if (length > records.GetDataSize() - position)
        return 1;
    // Without an output buffer the call only steps over the record.
    if (!out)
    {
        position += length;
        return 1;
    }
    const bool scene = record[KXBINFrame::kRecordKindOffset] == 0x22;
    KXBINFrame::AppendHeader(*out, sTag, scene ? KXBINFrame::kTypeSceneMessage : KXBINFrame::kTypeUserMessage, length, senderID, target);
    out->AddData(length, record);
    // A scene record returns 0 with position still on it, so the caller can use the same record
    // again and then step over it with a null out. Other records are consumed at once.
    if (scene)
        return 0;
    position += length;
    return 1;
}

// Unlike BuildUserMessageFrame, which appends, this replaces what out held. The size in the header
// covers the two 32-bit fields ahead of the audio as well as the audio.
int KXBINConnectionManager::BuildStreamFrame(const Buffer& audio, uint32 senderID, uint32 target, uint32 format, Buffer& out) const
{
    out.SetDataSize(0);
    KXBINFrame::AppendHeader(out, sTag, KXBINFrame::kTypeAudio, audio.GetDataSize() + KXBINFrame::kAudioFieldsSize, senderID, target);
    KXBINFrame::AppendU32(out, audio.GetDataSize());
    KXBINFrame::AppendU32(out, format);
    out.AddData(audio.GetDataSize(), audio.GetData());
    return 1;
}

// The difference is taken in whole microseconds and only then turned into seconds, so a float's
// precision isn't lost on the large clock value: 250000 gives 0.25.
float KXBINConnectionManager::GetPingElapsed() const { return float(double(Timer::GetClockMicroseconds() - iPingStart.load()) / 1e6); }

void KXBINConnectionManager::RestartPingTimer() { iPingStart.store(Timer::GetClockMicroseconds()); }
}
