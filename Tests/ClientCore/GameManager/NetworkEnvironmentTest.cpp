/*
 * Drives the path from a network configuration document to the servers, the user state and the
 * HTTP requests a game ends up with. A document goes to the configuration callback as a transfer
 * would hand it over, and the game manager's next Update applies it to the network infos, the game
 * options and the main user. Loads and saves can then turn into requests on scripted transfers,
 * which the tests inspect and answer. Work that arrives from other threads waits for Update too,
 * so a test has to run a frame between an event and the check of its effect.
 */
#include "ClientCore/GameManager/NetworkConfigCallback.h"
#include "ClientCore/Messaging/MessageBuilder.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "Tests/Support/GameManagerFixture.h"
#include "Tests/Support/LogRecorder.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::AIVariable;
using EngineCore::Buffer;
using EngineCore::Crc32;
using EngineCore::GamePlayer;
using EngineCore::String;
using EngineCore::Testing::LogRecorder;
using Quorin::Testing::ScriptedTransfers;
using Testing::GameManagerTest;

// The CRC-32 of the text without its terminator, starting from 0. The infos identify servers and
// sessions by this number: the tests look up "main" and "sess1" with it, and an environment server
// by its whole URL.
uint32 Key(const char* text) { return Crc32::Compute(uint32(std::strlen(text)), text, 0); }

class NetworkEnvironmentTest : public GameManagerTest
{
protected:
    // The document as a transfer delivers it, then the frame that applies it.
    int32 Deliver(const std::string& document)
    {
        // The answer is taken before the frame runs, so it tells only what the callback made of
        // the document, not whether applying it worked. The network manager travels as the second
        // user pointer.
        const int32 answer = NetworkConfigCallback(reinterpret_cast<const uint8*>(document.data()), int32(document.size()),
                                                   uint32(document.size()), true, "", nullptr, &oNetwork);
        oManager.Update();
        return answer;
    }
    NetworkInfos& Infos() { return oNetwork.GetNetworkInfos(); }
    // The request `index` as it was made.
    void ExpectRequest(size_t index, const char* kind, const char* url, const char* cookie, const std::string& body,
                       const char* fileName = "")
    {
        const auto requests = oTransfers.GetRequests();
        // A fatal assertion ends only this helper. The calling test goes on, but the checks below
        // never index past the recorded requests.
        ASSERT_GT(requests.size(), index);
        EXPECT_EQ(requests[index].sKind, kind);
        EXPECT_EQ(requests[index].sURL, url);
        EXPECT_EQ(requests[index].sCookie, cookie);
        EXPECT_EQ(requests[index].sBody, body);
        EXPECT_EQ(requests[index].sFileName, fileName);
    }
    // The next request of `url` gets `body` whole in one final chunk.
    void Serve(const std::string& url, const std::string& body)
    {
        ScriptedTransfers::Script script;
        script.aSteps.push_back({body});
        oTransfers.Serve(url, script);
    }
};

// The tests whose transfer or network side runs on a thread of its own, run under the thread
// sanitizer too.
using GameManagerThreads = NetworkEnvironmentTest;

TEST_F(NetworkEnvironmentTest, ServersAreTakenFromTheConfiguration)
{
    // Recording has to start before the delivery, since the line about the missing address is
    // logged while the document is handled.
    LogRecorder log;
    // One document covers several outcomes. "game.net:7777" is split into a host and port 7777,
    // and the lower-case "post" sets the send method option to 1. The AuthServer without an
    // address costs one log line but does not fail the document, which still answers 0.
    ASSERT_EQ(Deliver("<C><N><S n=\"main\" u=\"game.net:7777\" s=\"sess1\"/><ES u=\"http://env.net/e\" m=\"post\" s=\"secret-1\"/>"
                      "<AuthServer/><DS u=\"LOCAL\"/><Other/></N></C>"),
              0);
    const GameServerInfos* server = Infos().oGameServers.Get(Key("main"));
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->sHost.GetBuffer(), "game.net");
    EXPECT_EQ(server->iPort, 7777u);
    EXPECT_TRUE(server->oSessions.Contains(Key("sess1")));
    EXPECT_EQ(Infos().iEnvironmentServer, Key("http://env.net/e"));
    // The address "LOCAL" stands for no remote server, so the data server's key stays 0.
    EXPECT_EQ(Infos().iDataServer, 0u);
    ASSERT_NE(Infos().GetEnvironmentServer(), nullptr);
    EXPECT_STREQ(Infos().GetEnvironmentServer()->sCookie.GetBuffer(), "secret-1");
    EXPECT_EQ(pGame->GetOption(EngineCore::kOptionDistantEnvironmentSendMethod), 1u);
    EXPECT_EQ(log.CountBeginningWith("Malformed network configuration (Authenticate Server address missing)."), 1u);
    // The kernel holds the address, and the network manager's frames keep the server as it is.
    EXPECT_STREQ(pKernel->GetNetworkInfos()->sEnvironmentURL.GetBuffer(), "http://env.net/e");
    oNetwork.Update();
    EXPECT_EQ(Infos().iEnvironmentServer, Key("http://env.net/e"));
    EXPECT_STREQ(Infos().GetEnvironmentServer()->sCookie.GetBuffer(), "secret-1");
    // Session texts never reach the log.
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.sText.find("secret-1"), std::string::npos) << line.sText;
}

