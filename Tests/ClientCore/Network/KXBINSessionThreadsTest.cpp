#include "ClientCore/Network/NameLookup.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;
using EngineCore::String;
using Quorin::Testing::EventRecord;
using Quorin::Testing::FrameBytes;
using Quorin::Testing::KXBINTest;
using Quorin::Testing::PeerProcess;
using Quorin::Testing::U32;
using Quorin::Testing::WaitUntil;

// A peer written by hand: raw frames over a socket, read back frame by frame.
class RawPeer
{
public:
    // `receiveBuffer`, when given, is the room the system keeps for bytes this peer has not read;
    // `from`, when given, the loopback address (host order) the peer comes from.
    explicit RawPeer(int port, int receiveBuffer = 0, uint32 from = 0)
    {
        iSocket = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer)
            setsockopt(iSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        if (from)
        {
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(from);
            bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bConnected = connect(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { close(iSocket); }
    bool IsConnected() const { return bConnected; }
    int LocalPort() const
    {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        return getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &size) == 0 ? ntohs(address.sin_port) : -1;
    }
    void Send(const std::string& bytes) { ASSERT_EQ(send(iSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Queues `bytes` and sends what the system takes now, never waiting: a peer that floods a host
    // running on this same thread must not stop it. True when the bytes were taken into the queue,
    // which holds at most one such piece unsent.
    bool SendWithoutWaiting(const std::string& bytes)
    {
        const bool taken = sOutgoing.empty();
        if (taken)
            sOutgoing = bytes;
        const ssize_t sent = send(iSocket, sOutgoing.data(), sOutgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            sOutgoing.erase(0, size_t(sent));
        return taken;
    }
    // Sends what waits to be sent, never waiting; true once nothing waits.
    bool Flush()
    {
        if (!sOutgoing.empty())
            SendWithoutWaiting(std::string());
        return sOutgoing.empty();
    }
    // Reads what arrives while `frame` runs, until a frame of that type and target field is whole;
    // its payload, or nullopt-like false.
    bool WaitForFrame(char type, uint32 target, std::string& payload, const std::function<void()>& frame, double seconds = 10.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            frame();
            char bytes[4096];
            const ssize_t count = recv(iSocket, bytes, sizeof bytes, MSG_DONTWAIT);
            if (count == 0)
                bClosed = true;
            if (count > 0)
                sPending.append(bytes, size_t(count));
            while (sPending.size() >= KXBINFrame::kHeaderSize)
            {
                const uint32 length = KXBINFrame::ReadU32(reinterpret_cast<const uint8*>(sPending.data()) + 5);
                if (sPending.size() < KXBINFrame::kHeaderSize + length)
                    break;
                const std::string whole = sPending.substr(0, KXBINFrame::kHeaderSize + length);
                sPending.erase(0, whole.size());
                const uint32 wholeTarget = KXBINFrame::ReadU32(reinterpret_cast<const uint8*>(whole.data()) + 13);
                aSkipped.emplace_back(whole[4], wholeTarget);
                if (whole[4] == type && wholeTarget == target)
                {
                    aSkipped.pop_back();
                    payload = whole.substr(KXBINFrame::kHeaderSize);
                    iLastUser = KXBINFrame::ReadU32(reinterpret_cast<const uint8*>(whole.data()) + 9);
                    return true;
                }
            }
            if (bClosed)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The same, for a frame about `user` (its user field); those about others are read past.
    bool WaitForFrameAbout(char type, uint32 target, uint32 user, std::string& payload, const std::function<void()>& frame)
    {
        while (WaitForFrame(type, target, payload, frame))
            if (iLastUser == user)
                return true;
        return false;
    }
    bool IsClosed() const { return bClosed; }
    // The type and target of every frame read past while waiting.
    bool Skipped(char type, uint32 target) const
    {
        for (const auto& [skippedType, skippedTarget] : aSkipped)
            if (skippedType == type && skippedTarget == target)
                return true;
        return false;
    }

private:
    std::vector<std::pair<char, uint32>> aSkipped;
    uint32 iLastUser = 0;
    int iSocket = -1;
    bool bConnected = false;
    bool bClosed = false;
    std::string sPending;
    std::string sOutgoing;
};

// A non-blocking listener on `address` at a port the system picks, written to `port`; -1 when none.
int OpenListener(uint32 address, uint32& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(address);
    socklen_t length = sizeof bound;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 || listen(listener, 512) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
    {
        close(listener);
        return -1;
    }
    port = ntohs(bound.sin_port);
    return listener;
}

// The bytes the system holds for this machine's TCP socket on `port` linked to `remotePort` (0: the
// listener, whose unread count is then the links waiting for their accept), as /proc/net/tcp gives
// them: unread, or sent and not yet acknowledged by the peer; -1 when there is no such socket.
int QueuedAt(int port, int remotePort, bool unsent)
{
    FILE* table = std::fopen("/proc/net/tcp", "r");
    if (!table)
        return -1;
    char line[512];
    int queued = -1;
    while (queued < 0 && std::fgets(line, sizeof line, table))
    {
        unsigned local = 0, remote = 0, state = 0, sending = 0, unread = 0;
        if (std::sscanf(line, " %*d: %*x:%x %*x:%x %x %x:%x", &local, &remote, &state, &sending, &unread) == 5 && int(local) == port &&
            int(remote) == remotePort && state == (remotePort ? 0x01u : 0x0Au))
            queued = int(unsent ? sending : unread);
    }
    std::fclose(table);
    return queued;
}

int UnreadAt(int port, int remotePort = 0) { return QueuedAt(port, remotePort, false); }

// What a searching game that runs the same game knows of it (its users those of `game`).
class SameGame final : public KXBINGameLink
{
public:
    explicit SameGame(uint32 identifier, EngineCore::Game* game = nullptr) : iIdentifier(identifier), pGame(game) {}
    EngineCore::Game* GetGame() const override { return pGame; }
    EngineCore::Mutex& GetUserLock() override { return oLock; }
    uint32 GetGameIdentifier() const override { return iIdentifier; }
    uint32 AssignUserID() override { return 0; }
    void AddRemoteUser(uint32, uint32) override {}
    void RemoveUser(uint32) override {}
    void ChangeUserID(uint32, uint32) override {}

private:
    uint32 iIdentifier;
    EngineCore::Game* pGame;
    EngineCore::Mutex oLock;
};

class KXBINHostThreads : public KXBINTest
{
protected:
    void SetUp() override
    {
        KXBINTest::SetUp();
        Protocol().oLimits = oLimits;
        // Set before the network thread runs, which reads it.
        oNetwork.SetTimeout(iTimeout);
        // A port found free may be taken by another program before the host binds it (a test run
        // beside this one, a link's own port): another is tried.
        for (int tries = 0; tries < 20 && !Protocol().IsHosting(); ++tries)
        {
            iPort = PeerProcess::FreePort();
            oNetwork.OnCreateServer(uint32(iPort));
        }
        ASSERT_TRUE(Protocol().IsHosting());
        // The host's own user joins its session through the loopback, with the first id it hands out.
        ASSERT_TRUE(RunUntil([&] { return Protocol().GetSessionUserCount(String("Default")) == 1; }));
        ASSERT_EQ(MainUser(), 6u);
    }
    void TearDown() override
    {
        Protocol().Disconnect();
        KXBINTest::TearDown();
    }
    // A raw peer given the id `id` (the next the host hands out) that joined the host's session.
    void Join(RawPeer& peer, uint32 id = 7)
    {
        ASSERT_TRUE(peer.IsConnected());
        peer.Send(FrameBytes('T', 1, KXBINFrame::kCodeUserIDRequest, std::string(1, char(2)) + U32(oManager.GetGameIdentifier())));
        std::string reply;
        ASSERT_TRUE(peer.WaitForFrame('Y', KXBINFrame::kCodeUserIDRequest, reply, [&] { Frame(); }));
        EXPECT_EQ(reply, std::string("\x02U", 2) + U32(1) + U32(id));
        peer.Send(FrameBytes('T', id, KXBINFrame::kCodeJoin, U32(oManager.GetGameIdentifier()) + U32(8) + std::string("Default\0", 8)));
        const uint32 before = Protocol().GetSessionUserCount(String("Default"));
        ASSERT_TRUE(RunUntil([&] { return Protocol().GetSessionUserCount(String("Default")) == before + 1; }));
        // A user of the host's game while the host plays in the session itself.
        const bool met = RunUntil([&] {
            const EngineCore::GamePlayer* user = pGame->GetPlayer(id);
            return user && !user->IsLocal();
        }, Protocol().GetUserSessionName(MainUser()).IsEmpty() ? 0.0 : 10.0);
        EXPECT_EQ(met, !Protocol().GetUserSessionName(MainUser()).IsEmpty());
    }
    // The joined peer of user `id` enters `scene`, as the host's game then holds it.
    void EnterScene(RawPeer& peer, uint32 id, uint32 scene)
    {
        peer.Send(FrameBytes('T', id, KXBINFrame::kCodeUserScene, U32(scene)));
        ASSERT_TRUE(RunUntil([&] {
            const EngineCore::GamePlayer* user = pGame->GetPlayer(id);
            return user && user->GetSceneID() == scene;
        }));
    }
    void JoinInScene(RawPeer& peer, uint32 id, uint32 scene)
    {
        Join(peer, id);
        EnterScene(peer, id, scene);
    }
    // The peer's ping answered, twice: the host has served its links in full passes since whatever
    // came before.
    void PingTwice(RawPeer& peer)
    {
        for (int i = 0; i < 2; ++i)
        {
            std::string payload;
            peer.Send(FrameBytes('T', 1, KXBINFrame::kCodePing, ""));
            ASSERT_TRUE(peer.WaitForFrame('Y', KXBINFrame::kCodePong, payload, [&] { Frame(); }));
        }
    }
    // The host closed the peer's link.
    bool IsClosedByHost(RawPeer& peer)
    {
        std::string payload;
        return !peer.WaitForFrame('?', 0, payload, [&] { Frame(); }) && peer.IsClosed();
    }
    // A joined peer and a link without a user that sends the start of a frame far longer than `bound`:
    // the host holds exactly the bound, and closes the link at one byte more, with its line.
    void HoldsItsBoundOfAnUnfinishedFrame(uint32 bound);
    // `count` links that the host holds, none of them joined.
    void Crowd(std::vector<std::unique_ptr<RawPeer>>& crowd, uint32 count)
    {
        const uint32 before = Protocol().GetConnectionCount();
        for (uint32 i = 0; i < count; ++i)
        {
            crowd.push_back(std::make_unique<RawPeer>(iPort));
            ASSERT_TRUE(crowd.back()->IsConnected());
        }
        ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == before + count; }));
    }
    // What a derived fixture has the host keep to, set before it hosts.
    KXBINConnectionManager::Limits oLimits;
    uint32 iTimeout = 1;
    int iPort = 0;
};

TEST_F(KXBINHostThreads, APeerJoinsAndTradesEventsWithTheHost)
{
    RawPeer peer(iPort);
    Join(peer);
    peer.Send(FrameBytes('M', 7, 6, EventRecord(6, "onHello", 42)));
    ASSERT_TRUE(RunUntil([&] { return Heard("6:onHello(42)"); }));

    SendEvent(7, "onReply", 7);
    std::string payload;
    ASSERT_TRUE(peer.WaitForFrame('M', 7, payload, [&] { Frame(); }));
    EXPECT_EQ(payload, EventRecord(7, "onReply", 7));
    // Messages for the host's own users never leave it.
    SendEvent(6, "onReply", 1);
    ASSERT_TRUE(RunUntil([&] { return Heard("6:onReply(1)"); }));
}

// A peer's scene and the event after it come in one write: the host's scripts hear the event
// from a player the game already holds in that scene, as the bytes came.
TEST_F(KXBINHostThreads, APeersSceneIsKnownBeforeTheEventThatFollowsIt)
{
    RawPeer peer(iPort);
    Join(peer);
    peer.Send(FrameBytes('T', 7, KXBINFrame::kCodeUserScene, U32(55)) + FrameBytes('M', 7, 6, EventRecord(6, "onHello", 42)));
    ASSERT_TRUE(RunUntil([&] { return Heard("6:onHello(42)"); }));
    const EngineCore::GamePlayer* user = pGame->GetPlayer(7);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetSceneID(), 55u);
}

// A search knocks at every address of this machine, and a host listening on all of them takes each
// knock: however many links it holds, it still serves the one that comes after them, and lets go of
// those that closed.
TEST_F(KXBINHostThreads, AHostCrowdedWithLinksServesTheNextAndLetsGoOfTheClosed)
{
    const uint32 before = Protocol().GetConnectionCount();
    constexpr uint32 kCrowd = 200;
    std::vector<std::unique_ptr<RawPeer>> crowd;
    ASSERT_NO_FATAL_FAILURE(Crowd(crowd, kCrowd));
    RawPeer peer(iPort);
    Join(peer);
    crowd.clear();
    EXPECT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == before + 1; }));
}

