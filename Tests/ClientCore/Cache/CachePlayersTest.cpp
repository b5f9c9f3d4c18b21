#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/CacheTestSupport.h"
#include "Tests/Support/WaitUntil.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace Quorin::Testing
{
namespace
{
using namespace EngineCore;

constexpr const char* kFolderVariable = "QUORIN_CACHE_PLAYER_FOLDER";
// A picture and its prefix take 100 bytes on disk: the size holds exactly 100 of them.
constexpr uint32 kPicture = 96;
constexpr uint64 kSize = 10000;

// One player of the test below: a game of its own caching into the folder it is given, storing
// pictures from the moment the test says go until the cache refuses one.
TEST_F(CacheTest, StoresPicturesForAnotherPlayer)
{
    const char* folder = std::getenv(kFolderVariable);
    if (!folder)
        GTEST_SKIP() << "started by CachePlayers only";
    ClientCore::CacheManager player;
    player.SetCacheFolder(String((std::string(folder) + "/Cache").c_str()));
    player.SetCurrentGame(String((std::string("http://game.test/") + std::to_string(getpid()) + ".kpk").c_str()));
    player.SetMaxStoredSize(kSize);
    std::printf("READY\n");
    std::fflush(stdout);
    const std::string go = std::string(folder) + "/go";
    WaitUntil([&] { return std::filesystem::exists(go); });
    Buffer picture;
    ASSERT_TRUE(picture.AddData(kPicture, std::string(kPicture, 'p').data()));
    int stored = 0;
    while (stored < 1000 && player.StoreBuffer(String(("Picture" + std::to_string(getpid()) + "_" + std::to_string(stored) + ".map").c_str()), picture))
        ++stored;
    std::printf("STORED %d\n", stored);
    std::fflush(stdout);
}

// Two players running at once on one data folder, each in a process of its own, store until the
// cache refuses: together they fill the size exactly and the folder never holds more.
TEST(CachePlayers, TwoProcessesOnOneDataFolderFillTheSizeTogether)
{
    const TempFolder data;
    setenv(kFolderVariable, data.Path().c_str(), 1);
    std::vector<std::unique_ptr<PeerProcess>> players;
    for (int i = 0; i < 2; ++i)
        players.push_back(std::make_unique<PeerProcess>(std::vector<std::string>{"/proc/self/exe", "--gtest_filter=CacheTest.StoresPicturesForAnotherPlayer"}, "READY"));
    unsetenv(kFolderVariable);
    for (const auto& player : players)
        ASSERT_TRUE(player->IsReady());
    std::ofstream(data / "go") << "go";
    int stored = 0;
    for (const auto& player : players)
    {
        ASSERT_TRUE(player->WaitForLine("STORED ", std::chrono::seconds(60)));
        stored += std::atoi(player->ReadyText().c_str());
    }
    EXPECT_EQ(uint64(stored) * (kPicture + 4), kSize);
    uint64 bytes = 0;
    for (const auto& file : std::filesystem::directory_iterator(data / "Cache"))
        bytes += file.file_size();
    EXPECT_EQ(bytes, kSize);
}
}
}
