// The cache package through the client's cache and HTTP client to a real server on 127.0.0.1.
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Cache.h"

#include "Tests/Support/ServedCacheTest.h"

namespace Quorin::EngineCore
{
namespace
{
using Values = std::vector<std::string>;

class AIScriptAPI_CacheThreadsTest : public Testing::ServedCacheTest
{
protected:
    AIScriptAPI_CacheThreadsTest() : ServedCacheTest(AIScriptAPI_Cache::GetInstance()) {}
};

// A game downloads a text into the cache, follows it to the end, reads it back and removes it.
TEST_F(AIScriptAPI_CacheThreadsTest, ADownloadedTextIsReadBackAndRemoved)
{
    EXPECT_EQ(RunLua("cache.getFileStatus ( 'notes.txt' )"), Values{"-1"});
    ASSERT_EQ(RunLua("cache.addFile ( 'notes.txt', base .. '/text?body=hello%20cache' )"), Values{});
    EXPECT_EQ(PollUntilSettled("cache.getFileStatus ( 'notes.txt' )"), "1");
    EXPECT_EQ(RunLua("cache.getFileContentAsString ( 'notes.txt' )"), Values{"'hello cache'"});
    EXPECT_EQ(RunLua("cache.getFileProperty ( 'notes.txt', cache.kPropertySize )"), Values{"11"});
    const Values header = RunLua("cache.getFileHTTPHeader ( 'notes.txt' )");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_NE(header[0].find("200"), std::string::npos) << header[0];
    EXPECT_EQ(RunLua("cache.removeFile ( 'notes.txt' )"), Values{});
    EXPECT_EQ(RunLua("cache.getFileStatus ( 'notes.txt' )"), Values{"-1"});
    EXPECT_EQ(RunLua("cache.getFileContentAsString ( 'notes.txt' )"), Values{"''"});
}
}
}
