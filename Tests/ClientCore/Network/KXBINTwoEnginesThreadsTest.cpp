#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/ClientCore/Network/PeerProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Two engines in two programs: this test program, started again, hosts for the one that runs the test.
namespace Quorin::ClientCore
{
namespace
{
using Quorin::Testing::KXBINTest;
using Quorin::Testing::PeerProcess;

constexpr const char* kHostPortVariable = "QUORIN_KXBIN_HOST_PORT";

// The host of the two-engine test: runs only when the test below starts this program for it.
class KXBINPeerThreads : public KXBINTest
{
};

TEST_F(KXBINPeerThreads, HostsForAPeer)
{
    const char* port = std::getenv(kHostPortVariable);
    if (!port)
        GTEST_SKIP() << "started by KXBINTwoEnginesThreads only";
    // Started, then hosting as soon as the port is free: a host that takes over from one still
    // running starts up first, and its start-up (long on a loaded machine) is not spent while a
    // client's keep-alive runs out.
    std::printf("STARTED\n");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (oNetwork.OnCreateServer(uint32(std::atoi(port))); !Protocol().IsHosting() && std::chrono::steady_clock::now() < deadline;
         oNetwork.OnCreateServer(uint32(std::atoi(port))))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("HOSTING\n");
    std::fflush(stdout);
    // Where a peer's scene events meet this host's user.
    MainUserInNewScene();
    std::set<uint32> present;
    std::string lastView;
    size_t heard = 0;
    RunUntil([&] {
        for (; heard < EngineCore::Testing::Heard::Lines().size(); ++heard)
        {
            // With what this host's scripts count in its session.
            const std::string& line = EngineCore::Testing::Heard::Lines()[heard];
            std::printf("HEARD %s, %u in Default, session status %u\n", line.c_str(), SessionUserCount("Default"), KernelInfos().iCurrentSessionState);
            // A peer's signs for this host to leave its own session, or to name another one.
            if (line == "6:onHello(-1)")
                SelectSession("");
            if (line == "6:onHello(-2)")
                SelectSession("Duel");
            // A peer's sign that it waits for all this host had for it.
            if (line == "6:onHello(-3)")
                for (const uint32 user : present)
                    SendEvent(user, "onReply", -3);
            // A peer's sign for this host to quit, as a player ends: its links close as it goes.
            if (line == "6:onHello(-4)")
            {
                std::printf("QUITTING\n");
                std::fflush(stdout);
                return true;
            }
        }
        std::set<uint32> now;
        for (uint32 i = 0; i < pGame->GetPlayerCount(); ++i)
            if (const EngineCore::GamePlayer* user = pGame->GetPlayerAt(i); user && !user->IsLocal())
                now.insert(user->GetID());
        for (const uint32 user : now)
            if (!present.count(user))
            {
                std::printf("JOINED %u\n", user);
                SendEvent(user, "onReply", float(user));
            }
        for (const uint32 user : present)
            if (!now.count(user))
                std::printf("LEFT %u\n", user);
        present = now;
        // What this host's scripts read of its session, each time it changes.
        const std::string view = std::to_string(SessionUserCount("Default")) + " in Default, session status " +
                                 std::to_string(KernelInfos().iCurrentSessionState) + ", " + std::to_string(now.size()) + " remote users";
        if (view != lastView)
            std::printf("VIEW %s\n", view.c_str());
        lastView = view;
        std::fflush(stdout);
        return false;
    }, 60.0);
}

class KXBINTwoEnginesThreads : public KXBINTest
{
protected:
    // Runs this engine's frames until the host prints the line.
    bool HostSays(PeerProcess& host, const char* line)
    {
        return RunUntil([&] { return host.WaitForLine(line, std::chrono::milliseconds(2)); }, 30.0);
    }
    // A host started in a program of its own, with this engine connected to it; null when either failed.
    std::unique_ptr<PeerProcess> ConnectToNewHost()
    {
        const int port = PeerProcess::FreePort();
        setenv(kHostPortVariable, std::to_string(port).c_str(), 1);
        auto host = std::make_unique<PeerProcess>(std::vector<std::string>{"/proc/self/exe", "--gtest_filter=KXBINPeerThreads.HostsForAPeer"}, "HOSTING");
        unsetenv(kHostPortVariable);
        if (!host->IsReady())
            return nullptr;
        SelectServer("127.0.0.1:" + std::to_string(port));
        if (!RunUntil([&] { return KernelInfos().iCurrentServerState == 2; }))
            return nullptr;
        return host;
    }
    // This engine's user joins the host's session and each side meets the other.
    bool JoinHostsSession(PeerProcess& host)
    {
        SelectSession("Default");
        return RunUntil([&] { return KernelInfos().iCurrentSessionState == 2 && RemoteUser() == 6; }) && HostSays(host, "JOINED 7");
    }
};

TEST_F(KXBINTwoEnginesThreads, TwoEnginesMeetLeaveRejoinAndSurviveTheHostsEnd)
{
    // A minute, set before the network thread runs: only a closed link can tell of the host's end in
    // time.
    oNetwork.SetTimeout(60);
    const std::unique_ptr<PeerProcess> started = ConnectToNewHost();
    ASSERT_TRUE(started);
    PeerProcess& host = *started;
    // The host gave this engine's user the next id after its own.
    EXPECT_EQ(MainUser(), 7u);
    SelectSession("Default");
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentSessionState == 2 && RemoteUser() == 6; }));
    ASSERT_TRUE(HostSays(host, "JOINED 7"));

    SendEvent(6, "onHello", 42);
    ASSERT_TRUE(HostSays(host, "HEARD 6:onHello(42)"));
    ASSERT_TRUE(RunUntil([&] { return Heard("7:onReply(7)"); }));

    // Leaving the session, then coming back.
    SelectSession("");
    ASSERT_TRUE(HostSays(host, "LEFT 7"));
    RunUntil([&] { return KernelInfos().iCurrentSessionState == 0; }, 2.0);
    EngineCore::Testing::Heard::Lines().clear();
    SelectSession("Default");
    ASSERT_TRUE(HostSays(host, "JOINED 7"));
    ASSERT_TRUE(RunUntil([&] { return Heard("7:onReply(7)") && RemoteUser() == 6; }));
    SendEvent(6, "onHello", 43);
    ASSERT_TRUE(HostSays(host, "HEARD 6:onHello(43)"));
    // Both sides count both users in the session.
    EXPECT_EQ(host.ReadyText(), ", 2 in Default, session status 2");
    EXPECT_TRUE(RunUntil([&] { return SessionUserCount("Default") == 2; }));

    // The host leaves its own session: this side sees its user go, and both count one user in it.
    SendEvent(6, "onHello", -1);
    ASSERT_TRUE(RunUntil([&] { return RemoteUser() == 0; }));
    EXPECT_TRUE(RunUntil([&] { return SessionUserCount("Default") == 1; }));
    // Out of it, the host has none of its players as users; it counts the one left.
    ASSERT_TRUE(HostSays(host, "VIEW 1 in Default, session status 0, 0 remote users"));

    // The host dies: its closed link says so at once, long before the keep-alive could; scripts see
    // no server.
    host.Kill();
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0 && RemoteUser() == 0; }, 20.0));
    EXPECT_EQ(KernelInfos().iCurrentSessionState, 0u);
    // The network thread ends on its own once nothing is left to serve.
    EXPECT_TRUE(RunUntil([&] { return !Protocol().IsRunning(); }, 5.0));
}

