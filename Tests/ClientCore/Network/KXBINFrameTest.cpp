/*
 * Checks the KXBIN frame code against exact bytes: what a connection encodes, how ParseFrames cuts
 * incoming bytes and sorts them into message, control and audio buffers, and when a connection is
 * closed. Most tests drive one connection that has no socket, so no network or second thread is
 * involved and whatever is sent stays queued in it. The user-ID test instead feeds a real socket
 * pair and runs client frames until the game managers have acted on the reply. The last tests
 * cover the connection manager's own records of sessions, users and connections. Expected offsets
 * follow from a 17-byte header: tag at 0, type at 4, payload length at 5, user at 9, target or
 * control code at 13, payload from 17.
 */
#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/Support/LogRecorder.h"

#include <sys/socket.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::Testing::LogRecorder;
using Quorin::Testing::Bytes;
using Quorin::Testing::FrameBytes;
using Quorin::Testing::KXBINTest;
using Quorin::Testing::Record;
using Quorin::Testing::ToBuffer;
using Quorin::Testing::U32;

// Only a pointer reaches ReadU32, so nothing here checks the offset against the buffer's size; the
// caller must know that four bytes are there.
uint32 U32At(const Buffer& buffer, uint32 offset) { return KXBINFrame::ReadU32(buffer.GetData() + offset); }

// Adds a socketless connection and the three output buffers of ParseFrames to the running game of
// the base fixture.
class KXBINFrameTest : public KXBINTest
{
protected:
    void SetUp() override
    {
        KXBINTest::SetUp();
        // -1 stands in for a socket descriptor: the connection can encode, parse and queue, but
        // nothing it queues ever leaves.
        pConnection = Protocol().CreateConnection(-1);
        ASSERT_NE(pConnection, nullptr);
        pConnection->SetOutgoing(false);
    }
    // Returns how many bytes ParseFrames took. The input buffer lives for this call alone, so a
    // remainder that was not taken is gone unless the test passes it again.
    uint32 Parse(const std::string& bytes)
    {
        Buffer input;
        return pConnection->ParseFrames(ToBuffer(input, bytes), oMessages, oControl, &oAudio);
    }

    // The connection manager holds this connection and may delete it during an update or a
    // Connect; a test that causes this sets the pointer to null afterwards.
    KXBINRequest* pConnection = nullptr;
    // Messages arrive here as bare records with their frame header removed, while control and
    // audio frames are kept whole, header included.
    Buffer oMessages, oControl, oAudio;
};

TEST_F(KXBINFrameTest, ARefusalIsAHeaderAlone)
{
    Buffer out;
    // The control code travels in the header's target field, which is why it is read back at
    // offset 13, and user 9 at offset 9.
    ASSERT_TRUE(pConnection->EncodeControlFrame(KXBINFrame::kCodeRefused, 9, 0, out, true));
    ASSERT_EQ(out.GetDataSize(), KXBINFrame::kHeaderSize);
    EXPECT_EQ(Bytes(out).substr(0, 5), "SMN3S");
    EXPECT_EQ(U32At(out, 5), 0u);
    EXPECT_EQ(U32At(out, 9), 9u);
    EXPECT_EQ(U32At(out, 13), KXBINFrame::kCodeRefused);
}

TEST_F(KXBINFrameTest, AJoinWithoutSessionWritesNothing)
{
    Buffer out;
    // The session name comes from the kernel's current session, and none is selected yet. The
    // encoder must then leave the buffer untouched, since a header without its payload would upset
    // the stream.
    EXPECT_FALSE(pConnection->EncodeControlFrame(KXBINFrame::kCodeJoin, MainUser(), 0, out, false));
    EXPECT_EQ(out.GetDataSize(), 0u);
    SelectServer("host:1");
    SelectSession("Default");
    ASSERT_TRUE(pConnection->EncodeControlFrame(KXBINFrame::kCodeJoin, MainUser(), 0, out, false));
    // Game identifier, name length with its terminator, the name.
    EXPECT_EQ(U32At(out, 5), 4u + 4u + 8u);
    EXPECT_EQ(U32At(out, 17), oManager.GetGameIdentifier());
    EXPECT_EQ(U32At(out, 21), 8u);
    // Reading to the end of the buffer also shows that nothing follows the name: 17 + 4 + 4 + 8 =
    // 33 bytes in all.
    EXPECT_EQ(Bytes(out).substr(25), std::string("Default\0", 8));
}

