// The xml package's transfers against a host cache the test plays (`PlayedCache`).
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include "Tests/Support/DataPackageTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PlayedCache.h"


namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::PlayedCache;
using Testing::Text;

// Plays the cache by hand: it records each request in aRequests and keeps files and progress by
// name. A test sets aFiles and aProgress to act out a transfer, then asks for the status, so no
// network or waiting is involved.
class AIScriptAPI_XMLTransferTest : public Testing::DataPackageTest
{
protected:
    AIScriptAPI_XMLTransferTest() : DataPackageTest(AIScriptAPI_XML::GetInstance()) {}

    void SetUp() override
    {
        DataPackageTest::SetUp();
        oXML.SetType(AIVariable::kTypeXML);
        // The same handle in both forms: hX for Lua source, oX as an argument for native calls.
        oX = Global("hX", ScriptHandleTable::kKindXMLDocument, oXML.GetXMLValue());
        char name[64];
        // The transfer file is named after the document's address, so the name can be worked out
        // only once the document exists. It is formatted with %p like the expected name, as the
        // look of %p differs between platforms.
        std::snprintf(name, sizeof(name), "Quorin@@Cache@@Temp/%p.xml", static_cast<const void*>(oXML.GetXMLValue()));
        sName = name;
    }
    void TearDown() override
    {
        // Taken off the host first, while the document and the fixture's kernel still exist; the
        // host must not keep a cache that dies with this fixture.
        PlayedCache::Remove(pKernel->GetHost());
        oXML.SetType(AIVariable::kTypeNil);
        DataPackageTest::TearDown();
    }
    const AIVariable& Watched() const override { return oXML; }

    AIVariable oXML;
    QelX::AIVariable oX;
    std::string sName;
    PlayedCache oCache;
};

TEST_F(AIScriptAPI_XMLTransferTest, WithoutACacheNothingMovesAndTheStatusesAreMinusOne)
{
    LogRecorder log;
    ExpectSequence({
        {"send", {oX, Text("http://host/up")}, {"false"}},
        {"receive", {oX, Text("http://host/down")}, {"false"}},
        {"getSendStatus", {oX}, {"-1"}},
        {"getReceiveStatus", {oX}, {"-1"}},
    });
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache system not available..."), 4u);
    // A handle that names no document gives the defaults without reaching the cache.
    oCache.Install(pKernel->GetHost());
    ExpectSequence({
        {"send", {Stale(), Text("http://host/up")}, {"false"}},
        {"receive", {oT, Text("http://host/down")}, {"false"}},
        {"getSendStatus", {Testing::Handle(0)}, {"-1"}},
        {"getReceiveStatus", {Stale()}, {"-1"}},
    });
    // The answers above equal those given without a cache, so only the empty request list shows
    // that the handle was turned down first.
    EXPECT_TRUE(oCache.aRequests.empty());
}

TEST_F(AIScriptAPI_XMLTransferTest, SendStoresTheDocumentsTextUnderItsOwnNameAndSendsIt)
{
    oCache.Install(pKernel->GetHost());
    Do("xml.createFromString ( hX, '<a b=\"1\"><c/></a>' )");
    // Whether the cache accepts the send changes only the answer; the file is stored, and the send
    // asked for, in both rounds.
    for (bool accepted : {true, false})
    {
        oCache.bSendAccepted = accepted;
        // The callback empties the recorded requests, so that the list checked next holds what one
        // send made: the store, then the send of that file.
        ExpectSequence({{"send", {oX, Text("http://host/up")}, {accepted ? "true" : "false"}}}, [&] { oCache.aRequests.clear(); });
        EXPECT_EQ(oCache.aRequests, (std::vector<std::string>{"store " + sName, "send " + sName + " http://host/up"}));
        EXPECT_EQ(oCache.aFiles[sName], "<a b=\"1\" >\r\n\t<c/>\r\n</a>");
    }
    // The status is the cache's progress passed through. 0.25 is exact in binary, so it prints
    // without rounding noise.
    oCache.aProgress[sName] = 0.25f;
    ExpectSequence({{"getSendStatus", {oX}, {"0.25"}}});
    // The last parse failed: the text sent is empty, and the name stays the document's.
    Do("xml.createFromString ( hX, '<a>' )");
    // The loop above ended with sends refused.
    oCache.bSendAccepted = true;
    ExpectSequence({{"send", {oX, Text("http://host/up")}, {"true"}}});
    EXPECT_EQ(oCache.aFiles[sName], "");
    // Each send wrote over the same file; none left a second one behind.
    EXPECT_EQ(oCache.aFiles.size(), 1u);
}

TEST_F(AIScriptAPI_XMLTransferTest, ReceiveStartsOverAndPassesTheHeaderWhenGiven)
{
    oCache.Install(pKernel->GetHost());
    Do("xml.createFromString ( hX, '<kept/>' )");
    // The order matters: the old file is removed and an empty one stored before the download is
    // added, so text from an earlier transfer cannot be taken for the new answer. The empty
    // brackets stand for no header.
    const std::vector<std::string> noHeader = {"remove " + sName, "store " + sName, "add " + sName + " http://host/down []"};
    ExpectSequence({{"receive", {oX, Text("http://host/down")}, {"true"}}}, [&] { oCache.aRequests.clear(); });
    EXPECT_EQ(oCache.aRequests, noHeader);
    ExpectSequence({{"receive", {oX, Text("http://host/down"), Text("X-Key: 7")}, {"true"}}}, [&] { oCache.aRequests.clear(); });
    EXPECT_EQ(oCache.aRequests.back(), "add " + sName + " http://host/down [X-Key: 7]");
    // The document is untouched until the transfer completes.
    EXPECT_EQ(Dump(oXML), "<kept/>");
    EXPECT_EQ(oCache.aFiles[sName], "");
}

