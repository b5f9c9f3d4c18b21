// The cache package against a host cache the test plays (`PlayedCache`).
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PlayedCache.h"
#include "Tests/Support/ScriptPackageTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
using Requests = std::vector<std::string>;

// Runs the cache package against oCache, which a test fills with files and progress values and
// then installs in the kernel's host. Until Install is called, the package finds no host cache.
// The requests that reach the host are kept in order in aRequests, so a test can check what was
// passed on as well as what the script got back.
class AIScriptAPI_CacheTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_CacheTest() : ScriptPackageTest(AIScriptAPI_Cache::GetInstance()) {}

    // The host must let go of the played cache before the fixture, and oCache with it, is
    // destroyed. Tests that never installed it come through here too.
    void TearDown() override
    {
        PlayedCache::Remove(pKernel->GetHost());
        ScriptPackageTest::TearDown();
    }

    // A plug-in's call of a native-only operation by its key.
    int CallNativeOnly(uint32 key, std::vector<QelX::AIVariable> inputs, QelX::AIVariable& result)
    {
        // These operations have no Lua face, so they are searched for by key and called directly.
        // The input count is passed along, which lets a test leave inputs out. An unknown key
        // fails the test and leaves the result as it was.
        for (uint32 i = 0; i < rPackage.GetNativeOnlyFunctionCount(); ++i)
            if (rPackage.GetNativeOnlyFunctionAt(i)->iNativeKey == key)
                return rPackage.GetNativeOnlyFunctionAt(i)->pNativeCallback(int(inputs.size()), inputs.data(), &result);
        ADD_FAILURE() << key;
        return 0;
    }
    // Passes an address the way a plug-in does, as a handle with the pointer's value. Nothing is
    // copied or owned, so the bytes must outlive the call.
    static QelX::AIVariable Memory(void* bytes) { return Testing::Handle(uintptr_t(bytes)); }

    PlayedCache oCache;
};

TEST_F(AIScriptAPI_CacheTest, ListsFacesAndKeys)
{
    ExpectRegisteredBetween("collider", "debug");
    // Of these 13 functions, 12 also have a native face; the exception is getFileHTTPHeader, which
    // the tests therefore call through Lua alone.
    EXPECT_EQ(rPackage.GetFunctionCount(), 13u);
    EXPECT_EQ(RunLua("cache.kPropertyWidth, cache.kPropertyHeight, cache.kPropertySize"), (Values{"1", "2", "6"}));
    // The HTTP header has no native face.
    EXPECT_EQ(ExpectPublicRowsRegistered(), 12u);
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    // The table finds callbacks by key only after they have been registered, so this comes before
    // Find.
    table.RegisterAllCallbacksOnce();
    ASSERT_EQ(rPackage.GetNativeOnlyFunctionCount(), 2u);
    for (uint32 key : {0x3A2B8193u, 0x8561FEF1u})
    {
        const ScriptAPIFunction* row = rPackage.GetNativeOnlyFunctionAt(key == 0x3A2B8193u ? 0 : 1);
        EXPECT_EQ(row->iNativeKey, key);
        // A row without a Lua callback can't be called from a script, only by its key.
        EXPECT_EQ(row->pCallback, nullptr);
        EXPECT_EQ(table.Find(key), row->pNativeCallback);
    }
}

TEST_F(AIScriptAPI_CacheTest, WithoutTheHostCacheStatusesAreMinusOneAndNothingMoves)
{
    // oCache is deliberately not installed in this test, so each call has to manage without a host
    // cache.
    LogRecorder log;
    ExpectSequence({{"addFile", {Text("notes.txt"), Text("http://host/notes.txt")}, {}},
                    {"getFileStatus", {Text("notes.txt")}, {"-1"}},
                    {"sendFile", {Text("notes.txt"), Text("http://host/up")}, {"false"}},
                    {"getFileSendStatus", {Text("notes.txt")}, {"-1"}},
                    {"getFileProperty", {Text("notes.txt"), Number(6)}, {"nil"}},
                    {"getFileContentAsString", {Text("notes.txt")}, {"''"}},
                    {"removeFile", {Text("notes.txt")}, {}},
                    {"empty", {}, {}}});
    EXPECT_EQ(RunLua("cache.getFileHTTPHeader ( 'notes.txt' )"), Values{"''"});
    EXPECT_GT(log.CountBeginningWith("Cache system not available..."), 0u);
}