TEST_F(NetworkEnvironmentTest, ALocalEnvironmentServerIsNone)
{
    ASSERT_EQ(Deliver("<C><N><I u=\"LOCAL\"/></N></C>"), 0);
    EXPECT_EQ(Infos().iEnvironmentServer, 0u);
    EXPECT_EQ(Infos().oWebServers.GetCount(), 0u);
}

TEST_F(NetworkEnvironmentTest, LocalUserStates)
{
    struct Case
    {
        const char* pDocument;
        uint32 iBefore;
        uint32 iAfter;
        uint32 iMainUser;
    };
    // An L element whose idu is INVALID, absent or 4294967295 (the largest uint32) turns state 1
    // into 0 and leaves the main user alone. A document without a local user ends in state 2, and
    // user 42 is taken over as the main user with the same state. The rows share one game, so the
    // row that changes the main user has to stay last: those before it expect user 0.
    const Case cases[] = {
        {"<C><U><L idu=\"INVALID\"/></U></C>", 1, 0, 0},
        {"<C><U><L/></U></C>", 1, 0, 0},
        {"<C><U><L idu=\"4294967295\"/></U></C>", 1, 0, 0},
        {"<C/>", 1, 2, 0},
        {"<C><U><Local userId=\"42\"/></U></C>", 1, 2, 42},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pDocument);
        // Set again for each row, because the row before has moved the state on.
        Infos().iUserState = test.iBefore;
        ASSERT_EQ(Deliver(test.pDocument), 0);
        oManager.Update();
        EXPECT_EQ(Infos().iUserState, test.iAfter);
        EXPECT_EQ(pGame->GetMainUserID(), test.iMainUser);
        EXPECT_NE(pGame->GetPlayer(test.iMainUser), nullptr);
    }
}

TEST_F(NetworkEnvironmentTest, CallbackAnswers)
{
    const std::string whole = "<C/>";
    const auto* bytes = reinterpret_cast<const uint8*>(whole.data());
    // The answer -16 lets the transfer go on, here because more chunks are to come.
    EXPECT_EQ(NetworkConfigCallback(bytes, 4, 4, false, "", nullptr, &oNetwork), -16);
    // The header has come before the body: the transfer goes on.
    EXPECT_EQ(NetworkConfigCallback(nullptr, 0, 27, false, "HTTP/1.0 200 OK\r\n\r\n", nullptr, &oNetwork), -16);
    // An empty final chunk is told apart by its pointer: with a data pointer the answer is -16,
    // with null it is 0.
    EXPECT_EQ(NetworkConfigCallback(bytes, 0, 0, true, "", nullptr, &oNetwork), -16);
    EXPECT_EQ(NetworkConfigCallback(nullptr, 0, 0, true, "", nullptr, &oNetwork), 0);
    // Without a network manager there is nowhere to put the result, and even a well-formed
    // document answers -2.
    EXPECT_EQ(NetworkConfigCallback(bytes, 4, 4, true, "", nullptr, nullptr), -2);
    const std::string broken = "<C><N>";
    // The unclosed document is 6 bytes long and the answer is 6, a positive number unlike the
    // other answers here.
    EXPECT_EQ(NetworkConfigCallback(reinterpret_cast<const uint8*>(broken.data()), 6, 6, true, "", nullptr, &oNetwork), 6);

    Infos().iUserState = NetworkInfos::kUserStateWaiting;
    // A negative size reports a failed transfer and comes back as the answer. The waiting user
    // state then falls back to none in the next frame, so a game does not wait on for a
    // configuration that will not come.
    EXPECT_EQ(NetworkConfigCallback(nullptr, -2, 0, true, "refused", nullptr, &oNetwork), -2);
    oManager.Update();
    EXPECT_EQ(Infos().iUserState, uint32(NetworkInfos::kUserStateNone));
}