TEST_F(KXBINFrameTest, AUserIDRequestFollowsThePeersLevel)
{
    struct Case
    {
        uint8 iServerLevel;
        bool bWritten;
        char cType;
    };
    // Level 1 is the odd one out: the request is not written for it, though it is for the levels
    // on either side.
    for (const Case& c : {Case{0, true, 'T'}, Case{1, false, 0}, Case{2, true, 'T'}})
    {
        KXBINRequest* outgoing = Protocol().CreateConnection(-1);
        outgoing->SetLevels(c.iServerLevel, 0);
        Buffer out;
        EXPECT_EQ(outgoing->EncodeControlFrame(KXBINFrame::kCodeUserIDRequest, MainUser(), 0, out, false), c.bWritten) << int(c.iServerLevel);
        if (!c.bWritten)
        {
            EXPECT_EQ(out.GetDataSize(), 0u);
            continue;
        }
        // The payload is one level byte at 17 and the four-byte game identifier at 18, so 22 bytes
        // with the header.
        ASSERT_EQ(out.GetDataSize(), KXBINFrame::kHeaderSize + 5);
        EXPECT_EQ(char(out.GetData()[4]), c.cType);
        EXPECT_EQ(out.GetData()[17], KXBINFrame::kLevel);
        EXPECT_EQ(U32At(out, 18), oManager.GetGameIdentifier());
    }
}

TEST_F(KXBINFrameTest, AHandshakeReplyCarriesTheIDOnlyForOlderClients)
{
    // A session exists only while it has users, so without this one the reply would have no
    // session to list.
    ASSERT_TRUE(Protocol().AddUserToSession(String("Default"), 6));
    for (const uint8 clientLevel : {uint8(0), uint8(1), uint8(2)})
    {
        pConnection->SetLevels(2, clientLevel);
        Buffer out;
        ASSERT_TRUE(pConnection->EncodeControlFrame(KXBINFrame::kCodeHandshake, 7, 0, out, true));
        // The frame type changes at client level 2, the same level from which the trailing ID is
        // left out.
        EXPECT_EQ(char(out.GetData()[4]), clientLevel > 1 ? 'Y' : 'S');
        // One session: its name and its one user.
        const uint32 sessions = 4 + 4 + 8 + 4;
        // The session list takes 4 (session count) + 4 (name length) + 8 ("Default" and its
        // terminator) + 4 (user count) = 20 bytes, so the tail begins at offset 37.
        const std::string tail = Bytes(out).substr(KXBINFrame::kHeaderSize + sessions);
        EXPECT_EQ(U32At(out, 17), 1u);
        EXPECT_EQ(U32At(out, 17 + 4 + 4 + 8), 1u);
        // The ID is the 7 passed to the encoder, little-endian after a 'U'. The explicit length of
        // 5 keeps the zero bytes, which would otherwise end the string early.
        EXPECT_EQ(tail, clientLevel < 2 ? std::string("U\x07\0\0\0", 5) : std::string()) << int(clientLevel);
    }
}

TEST_F(KXBINFrameTest, EveryLocalUserGetsAFrameOfItsOwn)
{
    EngineCore::GamePlayer* second = pGame->CreatePlayer(3, 0x80000000u, 0x80000000u);
    ASSERT_NE(second, nullptr);
    Buffer out;
    // 0xFFFFFFFF as the user asks for one frame per local user, written one after the other into
    // the same buffer.
    ASSERT_TRUE(pConnection->EncodeControlFrame(KXBINFrame::kCodeHandshake, 0xFFFFFFFFu, 0, out, false));
    ASSERT_EQ(out.GetDataSize(), 2 * (KXBINFrame::kHeaderSize + 4));
    EXPECT_EQ(U32At(out, 9), MainUser());
    // Each frame is 17 + 4 = 21 bytes, so the second one's user field is at 21 + 9 = 30.
    EXPECT_EQ(U32At(out, KXBINFrame::kHeaderSize + 4 + 9), 3u);
    // A remote user is nobody this engine speaks for.
    second->SetLocal(false);
    Buffer one;
    ASSERT_TRUE(pConnection->EncodeControlFrame(KXBINFrame::kCodeHandshake, 0xFFFFFFFFu, 0, one, false));
    EXPECT_EQ(one.GetDataSize(), KXBINFrame::kHeaderSize + 4);
}