// A host that quits as a player ends: the joiner hears its user leave and sees no server at its next
// frames, not when its keep-alive (a minute here) runs out.
TEST_F(KXBINTwoEnginesThreads, AJoinerSeesAHostThatQuitGoAtOnce)
{
    oNetwork.SetTimeout(60);
    const std::unique_ptr<PeerProcess> started = ConnectToNewHost();
    ASSERT_TRUE(started);
    PeerProcess& host = *started;
    ASSERT_TRUE(JoinHostsSession(host));
    SendEvent(6, "onHello", -4);
    ASSERT_TRUE(HostSays(host, "QUITTING"));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0 && RemoteUser() == 0; }, 20.0));
    EXPECT_EQ(KernelInfos().iCurrentSessionState, 0u);
    EXPECT_EQ(KernelInfos().iCurrentServerID, 0u);
    EXPECT_TRUE(RunUntil([&] { return !Protocol().IsRunning(); }, 5.0));
}

// A host serves its session "Default" only: a join to any other is refused, and reads as no session.
TEST_F(KXBINTwoEnginesThreads, AJoinToAnotherSessionIsRefusedAndReadsAsNone)
{
    const std::unique_ptr<PeerProcess> started = ConnectToNewHost();
    ASSERT_TRUE(started);
    PeerProcess& host = *started;

    SelectSession("Duel");
    bool joined = false;
    ASSERT_TRUE(RunUntil([&] {
        joined = joined || KernelInfos().iCurrentSessionState == 2;
        return KernelInfos().iCurrentSessionID == 0 && KernelInfos().iCurrentSessionState == 0;
    }));
    EXPECT_FALSE(joined);
    EXPECT_EQ(RemoteUser(), 0u);
    EXPECT_EQ(KernelInfos().iCurrentServerState, 2u);
    // The refused name is no longer listed; the host's session is, and it is joined as ever.
    const EngineCore::Kernel::ServerInfos* server = KernelInfos().oServers.Get(KernelInfos().iCurrentServerID);
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->oSessions.Contains(Key("Duel")));
    SelectSession("Default");
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentSessionState == 2 && RemoteUser() == 6; }));
    ASSERT_TRUE(HostSays(host, "JOINED 7"));

    // The host names another session for itself: it is refused the same way, out of "Default".
    SendEvent(6, "onHello", -2);
    ASSERT_TRUE(RunUntil([&] { return RemoteUser() == 0 && SessionUserCount("Default") == 1; }));
    ASSERT_TRUE(HostSays(host, "VIEW 1 in Default, session status 0, 0 remote users"));
    // "Default" is still the host's session: listed, and joined again without the host in it.
    SelectSession("");
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentSessionState == 0 && SessionUserCount("Default") == 0; }));
    EXPECT_TRUE(server->oSessions.Contains(Key("Default")));
    SelectSession("Default");
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentSessionState == 2 && SessionUserCount("Default") == 1; }));
    EXPECT_EQ(RemoteUser(), 0u);
    ASSERT_TRUE(HostSays(host, "VIEW 1 in Default, session status 0, 0 remote users"));
}

