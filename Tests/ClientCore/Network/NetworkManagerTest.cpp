/*
 * Checks the state a network manager and the kernel keep in step: the source page, the environment
 * and data servers, the game server tables and the login status. A test changes one side, calls
 * Frame() to carry the change across, then reads the other side; Authenticate and Reset are also
 * checked before the next frame, because they must clear both sides at once. Servers are named by
 * the key of their text, and a key of 0 means none.
 */
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/Support/LogRecorder.h"

#include <string>

namespace Quorin::Testing
{
namespace
{
using EngineCore::String;
using EngineCore::Testing::LogRecorder;

// The network manager beside a started game, as the client engine has them.
using NetworkManagerTest = KXBINTest;

// An empty String is answered without reading its buffer, so a comparison never depends on what
// GetBuffer returns then.
std::string Text(const String& text) { return text.IsEmpty() ? std::string() : std::string(text.GetBuffer()); }

TEST_F(NetworkManagerTest, TheSourcePageIsTheFolderOfTheFirstHTTPAddress)
{
    struct Case
    {
        const char* pURL;
        const char* pPage;
    };
    const Case cases[] = {
        {"", ""},
        {"file:///games/start.kpk", ""},
        {"https://site.net/game/start.kpk", ""},
        {"http://site.net/game/start.kpk", "http://site.net/game/"},
        {"HTTP://Site.net/start.kpk", "HTTP://Site.net/"},
        // A host alone is its root folder.
        {"http://site.net", "http://site.net/"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pURL);
        ClientCore::NetworkManager network;
        // Needed before SetSourcePage: the manager at the end of this test skips it and keeps no
        // page.
        network.Initialize(nullptr, nullptr);
        LogRecorder log;
        network.SetSourcePage(test.pURL);
        EXPECT_EQ(Text(network.GetSourcePage()), test.pPage);
        // With no source page the referer falls back to localhost.
        EXPECT_EQ(Text(network.GetReferer()), *test.pPage ? test.pPage : "localhost");
        EXPECT_EQ(LogRecorder::CountBeginningWith(std::string("change Source Page to ") + test.pPage + " "), *test.pPage ? 1u : 0u);
    }

    // Relative addresses are taken from its folder; the first http address stays.
    oNetwork.SetSourcePage("http://site.net/game/start.kpk");
    oNetwork.SetSourcePage("http://other.net/more/main.kpk");
    String url;
    oNetwork.ResolveURL(url, String("data.xml"));
    EXPECT_EQ(Text(url), "http://site.net/game/data.xml");
    // A leading slash starts at the host's root, so the /game/ folder is dropped; an address with
    // its own scheme, as below, passes unchanged.
    oNetwork.ResolveURL(url, String("/top.xml"));
    EXPECT_EQ(Text(url), "http://site.net/top.xml");
    oNetwork.ResolveURL(url, String("ftp://else.net/x"));
    EXPECT_EQ(Text(url), "ftp://else.net/x");

    // Without its HTTP manager it keeps none.
    ClientCore::NetworkManager bare;
    bare.SetSourcePage("http://site.net/game/start.kpk");
    EXPECT_TRUE(bare.GetSourcePage().IsEmpty());
    bare.ResolveURL(url, String("data.xml"));
    EXPECT_EQ(Text(url), "data.xml");
}

TEST_F(NetworkManagerTest, TheEnvironmentServerFollowsTheKernelsURL)
{
    ClientCore::NetworkInfos& infos = oNetwork.GetNetworkInfos();
    const std::string first = "http://env.net/e", second = "http://env.net/other";
    ASSERT_TRUE(pKernel->SetEnvironmentURL(first.c_str()));
    Frame();
    EXPECT_EQ(infos.iEnvironmentServer, Key(first));
    // Without a data server of its own, the environment server is that too.
    EXPECT_EQ(infos.iDataServer, Key(first));
    ASSERT_NE(infos.GetEnvironmentServer(), nullptr);
    EXPECT_EQ(Text(infos.GetEnvironmentServer()->sURL), first);

    // A data server of its own stays; a record that named another server loses its session text.
    infos.iDataServer = Key("http://data.net/d");
    ClientCore::ServerInfos* stale = infos.AddWebServer(String(second.c_str()), String("id=old"));
    ASSERT_NE(stale, nullptr);
    // The record is filed under the key of the second address but now names another server. When
    // the environment moves to that key, the mismatch must restore the address and drop id=old.
    stale->sURL = "http://elsewhere.net/";
    ASSERT_TRUE(pKernel->SetEnvironmentURL(second.c_str()));
    Frame();
    EXPECT_EQ(infos.iEnvironmentServer, Key(second));
    EXPECT_EQ(infos.iDataServer, Key("http://data.net/d"));
    EXPECT_EQ(Text(infos.GetEnvironmentServer()->sURL), second);
    EXPECT_TRUE(infos.GetEnvironmentServer()->sCookie.IsEmpty());

    // The same record keeps its session text.
    infos.GetEnvironmentServer()->sCookie = "id=kept";
    Frame();
    EXPECT_EQ(Text(infos.GetEnvironmentServer()->sCookie), "id=kept");

    // An empty address sets the key back to 0, for which the lookup gives null instead of a
    // record.
    ASSERT_TRUE(pKernel->SetEnvironmentURL(String()));
    Frame();
    EXPECT_EQ(infos.iEnvironmentServer, 0u);
    EXPECT_EQ(infos.GetEnvironmentServer(), nullptr);
}

TEST_F(NetworkManagerTest, ALoginForgetsTheGameServersOnBothSides)
{
    ClientCore::NetworkInfos& infos = oNetwork.GetNetworkInfos();
    const uint32 key = Key("127.0.0.1:9");
    // The server is entered on the kernel's side only; the frame below brings it into the
    // manager's table under the same key.
    ASSERT_TRUE(KernelInfos().oServers.AddEmpty(key));
    KernelInfos().oServers.Get(key)->sName = "127.0.0.1:9";
    Frame();
    ASSERT_TRUE(infos.oGameServers.Contains(key));
    // All four fields start nonzero so that the zeros expected after the login prove they were
    // cleared.
    infos.iCurrentGameServer = key;
    infos.iGameServerState = 2;
    infos.iCurrentSession = Key("session");
    infos.iSessionState = 2;

    // Without a login address nothing is posted, but the servers of before are gone.
    oNetwork.Authenticate(String(), String("me"), String("pw"));
    EXPECT_EQ(infos.oGameServers.GetCount(), 0u);
    EXPECT_EQ(KernelInfos().oServers.GetCount(), 0u);
    EXPECT_EQ(infos.iCurrentGameServer, 0u);
    EXPECT_EQ(infos.iGameServerState, 0u);
    EXPECT_EQ(infos.iCurrentSession, 0u);
    EXPECT_EQ(infos.iSessionState, 0u);
    EXPECT_EQ(infos.iUserState, uint32(ClientCore::NetworkInfos::kUserStateNone));
    // One more frame shows that the kernel's table does not bring the forgotten server back.
    Frame();
    EXPECT_EQ(infos.oGameServers.GetCount(), 0u);
    // Pending and running requests are added together, so a posted request would show in either
    // stage.
    EXPECT_EQ(oNetwork.GetHTTPConnectionManager()->GetPendingCount() + oNetwork.GetHTTPConnectionManager()->GetRunningCount(), 0u);
}

TEST_F(NetworkManagerTest, AResetForgetsTheLoginAndEveryServerButTheAuthenticationServersKey)
{
    ClientCore::NetworkInfos& infos = oNetwork.GetNetworkInfos();
    const uint32 authentication = Key("http://auth.net/login");
    infos.iUserState = ClientCore::NetworkInfos::kUserStateKnown;
    infos.iAuthenticateServer = authentication;
    // Nothing is added explicitly in this test: asking for a server under a nonzero key yields a
    // record, which gives Reset something to clear.
    infos.GetAuthenticateServer()->sURL = "http://auth.net/login";
    infos.iEnvironmentServer = Key("http://env.net/e");
    infos.GetEnvironmentServer()->sCookie = "id=1";
    infos.iDataServer = Key("http://data.net/d");
    ASSERT_NE(infos.GetDataServer(), nullptr);
    ASSERT_NE(infos.GetGameServer(Key("game")), nullptr);
    // The frame copies the user state into the kernel's network status, so the reset has a nonzero
    // status to undo.
    Frame();
    EXPECT_EQ(KernelInfos().iNetworkStatus, uint32(ClientCore::NetworkInfos::kUserStateKnown));
    KernelInfos().fCurrentPingDelay = KernelInfos().fAveragePingDelay = 0.5f;

    oNetwork.Reset(true);
    EXPECT_EQ(infos.iUserState, uint32(ClientCore::NetworkInfos::kUserStateNone));
    EXPECT_EQ(KernelInfos().iNetworkStatus, 0u);
    EXPECT_EQ(infos.iEnvironmentServer, 0u);
    EXPECT_EQ(infos.iDataServer, 0u);
    // Only the key survives; the record with the address goes with the rest of the web servers, as
    // the empty table below shows.
    EXPECT_EQ(infos.iAuthenticateServer, authentication);
    EXPECT_EQ(infos.oWebServers.GetCount(), 0u);
    EXPECT_EQ(infos.oGameServers.GetCount(), 0u);
    EXPECT_EQ(KernelInfos().oServers.GetCount(), 0u);
    EXPECT_EQ(KernelInfos().fCurrentPingDelay, 0.0f);
    EXPECT_EQ(KernelInfos().fAveragePingDelay, 0.0f);
    Frame();
    EXPECT_EQ(KernelInfos().iNetworkStatus, 0u);
}
}
}