TEST_F(KXBINFrameTest, MessageFramesWrapTheWholeRecord)
{
    for (const uint8 kind : {uint8(0x11), uint8(0x22)})
    {
        Buffer record;
        ToBuffer(record, Record(kind, 4));
        uint32 position = 0;
        Buffer out;
        // The result and the position go together: 1 with the position moved past the record for a
        // user's message, 0 with the position unmoved for a scene's.
        EXPECT_EQ(Protocol().BuildUserMessageFrame(record, position, 6, 4, &out), kind == 0x22 ? 0 : 1);
        // A scene's record stays where it is: the caller still has it.
        EXPECT_EQ(position, kind == 0x22 ? 0u : record.GetDataSize());
        ASSERT_EQ(out.GetDataSize(), KXBINFrame::kHeaderSize + record.GetDataSize());
        EXPECT_EQ(char(out.GetData()[4]), kind == 0x22 ? 'B' : 'M');
        EXPECT_EQ(U32At(out, 5), 12u);
        EXPECT_EQ(U32At(out, 9), 6u);
        EXPECT_EQ(Bytes(out).substr(KXBINFrame::kHeaderSize), Bytes(record));
    }
    Buffer audio, out;
    audio.AddData(3, "abc");
    // The payload is the sound's byte count, the packed 22050 | 1 << 16 value and then the sound
    // itself: 4 + 4 + 3 = 11 bytes.
    EXPECT_EQ(Protocol().BuildStreamFrame(audio, 6, 0, 22050 | 1 << 16, out), 1);
    EXPECT_EQ(char(out.GetData()[4]), 'N');
    EXPECT_EQ(U32At(out, 5), 11u);
    EXPECT_EQ(U32At(out, 17), 3u);
    EXPECT_EQ(U32At(out, 21), 22050u | 1u << 16);
    EXPECT_EQ(Bytes(out).substr(25), "abc");
}

TEST_F(KXBINFrameTest, FramesAreCutWhereTheirLengthsSay)
{
    // An unknown type is stepped over whole, even with a tag inside its payload.
    const std::string ping = FrameBytes('S', 2, KXBINFrame::kCodePing, "", KXBINFrame::kServerTag);
    // Only the first bytes of the next frame are there yet.
    const std::string next = FrameBytes('S', 3, KXBINFrame::kCodePong, "").substr(0, 10);
    // The unknown frame is 17 + 8 = 25 bytes, the noise 5 and the ping 17, so 47 bytes are taken
    // and the 10 of the unfinished frame are left for a later call.
    const std::string input = FrameBytes('Q', 1, 0, "xxSMN3yy") + "noise" + ping + next;
    EXPECT_EQ(Parse(input), input.size() - 10);
    EXPECT_EQ(Bytes(oControl), ping);
    EXPECT_FALSE(pConnection->IsClosed());

    // Bytes with no tag at all wait for one.
    EXPECT_EQ(Parse("abcde"), 0u);
}

TEST_F(KXBINFrameTest, MessagesAreSortedForTheMainThread)
{
    // The third record is a user's, kind 0x11 for user 5, yet it must come out with both fields
    // rewritten: kind 0x22 and the target that means every local user.
    const std::string input = FrameBytes('M', 9, 4, Record(0x11, 4)) + FrameBytes('B', 9, 77, Record(0x22, 77)) + FrameBytes('C', 9, 0, Record(0x11, 5));
    pConnection->SetLevels(2, 2);
    EXPECT_EQ(Parse(input), input.size());
    // A scene's record names its scene, everybody's names every local user.
    EXPECT_EQ(Bytes(oMessages), Record(0x11, 4) + Record(0x22, 77) + Record(0x22, KXBINRequest::kEveryLocalUser));
}

// A scene's record is for the users of its scene at every level, before the peer's level is learned too.
TEST_F(KXBINFrameTest, ASceneRecordNamesItsSceneAtEveryLevel)
{
    for (const uint8 level : {uint8(0), uint8(1), uint8(2)})
    {
        SCOPED_TRACE(int(level));
        pConnection->SetLevels(level, level);
        // Emptied so that the comparison below sees this round's record alone.
        oMessages.SetDataSize(0);
        const std::string input = FrameBytes('B', 9, 77, Record(0x22, 77));
        EXPECT_EQ(Parse(input), input.size());
        EXPECT_EQ(Bytes(oMessages), Record(0x22, 77));
    }
}

