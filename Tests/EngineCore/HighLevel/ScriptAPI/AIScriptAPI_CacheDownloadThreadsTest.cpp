// Downloads a game makes through the client's cache and HTTP client from a real server on 127.0.0.1:
// paused and resumed, and bound by the cache size.
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Cache.h"

#include "ClientCore/Cache/CacheFileEntry.h"
#include "Tests/Support/HeapInUse.h"
#include "Tests/Support/ServedCacheTest.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
using Values = std::vector<std::string>;

// The test server's body bytes: a pattern repeating every 251 bytes.
std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(((i % 251) * 7 + 3) % 251);
    return bytes;
}

class AIScriptAPI_CacheDownloadThreadsTest : public Testing::ServedCacheTest
{
protected:
    AIScriptAPI_CacheDownloadThreadsTest() : ServedCacheTest(AIScriptAPI_Cache::GetInstance()) {}

    void Frame()
    {
        oNetwork.Update();
        pKernel->GetFileManager()->Update();
    }
    // The content of a downloaded file as the cache keeps it on disk, behind its header.
    std::string Downloaded(const char* key)
    {
        std::ifstream file(pCache->GetLocalPath(String(key)).GetBuffer(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const uint16 header = pCache->GetHeaderSize(String(key));
        return bytes.size() >= header ? bytes.substr(header) : "<short>";
    }
};

// A game pauses a download right after adding it and resumes it later: the bytes kept before the
// pause are not asked for again, and the file is the server's byte for byte.
TEST_F(AIScriptAPI_CacheDownloadThreadsTest, AResumedDownloadIsTheServersFile)
{
    Do("cache.addFile ( 'slow.bin', base .. '/trickle?size=4000&step=100&delay=0.02' ) cache.pauseFileReceiving ( 'slow.bin' )");
    // The first delivery (the header and the first bytes) is kept, then the request pauses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pCache->GetProgress(String("slow.bin"), false) <= 0.0f && std::chrono::steady_clock::now() < deadline)
        Frame();
    const float paused = pCache->GetProgress(String("slow.bin"), false);
    ASSERT_GT(paused, 0.0f);
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    EXPECT_EQ(pCache->GetProgress(String("slow.bin"), false), paused);
    ASSERT_EQ(RunLua("cache.resumeFileReceiving ( 'slow.bin' )"), Values{});
    EXPECT_EQ(PollUntilSettled("cache.getFileStatus ( 'slow.bin' )"), "1");
    const std::string file = Downloaded("slow.bin");
    EXPECT_EQ(file.size(), 4000u);
    EXPECT_TRUE(file == Payload(4000));
}

// A download takes its room in the cache as it arrives, written to disk, not held: one that would pass
// the cache size reads as failed once it gets there, memory never having held much of it, and one
// that fits arrives whole.
TEST_F(AIScriptAPI_CacheDownloadThreadsTest, ADownloadPastTheCacheSizeIsRefused)
{
    constexpr size_t kMegabyte = 1u << 20;
    pCache->SetMaxStoredSize(24 * kMegabyte);
    const size_t before = Quorin::Testing::HeapBytesInUse();
    size_t most = before;
    ASSERT_EQ(RunLua("cache.addFile ( 'big.bin', base .. '/file?size=" + std::to_string(48 * kMegabyte) + "' )"), Values{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    float status = 0.0f;
    while ((status = pCache->GetProgress(String("big.bin"), false)) >= 0.0f && status < 1.0f && std::chrono::steady_clock::now() < deadline)
    {
        Frame();
        most = std::max(most, Quorin::Testing::HeapBytesInUse());
    }
    EXPECT_EQ(status, -2.0f);
    EXPECT_LT(most - before, 16 * kMegabyte);
    EXPECT_EQ(RunLua("cache.getFileStatus ( 'big.bin' )"), Values{"-2"});
    EXPECT_LE(pCache->GetStoredSize(), 24 * kMegabyte);

    ASSERT_EQ(RunLua("cache.addFile ( 'fits.bin', base .. '/file?size=" + std::to_string(8 * kMegabyte) + "' )"), Values{});
    EXPECT_EQ(PollUntilSettled("cache.getFileStatus ( 'fits.bin' )"), "1");
    EXPECT_TRUE(Downloaded("fits.bin") == Payload(8 * kMegabyte));
}
}
}