// The header call announces the document's length: one past the bound is refused there, before a
// byte of the body is received; one at the bound goes on to its body.
TEST_F(NetworkEnvironmentTest, AnAnnouncedLengthPastTheBoundIsRefusedOnTheHeaderCall)
{
    // The three totals are no announced length, exactly the bound and one byte more. Only the last
    // is refused, which fixes the comparison as "greater than" and not "greater or equal".
    const struct
    {
        uint32 iTotal;
        int32 iAnswer;
    } cases[] = {{0, -16}, {kMaxNetworkConfigurationSize, -16}, {kMaxNetworkConfigurationSize + 1, -2}};
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.iTotal);
        LogRecorder log;
        Infos().iUserState = NetworkInfos::kUserStateWaiting;
        EXPECT_EQ(NetworkConfigCallback(nullptr, 0, item.iTotal, false, "HTTP/1.0 200 OK\r\n\r\n", nullptr, &oNetwork), item.iAnswer);
        oManager.Update();
        const bool refused = item.iAnswer == -2;
        EXPECT_EQ(Infos().iUserState, uint32(refused ? NetworkInfos::kUserStateNone : NetworkInfos::kUserStateWaiting));
        std::vector<std::string> expected;
        if (refused)
            expected.push_back("Network configuration refused : " + std::to_string(item.iTotal) + " bytes, past the limit of " +
                               std::to_string(kMaxNetworkConfigurationSize));
        // The whole log is compared, not just searched, so an accepted length must leave no line
        // at all and a refused one exactly one.
        std::vector<std::string> lines;
        for (const auto& line : LogRecorder::Lines())
            lines.push_back(line.sText);
        EXPECT_EQ(lines, expected);
    }
}

// The alias gives these tests a suite name of their own, by which a test filter can pick them.
TEST_F(GameManagerThreads, UsersOfTheNetworkThreadChangeOnTheMainThread)
{
    // The calls are made in a fixed order on one thread, and the join before the checks means that
    // nothing is still being queued when the main thread looks.
    std::thread network([this] {
        oManager.AddRemoteUser(7, 0x11);
        oManager.AddRemoteUser(7, 0x22);
        oManager.AddRemoteUser(8, 0x33);
        oManager.RemoveUser(8);
        oManager.RemoveUser(pGame->GetMainUserID());
    });
    network.join();
    // Nothing happens until the main thread's frame.
    EXPECT_EQ(pGame->GetPlayer(7), nullptr);
    oManager.Update();
    GamePlayer* joined = pGame->GetPlayer(7);
    ASSERT_NE(joined, nullptr);
    EXPECT_FALSE(joined->IsLocal());
    // User 7 was added twice, and the later scene, 0x22, wins over 0x11.
    EXPECT_EQ(joined->GetSceneID(), 0x22u);
    // User 8 was added and removed before the same frame, so it is gone by the time the frame
    // ends. The request to remove the main user has no effect.
    EXPECT_EQ(pGame->GetPlayer(8), nullptr);
    EXPECT_NE(pGame->GetPlayer(pGame->GetMainUserID()), nullptr);

    // Both changes are queued before one frame. The second one names the same ID twice and must
    // leave the user in place, not remove it.
    oManager.ChangeUserID(0, 5);
    oManager.ChangeUserID(5, 5);
    oManager.Update();
    EXPECT_EQ(pGame->GetMainUserID(), 5u);
    ASSERT_NE(pGame->GetPlayer(5), nullptr);

    // A reset drops the remote user 7 but keeps the main user under its changed ID, 5.
    oManager.Reset(false);
    EXPECT_EQ(pGame->GetPlayer(7), nullptr);
    EXPECT_NE(pGame->GetPlayer(5), nullptr);
}

