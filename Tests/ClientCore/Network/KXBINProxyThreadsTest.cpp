// A client whose server cannot be reached directly goes through the SOCKS4 proxy of its network
// manager, and only a grant lets it through.
#include "ClientCore/Network/SOCKS4.h"
#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/ClientCore/Network/RecordingServer.h"
#include "Tests/ClientCore/Network/SOCKS4Proxy.h"
#include "Tests/Support/LogRecorder.h"

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Testing::LogRecorder;
using Quorin::Testing::KXBINTest;
using Quorin::Testing::RecordingServer;
using Quorin::Testing::SOCKS4Proxy;

class KXBINProxyThreads : public KXBINTest
{
protected:
    void TearDown() override
    {
        Protocol().Disconnect();
        KXBINTest::TearDown();
    }
    LogRecorder oLog;
};

TEST_F(KXBINProxyThreads, AGrantedProxyCarriesTheClientToItsServer)
{
    RecordingServer server;
    SOCKS4Proxy proxy(SOCKS4Proxy::kGrant, server.Port());
    oNetwork.SetProxy("127.0.0.1", proxy.Port());
    // Nothing listens on port 1: the proxy is the only way.
    SelectServer("127.0.0.1:1");
    const std::string greeting = Quorin::Testing::FrameBytes('T', MainUser(), KXBINFrame::kCodeUserIDRequest,
                                                             std::string(1, char(2)) + Quorin::Testing::U32(oManager.GetGameIdentifier()));
    ASSERT_TRUE(RunUntil([&] { return server.Pump().find(greeting) != std::string::npos; }, 5.0));
    EXPECT_EQ(proxy.Requests(), std::vector<std::string>{SOCKS4Proxy::Request(1, std::string("\x7f\0\0\x01", 4))});
    EXPECT_EQ(LogRecorder::CountBeginningWith(SOCKS4::kDeniedText), 0u);
}

// A proxy that refuses, hangs up, says too little or nothing at all leaves the client unconnected
// within the timeout (1 s), with the denial logged.
TEST_F(KXBINProxyThreads, AProxyThatDoesNotGrantLeavesTheClientUnconnected)
{
    for (const SOCKS4Proxy::Answer answer : {SOCKS4Proxy::kDeny, SOCKS4Proxy::kSilent, SOCKS4Proxy::kCloseEarly, SOCKS4Proxy::kShortReply})
    {
        SCOPED_TRACE(int(answer));
        LogRecorder::Clear();
        SOCKS4Proxy proxy(answer);
        oNetwork.SetProxy("127.0.0.1", proxy.Port());
        SelectServer("127.0.0.1:1");
        ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 1; }));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 0 && LogRecorder::CountBeginningWith(SOCKS4::kDeniedText); }, 5.0));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_FALSE(proxy.Requests().empty());
        // A denial of a retry still waiting is logged now, not in the next case.
        Protocol().Disconnect();
        Frame();
    }
}
}
}