// An accepted link costs the host what its peer sent, not room kept ahead for a large frame: links
// that each sent a byte take a few kilobytes each.
TEST_F(KXBINHostThreads, ALinkCostsWhatItsPeerSent)
{
    constexpr uint32 kLinks = 40;
    const uint32 before = Protocol().GetConnectionCount();
    const uint64 memoryBefore = EngineCore::Memory::GetTotalMemoryUsed();
    std::vector<std::unique_ptr<RawPeer>> links;
    for (uint32 i = 0; i < kLinks; ++i)
    {
        links.push_back(std::make_unique<RawPeer>(iPort));
        ASSERT_TRUE(links.back()->IsConnected());
    }
    ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == before + kLinks; }));
    for (const auto& link : links)
    {
        link->Send("x");
        ASSERT_TRUE(WaitUntil([&] { return UnreadAt(iPort, link->LocalPort()) == 0; }));
    }
    const uint64 memoryAfter = EngineCore::Memory::GetTotalMemoryUsed();
    EXPECT_LT(memoryAfter > memoryBefore ? memoryAfter - memoryBefore : 0, uint64(kLinks) * (16u << 10));
}

// A link without a user yet is answered too (a game that looks for a host pings before it joins), in
// the first level's form ('S') while its peer has not told its level.
TEST_F(KXBINHostThreads, APingFromALinkWithoutAUserIsAnswered)
{
    RawPeer searcher(iPort);
    ASSERT_TRUE(searcher.IsConnected());
    searcher.Send(FrameBytes('T', 1, KXBINFrame::kCodePing, ""));
    std::string payload;
    EXPECT_TRUE(searcher.WaitForFrame('S', KXBINFrame::kCodePong, payload, [&] { Frame(); }));
}

// Accepted links wait for the main thread to take them; meanwhile the others' bytes are still read: a
// host that a search keeps knocking at never stops hearing its peers.
TEST_F(KXBINHostThreads, ALinkWaitingToBeTakenHoldsUpNoOtherLinksBytes)
{
    RawPeer peer(iPort);
    Join(peer);
    // No frame runs from here on, so the newcomer, once accepted, stays waiting to be taken.
    RawPeer newcomer(iPort);
    ASSERT_TRUE(newcomer.IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return UnreadAt(iPort) == 0; }));
    peer.Send(FrameBytes('T', 7, KXBINFrame::kCodePing, ""));
    EXPECT_TRUE(WaitUntil([&] { return UnreadAt(iPort, peer.LocalPort()) == 0; }));
}

// Past the first level a scene's frame is relayed only to the users in that scene.
TEST_F(KXBINHostThreads, ASceneFrameIsRelayedToTheUsersInItsSceneOnly)
{
    RawPeer first(iPort), second(iPort);
    JoinInScene(first, 7, 77);
    JoinInScene(second, 8, 55);
    Frame();
    // Into the sender's own scene, then into the other's: each comes back only from its scene.
    second.Send(FrameBytes('B', 8, 55, Quorin::Testing::Record(0x22, 55)));
    second.Send(FrameBytes('B', 8, 77, Quorin::Testing::Record(0x22, 77)));
    std::string payload;
    ASSERT_TRUE(first.WaitForFrame('B', 77, payload, [&] { Frame(); }));
    EXPECT_FALSE(first.Skipped('B', 55));
    // The sender gets neither back, its own scene's nor the other's: the next frame it sees is the
    // next one for it.
    SendEvent(8, "onReply", 8);
    ASSERT_TRUE(second.WaitForFrame('M', 8, payload, [&] { Frame(); }));
    EXPECT_FALSE(second.Skipped('B', 55));
    EXPECT_FALSE(second.Skipped('B', 77));
}

// An event to all users of a scene reaches each user once: the host's own users hear the host's
// event on the host alone, and a peer's frame goes to the other users, never back to the peer whose
// own users heard it already.
TEST_F(KXBINHostThreads, AnEventToAllUsersOfASceneReachesEachUserOnce)
{
    const EngineCore::Scene& scene = MainUserInNewScene();
    const uint32 id = scene.GetID();
    RawPeer sender(iPort), other(iPort);
    JoinInScene(sender, 7, id);
    JoinInScene(other, 8, id);
    SendEventToAllUsers(scene, "onHello", 1);
    std::string payload;
    ASSERT_TRUE(sender.WaitForFrame('B', id, payload, [&] { Frame(); }));
    ASSERT_TRUE(other.WaitForFrame('B', id, payload, [&] { Frame(); }));
    sender.Send(FrameBytes('B', 7, id, Quorin::Testing::SceneEventRecord(id, "onHello", 2)));
    ASSERT_TRUE(other.WaitForFrame('B', id, payload, [&] { Frame(); }));
    ASSERT_TRUE(RunUntil([&] { return Heard("6:onHello(2)"); }));
    // Whatever the host had for the sender came before the event it sends now.
    SendEvent(7, "onReply", 7);
    ASSERT_TRUE(sender.WaitForFrame('M', 7, payload, [&] { Frame(); }));
    EXPECT_FALSE(sender.Skipped('B', id));
    EXPECT_EQ(HeardCount("6:onHello(1)"), 1u);
    EXPECT_EQ(HeardCount("6:onHello(2)"), 1u);
}

