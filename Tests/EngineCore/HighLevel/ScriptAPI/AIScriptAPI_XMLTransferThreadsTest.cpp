// The xml package's transfers through the client's cache and HTTP client to a real server on
// 127.0.0.1 (the network tests' Python peer); scripts poll frame after frame as games do.
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ServedCacheTest.h"

#include <filesystem>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

class AIScriptAPI_XMLTransferThreadsTest : public Testing::ServedCacheTest
{
protected:
    AIScriptAPI_XMLTransferThreadsTest() : ServedCacheTest(AIScriptAPI_XML::GetInstance()) {}

    void SetUp() override
    {
        ServedCacheTest::SetUp();
        for (AIVariable& document : aDocuments)
            document.SetType(AIVariable::kTypeXML);
        Global("hA", ScriptHandleTable::kKindXMLDocument, aDocuments[0].GetXMLValue());
        Global("hB", ScriptHandleTable::kKindXMLDocument, aDocuments[1].GetXMLValue());
    }
    void TearDown() override
    {
        Memory::Delete(pCache, kMemoryTagCache);
        pCache = nullptr;
        for (AIVariable& document : aDocuments)
            document.SetType(AIVariable::kTypeNil);
        ServedCacheTest::TearDown();
    }
    const AIVariable& Watched() const override { return aDocuments[0]; }

    AIVariable aDocuments[2];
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
// A game sends and receives local documents only inside its own folder: another game's pack and
// saves, the shader cache and files of the shared data folder are refused by name, with a log line.
TEST_F(AIScriptAPI_XMLTransferThreadsTest, LocalTransfersReachOnlyTheGamesOwnFolder)
{
    const std::string data = oFolder.Path();
    pKernel->SetRootPath(String((data + "/").c_str()));
    const std::string own = data + "/Saves/00000065";
    pCache->SetGameFolder(String(own.c_str()));
    const std::string pack = oFolder.Write("Other.kpk", "other game's pack");
    const std::string save = oFolder.Write("Saves/000000ca/Progress.kxs", "other game's save");
    const std::string victim = oFolder.Write("Victim.xml", "<secret>42</secret>");
    Do("data = '" + data + "'");
    Do("xml.createFromString ( hA, '<mine a=\"1\"/>' )");

    LogRecorder log;
    for (const char* target : {"'file://' .. data .. '/Other.kpk'", "'file://../000000ca/Progress.kxs'", "'file://' .. data .. '/Cache/Shaders/x.lpo'",
                                      "'file://' .. data .. '/Saves/00000065x/y.xml'", "'file://'", "'file://' .. data .. '/Saves/00000065'"})
    {
        SCOPED_TRACE(target);
        EXPECT_EQ(RunLua(std::string("xml.send ( hA, ") + target + " )"), std::vector<std::string>{"false"});
        EXPECT_EQ(RunLua("xml.getSendStatus ( hA )"), std::vector<std::string>{"-2"});
    }
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : 'file://"), 6u);
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(pack), "other game's pack");
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(save), "other game's save");
    EXPECT_FALSE(std::filesystem::exists(data + "/Cache/Shaders/x.lpo"));

    // Reading another game's file, by its full name or by a plain name of the shared folder: a refused
    // path answers false, and its status reads as failed.
    ASSERT_EQ(RunLua("xml.receive ( hB, 'file://' .. data .. '/Victim.xml' )"), std::vector<std::string>{"false"});
    EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hB )"), "-2");
    ASSERT_EQ(RunLua("xml.receive ( hB, '../../Victim.xml' )"), std::vector<std::string>{"false"});
    EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hB )"), "-2");
    ASSERT_EQ(RunLua("xml.receive ( hB, 'Victim.xml' )"), std::vector<std::string>{"true"});
    EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hB )"), "-1");
    EXPECT_EQ(Dump(aDocuments[1]).find("secret"), std::string::npos);
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(victim), "<secret>42</secret>");

    // Its own folder takes a copy and gives it back.
    ASSERT_EQ(RunLua("xml.send ( hA, 'file://Mine.xml' )"), std::vector<std::string>{"true"});
    EXPECT_NE(Quorin::Testing::TempFolder::Read(own + "/Mine.xml").find("<mine"), std::string::npos);
    ASSERT_EQ(RunLua("xml.receive ( hB, 'file://' .. data .. '/Saves/00000065/Mine.xml' )"), std::vector<std::string>{"true"});
    EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hB )"), "1");
    EXPECT_EQ(Dump(aDocuments[1]), Dump(aDocuments[0]));
    pKernel->SetRootPath(String());
}

// A server that never stops sending fills no memory: the document's transfer is refused at the
// cache's limit for one file.
TEST_F(AIScriptAPI_XMLTransferThreadsTest, AnEndlessDocumentIsRefusedAtTheFileLimit)
{
    pCache->SetMaxFileSize(1u << 20);
    LogRecorder log;
    ASSERT_EQ(RunLua("xml.receive ( hA, base .. '/endless' )"), std::vector<std::string>{"true"});
    EXPECT_EQ(PollUntilSettled("xml.getReceiveStatus ( hA )"), "-2");
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : download of 'Quorin@@Cache@@Temp/"), 1u);
    EXPECT_EQ(Dump(aDocuments[0]).find("<"), std::string::npos);
}
}
}