TEST_F(AIScriptAPI_CacheTest, EachOperationReachesTheHostCacheUnderTheName)
{
    // Gives each face the same start. Assigning a new PlayedCache also clears the recorded
    // requests, and the old one is taken out of the host before it is overwritten.
    const auto reset = [this] {
        PlayedCache::Remove(pKernel->GetHost());
        oCache = PlayedCache();
        oCache.aFiles["notes.txt"] = "line one\nline two";
        oCache.aProgress["notes.txt"] = 0.5f;
        oCache.sHeader = "HTTP/1.0 200 OK";
        oCache.Install(pKernel->GetHost());
    };
    // The sequence removes the file near its end, so without the reset the second face would find
    // it gone. The size of 17 is two lines of 8 characters and the line break between them.
    ExpectSequence({{"addFile", {Text("notes.txt"), Text("http://host/notes.txt")}, {}},
                    {"addFile", {Text("notes.txt"), Text("http://host/notes.txt"), Text("X-Key: 1")}, {}},
                    {"addStreamFile", {Text("notes.txt"), Text("http://host/notes.txt")}, {}},
                    {"getFileStatus", {Text("notes.txt")}, {"0.5"}},
                    {"pauseFileReceiving", {Text("notes.txt")}, {}},
                    {"resumeFileReceiving", {Text("notes.txt")}, {}},
                    {"sendFile", {Text("notes.txt"), Text("http://host/up")}, {"true"}},
                    {"getFileSendStatus", {Text("notes.txt")}, {"0.5"}},
                    {"getFileContentAsString", {Text("notes.txt")}, {"'line one\nline two'"}},
                    {"getFileProperty", {Text("notes.txt"), Number(6)}, {"17"}},
                    // A text has no width; a name without a three-letter extension has no property.
                    {"getFileProperty", {Text("notes.txt"), Number(1)}, {"nil"}},
                    {"getFileProperty", {Text("notes.text"), Number(6)}, {"nil"}},
                    {"cancelFileReceiving", {Text("notes.txt")}, {}},
                    {"getFileContentAsString", {Text("notes.txt")}, {"''"}},
                    {"empty", {}, {}}},
                   reset);
    // Holds the requests made since the last reset. A streamed file is added like a plain one and
    // cancelling arrives as a removal, while reading the content or a property makes no request.
    EXPECT_EQ(oCache.aRequests, (Requests{"add notes.txt http://host/notes.txt []", "add notes.txt http://host/notes.txt [X-Key: 1]",
                                          "add notes.txt http://host/notes.txt []", "status notes.txt", "pause notes.txt", "resume notes.txt",
                                          "send notes.txt http://host/up", "status notes.txt", "remove notes.txt", "empty"}));
    reset();
    EXPECT_EQ(RunLua("cache.getFileHTTPHeader ( 'notes.txt' )"), Values{"'HTTP/1.0 200 OK'"});
    EXPECT_EQ(RunLua("cache.removeFile ( 'notes.txt' )"), Values{});
    EXPECT_EQ(oCache.aRequests, (Requests{"header notes.txt", "remove notes.txt"}));
}