// Scene events of the host's own users, and scene frames for no scene, reach only the peers in
// that scene: not a peer of another scene, nor one the host holds in no scene yet.
TEST_F(KXBINHostThreads, SceneEventsReachOnlyThePeersInThatScene)
{
    RawPeer inScene(iPort), elsewhere(iPort), sceneless(iPort);
    JoinInScene(inScene, 7, 55);
    JoinInScene(elsewhere, 8, 77);
    Join(sceneless, 9);
    SendEvent(55, "onHello", 1, EngineCore::MessageManager::kKindSceneEvent);
    std::string payload;
    ASSERT_TRUE(inScene.WaitForFrame('B', 55, payload, [&] { Frame(); }));
    // What each of the others gets next is an event for its own user, with nothing before it.
    SendEvent(8, "onReply", 8);
    SendEvent(9, "onReply", 9);
    ASSERT_TRUE(elsewhere.WaitForFrame('M', 8, payload, [&] { Frame(); }));
    EXPECT_FALSE(elsewhere.Skipped('B', 55));
    ASSERT_TRUE(sceneless.WaitForFrame('M', 9, payload, [&] { Frame(); }));
    EXPECT_FALSE(sceneless.Skipped('B', 55));
    // A peer's frame for scene 0 is for no scene: the everybody frame after it is all that comes.
    inScene.Send(FrameBytes('B', 7, 0, Quorin::Testing::Record(0x22, 0)));
    inScene.Send(FrameBytes('C', 7, 0, Quorin::Testing::Record(0x22, 0)));
    ASSERT_TRUE(sceneless.WaitForFrame('C', 0, payload, [&] { Frame(); }));
    EXPECT_FALSE(sceneless.Skipped('B', 0));
}

// A peer that moved to another scene gets no frame of the scene it left, the host's next frame
// still to come: the peers' frames are relayed by the network thread alone.
TEST_F(KXBINHostThreads, APeerThatChangedSceneGetsNoFrameOfTheSceneItLeft)
{
    RawPeer mover(iPort), talker(iPort);
    JoinInScene(mover, 7, 77);
    JoinInScene(talker, 8, 55);
    Frame();
    EnterScene(mover, 7, 55);
    talker.Send(FrameBytes('B', 8, 77, Quorin::Testing::Record(0x22, 77)));
    talker.Send(FrameBytes('B', 8, 55, Quorin::Testing::Record(0x22, 55)));
    std::string payload;
    ASSERT_TRUE(mover.WaitForFrame('B', 55, payload, [] {}));
    EXPECT_FALSE(mover.Skipped('B', 77));
}

// A host that names another session is refused and leaves "Default", which stays its server's
// session: listed, counted with its players alone, open to joins. The host's game has none of them
// as users and no event passes between it and them, until it names "Default" again.
// A host whose keep-alive waits a minute: the peers of these tests never ping, and the keep-alive is
// not what they are about.
class KXBINQuietPeersThreads : public KXBINHostThreads
{
protected:
    KXBINQuietPeersThreads() { iTimeout = 60; }
};

TEST_F(KXBINQuietPeersThreads, AHostOutsideItsSessionIsItsServerOnly)
{
    RawPeer first(iPort);
    Join(first, 7);
    SelectSession("Lobby");
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentSessionID == 0 && KernelInfos().iCurrentSessionState == 0; }));
    // Each side sees the other go.
    std::string payload;
    ASSERT_TRUE(first.WaitForFrameAbout('Y', KXBINFrame::kCodeLeave, 6, payload, [&] { Frame(); }));
    EXPECT_TRUE(RunUntil([&] { return RemoteUser() == 0 && SessionUserCount("Default") == 1; }));

    // A new peer hears of the session with its one player, joins it and meets that player alone.
    RawPeer second(iPort);
    second.Send(FrameBytes('T', 1, KXBINFrame::kCodeHandshake, U32(oManager.GetGameIdentifier())));
    ASSERT_TRUE(second.WaitForFrame('Y', KXBINFrame::kCodeHandshake, payload, [&] { Frame(); }));
    EXPECT_EQ(payload, U32(1) + U32(8) + std::string("Default\0", 8) + U32(1));
    Join(second, 8);
    ASSERT_TRUE(first.WaitForFrameAbout('Y', KXBINFrame::kCodeJoin, 8, payload, [&] { Frame(); }));
    EXPECT_TRUE(RunUntil([&] { return SessionUserCount("Default") == 2; }));
    EXPECT_EQ(RemoteUser(), 0u);
    // Their events pass between them; none between them and the host's user.
    first.Send(FrameBytes('M', 7, 6, EventRecord(6, "onHello", 3)));
    SendEvent(7, "onReply", 3);
    second.Send(FrameBytes('M', 8, 7, EventRecord(7, "onHello", 4)));
    ASSERT_TRUE(first.WaitForFrame('M', 7, payload, [&] { Frame(); }));
    EXPECT_EQ(payload, EventRecord(7, "onHello", 4));

    // Back in "Default", the host meets both where they are, and they meet it.
    first.Send(FrameBytes('T', 7, KXBINFrame::kCodeUserScene, U32(55)));
    SelectSession("Default");
    ASSERT_TRUE(RunUntil([&] {
        const EngineCore::GamePlayer* one = pGame->GetPlayer(7);
        return KernelInfos().iCurrentSessionState == 2 && one && one->GetSceneID() == 55 && pGame->GetPlayer(8);
    }));
    EXPECT_TRUE(first.WaitForFrameAbout('Y', KXBINFrame::kCodeJoin, 6, payload, [&] { Frame(); }));
    EXPECT_TRUE(second.WaitForFrameAbout('Y', KXBINFrame::kCodeJoin, 6, payload, [&] { Frame(); }));
    EXPECT_TRUE(RunUntil([&] { return SessionUserCount("Default") == 3; }));
    first.Send(FrameBytes('M', 7, 6, EventRecord(6, "onHello", 5)));
    ASSERT_TRUE(RunUntil([&] { return Heard("6:onHello(5)"); }));
    EXPECT_FALSE(Heard("6:onHello(3)"));
    SendEvent(7, "onReply", 5);
    ASSERT_TRUE(first.WaitForFrame('M', 7, payload, [&] { Frame(); }));
    EXPECT_EQ(payload, EventRecord(7, "onReply", 5));
    // The peers' links are theirs still: the host reaches each through its own.
    EXPECT_NE(Protocol().GetUserConnection(7), Protocol().GetOutgoingUserConnection());
    EXPECT_NE(Protocol().GetUserConnection(8), Protocol().GetOutgoingUserConnection());
}

TEST_F(KXBINHostThreads, APeerSpeaksOnlyForItsOwnUsers)
{
    RawPeer peer(iPort);
    Join(peer);
    // Claiming to be another user, or to make the host's user leave, changes nothing.
    peer.Send(FrameBytes('M', 9, 6, EventRecord(6, "onHello", 1)));
    peer.Send(FrameBytes('T', 6, KXBINFrame::kCodeLeave, ""));
    peer.Send(FrameBytes('T', 6, KXBINFrame::kCodeJoin, U32(0) + U32(8) + std::string("Default\0", 8)));
    // A session of another name is answered with a leave.
    peer.Send(FrameBytes('T', 7, KXBINFrame::kCodeJoin, U32(0) + U32(6) + std::string("Other\0", 6)));
    std::string payload;
    ASSERT_TRUE(peer.WaitForFrame('Y', KXBINFrame::kCodeLeave, payload, [&] { Frame(); }));
    // Out of "Default" then, its events reach the host's user once it is back in.
    peer.Send(FrameBytes('T', 7, KXBINFrame::kCodeJoin, U32(0) + U32(8) + std::string("Default\0", 8)));
    ASSERT_TRUE(RunUntil([&] { return Protocol().GetUserSessionName(7) == "Default"; }));
    peer.Send(FrameBytes('M', 7, 6, EventRecord(6, "onHello", 2)));
    ASSERT_TRUE(RunUntil([&] { return Heard("6:onHello(2)"); }));
    EXPECT_FALSE(Heard("6:onHello(1)"));
    EXPECT_STREQ(Protocol().GetUserSessionName(6).GetBuffer(), "Default");
    // A foreign game is refused.
    RawPeer stranger(iPort);
    stranger.Send(FrameBytes('T', 1, KXBINFrame::kCodeUserIDRequest, std::string(1, char(2)) + U32(oManager.GetGameIdentifier() + 1)));
    ASSERT_TRUE(stranger.WaitForFrame('Y', KXBINFrame::kCodeRefused, payload, [&] { Frame(); }));
}

TEST_F(KXBINHostThreads, ABrokenFrameDropsThatPeerOnly)
{
    RawPeer peer(iPort);
    Join(peer);
    // A length past every limit: the host closes this link and the peer's user leaves its game.
    peer.Send(FrameBytes('S', 7, KXBINFrame::kCodePing, "").substr(0, 5) + U32(0x7FFFFFFF) + U32(7) + U32(KXBINFrame::kCodePing));
    std::string payload;
    EXPECT_FALSE(peer.WaitForFrame('Y', 12345, payload, [&] { Frame(); }, 5.0));
    EXPECT_TRUE(peer.IsClosed());
    ASSERT_TRUE(RunUntil([&] { return RemoteUser() == 0; }));
    EXPECT_EQ(Protocol().GetSessionUserCount(String("Default")), 1u);
    // The host goes on taking peers.
    RawPeer next(iPort);
    Join(next, 8);
}