TEST_F(AIScriptAPI_XMLTransferTest, AReceivedDocumentIsParsedOnceAndItsStatusStays)
{
    oCache.Install(pKernel->GetHost());
    // The second round also shows that a new receive clears the status recorded by the first,
    // since it reports 0.5 again and not 1.
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "lua");
        auto status = [&] { return native ? RunNative("getReceiveStatus", {oX}) : RunLua("xml.getReceiveStatus ( hX )"); };
        // old is taken before the transfer, to see it die when the received tree replaces this
        // one.
        Do("xml.createFromString ( hX, '<old/>' ) old = xml.getRootElement ( hX ) xml.receive ( hX, 'http://host/down' )");
        oCache.aProgress[sName] = 0.5f;
        EXPECT_EQ(status(), std::vector<std::string>{"0.5"});
        EXPECT_EQ(Dump(oXML), "<old/>");
        // A finished download is played by setting the file's text and then a progress of 1.
        oCache.aFiles[sName] = "<got n=\"2\"><x>t</x></got>";
        oCache.aProgress[sName] = 1.0f;
        oCache.aRequests.clear();
        EXPECT_EQ(status(), std::vector<std::string>{"1"});
        // The poll that finds the transfer complete also parses the text and removes the file, so
        // parsing happens inside getReceiveStatus.
        EXPECT_EQ(oCache.aRequests, (std::vector<std::string>{"status " + sName, "remove " + sName}));
        EXPECT_EQ(Dump(oXML), "<got n=\"2\" >\r\n\t<x>t</x>\r\n</got>");
        // Handles into the replaced tree name nothing; later calls do not ask the cache again.
        EXPECT_EQ(RunLua("xml.getElementName ( old )"), std::vector<std::string>{"''"});
        oCache.aRequests.clear();
        // The status now comes from the document's own record, which is why the file could be
        // removed.
        EXPECT_EQ(status(), std::vector<std::string>{"1"});
        EXPECT_TRUE(oCache.aRequests.empty());
        oCache.aProgress.clear();
    }
}

TEST_F(AIScriptAPI_XMLTransferTest, AReceivedTextThatIsNotADocumentGivesMinusThreeWithAWarning)
{
    oCache.Install(pKernel->GetHost());
    const struct
    {
        // A std::string, because the last text contains a zero byte. Its length of 9 is 4 + 1 + 4;
        // built from a plain pointer it would end at the zero and be the valid document <a/>.
        std::string sText;
        // The bare prefix in the first case means that a reason from the parser must follow; the
        // others give the whole line.
        const char* pWarning;
    } cases[] = {
        {"<a><b></a>", "Parse XML failed : "},
        // A text without an element fails without a reason from the parser.
        {"plain words", "Parse XML failed : unknown error"},
        {"", "Parse XML failed : unknown error"},
        {std::string("<a/>\0<b/>", 9), "Parse XML failed : unknown error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sText);
        // An earlier failed parse must not lend the received text its message.
        Do("xml.createFromString ( hX, '<x>' ) xml.receive ( hX, 'http://host/down' )");
        // Set after receive, which stores an empty file under this name and would wipe a text put
        // there earlier.
        oCache.aFiles[sName] = c.sText;
        oCache.aProgress[sName] = 1.0f;
        LogRecorder log;
        EXPECT_EQ(RunLua("xml.getReceiveStatus ( hX )"), std::vector<std::string>{"-3"});
        ASSERT_EQ(LogRecorder::Lines().size(), 1u);
        EXPECT_EQ(LogRecorder::Lines()[0].cLevel, 'W');
        EXPECT_EQ(LogRecorder::Lines()[0].iCategory, 102u);
        EXPECT_TRUE(LogRecorder::Lines()[0].sText.starts_with(c.pWarning)) << LogRecorder::Lines()[0].sText;
        // Both sides must agree: the malformed case needs a line longer than the 19 characters of
        // the prefix, while the others must match their 32 characters exactly.
        EXPECT_EQ(std::string(c.pWarning) == "Parse XML failed : ", LogRecorder::Lines()[0].sText.size() > std::strlen(c.pWarning));
        // The file goes on failure too. count is used because operator[] would create the entry it
        // looks for.
        EXPECT_FALSE(oCache.aFiles.count(sName));
        EXPECT_TRUE(oXML.GetXMLValue()->IsEmpty());
        // Asked again, the failure is remembered: still -3 and no second warning, though the file
        // is gone.
        EXPECT_EQ(RunNative("getReceiveStatus", {oX}), std::vector<std::string>{"-3"});
        EXPECT_EQ(LogRecorder::Lines().size(), 1u);
    }
    // A new receive starts over.
    Do("xml.receive ( hX, 'http://host/down' )");
    // The loop left the progress at 1, which would count as a finished transfer.
    oCache.aProgress[sName] = 0.0f;
    EXPECT_EQ(RunLua("xml.getReceiveStatus ( hX )"), std::vector<std::string>{"0"});
    // The 0 is the cache's progress; the document itself no longer records the earlier -3.
    EXPECT_EQ(oXML.GetXMLValue()->GetReceiveStatus(), XMLObject::kReceiveNone);
}
}
}
