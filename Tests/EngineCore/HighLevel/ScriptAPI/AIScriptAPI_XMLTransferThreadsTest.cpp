// The xml package's transfers through the client's cache and HTTP client to a real server on
// 127.0.0.1 (the network tests' Python peer); scripts poll frame after frame as games do.
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/DataPackageTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <chrono>
#include <memory>
#include <thread>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

class AIScriptAPI_XMLTransferThreadsTest : public Testing::DataPackageTest
{
protected:
    AIScriptAPI_XMLTransferThreadsTest() : DataPackageTest(AIScriptAPI_XML::GetInstance()) {}

    void SetUp() override
    {
        DataPackageTest::SetUp();
        for (AIVariable& document : aDocuments)
            document.SetType(AIVariable::kTypeXML);
        Global("hA", ScriptHandleTable::kKindXMLDocument, aDocuments[0].GetXMLValue());
        Global("hB", ScriptHandleTable::kKindXMLDocument, aDocuments[1].GetXMLValue());
        oNetwork.Initialize(nullptr, nullptr);
        oNetwork.SetTimeout(5);
        pCache = QUORIN_NEW(ClientCore::CacheManager, kMemoryTagCache);
        pCache->SetCacheFolder(String((oFolder.Path() + "/Cache").c_str()));
        pCache->Attach(&oNetwork, pKernel);
        pCache->SetCurrentGame(String("http://example.test/Game.kpk"));
        pServer = std::make_unique<Quorin::Testing::PeerProcess>(
            std::vector<std::string>{"python3", std::string(QUORIN_SOURCE_DIR) + "/Tests/ClientCore/Network/TestServer.py", "http"}, "READY ");
        ASSERT_TRUE(pServer->IsReady());
        Do("base = 'http://127.0.0.1:" + pServer->ReadyText() + "'");
    }
    void TearDown() override
    {
        Memory::Delete(pCache, kMemoryTagCache);
        for (AIVariable& document : aDocuments)
            document.SetType(AIVariable::kTypeNil);
        DataPackageTest::TearDown();
    }
    const AIVariable& Watched() const override { return aDocuments[0]; }

    // Runs frames, each ending with the script's poll, until it gives something other than a
    // fraction of a running transfer. A transfer that never ends fails at a generous deadline.
    std::string PollUntilSettled(const std::string& poll)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> status;
        do
        {
            oNetwork.Update();
            pKernel->GetFileManager()->Update();
            status = RunLua(poll);
            if (status.size() != 1)
                return "?";
            const float value = std::stof(status[0]);
            if (value < 0.0f || value >= 1.0f)
                return status[0];
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        return "unsettled " + status[0];
    }

    AIVariable aDocuments[2];
    Quorin::Testing::TempFolder oFolder;
    ClientCore::NetworkManager oNetwork;
    ClientCore::CacheManager* pCache = nullptr;
    std::unique_ptr<Quorin::Testing::PeerProcess> pServer;
};

TEST_F(AIScriptAPI_XMLTransferThreadsTest, ASentDocumentComesBackWhole)
{
    Do("xml.createFromString ( hA, '<save level=\"3\" line=\"a&#10;b\"><coins>12</coins><name>P &amp; Q</name></save>' )");
    ASSERT_EQ(RunLua("xml.send ( hA, base .. '/store?key=k1' )"), std::vector<std::string>{"true"});
    EXPECT_EQ(PollUntilSettled("xml.getSendStatus ( hA )"), "1");
    ASSERT_EQ(RunLua("xml.receive ( hB, base .. '/fetch?key=k1' )"), std::vector<std::string>{"true"});
    EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hB )"), "1");
    String sent, received;
    ASSERT_TRUE(aDocuments[0].GetXMLValue()->WriteToString(sent));
    ASSERT_TRUE(aDocuments[1].GetXMLValue()->WriteToString(received));
    EXPECT_STREQ(received.GetBuffer(), sent.GetBuffer());
    EXPECT_EQ(RunLua("xml.getAttributeValue ( xml.getElementAttributeWithName ( xml.getRootElement ( hB ), 'line' ) )"),
              std::vector<std::string>{"'a\nb'"});
    // Settled: the status stays without the cache, whose transfer file is gone.
    EXPECT_EQ(RunLua("xml.getReceiveStatus ( hB )"), std::vector<std::string>{"1"});
}

TEST_F(AIScriptAPI_XMLTransferThreadsTest, AMalformedOrMissingDocumentFailsWithItsStatus)
{
    {
        LogRecorder log;
        ASSERT_EQ(RunLua("xml.receive ( hA, base .. '/text?body=%3Ca%3E%3Cb%3E%3C%2Fa%3E' )"), std::vector<std::string>{"true"});
        EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hA )"), "-3");
        EXPECT_EQ(LogRecorder::CountBeginningWith("Parse XML failed : "), 1u);
        EXPECT_EQ(RunLua("xml.getReceiveStatus ( hA ), xml.getRootElement ( hA )"), (std::vector<std::string>{"-3", "nil"}));
        EXPECT_EQ(LogRecorder::CountBeginningWith("Parse XML failed : "), 1u);
    }
    // A page the server does not have fails in the transfer, before any parse.
    ASSERT_EQ(RunLua("xml.receive ( hA, base .. '/fetch?key=none' )"), std::vector<std::string>{"true"});
    const std::string failed = PollUntilSettled("xml.getReceiveStatus ( hA )");
    EXPECT_TRUE(failed == "-1" || failed == "-2") << failed;
    // And a good one after it starts over.
    ASSERT_EQ(RunLua("xml.receive ( hA, base .. '/text?body=%3Cok%2F%3E' )"), std::vector<std::string>{"true"});
    EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hA )"), "1");
    EXPECT_EQ(Dump(aDocuments[0]), "<ok/>");
}
}
}