TEST_F(KXBINHostThreads, ASilentPeerIsDroppedByTheKeepAlive)
{
    RawPeer peer(iPort);
    Join(peer);
    // The peer never answers: a ping (written as every ping is, client side) after the time-out
    // (1 s), and each of three rounds waits the time-out, then pings again and waits once more.
    std::string payload;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.WaitForFrame('T', KXBINFrame::kCodePing, payload, [&] { Frame(); }, 3.0));
    const double firstPing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(peer.WaitForFrame('T', KXBINFrame::kCodePing, payload, [&] { Frame(); }, 4.0));
    const double secondPing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(secondPing - firstPing, 1.5);
    ASSERT_TRUE(RunUntil([&] { return RemoteUser() == 0; }, 12.0));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds - firstPing, 4.5);
    EXPECT_LT(seconds, 11.0);
    EXPECT_TRUE(Protocol().IsRunning());
}

// A frame from user `sender` of `size` bytes in all: a message for user `user` ('M'), or one for the
// users of scene 55 ('B').
std::string BigMessage(uint32 size, char type = 'M', uint32 sender = 8, uint32 user = 7)
{
    const uint32 record = size - KXBINFrame::kHeaderSize;
    const uint32 target = type == 'M' ? user : 55;
    std::string payload = std::string{char(record - 2), char((record - 2) >> 8), char(type == 'M' ? 0x11 : 0x22)} + U32(target);
    payload.resize(record, 'x');
    return FrameBytes(uint8(type), sender, target, payload);
}

// Counts the warnings, from any thread, that hold a text (one counter at a time).
class CountedWarnings
{
public:
    explicit CountedWarnings(const char* fragment)
    {
        Count() = 0;
        Fragment() = fragment;
        EngineCore::Log::SetWarningCallback([](uint32, const char* text) {
            if (std::strstr(text, Fragment()))
                ++Count();
        });
    }
    ~CountedWarnings() { EngineCore::Log::SetWarningCallback(nullptr); }
    static std::atomic<int>& Count()
    {
        static std::atomic<int> count{0};
        return count;
    }

private:
    static const char*& Fragment()
    {
        static const char* fragment = "";
        return fragment;
    }
};


void KXBINHostThreads::HoldsItsBoundOfAnUnfinishedFrame(uint32 bound)
{
    const std::string line = "short of a whole frame before it got a user (at most " + std::to_string(bound) + ")";
    CountedWarnings warnings(line.c_str());
    RawPeer joined(iPort), sender(iPort);
    Join(joined, 7);
    ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == 2u + 2u; }));
    // A message frame announcing far more than it sends: exactly the bound is held.
    const std::string frame = FrameBytes('M', 1, 6, std::string(bound + 4000, 'x'));
    sender.Send(frame.substr(0, bound));
    ASSERT_TRUE(WaitUntil([&] { return UnreadAt(iPort, sender.LocalPort()) == 0; }));
    PingTwice(joined);
    EXPECT_EQ(Protocol().GetConnectionCount(), 2u + 2u);
    EXPECT_EQ(CountedWarnings::Count(), 0);
    sender.Send(frame.substr(bound, 1));
    ASSERT_TRUE(IsClosedByHost(sender));
    EXPECT_EQ(CountedWarnings::Count(), 1);
    PingTwice(joined);
}

// A peer that never reads, while another floods it with messages for its user, or with scene frames
// the host relays to it: past the bound of what may wait for it, the host drops it, and only it, with
// its line. The keep-alive is long and the peer silent: no control frame for it (a pong, a ping) may
// be what finds the bound crossed. Letting it go holds no frame for the minute its link would linger
// on the bytes the system still holds for it.
class KXBINFloodThreads : public KXBINHostThreads, public ::testing::WithParamInterface<char>
{
protected:
    KXBINFloodThreads() { iTimeout = 60; }
};

TEST_P(KXBINFloodThreads, APeerThatNeverReadsIsDroppedAtTheBound)
{
    RawPeer deaf(iPort, 4096), talker(iPort);
    // The line names the peer as the host sees it.
    const std::string line = "KXBIN peer 127.0.0.1:" + std::to_string(deaf.LocalPort()) + " reads too slowly";
    CountedWarnings warnings(line.c_str());
    JoinInScene(deaf, 7, 55);
    Join(talker, 8);
    const std::string message = BigMessage(60000, GetParam());
    size_t sent = 0;
    // Four times the bound: what the system's buffers hold and the bound itself fit well within.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    EXPECT_TRUE(RunUntil([&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
        for (int i = 0; i < 8 && sent < 4 * KXBINRequest::kMaxUnsentBytes; ++i)
            sent += talker.SendWithoutWaiting(message) ? message.size() : 0;
        return pGame->GetPlayer(7) == nullptr && Protocol().GetConnectionCount() == 2u + 1u;
    }, 30.0));
    EXPECT_LT(longest, std::chrono::seconds(20));
    EXPECT_LT(sent, size_t(4 * KXBINRequest::kMaxUnsentBytes));
    EXPECT_EQ(CountedWarnings::Count(), 1);
    ASSERT_NE(pGame->GetPlayer(8), nullptr);
    EXPECT_EQ(Protocol().GetSessionUserCount(String("Default")), 2u);
    // The other peer is still served, once the host has read all it sent.
    ASSERT_TRUE(RunUntil([&] { return talker.Flush() && UnreadAt(iPort, talker.LocalPort()) == 0; }, 60.0));
    std::string payload;
    talker.Send(FrameBytes('T', 8, KXBINFrame::kCodePing, ""));
    EXPECT_TRUE(talker.WaitForFrame('Y', KXBINFrame::kCodePong, payload, [&] { Frame(); }));
}

INSTANTIATE_TEST_SUITE_P(Frames, KXBINFloodThreads, ::testing::Values('M', 'B'),
                         [](const ::testing::TestParamInfo<char>& info) { return std::string(info.param == 'M' ? "UserMessages" : "SceneFrames"); });

// A host with small bounds on the links that come to it.
class KXBINLinkLimitsThreads : public KXBINHostThreads
{
protected:
    KXBINLinkLimitsThreads()
    {
        oLimits.iMaxWaitingLinks = 3;
        oLimits.iMaxLinks = 5;
        oLimits.iMaxWaitingBytes = 1000;
        oLimits.fJoinTime = 60.0f;
    }
    // A new link from `from` (127.0.0.1 when 0), kept (the host holds one link more) or turned away
    // (closed at once).
    void Knock(std::vector<std::unique_ptr<RawPeer>>& peers, bool kept, uint32 from = 0)
    {
        const uint32 before = Protocol().GetConnectionCount();
        peers.push_back(std::make_unique<RawPeer>(iPort, 0, from));
        ASSERT_TRUE(peers.back()->IsConnected());
        if (kept)
            ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == before + 1; }));
        else
            ASSERT_TRUE(IsClosedByHost(*peers.back()));
    }
};

// Links in all are kept up to their bound: the one past it is closed at once, with a line when the
// turning away starts, however few of them wait for a user.
TEST_F(KXBINLinkLimitsThreads, LinksPastTheBoundOfAllAreTurnedAway)
{
    CountedWarnings warnings("KXBIN host turns new links away : 5 links (at most 5)");
    std::vector<std::unique_ptr<RawPeer>> waiting, refused;
    for (int i = 0; i < 3; ++i)
        Knock(waiting, true);
    for (uint32 id = 7; id < 9; ++id)
    {
        Join(*waiting[id - 7], id);
        Knock(waiting, true);
    }
    // Five links, two of them joined: the sixth is turned away although only three wait.
    Knock(refused, false);
    Knock(refused, false);
    EXPECT_EQ(CountedWarnings::Count(), 1);
    ASSERT_EQ(Protocol().GetConnectionCount(), 5u + 2u);
    // Those kept are served: the three waiting join.
    for (uint32 id = 9; id < 12; ++id)
        Join(*waiting[id - 7], id);
    EXPECT_EQ(Protocol().GetConnectionCount(), 5u + 2u);
}

// Links accepted but not yet taken by the main thread count toward the bound of all as those it holds:
// with two peers joined and three links waiting to be taken, the sixth is turned away, and no waiting
// link makes room for it.
TEST_F(KXBINLinkLimitsThreads, LinksWaitingToBeTakenCountTowardTheBoundOfAll)
{
    CountedWarnings warnings("KXBIN host turns new links away : 5 links (at most 5), 3 of them without a user (at most 3)");
    std::vector<std::unique_ptr<RawPeer>> joined, waiting;
    for (uint32 id = 7; id < 9; ++id)
    {
        joined.push_back(std::make_unique<RawPeer>(iPort));
        Join(*joined.back(), id);
    }
    // No frame runs until the sixth is judged: the three stay waiting to be taken.
    for (int i = 0; i < 3; ++i)
    {
        waiting.push_back(std::make_unique<RawPeer>(iPort));
        ASSERT_TRUE(waiting.back()->IsConnected());
        ASSERT_TRUE(WaitUntil([&] { return UnreadAt(iPort) == 0; }));
    }
    RawPeer sixth(iPort);
    ASSERT_TRUE(sixth.IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return UnreadAt(iPort) == 0; }));
    EXPECT_TRUE(IsClosedByHost(sixth));
    EXPECT_EQ(CountedWarnings::Count(), 1);
    for (uint32 id = 9; id < 12; ++id)
        Join(*waiting[id - 9], id);
    EXPECT_EQ(Protocol().GetConnectionCount(), 5u + 2u);
}