// What waits for a peer is bounded: a send that reaches the bound is queued, one past it drops the
// peer with a line and frees what waited.
TEST_F(KXBINFrameTest, BytesPastTheBoundForAPeerDropIt)
{
    const std::string frame = FrameBytes('M', 9, 4, Record(0x11, 4));
    // The frame is 17 + 12 = 29 bytes, so this filler is 8388608 - 29 = 8388579 bytes and the two
    // sends together land exactly on the bound.
    const std::string big(KXBINRequest::kMaxUnsentBytes - frame.size(), 'x');
    LogRecorder log;
    pConnection->QueueSend(uint32(big.size()), reinterpret_cast<const uint8*>(big.data()));
    pConnection->SendFrameToUser(uint32(frame.size()), reinterpret_cast<const uint8*>(frame.data()));
    EXPECT_FALSE(pConnection->IsClosed());
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    // Even a bare header is enough to pass the bound now. The warning reports what was already
    // waiting, without this ping.
    pConnection->SendControlMessage(KXBINFrame::kCodePing, MainUser(), 0, false);
    EXPECT_TRUE(pConnection->IsClosed());
    EXPECT_FALSE(pConnection->HasUnsentData());
    ASSERT_EQ(LogRecorder::Warnings().size(), 1u);
    EXPECT_EQ(LogRecorder::Warnings()[0], "KXBIN peer LocalHost:65535 reads too slowly (8388608 bytes waiting for it, at most 8388608) : connection closed");
}

TEST_F(KXBINFrameTest, ABrokenFrameClosesItsConnection)
{
    struct Case
    {
        const char* sName;
        uint8 iType;
        std::string sPayload;
        uint32 iTarget;
    };
    // Each case breaks one rule and keeps the others. The short record has 11 bytes where its size
    // field of 10, plus the two bytes of that field, calls for 12. In the wrapping case the count
    // 0xFFFFFFFC plus 8 bytes of fields is 4 in 32 bits, exactly the payload's length, so
    // comparing the sum alone would accept it; the payload must first be shown to hold its 8 bytes
    // of fields.
    const Case cases[] = {
        {"a record for an object", 'M', Record(0x01, 4), 4},
        {"a target that is not the record's", 'M', Record(0x11, 4), 5},
        {"a record shorter than its size", 'M', Record(0x11, 4).substr(0, 11), 4},
        {"an empty record", 'B', "", 4},
        {"a scene frame with a user's record", 'B', Record(0x11, 4), 4},
        {"an audio block longer than its frame", 'N', std::string("\x09\0\0\0\x01\0\0\0", 8), 0},
        {"an audio block without its fields", 'N', std::string(4, '\0'), 0},
        // Short of its fields by one byte, its count of -1 taken as that many bytes would agree.
        {"an audio block one byte short of its fields", 'N', std::string("\xFF\xFF\xFF\xFF\0\0\0", 7), 0},
        {"an audio block whose count wraps to its missing fields", 'N', std::string("\xFC\xFF\xFF\xFF", 4), 0},
        {"an empty audio frame", 'N', std::string(), 0},
    };
    for (const Case& c : cases)
    {
        LogRecorder log;
        // A broken frame closes its connection, so each case needs a new one.
        KXBINRequest* connection = Protocol().CreateConnection(-1);
        connection->SetOutgoing(false);
        Buffer input;
        ToBuffer(input, FrameBytes(c.iType, 9, c.iTarget, c.sPayload));
        // The broken input counts as taken in full, so none of it is left to be parsed again.
        EXPECT_EQ(connection->ParseFrames(input, oMessages, oControl, &oAudio), input.GetDataSize()) << c.sName;
        EXPECT_TRUE(connection->IsClosed()) << c.sName;
        EXPECT_EQ(log.CountBeginningWith("KXBIN broken frame"), 1u) << c.sName;
        // The buffers are shared by all cases, so a single byte let through by one of them would
        // show here.
        EXPECT_EQ(oMessages.GetDataSize() + oAudio.GetDataSize(), 0u) << c.sName;
    }
}

// An audio frame of its fields alone (no sound bytes) is whole, and goes to the audio queue.
TEST_F(KXBINFrameTest, AnAudioFrameOfItsFieldsAloneIsTaken)
{
    LogRecorder log;
    // A count of 0 plus 8 bytes of fields matches the payload's 8 bytes, which makes this the
    // smallest audio frame that is accepted.
    const std::string frame = FrameBytes('N', 9, 0, U32(0) + U32(8000 | 1u << 16));
    EXPECT_EQ(Parse(frame), frame.size());
    EXPECT_FALSE(pConnection->IsClosed());
    EXPECT_EQ(Bytes(oAudio), frame);
    EXPECT_EQ(log.CountBeginningWith("KXBIN broken frame"), 0u);
}

