#include "ClientCore/Cache/CacheSpace.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace Quorin::Testing
{
namespace
{
// Players on one cache folder, each with a count of its own (as separate processes have), claiming
// at once: together they take exactly the size, never more, and each reads what all hold.
TEST(CacheSpaceThreads, PlayersOnOneFolderNeverPassTheSizeTogether)
{
    constexpr uint64 kSize = 5000;
    constexpr uint64 kClaim = 10;
    constexpr int kClaimsEach = 400;
    const TempFolder folder;
    const std::string cache = folder / "Cache/";
    std::filesystem::create_directories(cache);
    std::vector<ClientCore::CacheSpace> spaces(3);
    for (ClientCore::CacheSpace& space : spaces)
    {
        space.SetSize(kSize);
        space.Recount(EngineCore::String(cache.c_str()));
    }
    std::atomic<int> taken{0};
    std::vector<std::thread> players;
    for (ClientCore::CacheSpace& space : spaces)
        players.emplace_back([&space, &taken] {
            uint64 wouldUse = 0;
            for (int i = 0; i < kClaimsEach; ++i)
                taken += space.Replace(0, kClaim, wouldUse);
        });
    for (std::thread& player : players)
        player.join();
    EXPECT_EQ(uint64(taken.load()) * kClaim, kSize);
    for (const ClientCore::CacheSpace& space : spaces)
        EXPECT_EQ(space.GetUsed(), kSize);
    // What one frees, the others may take.
    spaces[0].Release(kClaim);
    uint64 wouldUse = 0;
    EXPECT_TRUE(spaces[2].Replace(0, kClaim, wouldUse));
    EXPECT_FALSE(spaces[1].Replace(0, kClaim, wouldUse));
}

// A file of `bytes` in `folder`, as another player's store leaves it.
void WriteFile(const std::string& path, size_t bytes) { std::ofstream(path, std::ios::binary) << std::string(bytes, 'x'); }

// The count file cut short under players that keep claiming: none of them ends, and the count they
// share is taken again from what the folder holds.
TEST(CacheSpaceThreads, ACountFileCutShortWhilePlayersClaimEndsNone)
{
    constexpr uint64 kSize = 1u << 20;
    const TempFolder folder;
    const std::string cache = folder / "Cache/";
    std::filesystem::create_directories(cache);
    const std::string ledger = folder / "Cache.space";
    std::vector<ClientCore::CacheSpace> spaces(2);
    for (ClientCore::CacheSpace& space : spaces)
    {
        space.SetSize(kSize);
        space.Recount(EngineCore::String(cache.c_str()));
    }
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        while (!done)
            std::filesystem::resize_file(ledger, 0);
    });
    std::vector<std::thread> players;
    for (ClientCore::CacheSpace& space : spaces)
        players.emplace_back([&space] {
            uint64 wouldUse = 0;
            for (int i = 0; i < 2000; ++i)
            {
                space.Replace(0, 10, wouldUse);
                space.GetUsed();
            }
        });
    for (std::thread& player : players)
        player.join();
    done = true;
    cutter.join();

    // Cut once more between claims: the next claim starts from the folder's files, with a line.
    WriteFile(cache + "Other.bin", 3000);
    std::filesystem::resize_file(ledger, 0);
    EngineCore::Testing::LogRecorder log;
    uint64 wouldUse = 0;
    EXPECT_TRUE(spaces[0].Replace(0, 100, wouldUse));
    EXPECT_EQ(wouldUse, 3100u);
    EXPECT_EQ(spaces[1].GetUsed(), 3100u);
    EXPECT_EQ(log.CountBeginningWith("Cache : '" + ledger + "' holds no count : counted again from the folder (3000 bytes)"), 1u);
}

// A count file that cannot be opened (a folder, a link, a pipe in its place) keeps no shared count:
// each claim then counts the folder, so that what the other players stored still keeps the size.
TEST(CacheSpaceThreads, ACountFileThatCannotBeOpenedStillKeepsTheSizeFromTheFolder)
{
    const struct
    {
        const char* sName;
        void (*pfnMake)(const std::string& path, const std::string& elsewhere);
    } kCases[] = {
        {"a folder", [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); }},
        {"a link", [](const std::string& path, const std::string& elsewhere) {
             WriteFile(elsewhere, 8);
             std::filesystem::create_symlink(elsewhere, path);
         }},
        {"a pipe", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); }},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.sName);
        const TempFolder folder;
        const std::string cache = folder / "Cache/";
        std::filesystem::create_directories(cache);
        test.pfnMake(folder / "Cache.space", folder / "Elsewhere");
        EngineCore::Testing::LogRecorder log;
        ClientCore::CacheSpace first, second;
        for (ClientCore::CacheSpace* space : {&first, &second})
        {
            space->SetSize(5000);
            space->Recount(EngineCore::String(cache.c_str()));
        }
        EXPECT_EQ(log.CountBeginningWith("Cache : cannot open '" + (folder / "Cache.space") + "'"), 2u);
        uint64 wouldUse = 0;
        // The first stores up to the size, exactly: past it by one byte is refused.
        ASSERT_TRUE(first.Replace(0, 4000, wouldUse));
        WriteFile(cache + "First.bin", 4000);
        EXPECT_FALSE(second.Replace(0, 1001, wouldUse));
        EXPECT_EQ(wouldUse, 5001u);
        EXPECT_TRUE(second.Replace(0, 1000, wouldUse));
        WriteFile(cache + "Second.bin", 1000);
        EXPECT_EQ(first.GetUsed(), 5000u);
        EXPECT_FALSE(first.Replace(0, 1, wouldUse));
        // What one frees, the other may take.
        std::filesystem::remove(cache + "First.bin");
        first.Release(4000);
        EXPECT_TRUE(second.Replace(0, 4000, wouldUse));
    }
}
}
}