// Past the bound of links without a user, each newcomer takes the place of a waiting link: the oldest
// of the address that would hold most of them with the newcomer, and where addresses hold equally
// many, the oldest of all. The line names the bound, once for the whole run.
struct RoomCase
{
    uint32 iFrom;
    // The link, by its order of arrival, that makes room for it.
    uint32 iClosed;
};

TEST_F(KXBINLinkLimitsThreads, ANewcomerTakesThePlaceOfTheOldestOfTheMostCrowdedAddress)
{
    constexpr uint32 kA = 0x7F000001u, kB = 0x7F000002u, kC = 0x7F000003u, kD = 0x7F000004u;
    CountedWarnings warnings("KXBIN host has 3 links without a user (at most 3) : the oldest from 127.0.0.1, which holds 3 of them, is closed to let in "
                             "a link from 127.0.0.2");
    std::vector<std::unique_ptr<RawPeer>> links;
    for (int i = 0; i < 3; ++i)
        Knock(links, true, kA);
    const uint32 before = Protocol().GetConnectionCount();
    const RoomCase cases[] = {
        {kB, 0}, // A would hold 3, B 1
        {kA, 1}, // A's newcomer would make it 3 again
        {kB, 2}, // A and B 2 each: the oldest of both
        {kC, 3}, // B holds 2
        {kD, 4}, // one each: the oldest of all
        {kC, 6}, // C's newcomer would make it 2: C's oldest, though B's is older
    };
    for (const RoomCase& room : cases)
    {
        links.push_back(std::make_unique<RawPeer>(iPort, 0, room.iFrom));
        ASSERT_TRUE(links.back()->IsConnected());
        ASSERT_TRUE(IsClosedByHost(*links[room.iClosed])) << "link " << room.iClosed;
        ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == before; }));
    }
    EXPECT_EQ(CountedWarnings::Count(), 1);
    // Those kept are served: each joins.
    uint32 id = 7;
    for (const uint32 i : {5u, 7u, 8u})
        Join(*links[i], id++);
    // Once the waiting links are fewer than the bound, the run is over: the next crowd's is told again.
    links.clear();
    ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == before - 3; }));
    for (int i = 0; i < 3; ++i)
        Knock(links, true, kA);
    links.push_back(std::make_unique<RawPeer>(iPort, 0, kB));
    ASSERT_TRUE(links.back()->IsConnected());
    ASSERT_TRUE(IsClosedByHost(*links[0]));
    EXPECT_EQ(CountedWarnings::Count(), 2);
}

// At the host's own bound (256, as documented), a crowd of links that never send keeps coming, from
// 127.0.0.1 or each from its own address: a player from 127.0.0.1 whose link fewer than 256 of the
// crowd's follow before it asks for its user joins, ten times over.
class KXBINCrowdThreads : public KXBINHostThreads, public ::testing::WithParamInterface<bool>
{
protected:
    static constexpr uint32 kWaitingBound = 256;
    // `count` links more from the crowd: from 127.0.0.1, or each from its own address.
    void Knock(std::vector<std::unique_ptr<RawPeer>>& crowd, uint32 count)
    {
        for (uint32 i = 0; i < count; ++i)
        {
            const uint32 n = uint32(crowd.size());
            crowd.push_back(std::make_unique<RawPeer>(iPort, 0, GetParam() ? 0x7F010001u + n : 0));
            ASSERT_TRUE(crowd.back()->IsConnected());
        }
    }
};

TEST_P(KXBINCrowdThreads, JoinsGetThroughACrowdThatKeepsComing)
{
    CountedWarnings warnings("links without a user (at most 256) : the oldest from");
    std::vector<std::unique_ptr<RawPeer>> crowd;
    ASSERT_NO_FATAL_FAILURE(Knock(crowd, kWaitingBound));
    // At the bound all are kept; past it, each newcomer makes room.
    ASSERT_TRUE(RunUntil([&] { return UnreadAt(iPort) == 0 && Protocol().GetConnectionCount() == 2u + kWaitingBound; }));
    EXPECT_EQ(CountedWarnings::Count(), 0);
    std::vector<std::unique_ptr<RawPeer>> players;
    for (uint32 id = 7; id < 17; ++id)
    {
        players.push_back(std::make_unique<RawPeer>(iPort));
        ASSERT_NO_FATAL_FAILURE(Knock(crowd, kWaitingBound / 2));
        Join(*players.back(), id);
    }
    EXPECT_GE(CountedWarnings::Count(), 1);
    for (const auto& player : players)
        PingTwice(*player);
    // The host closes first: the crowd's addresses keep no port waiting out the close, which a later
    // host listening on every address could not take.
    Protocol().Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Addresses, KXBINCrowdThreads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "EachFromItsOwn" : "AllFromOne"); });

// A link without a user may hold its bound of bytes short of a whole frame, and not one more.
TEST_F(KXBINLinkLimitsThreads, ALinkWithoutAUserHoldsItsBoundOfAnUnfinishedFrame) { HoldsItsBoundOfAnUnfinishedFrame(1000); }

// The bound a host keeps to unless told otherwise: 64 KiB.
TEST_F(KXBINHostThreads, ALinkWithoutAUserHoldsAtMost64KiBOfAnUnfinishedFrame) { HoldsItsBoundOfAnUnfinishedFrame(64u << 10); }

// What waits for all peers together is bounded: at the bound all stay; one byte past it, the peer
// with the most waiting is dropped, with its line, and the others stay.
class KXBINUnsentLimitThreads : public KXBINHostThreads
{
protected:
    KXBINUnsentLimitThreads() { oLimits.iMaxUnsentBytes = 1000; }
    // Two bytes that are no frame, each read by the host: it has served its links in full passes
    // since whatever came before, and answered nothing.
    void ReadTwice(RawPeer& peer)
    {
        for (int i = 0; i < 2; ++i)
        {
            peer.Send("x");
            ASSERT_TRUE(WaitUntil([&] { return UnreadAt(iPort, peer.LocalPort()) == 0; }));
        }
    }
};

TEST_F(KXBINUnsentLimitThreads, PeersQueuesPastTheirBoundTogetherDropTheLargest)
{
    CountedWarnings warnings("KXBIN peers have 1001 bytes waiting, past the 1000 allowed");
    RawPeer watcher(iPort);
    ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == 2u + 1u; }));
    // Links the host holds whose bytes never leave: what is queued for them stays queued.
    KXBINRequest* large = Protocol().CreateConnection(-1, false);
    KXBINRequest* small = Protocol().CreateConnection(-1, false);
    ASSERT_TRUE(large && small);
    const std::string bytes(600, 'x');
    large->QueueSend(600, reinterpret_cast<const uint8*>(bytes.data()));
    small->QueueSend(400, reinterpret_cast<const uint8*>(bytes.data()));
    ReadTwice(watcher);
    EXPECT_FALSE(large->IsClosed());
    EXPECT_FALSE(small->IsClosed());
    small->QueueSend(1, reinterpret_cast<const uint8*>(bytes.data()));
    ASSERT_TRUE(WaitUntil([&] { return CountedWarnings::Count() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return Protocol().GetConnectionCount() == 2u + 2u; }));
    ReadTwice(watcher);
    // The largest went; the smaller and the joined peer stay.
    bool largeLeft = false, smallLeft = false;
    for (uint32 i = 0; i < Protocol().GetConnectionCount(); ++i)
    {
        largeLeft = largeLeft || Protocol().GetConnectionAt(i) == large;
        smallLeft = smallLeft || Protocol().GetConnectionAt(i) == small;
    }
    EXPECT_FALSE(largeLeft);
    EXPECT_TRUE(smallLeft);
    EXPECT_EQ(CountedWarnings::Count(), 1);
    EXPECT_EQ(small->GetUnsentBytes(), 401u);
}

// Bytes a peer has read no longer count: two peers that each read all of an event of 600 bytes
// (1200 sent, past the bound of 1000 together) are both kept.
TEST_F(KXBINUnsentLimitThreads, PeersThatReadAllTheyGetAreKept)
{
    CountedWarnings warnings("past the 1000 allowed");
    RawPeer first(iPort), second(iPort);
    Join(first, 7);
    Join(second, 8);
    const std::string event = "on" + std::string(560, 'x');
    for (const auto& [peer, id] : {std::pair<RawPeer*, uint32>{&first, 7}, {&second, 8}})
    {
        SendEvent(id, event.c_str(), 1);
        std::string payload;
        ASSERT_TRUE(peer->WaitForFrame('M', id, payload, [&] { Frame(); }));
        ASSERT_GT(payload.size(), 500u);
        ASSERT_TRUE(WaitUntil([&, id = id] {
            const KXBINRequest* link = Protocol().GetUserConnection(id);
            return link && link->GetUnsentBytes() == 0;
        }));
    }
    ReadTwice(first);
    PingTwice(first);
    PingTwice(second);
    EXPECT_EQ(CountedWarnings::Count(), 0);
    EXPECT_NE(pGame->GetPlayer(7), nullptr);
    EXPECT_NE(pGame->GetPlayer(8), nullptr);
}

