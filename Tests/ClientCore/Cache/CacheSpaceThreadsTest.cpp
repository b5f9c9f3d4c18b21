#include "ClientCore/Cache/CacheSpace.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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
}
}