// A joiner's event to all users of its scene: the host's user hears it once, and so does the
// joiner's own, which the host does not send it back to.
TEST_F(KXBINTwoEnginesThreads, AJoinersEventToAllUsersOfItsSceneReachesEachUserOnce)
{
    const EngineCore::Scene& scene = MainUserInNewScene();
    const std::unique_ptr<PeerProcess> started = ConnectToNewHost();
    ASSERT_TRUE(started);
    PeerProcess& host = *started;
    ASSERT_TRUE(JoinHostsSession(host));
    ASSERT_TRUE(RunUntil([&] { return Heard("7:onReply(7)"); }));
    // Each heard once on the host, in order, the sign that ends them last.
    constexpr int kEvents = 5;
    for (int i = 1; i <= kEvents + 1; ++i)
    {
        const std::string event = i <= kEvents ? "6:onHello(" + std::to_string(100 + i) + ")" : "6:onHello(-3)";
        if (i <= kEvents)
            SendEventToAllUsers(scene, "onHello", float(100 + i));
        else
            SendEvent(6, "onHello", -3);
        ASSERT_TRUE(HostSays(host, "HEARD "));
        EXPECT_EQ(host.ReadyText().substr(0, event.size() + 1), event + ",");
    }
    ASSERT_TRUE(RunUntil([&] { return Heard("7:onReply(-3)"); }));
    for (int i = 1; i <= kEvents; ++i)
        EXPECT_EQ(HeardCount("7:onHello(" + std::to_string(100 + i) + ")"), 1u) << i;
}

TEST_F(KXBINTwoEnginesThreads, AClientRejoinsItsHostWhenItComesBack)
{
    const int port = PeerProcess::FreePort();
    setenv(kHostPortVariable, std::to_string(port).c_str(), 1);
    auto host = std::make_unique<PeerProcess>(std::vector<std::string>{"/proc/self/exe", "--gtest_filter=KXBINPeerThreads.HostsForAPeer"}, "HOSTING");
    ASSERT_TRUE(host->IsReady());
    const std::string name = "127.0.0.1:" + std::to_string(port);
    SelectServer(name);
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 2; }));
    SelectSession("Default");
    ASSERT_TRUE(HostSays(*host, "JOINED 7"));
    // The first host's greeting is in before the lines are cleared: the next one can only be the new
    // host's.
    ASSERT_TRUE(RunUntil([&] { return Heard("7:onReply(7)"); }));
    EngineCore::Testing::Heard::Lines().clear();

    // The host goes: the client sees no server at once. A new host takes the port, and the game,
    // selecting the server again, joins it.
    host->Kill();
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0 && RemoteUser() == 0; }, 20.0));
    host = std::make_unique<PeerProcess>(std::vector<std::string>{"/proc/self/exe", "--gtest_filter=KXBINPeerThreads.HostsForAPeer"}, "HOSTING");
    unsetenv(kHostPortVariable);
    ASSERT_TRUE(host->IsReady());
    SelectServer(name);
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 2; }));
    SelectSession("Default");
    ASSERT_TRUE(HostSays(*host, "JOINED 7"));
    ASSERT_TRUE(RunUntil([&] { return Heard("7:onReply(7)"); }, 30.0));
    SendEvent(6, "onHello", 5);
    ASSERT_TRUE(HostSays(*host, "HEARD 6:onHello(5)"));
    EXPECT_EQ(KernelInfos().iCurrentServerState, 2u);
    EXPECT_TRUE(Protocol().IsRunning());
}
}
}