// A link that gets no user in its time is closed with a line; a joined one stays.
class KXBINJoinTimeThreads : public KXBINHostThreads
{
protected:
    KXBINJoinTimeThreads() { oLimits.fJoinTime = 1.0f; }
};

TEST_F(KXBINJoinTimeThreads, ALinkThatGetsNoUserInTimeIsClosed)
{
    CountedWarnings warnings("got no user within 1 seconds : connection closed");
    RawPeer idle(iPort), joined(iPort);
    const auto start = std::chrono::steady_clock::now();
    Join(joined, 7);
    ASSERT_TRUE(IsClosedByHost(idle));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_EQ(CountedWarnings::Count(), 1);
    // Past its own join time, the joined peer is still served.
    ASSERT_TRUE(RunUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500); }));
    PingTwice(joined);
    EXPECT_EQ(CountedWarnings::Count(), 1);
}

// A host that quits while peers read nothing it sends: with a time-out of a minute, each of their links
// would wait out the minute as it closed. All of them get one second together, then are reset with a
// line; a peer that takes what it gets sees its link end in order.
class KXBINQuitThreads : public KXBINHostThreads
{
protected:
    KXBINQuitThreads() { iTimeout = 60; }
};

TEST_F(KXBINQuitThreads, PeersThatDoNotReadHoldTheQuitOneSecondTogether)
{
    constexpr uint32 kDeaf = 4;
    CountedWarnings warnings("KXBIN closes 4 links whose peers did not take all that was sent to them within 1 seconds : they are reset");
    std::vector<std::unique_ptr<RawPeer>> deaf;
    for (uint32 i = 0; i < kDeaf; ++i)
    {
        deaf.push_back(std::make_unique<RawPeer>(iPort, 4096));
        Join(*deaf.back(), 7 + i);
    }
    RawPeer talker(iPort);
    Join(talker, 7 + kDeaf);
    // Far more for each than their room holds: the host's system keeps most of it for them.
    constexpr uint32 kMessages = 8;
    for (uint32 n = 0; n < kMessages * kDeaf; ++n)
        talker.Send(BigMessage(60000, 'M', 7 + kDeaf, 7 + n % kDeaf));
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& peer : deaf)
            if (QueuedAt(iPort, peer->LocalPort(), true) < int(kMessages / 2 * 60000))
                return false;
        return true;
    }));
    std::atomic<bool> stopped{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread quit([&] {
        Protocol().Disconnect();
        stopped = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }));
    quit.join();
    // Together: a second each, one after the other, would hold the quit for as many seconds as peers.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kDeaf * KXBINConnectionManager::kHandOverTime);
    EXPECT_EQ(CountedWarnings::Count(), 1);
    std::string payload;
    EXPECT_FALSE(talker.WaitForFrame('?', 0, payload, [] {}));
    EXPECT_TRUE(talker.IsClosed());
}

// Below the bound, a peer that takes none of what waits for it shows no progress, whatever it sends:
// its pings do not keep it, and the keep-alive drops it.
TEST_F(KXBINHostThreads, APeerThatNeverReadsIsNotKeptByItsPings)
{
    RawPeer deaf(iPort, 4096), talker(iPort);
    Join(deaf, 7);
    Join(talker, 8);
    const std::string message = BigMessage(60000);
    // More than the system's buffers hold, well below the bound: bytes wait for the peer on the host.
    for (size_t sent = 0; sent < KXBINRequest::kMaxUnsentBytes * 7 / 8; sent += message.size())
        talker.Send(message);
    ASSERT_TRUE(RunUntil([&] {
        KXBINRequest* link = Protocol().GetUserConnection(7);
        return link && link->HasUnsentData();
    }));
    // Both ping; the talker reads too.
    auto lastPing = std::chrono::steady_clock::now();
    std::string payload;
    EXPECT_TRUE(RunUntil([&] {
        if (std::chrono::steady_clock::now() - lastPing > std::chrono::milliseconds(500))
        {
            // The host may have let go of it already, dropping what it had for it: the ping may not go.
            deaf.SendWithoutWaiting(FrameBytes('T', 7, KXBINFrame::kCodePing, ""));
            talker.Send(FrameBytes('T', 8, KXBINFrame::kCodePing, ""));
            EXPECT_TRUE(talker.WaitForFrame('Y', KXBINFrame::kCodePong, payload, [&] { Frame(); }));
            lastPing = std::chrono::steady_clock::now();
        }
        return pGame->GetPlayer(7) == nullptr;
    }, 30.0));
    EXPECT_NE(pGame->GetPlayer(8), nullptr);
    EXPECT_TRUE(Protocol().IsRunning());
}

TEST_F(KXBINHostThreads, ASearchFindsTheHost)
{
    // A second engine side in this process: its own network manager searches this machine, pinging
    // for its game's users.
    NetworkManager searcher;
    SameGame game(oManager.GetGameIdentifier(), pGame);
    searcher.Initialize(nullptr, nullptr);
    searcher.SetGameLink(&game);
    searcher.SetTimeout(1);
    searcher.OnSearchForServers(uint32(iPort));
    ASSERT_TRUE(RunUntil([&] {
        searcher.Update();
        return searcher.GetNetworkInfos().iUserState == NetworkInfos::kUserStateSearchFinished;
    }));
    const GameServerInfos* found = searcher.GetNetworkInfos().oGameServers.Get(Key("127.0.0.1"));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->sHost.GetBuffer(), "127.0.0.1");
    EXPECT_EQ(found->iPort, uint32(iPort));
}

// A listener on every local address that takes links and never answers: with a time-out of a minute,
// the search still asks every address and ends within seconds, and stopping it waits for no probe.
TEST_F(KXBINHostThreads, ASilentListenerHoldsNeitherTheSearchNorTheQuit)
{
    uint32 port = 0;
    const int listener = OpenListener(INADDR_ANY, port);
    ASSERT_GE(listener, 0);
    std::vector<int> links;
    const auto acceptAll = [&] {
        for (int link; (link = accept(listener, nullptr, nullptr)) >= 0;)
            links.push_back(link);
    };
    NetworkManager searcher;
    SameGame game(oManager.GetGameIdentifier(), pGame);
    searcher.Initialize(nullptr, nullptr);
    searcher.SetGameLink(&game);
    searcher.SetTimeout(60);
    searcher.OnSearchForServers(port);
    EXPECT_TRUE(RunUntil([&] {
        acceptAll();
        searcher.Update();
        return searcher.GetNetworkInfos().iUserState == NetworkInfos::kUserStateSearchFinished;
    }, 30.0));
    EXPECT_EQ(searcher.GetNetworkInfos().oGameServers.GetCount(), 0u);
    EXPECT_GT(links.size(), size_t(KXBINConnectionManager::kLastSearchHost / 2));

    // Again, stopped while its probes wait.
    const size_t before = links.size();
    searcher.OnSearchForServers(port);
    ASSERT_TRUE(RunUntil([&] {
        acceptAll();
        searcher.Update();
        return links.size() > before;
    }));
    std::atomic<bool> stopped{false};
    std::thread quit([&] {
        searcher.GetKXBINConnectionManager()->Disconnect();
        stopped = true;
    });
    EXPECT_TRUE(RunUntil([&] {
        acceptAll();
        return stopped.load();
    }, 20.0));
    quit.join();
    for (const int link : links)
        close(link);
    close(listener);
}

// A server that answers the ping a while after it came is still found.
TEST_F(KXBINHostThreads, ASearchCatchesAnAnswerThatComesLate)
{
    uint32 port = 0;
    const int listener = OpenListener(INADDR_LOOPBACK, port);
    ASSERT_GE(listener, 0);
    NetworkManager searcher;
    SameGame game(oManager.GetGameIdentifier(), pGame);
    searcher.Initialize(nullptr, nullptr);
    searcher.SetGameLink(&game);
    searcher.OnSearchForServers(port);
    // Each link that pings gets its pong a quarter of a second later.
    struct Link
    {
        int iSocket;
        std::chrono::steady_clock::time_point oPinged;
        bool bAnswered;
    };
    std::vector<Link> links;
    ASSERT_TRUE(RunUntil([&] {
        searcher.Update();
        for (int link; (link = accept(listener, nullptr, nullptr)) >= 0;)
            links.push_back({link, {}, false});
        const auto now = std::chrono::steady_clock::now();
        for (Link& link : links)
        {
            char bytes[256];
            if (link.oPinged == std::chrono::steady_clock::time_point{} && recv(link.iSocket, bytes, sizeof bytes, MSG_DONTWAIT) > 0)
                link.oPinged = now;
            if (link.oPinged != std::chrono::steady_clock::time_point{} && !link.bAnswered && now - link.oPinged > std::chrono::milliseconds(250))
            {
                const std::string pong = FrameBytes('S', MainUser(), KXBINFrame::kCodePong, "");
                link.bAnswered = send(link.iSocket, pong.data(), pong.size(), MSG_NOSIGNAL) == ssize_t(pong.size());
            }
        }
        return searcher.GetNetworkInfos().iUserState == NetworkInfos::kUserStateSearchFinished;
    }));
    ASSERT_NE(searcher.GetNetworkInfos().oGameServers.Get(Key("127.0.0.1")), nullptr);
    for (const Link& link : links)
        close(link.iSocket);
    close(listener);
}