TEST_F(KXBINFrameTest, ALengthPastTheLimitIsRefusedBeforeAnyByteOfIt)
{
    // At the limit the frame is waited for; one past it, the connection goes.
    for (const uint32 length : {KXBINFrame::kMaxPayload, KXBINFrame::kMaxPayload + 1})
    {
        LogRecorder log;
        KXBINRequest* connection = Protocol().CreateConnection(-1);
        connection->SetOutgoing(false);
        Buffer input;
        // Only the header is supplied, so the decision has to rest on the announced length, before
        // any payload is buffered.
        KXBINFrame::AppendHeader(input, KXBINFrame::kClientTag, 'S', length, 1, KXBINFrame::kCodePing);
        const bool refused = length > KXBINFrame::kMaxPayload;
        EXPECT_EQ(connection->ParseFrames(input, oMessages, oControl, &oAudio), refused ? input.GetDataSize() : 0u);
        EXPECT_EQ(connection->IsClosed(), refused);
        EXPECT_EQ(log.CountBeginningWith("KXBIN broken frame"), refused ? 1u : 0u);
    }
    // Bytes that never show a tag are not kept without end either.
    KXBINRequest* connection = Protocol().CreateConnection(-1);
    connection->SetOutgoing(false);
    Buffer noise;
    // One byte more than the largest whole frame could take, so waiting longer could not complete
    // anything.
    ToBuffer(noise, std::string(KXBINFrame::kHeaderSize + KXBINFrame::kMaxPayload + 1, 'x'));
    EXPECT_EQ(connection->ParseFrames(noise, oMessages, oControl, &oAudio), noise.GetDataSize());
    EXPECT_TRUE(connection->IsClosed());
}

// A server announces a remote player, then answers this engine's user-id request with that player's
// ID: the reply is refused and the local user keeps its own; a free ID is taken.
TEST_F(KXBINFrameTest, AUserIDReplyNamingARemotePlayerIsRefused)
{
    const uint32 local = MainUser();
    struct Case
    {
        const char* pName;
        uint32 iOffered;
        bool bTaken;
    };
    // The refused case has to run first: `local` is read once before the loop, and the second case
    // changes the main user's ID to 12.
    for (const Case& c : {Case{"the remote player's ID", 9, false}, Case{"a free ID", 12, true}})
    {
        SCOPED_TRACE(c.pName);
        LogRecorder log;
        int ends[2];
        // The connection reads from ends[0]; the test plays the server by writing to ends[1].
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        KXBINRequest* server = Protocol().CreateConnection(ends[0]);
        ASSERT_NE(server, nullptr);
        server->SetOutgoing(false);
        // The order of the two frames matters: the first makes player 9 known as a remote user,
        // and only then does the reply offering 9 collide with it. The reply's payload is the
        // level, the marker, the ID now held and the ID offered.
        const std::string conversation =
            FrameBytes(KXBINFrame::kTypeControlToClient, 9, KXBINFrame::kCodeUserScene, U32(0), KXBINFrame::kServerTag) +
            FrameBytes(KXBINFrame::kTypeControlToClient, local, KXBINFrame::kCodeUserIDRequest,
                       std::string{char(KXBINFrame::kLevel), char(KXBINFrame::kUserIDMarker)} + U32(MainUser()) + U32(c.iOffered),
                       KXBINFrame::kServerTag);
        ASSERT_EQ(write(ends[1], conversation.data(), conversation.size()), ssize_t(conversation.size()));
        // Without the network thread, the manager lets the link (and its remote player) go once its
        // frames are handled.
        server->ReceivePendingData();
        // A refusal changes no ID that could be waited for, so its log line is the signal.
        const auto refused = [&] { return log.CountBeginningWith("KXBIN user ID 9 for user") == 1; };
        ASSERT_TRUE(RunUntil([&] { return c.bTaken ? MainUser() == c.iOffered : refused(); }));
        const EngineCore::GamePlayer* user = pGame->GetPlayer(MainUser());
        ASSERT_NE(user, nullptr);
        EXPECT_TRUE(user->IsLocal());
        EXPECT_EQ(MainUser(), c.bTaken ? c.iOffered : local);
        EXPECT_EQ(log.CountBeginningWith("KXBIN user ID"), c.bTaken ? 0u : 1u);
        // The manager may already have deleted the connection, so the pointer is only compared
        // with those still listed and never followed. It is deleted here only if found, as a
        // second delete would corrupt the heap.
        for (uint32 i = 0; i < Protocol().GetConnectionCount(); ++i)
            if (Protocol().GetConnectionAt(i) == server)
            {
                Protocol().RemoveConnection(server);
                delete server;
                break;
            }
        close(ends[1]);
        pGame->DestroyPlayer(9);
    }
}