// A text is read only when it fits in what the script's byte limit leaves, twice: the engine's copy
// and the Lua string it becomes: a byte past that bound the script gets "" and the log says why; with
// room beside it for the call's own short texts (the names it looks the file up by), it is read.
TEST_F(AIScriptAPI_CacheTest, ATextIsReadWithinWhatTheByteLimitLeaves)
{
    constexpr uint64 kTextBytes = 1000;
    oCache.aFiles["notes.txt"] = std::string(kTextBytes, 'x');
    oCache.Install(pKernel->GetHost());
    ScriptBudget budget;
    // Memory already in use under these two tags counts towards the limit, so it is added to the
    // limit below. Otherwise the room left would depend on what was allocated before.
    const uint64 kept = uint64(EngineCore::Memory::GetTagMemoryUsed(kMemoryTagScriptValues)) + EngineCore::Memory::GetTagMemoryUsed(kMemoryTagXML);
    constexpr uint64 kNamesRoom = 1024;
    // The value is both the number of bytes missing and the number of log lines expected. With 0
    // the limit is the bound plus 1024 bytes for names, and the text is read; with 1 it is one
    // byte under the bound, and the text is refused.
    for (const uint64 past : {uint64(0), uint64(1)})
    {
        LogRecorder log;
        budget.SetByteLimit(kept + ScriptByteBound::GetResultTaken(kTextBytes) + (past ? 0 : kNamesRoom) - past);
        budget.Enter();
        // Lua returns the length and not the text, so 1000 means that it was read whole and 0 that
        // the script got "".
        const Values read = RunLua("#cache.getFileContentAsString ( 'notes.txt' )");
        budget.Leave();
        EXPECT_EQ(read, Values{past ? "0" : "1000"});
        EXPECT_EQ(log.CountBeginningWith("cache.getFileContentAsString"), past);
    }
}

TEST_F(AIScriptAPI_CacheTest, AnImagesWidthAndHeightComeFromItsHeader)
{
    Quorin::Testing::TempFolder folder;
    std::vector<uint8> bytes;
    ASSERT_TRUE(Tools::TextureFileWriter::WriteTGA(Tools::TextureImage(12, 5), 24, false, false, 1, bytes));
    folder.Write("Resources/Textures/sign.tga", std::string(bytes.begin(), bytes.end()));
    // The temporary folder lasts only as long as this test, so the kernel gets its old root path
    // back at the end.
    const String savedRoot = pKernel->GetRootPath();
    pKernel->SetRootPath(folder.Path().c_str());
    // No cache is installed here: the sizes come from the texture file under the root folder,
    // which was written 12 wide and 5 high.
    EXPECT_EQ(RunLua("cache.getFileProperty ( 'sign.tga', cache.kPropertyWidth ), cache.getFileProperty ( 'sign.tga', cache.kPropertyHeight )"),
              (Values{"12", "5"}));
    EXPECT_EQ(RunLua("cache.getFileProperty ( 'none.tga', cache.kPropertyWidth )"), Values{"nil"});
    // A name with a NUL inside is no name of the image before it.
    {
        LogRecorder log;
        // The doubled backslash leaves \0 for Lua, which turns it into a NUL byte. Code that
        // stopped reading at that byte would see "sign.tga" and answer for the real image.
        EXPECT_EQ(RunLua("cache.getFileProperty ( 'sign.tga\\0.jpg', cache.kPropertyWidth ), cache.getFileProperty ( 'sign.tga\\0', cache.kPropertySize )"),
                  (Values{"nil", "nil"}));
        EXPECT_EQ(LogRecorder::Lines().size(), 2u);
        for (const LogLine& line : LogRecorder::Lines())
            EXPECT_EQ(line.sText, "cache.getFileProperty : 'sign.tga' refused : a NUL byte in the name");
    }
    pKernel->SetRootPath(savedRoot);
}