// A login answered while the search runs ends the search: its status stays the login's.
TEST_F(KXBINHostThreads, ALoginAnsweredDuringASearchEndsIt)
{
    const int nobody = PeerProcess::FreePort();
    NetworkManager answered, control;
    SameGame game(oManager.GetGameIdentifier(), pGame);
    for (NetworkManager* searcher : {&answered, &control})
    {
        searcher->Initialize(nullptr, nullptr);
        searcher->SetGameLink(&game);
        searcher->SetTimeout(1);
        searcher->OnSearchForServers(uint32(nobody));
    }
    answered.GetNetworkInfos().iUserState = NetworkInfos::kUserStateKnown;
    // The search that goes on probes every address in vain and ends; by then the other, had it gone
    // on, would have ended too.
    ASSERT_TRUE(RunUntil([&] {
        answered.Update();
        control.Update();
        return control.GetNetworkInfos().iUserState == NetworkInfos::kUserStateSearchFinished;
    }, 60.0));
    EXPECT_FALSE(RunUntil([&] {
        answered.Update();
        return answered.GetNetworkInfos().iUserState != NetworkInfos::kUserStateKnown;
    }, 2.0));
    EXPECT_EQ(answered.GetNetworkInfos().oGameServers.GetCount(), 0u);
}

TEST_F(KXBINHostThreads, AServerThatCannotBeReachedReadsAsNone)
{
    // A second engine side: a client whose server does not listen.
    Protocol().Disconnect();
    const int nobody = PeerProcess::FreePort();
    SelectServer("127.0.0.1:" + std::to_string(nobody));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 1; }));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0; }, 5.0));
    EXPECT_EQ(oNetwork.GetNetworkInfos().iGameServerState, 0u);
    // Selecting it again tries again.
    SelectServer("127.0.0.1:" + std::to_string(nobody));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 1; }));
}

// A server whose name does not resolve (no network) is tried again while the host says the network is
// there, and dropped once it says it is not; a refused one is the host's answer, and dropped at once.
TEST_F(KXBINHostThreads, AServerNotReachedIsTriedAgainWhileTheHostSaysTheNetworkIsThere)
{
    struct Probe
    {
        std::atomic<int> iAnswer{1};
        std::atomic<int> iCalls{0};
    } probe;
    oNetwork.SetReachabilityCallback(
        [](void* user, void*) {
            Probe& asked = *static_cast<Probe*>(user);
            ++asked.iCalls;
            return asked.iAnswer.load();
        },
        &probe);
    NameLookup::SetResolver([](const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; });
    Protocol().Disconnect();
    const int nobody = PeerProcess::FreePort();
    SelectServer("later.test:" + std::to_string(nobody));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 1; }));
    ASSERT_TRUE(RunUntil([&] { return probe.iCalls >= 3 || KernelInfos().iCurrentServerState != 1; }));
    EXPECT_EQ(KernelInfos().iCurrentServerState, 1u);
    probe.iAnswer = 0;
    EXPECT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0; }, 5.0));
    NameLookup::SetResolver(nullptr);

    probe.iAnswer = 1;
    probe.iCalls = 0;
    SelectServer("127.0.0.1:" + std::to_string(nobody));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 1; }));
    EXPECT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0; }, 5.0));
    EXPECT_EQ(probe.iCalls, 0);
    oNetwork.SetReachabilityCallback(nullptr, nullptr);
}

// A server that takes the link and never answers: the client pings it, then tries again with a new
// link at each retry, and gives up at the third retry, which opens none.
class KXBINClientThreads : public KXBINTest
{
protected:
    // This client selects a server written by hand, listening on `listener`: the link it opens, as
    // that server accepted it (-1 when none came).
    int ConnectToHandWrittenServer(int& listener)
    {
        uint32 port = 0;
        listener = OpenListener(INADDR_LOOPBACK, port);
        if (listener < 0)
            return -1;
        SelectServer("127.0.0.1:" + std::to_string(port));
        int link = -1;
        RunUntil([&] { return (link = accept(listener, nullptr, nullptr)) >= 0; });
        return link;
    }
};

TEST_F(KXBINClientThreads, ASilentServerIsGivenUpAtTheThirdRetry)
{
    uint32 port = 0;
    const int listener = OpenListener(INADDR_LOOPBACK, port);
    ASSERT_GE(listener, 0);
    std::vector<int> links;
    const auto acceptAll = [&] {
        for (int link; (link = accept(listener, nullptr, nullptr)) >= 0;)
            links.push_back(link);
    };
    SelectServer("127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(RunUntil([&] {
        acceptAll();
        return !links.empty();
    }));
    ASSERT_TRUE(RunUntil([&] {
        acceptAll();
        return !Protocol().IsRunning();
    }, 30.0));
    acceptAll();
    // The first link and one for each of the two retries before the last.
    EXPECT_EQ(links.size(), size_t(KXBINConnectionManager::kKeepAliveRetries));
    for (const int link : links)
        close(link);
    close(listener);
}

// Right after joining, before the server's level is known, a scene's events reach only the users in
// that scene.
TEST_F(KXBINClientThreads, OtherScenesEventsNeverReachAUserRightAfterItJoins)
{
    int listener = -1;
    const int link = ConnectToHandWrittenServer(listener);
    ASSERT_GE(link, 0);
    const uint32 scene = pGame->GetPlayer(MainUser())->GetSceneID();
    // The server speaks before any handshake: frames of another scene, then one of the user's.
    const auto sceneEvent = [](uint32 target, const char* event, float number) {
        return FrameBytes('B', 99, target, Quorin::Testing::SceneEventRecord(target, event, number), KXBINFrame::kServerTag);
    };
    std::string frames;
    for (int i = 0; i < 20; ++i)
        frames += sceneEvent(scene + 1, "onHello", float(i));
    frames += sceneEvent(scene, "onReply", 1);
    ASSERT_EQ(send(link, frames.data(), frames.size(), MSG_NOSIGNAL), ssize_t(frames.size()));
    const std::string heard = std::to_string(MainUser()) + ":onReply(1)";
    ASSERT_TRUE(RunUntil([&] { return Heard(heard); }));
    for (const std::string& line : EngineCore::Testing::Heard::Lines())
        EXPECT_EQ(line.find("onHello"), std::string::npos) << line;
    close(link);
    close(listener);
}

// Sessions are announced to the whole local network: each test program plays a game of its own, so that
// programs running side by side never find each other's hosts.
class KXBINPeerSessionThreads : public KXBINTest
{
protected:
    void SetUp() override
    {
        KXBINTest::SetUp();
        String name;
        name.Format("PeerSessions%d", int(getpid()));
        pGame->SetName(name);
        oManager.SetGame(pGame, "");
    }
};

TEST_F(KXBINPeerSessionThreads, ALocalPeerSessionIsFoundAndJoined)
{
    // Port 0: a peer session on a port the system picks, announced on the local network.
    oNetwork.OnCreateServer(0);
    ASSERT_TRUE(Protocol().IsHosting());
    ASSERT_TRUE(RunUntil([&] { return Protocol().GetSessionUserCount(String("Default")) == 1; }));
    const GameServerInfos* hosted = oNetwork.GetNetworkInfos().oGameServers.Get(oNetwork.GetNetworkInfos().iCurrentGameServer);
    ASSERT_NE(hosted, nullptr);
    ASSERT_NE(hosted->iPort, 0u);

    NetworkManager searcher;
    SameGame game(oManager.GetGameIdentifier());
    searcher.Initialize(nullptr, nullptr);
    searcher.SetGameLink(&game);
    searcher.OnSearchForServers(0);
    ASSERT_TRUE(RunUntil([&] {
        searcher.Update();
        return searcher.GetNetworkInfos().iUserState == NetworkInfos::kUserStateSearchFinished;
    }));
    ASSERT_EQ(searcher.GetNetworkInfos().oGameServers.GetCount(), 1u);
    const GameServerInfos& found = searcher.GetNetworkInfos().oGameServers.GetAt(0);
    EXPECT_EQ(found.iPort, hosted->iPort);
    // The session found takes a peer over the same frames as any.
    RawPeer peer(int(found.iPort));
    ASSERT_TRUE(peer.IsConnected());
    peer.Send(FrameBytes('T', 1, KXBINFrame::kCodeUserIDRequest, std::string(1, char(2)) + U32(oManager.GetGameIdentifier())));
    std::string reply;
    ASSERT_TRUE(peer.WaitForFrame('Y', KXBINFrame::kCodeUserIDRequest, reply, [&] { Frame(); }));
    searcher.GetKXBINConnectionManager()->Disconnect();
    Protocol().Disconnect();
}

TEST_F(KXBINPeerSessionThreads, ASearchForAnotherGameEndsEmpty)
{
    oNetwork.OnCreateServer(0);
    ASSERT_TRUE(Protocol().IsHosting());
    NetworkManager searcher;
    SameGame game(oManager.GetGameIdentifier() + 1);
    searcher.Initialize(nullptr, nullptr);
    searcher.SetGameLink(&game);
    searcher.OnSearchForServers(0);
    ASSERT_TRUE(RunUntil([&] {
        searcher.Update();
        return searcher.GetNetworkInfos().iUserState == NetworkInfos::kUserStateSearchFinished;
    }));
    EXPECT_EQ(searcher.GetNetworkInfos().oGameServers.GetCount(), 0u);
    Protocol().Disconnect();
}