TEST_F(KXBINFrameTest, SessionsTakeOnlyTheDefaultOne)
{
    EXPECT_FALSE(Protocol().AddUserToSession(String("Other"), 6));
    EXPECT_TRUE(Protocol().AddUserToSession(String("Default"), 6));
    // Adding the same user again succeeds but does not count twice: the user count below stays 1.
    EXPECT_TRUE(Protocol().AddUserToSession(String("Default"), 6));
    EXPECT_EQ(Protocol().GetSessionUserCount(String("Default")), 1u);
    EXPECT_STREQ(Protocol().GetUserSessionName(6).GetBuffer(), "Default");
    EXPECT_TRUE(Protocol().RemoveUserFromSession(String("Default"), 6));
    // The session went away with its last user, which is also why removing that user again fails.
    EXPECT_EQ(Protocol().GetSessionCount(), 0u);
    EXPECT_FALSE(Protocol().RemoveUserFromSession(String("Default"), 6));
}

TEST_F(KXBINFrameTest, AClosingConnectionStillCountsAsTheUsers)
{
    Protocol().SetUserConnection(pConnection, 8);
    EXPECT_EQ(Protocol().GetUserConnection(8), pConnection);
    // From here the two lookups differ: GetUserConnection no longer hands out the connection,
    // while HasUserConnection still reports the user as connected until the update deletes it.
    pConnection->MarkClosing();
    EXPECT_EQ(Protocol().GetUserConnection(8), nullptr);
    EXPECT_TRUE(Protocol().HasUserConnection(8));
    // The next update deletes it and forgets its users.
    KXBINTest::Frame();
    EXPECT_FALSE(Protocol().HasUserConnection(8));
    // The connection has been deleted, so the fixture's pointer would dangle.
    pConnection = nullptr;
}

TEST_F(KXBINFrameTest, ConnectingToNobodyLeavesAFreshPairAndNoStatus)
{
    for (const auto& [host, port] : {std::pair<const char*, uint32>{"", 7000}, std::pair<const char*, uint32>{"game.example", 65535}})
    {
        // The statuses start at 2 so that the zeros checked below can only come from Connect.
        oNetwork.GetNetworkInfos().iGameServerState = 2;
        oNetwork.GetNetworkInfos().iSessionState = 2;
        KernelInfos().iCurrentServerState = 2;
        Protocol().Connect(String(host), port);
        // One connection for users and one for streams. Connect has dropped the earlier ones, the
        // fixture's in the first round and the first round's pair in the second, or the count
        // would be higher.
        EXPECT_EQ(Protocol().GetConnectionCount(), 2u);
        EXPECT_NE(Protocol().GetOutgoingUserConnection(), nullptr);
        EXPECT_NE(Protocol().GetOutgoingStreamConnection(), nullptr);
        EXPECT_FALSE(Protocol().IsRunning());
        EXPECT_EQ(oNetwork.GetNetworkInfos().iGameServerState + oNetwork.GetNetworkInfos().iSessionState, 0u);
        EXPECT_EQ(KernelInfos().iCurrentServerState, 0u);
    }
    // Stopping a host that never hosted changes nothing but the statuses.
    Protocol().Host(KXBINConnectionManager::kStopPort);
    EXPECT_FALSE(Protocol().IsHosting());
    EXPECT_FALSE(Protocol().IsRunning());
    pConnection = nullptr;
}

TEST_F(KXBINFrameTest, AServerNameWithoutPortGetsTheDefaultOne)
{
    String host;
    // Starts at 0, so the 5354 below must have been written by the split itself.
    uint32 port = 0;
    NetworkManager::SplitHostAndPort(String("game.example"), host, port);
    EXPECT_STREQ(host.GetBuffer(), "game.example");
    EXPECT_EQ(port, 5354u);
}
}
}