TEST_F(GameManagerThreads, TheEnvironmentServerAnswersThroughTheTransfers)
{
    ASSERT_EQ(Deliver("<C><N><ES u=\"http://env.net/e\" s=\"k=1\" m=\"POST\"/></N></C>"), 0);
    pUser->ClearEnvironment();
    // Gives the load a variable to wait on: its status is 2 while the request is open and 0 once
    // the answer has been applied.
    pUser->SetEnvironmentVariable("score", AIVariable());
    // The server answers with an environment document, read on the transfer thread and applied
    // by the next frame.
    oTransfers.SetGated(true);
    Serve("http://env.net/e", "<R><VE i=\"0\" n=\"My Save\"><V t=\"1\" n=\"score\">12</V></VE></R>");
    // The gate holds the answer back, so the status of 2 below can be read without racing the
    // transfer thread.
    ASSERT_TRUE(oManager.LoadPlayerEnvironmentVariable(pUser, "My Save", "score"));
    EXPECT_EQ(pUser->GetEnvironment().oVariables.Get("score")->GetStatus(), 2);
    ASSERT_EQ(oTransfers.GetRequestCount(), 1);
    ExpectRequest(0, "POST", "http://env.net/e", "k=1", "ENVNAME=My+Save&PLAYER=0&VAR=score");
    EXPECT_EQ(oTransfers.GetRequests()[0].oCallbacks.pDataUser1, &oManager);

    oTransfers.Release(1);
    ASSERT_TRUE(oTransfers.WaitForFinished(1));
    ASSERT_EQ(oTransfers.GetAnswers().size(), 1u);
    EXPECT_EQ(oTransfers.GetAnswers()[0], 0);
    // Opened again, so that the two saves below are not held back.
    oTransfers.SetGated(false);
    oManager.Update();
    ASSERT_NE(pUser->GetEnvironment().oVariables.Get("score"), nullptr);
    EXPECT_EQ(pUser->GetEnvironment().oVariables.Get("score")->GetNumberValue(), 12.0f);
    EXPECT_EQ(pUser->GetEnvironment().oVariables.Get("score")->GetStatus(), 0);

    // Saves: form method (option 57 on), values URL-encoded so that none can add a field.
    pUser->SetEnvironmentVariable("name", [] {
        AIVariable text;
        text.SetStringValue("a&SAVE_PLAYER=9");
        return text;
    }());
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "My Save"));
    ASSERT_EQ(oTransfers.GetRequestCount(), 2);
    // "name" comes before "score" although it was set later, so the order is not that of setting.
    // The number 12 is sent with six decimals.
    ExpectRequest(1, "POST", "http://env.net/e", "k=1", "SAVE_ENVNAME=My+Save&SAVE_PLAYER=0&name=a%26SAVE_PLAYER%3D9&score=12.000000");
    // A save passes no data callback: nothing is read from its answer.
    EXPECT_EQ(oTransfers.GetRequests()[1].oCallbacks.pfnData, nullptr);

    // XML method (option 57 off).
    pGame->SetOption(EngineCore::kOptionDistantEnvironmentSendMethod, 0, true);
    ASSERT_TRUE(oManager.SavePlayerEnvironmentVariable(pUser, "S", "score"));
    ASSERT_EQ(oTransfers.GetRequestCount(), 3);
    // Decoded, the field kxm holds <VE i="0" n="S"><V t="1" n="score" >12.000000</V></VE>, the
    // same kind of element that a load reads. Only the named variable is in it, not "name" from
    // the save before.
    EXPECT_EQ(oTransfers.GetRequests()[2].sBody,
              "kxm=%3CVE+i%3D%220%22+n%3D%22S%22%3E%3CV+t%3D%221%22+n%3D%22score%22+%3E12.000000%3C%2FV%3E%3C%2FVE%3E");
}