// A script's name never leaves the cache: no request reaches the host and no outside file is read.
TEST_F(AIScriptAPI_CacheTest, NamesOutsideTheCacheAreRefused)
{
    // Content is planted under two of the refused names, so a name that got through would return
    // "secret" instead of an empty text.
    oCache.aFiles["/etc/hostname"] = "secret";
    oCache.aFiles["../up.txt"] = "secret";
    oCache.Install(pKernel->GetHost());
    LogRecorder log;
    // An absolute path, a parent folder, a file URL, a subfolder and an empty name are each
    // refused on their own.
    for (const char* name : {"/etc/hostname", "../up.txt", "file:///etc/hostname", "sub/notes.txt", ""})
        ExpectSequence({{"addFile", {Text(name), Text("http://host/x")}, {}},
                        {"getFileStatus", {Text(name)}, {"-1"}},
                        {"sendFile", {Text(name), Text("http://host/up")}, {"false"}},
                        {"removeFile", {Text(name)}, {}},
                        {"getFileContentAsString", {Text(name)}, {"''"}}});
    EXPECT_EQ(oCache.aRequests, Requests{});
}

TEST_F(AIScriptAPI_CacheTest, PlugInsCopyFilesIntoTheirMemoryAndStoreTheirBytes)
{
    oCache.aFiles["notes.txt"] = "hello";
    oCache.aFiles["empty.txt"] = "";
    oCache.Install(pKernel->GetHost());
    // Seven dashes and the closing NUL fill the buffer. Copying "hello" changes the first five
    // bytes and adds no NUL, which leaves "hello--".
    char memory[8] = "-------";
    QelX::AIVariable result;
    ASSERT_EQ(CallNativeOnly(0x3A2B8193u, {Text("notes.txt"), Memory(memory)}, result), 1);
    EXPECT_EQ(Describe(result), "true");
    EXPECT_STREQ(memory, "hello--");
    // Each case spoils one thing: an empty file, a missing file, a number in place of the memory,
    // a number in place of the name, no memory at all, and a name outside the cache.
    for (const std::vector<QelX::AIVariable>& inputs : std::vector<std::vector<QelX::AIVariable>>{
             {Text("empty.txt"), Memory(memory)}, {Text("missing.txt"), Memory(memory)}, {Text("notes.txt"), Number(1)},
             {Number(1), Memory(memory)}, {Text("notes.txt")}, {Text("/etc/hostname"), Memory(memory)}})
    {
        // The result still holds true from the successful copy, so the first of these calls must
        // overwrite it with false.
        CallNativeOnly(0x3A2B8193u, inputs, result);
        EXPECT_EQ(Describe(result), "false");
    }

    const char bytes[] = "stored";
    // Storing counts as done only if the cache then reports the file, so its progress is set to
    // complete beforehand.
    oCache.aProgress["kept.txt"] = 1.0f;
    // The count of 6 leaves out the closing NUL of the array, so just the letters are stored.
    ASSERT_EQ(CallNativeOnly(0x8561FEF1u, {Text("kept.txt"), Memory(const_cast<char*>(bytes)), Number(6)}, result), 1);
    EXPECT_EQ(Describe(result), "true");
    EXPECT_EQ(oCache.aFiles["kept.txt"], "stored");
    // A count of 0 stores nothing; a file the cache does not then report is a failure.
    oCache.aRequests.clear();
    CallNativeOnly(0x8561FEF1u, {Text("zero.txt"), Memory(const_cast<char*>(bytes)), Number(0)}, result);
    EXPECT_EQ(Describe(result), "false");
    EXPECT_EQ(oCache.aRequests, Requests{});
    // No progress was set for this name, so the cache does not report the file and the call fails
    // although its inputs are good.
    CallNativeOnly(0x8561FEF1u, {Text("lost.txt"), Memory(const_cast<char*>(bytes)), Number(3)}, result);
    EXPECT_EQ(Describe(result), "false");
    // The name would succeed, as it did above, so it is the number in place of the memory that
    // makes this fail.
    CallNativeOnly(0x8561FEF1u, {Text("kept.txt"), Number(1), Number(3)}, result);
    EXPECT_EQ(Describe(result), "false");
}
}
}