// A server that resets the link (a crash, a pulled plug): the client hears of it at its next frames,
// not when its keep-alive (a minute here) runs out.
TEST_F(KXBINClientThreads, AServerThatResetsTheLinkReadsAsNoneAtOnce)
{
    oNetwork.SetTimeout(60);
    int listener = -1;
    const int link = ConnectToHandWrittenServer(listener);
    ASSERT_GE(link, 0);
    ASSERT_EQ(KernelInfos().iCurrentServerState, 1u);
    CountedWarnings warnings("closed the connection");
    // No lingering: the close sends a reset.
    const linger reset{1, 0};
    setsockopt(link, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(link);
    EXPECT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0; }, 20.0));
    EXPECT_EQ(CountedWarnings::Count(), 1);
    EXPECT_TRUE(RunUntil([&] { return !Protocol().IsRunning(); }, 5.0));
    close(listener);
}

// A port another program listens on: the line names the address, the port and the system's reason,
// and the game reads no server (`network.getCurrentServer` nil, `server.getStatus` 0). Once the port
// is free, hosting on it works.
TEST_F(KXBINClientThreads, APortInUseIsNamedAndLeavesNoServer)
{
    uint32 port = 0;
    const int holder = OpenListener(INADDR_ANY, port);
    ASSERT_GE(holder, 0);
    const std::string line = "Cannot bind listener (error code : 98). 0.0.0.0:" + std::to_string(port) + " : Address already in use";
    CountedWarnings warnings(line.c_str());
    // What "network.createServer" does.
    KernelInfos().iCurrentServerState = 0;
    pKernel->GetHost().NetworkCreateServer(port);
    EXPECT_EQ(CountedWarnings::Count(), 1);
    EXPECT_FALSE(Protocol().IsHosting());
    EXPECT_FALSE(RunUntil([&] { return KernelInfos().iCurrentServerID != 0 || KernelInfos().iCurrentServerState != 0; }, 1.0));
    close(holder);
    KernelInfos().iCurrentServerState = 0;
    pKernel->GetHost().NetworkCreateServer(port);
    EXPECT_TRUE(Protocol().IsHosting());
    EXPECT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerID != 0 && KernelInfos().iCurrentServerState == 2; }));
    EXPECT_EQ(CountedWarnings::Count(), 1);
    Protocol().Disconnect();
}

// A host whose game lags behind peers that flood it: what a peer sent and the game has not taken yet
// stays within the bound of one link, and what all of them sent within the bound of all (each and
// one read more); past it the host leaves the flooders' bytes unread, so they wait, while another
// peer is still read. Nothing is lost or dropped.
struct IncomingCase
{
    const char* sName;
    uint32 iLinkBound;
    uint64 iTotalBound;
    uint32 iFlooders;
    // The host keeps the bounds it ships with, which the case states as documented.
    bool bShipped = false;
};

class KXBINIncomingLimitThreads : public KXBINHostThreads, public ::testing::WithParamInterface<IncomingCase>
{
protected:
    KXBINIncomingLimitThreads()
    {
        if (!GetParam().bShipped)
        {
            oLimits.iMaxIncomingBytes = GetParam().iLinkBound;
            oLimits.iMaxIncomingTotal = GetParam().iTotalBound;
        }
        iTimeout = 60;
    }
};

TEST_P(KXBINIncomingLimitThreads, PeersThatFloodALaggingHostWaitAtTheBound)
{
    const IncomingCase& bounds = GetParam();
    std::vector<std::unique_ptr<RawPeer>> flooders;
    std::vector<KXBINRequest*> links;
    for (uint32 i = 0; i < bounds.iFlooders; ++i)
    {
        flooders.push_back(std::make_unique<RawPeer>(iPort));
        Join(*flooders.back(), 7 + i);
        links.push_back(Protocol().GetUserConnection(7 + i));
        ASSERT_NE(links.back(), nullptr);
    }
    RawPeer other(iPort);
    Join(other, 7 + bounds.iFlooders);
    // Eight times the bound, in messages for the host's user: what the host leaves unread waits in
    // the system's buffers, and the senders wait once those are full.
    const int messages = int(8 * std::min<uint64>(bounds.iLinkBound, bounds.iTotalBound) / 60000);
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (uint32 f = 0; f < bounds.iFlooders; ++f)
        senders.emplace_back([&, peer = flooders[f].get(), message = BigMessage(60000, 'M', 7 + f, 6)] {
            for (int i = 0; i < messages; ++i, ++sent)
                peer->Send(message);
        });
    // One read of a link past its bound, and one of each link past the bound of all.
    const uint64 oneRead = 64u << 10;
    const auto withinBounds = [&] {
        uint64 total = 0;
        for (const KXBINRequest* link : links)
        {
            EXPECT_LE(link->GetIncomingBytes(), bounds.iLinkBound + oneRead);
            total += link->GetIncomingBytes();
        }
        EXPECT_LE(total, bounds.iTotalBound + oneRead * links.size());
        return total;
    };
    // No frame runs: the game takes nothing, and the host stops reading the flooders at the bound.
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& flooder : flooders)
            if (UnreadAt(iPort, flooder->LocalPort()) <= 0)
                return false;
        return withinBounds() >= std::min<uint64>(bounds.iLinkBound, bounds.iTotalBound);
    }));
    withinBounds();
    // The other peer is still read.
    other.Send("x");
    EXPECT_TRUE(WaitUntil([&] { return UnreadAt(iPort, other.LocalPort()) == 0; }));
    withinBounds();
    // As the game takes the messages, the rest comes in; the flooders stay.
    EXPECT_TRUE(RunUntil([&] {
        withinBounds();
        if (sent.load() < messages * int(bounds.iFlooders))
            return false;
        for (const auto& flooder : flooders)
            if (UnreadAt(iPort, flooder->LocalPort()) != 0)
                return false;
        return true;
    }, 60.0));
    for (std::thread& sender : senders)
        sender.join();
    for (uint32 i = 0; i < bounds.iFlooders; ++i)
        EXPECT_NE(pGame->GetPlayer(7 + i), nullptr);
    PingTwice(other);
}

INSTANTIATE_TEST_SUITE_P(Bounds, KXBINIncomingLimitThreads,
                         ::testing::Values(IncomingCase{"OneLink", 1u << 20, 64ull << 20, 1}, IncomingCase{"AllLinks", 4u << 20, 1ull << 20, 2},
                                           IncomingCase{"AsShipped", 4u << 20, 64ull << 20, 1, true}),
                         [](const ::testing::TestParamInfo<IncomingCase>& info) { return std::string(info.param.sName); });

// Peers that never read, in the scene a flooder sends to: each frame the host relays counts against
// the bound of what waits for all peers at once, so the peers with most waiting are dropped before it
// is passed by more than the frame (the line says how much waited), and the flooder stays.
class KXBINRelayLimitThreads : public KXBINHostThreads
{
protected:
    KXBINRelayLimitThreads()
    {
        oLimits.iMaxUnsentBytes = 1u << 20;
        iTimeout = 60;
    }
    // The most that any "KXBIN peers have N bytes waiting" line said.
    static std::atomic<unsigned long long>& MostSaid()
    {
        static std::atomic<unsigned long long> most{0};
        return most;
    }
};

TEST_F(KXBINRelayLimitThreads, RelayedFramesNeverTakeAllPeersPastTheirBound)
{
    MostSaid() = 0;
    EngineCore::Log::SetWarningCallback([](uint32, const char* text) {
        unsigned long long waiting = 0;
        if (std::sscanf(text, "KXBIN peers have %llu bytes waiting", &waiting) == 1 && waiting > MostSaid())
            MostSaid() = waiting;
    });
    constexpr uint32 kDeaf = 4;
    std::vector<std::unique_ptr<RawPeer>> deaf;
    for (uint32 i = 0; i < kDeaf; ++i)
    {
        deaf.push_back(std::make_unique<RawPeer>(iPort, 4096));
        JoinInScene(*deaf.back(), 7 + i, 55);
    }
    RawPeer flooder(iPort);
    const uint32 flooderID = 7 + kDeaf;
    JoinInScene(flooder, flooderID, 55);
    const std::string frame = BigMessage(60000, 'B', flooderID);
    size_t sent = 0;
    const auto deafLeft = [&] {
        uint32 left = 0;
        for (uint32 i = 0; i < kDeaf; ++i)
            left += pGame->GetPlayer(7 + i) != nullptr;
        return left;
    };
    EXPECT_TRUE(RunUntil([&] {
        for (int i = 0; i < 8 && sent < (256u << 20); ++i)
            sent += flooder.SendWithoutWaiting(frame) ? frame.size() : 0;
        return deafLeft() == 0;
    }, 60.0));
    EngineCore::Log::SetWarningCallback(nullptr);
    EXPECT_GT(MostSaid().load(), 1ull << 20);
    EXPECT_LE(MostSaid().load(), (1ull << 20) + frame.size());
    EXPECT_NE(pGame->GetPlayer(flooderID), nullptr);
    // Once the host has read all the flooder sent, it answers it.
    ASSERT_TRUE(RunUntil([&] { return flooder.Flush() && UnreadAt(iPort, flooder.LocalPort()) == 0; }, 60.0));
    PingTwice(flooder);
}
}
}