// A form field past its limit is refused with a line: the load or save it belongs to fails without a
// request, and variables that waited for the load are not loaded. One at the limit is sent.
TEST_F(NetworkEnvironmentTest, AnOverLongFormFieldFailsTheLoadOrSaveWithoutARequest)
{
    ASSERT_EQ(Deliver("<C><N><ES u=\"http://env.net/e\" s=\"k=1\" m=\"POST\"/></N></C>"), 0);
    const String pastLimit(std::string(ClientCore::MessageBuilder::kMaxFormFieldLength + 1, 'n').c_str());
    pUser->ClearEnvironment();
    pUser->SetEnvironmentVariable("score", AIVariable());
    LogRecorder log;
    EXPECT_FALSE(oManager.LoadPlayerEnvironmentVariable(pUser, pastLimit, "score"));
    // Status 1 marks a variable whose load failed; it must not stay at 2, since no answer will
    // ever arrive.
    EXPECT_EQ(pUser->GetEnvironment().oVariables.Get("score")->GetStatus(), 1);
    AIVariable text;
    text.SetStringValue(String(std::string(ClientCore::MessageBuilder::kMaxFormFieldLength + 1, 'v').c_str()));
    pUser->SetEnvironmentVariable("long", text);
    EXPECT_FALSE(oManager.SavePlayerEnvironment(pUser, "My Save"));
    EXPECT_EQ(oTransfers.GetRequestCount(), 0);
    // One line for the load's name field and one for the save's value field.
    EXPECT_EQ(log.CountBeginningWith("HTTP form : field '"), 2u);

    // Replaces the value with one of exactly the limit, one character shorter, under the same
    // name, so the length is all that differs from the refused save.
    text.SetStringValue(String(std::string(ClientCore::MessageBuilder::kMaxFormFieldLength, 'v').c_str()));
    pUser->SetEnvironmentVariable("long", text);
    EXPECT_TRUE(oManager.SavePlayerEnvironment(pUser, "My Save"));
    EXPECT_EQ(oTransfers.GetRequestCount(), 1);
}

TEST_F(NetworkEnvironmentTest, TheDataServerTakesUploadsAndKeepsLocalSaves)
{
    ASSERT_EQ(Deliver("<C><N><DS u=\"http://data.net/up\" s=\"d=2\"/></N></C>"), 0);
    oFolder.Write(SaveName("Kept.kxs"), "x");
    // With a data server configured, the local delete is refused and the file on disk stays.
    EXPECT_FALSE(oManager.DeleteLocalEnvironment("Kept"));
    EXPECT_TRUE(std::filesystem::exists(SavePath("Kept.kxs")));

    Buffer content;
    content.AddData(2, "ab");
    ASSERT_TRUE(oManager.SaveUserFile("shot.jpg", content));
    ASSERT_EQ(oTransfers.GetRequestCount(), 1);
    ExpectRequest(0, "FILE", "http://data.net/up", "d=2", "ab", "shot.jpg");
    // The upload replaces the local write, so no copy may appear in the saves folder.
    EXPECT_FALSE(std::filesystem::exists(SavePath("shot.jpg")));
}

TEST_F(GameManagerThreads, RemoteEnvironmentDocumentsAreFetched)
{
    oNetwork.SetSourcePage("http://site.net/game/start.kpk");
    Serve("http://site.net/env?u=1", "<C><VE i=\"0\"><V t=\"2\" n=\"who\">me</V></VE></C>");
    ASSERT_TRUE(oManager.LoadEnvironment("/env?u=1"));
    ASSERT_TRUE(oTransfers.WaitForFinished(1));
    ASSERT_EQ(oTransfers.GetRequestCount(), 1);
    ExpectRequest(0, "GET", "http://site.net/env?u=1", "", "");
    ASSERT_EQ(oTransfers.GetAnswers().size(), 1u);
    EXPECT_EQ(oTransfers.GetAnswers()[0], 0);
    oManager.Update();
    ASSERT_NE(pUser->GetEnvironment().oVariables.Get("who"), nullptr);
    EXPECT_STREQ(pUser->GetEnvironment().oVariables.Get("who")->GetStringValue().GetBuffer(), "me");

    // Without transfers even a complete address cannot be fetched, and the load says so at once.
    oManager.SetTransfers(nullptr);
    EXPECT_FALSE(oManager.LoadEnvironment("http://elsewhere/e"));
    EXPECT_FALSE(oManager.LoadEnvironment(""));
}

TEST_F(NetworkEnvironmentTest, TheNetworkManagerRefusesARequestItCannotMake)
{
    // Without scripted transfers the game manager uses the network manager's own, which refuse what
    // is not http or https at once and tell the configuration reader.
    oManager.SetNetworkManager(&oNetwork);
    EXPECT_EQ(oManager.GetTransfers(), &oNetwork);
    Infos().iUserState = NetworkInfos::kUserStateWaiting;
    LogRecorder log;
    // The failure shows in the return value at once, but the waiting user state is released only
    // by the Update below.
    EXPECT_FALSE(oManager.LoadEnvironment("ftp://elsewhere/e"));
    EXPECT_EQ(log.CountBeginningWith("Failed to create HTTP Get Request."), 1u);
    oManager.Update();
    EXPECT_EQ(Infos().iUserState, uint32(NetworkInfos::kUserStateNone));
}
}
}
