// What a refused user-ID reply leaves: the user's connection record and its pending request.
#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/ClientCore/Network/RecordingServer.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/WaitUntil.h"

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::String;
using EngineCore::Testing::LogRecorder;
using Quorin::Testing::KXBINTest;
using Quorin::Testing::RecordingServer;

constexpr uint32 kNoObject = 0x80000000u;

class KXBINUserIDThreads : public KXBINTest
{
protected:
    void TearDown() override
    {
        Protocol().Disconnect();
        KXBINTest::TearDown();
    }
    // The user-ID requests for `user` among the frames `bytes` holds.
    static uint32 CountRequests(const std::string& bytes, uint32 user)
    {
        uint32 count = 0;
        const auto* data = reinterpret_cast<const uint8*>(bytes.data());
        for (size_t at = 0; at + KXBINFrame::kHeaderSize <= bytes.size(); at += KXBINFrame::kHeaderSize + KXBINFrame::ReadU32(data + at + 5))
            count += KXBINFrame::ReadU32(data + at + 9) == user && KXBINFrame::ReadU32(data + at + 13) == KXBINFrame::kCodeUserIDRequestWithJoin;
        return count;
    }
    // A reply offering `user` the remote user's ID 9.
    void RefuseID(uint32 user)
    {
        LogRecorder::Clear();
        oManager.ChangeUserID(user, 9);
        EXPECT_EQ(LogRecorder::CountBeginningWith("KXBIN user ID 9 for user " + std::to_string(user) + " refused"), 1u);
        EXPECT_NE(pGame->GetPlayer(user), nullptr);
    }
    LogRecorder oLog;
};

TEST_F(KXBINUserIDThreads, ARefusedReplyLeavesTheUsersRecordAndPendingRequestAlone)
{
    oManager.AddRemoteUser(9, 0);
    ASSERT_NE(pGame->GetPlayer(9), nullptr);
    ASSERT_NE(pGame->CreatePlayer(3, kNoObject, kNoObject), nullptr);

    // A user with a link of its own keeps it.
    KXBINRequest* link = Protocol().CreateConnection(-1);
    ASSERT_NE(link, nullptr);
    Protocol().SetUserConnection(link, 3);
    RefuseID(3);
    EXPECT_EQ(Protocol().GetUserConnection(3), link);

    // A user still waiting for its ID is not asked for again: once the next user's request has
    // reached the server, the first one's is still the only one of its kind.
    oNetwork.SetTimeout(60);
    RecordingServer server;
    Protocol().Connect(String("127.0.0.1"), uint32(server.Port()));
    oNetwork.GetNetworkInfos().iGameServerState = 2;
    ASSERT_TRUE(Quorin::Testing::WaitUntil([&] {
        oManager.Update();
        return CountRequests(server.Pump(), 3) == 1;
    }));
    RefuseID(3);
    ASSERT_NE(pGame->CreatePlayer(4, kNoObject, kNoObject), nullptr);
    ASSERT_TRUE(Quorin::Testing::WaitUntil([&] {
        oManager.Update();
        return CountRequests(server.Pump(), 4) == 1;
    }));
    EXPECT_EQ(CountRequests(server.Pump(), 3), 1u);
}
}
}
