#include "ClientCore/Cache/CacheSpace.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// A data folder whose cache holds one file of `earlier` bytes that an earlier run left.
struct EarlierCache
{
    explicit EarlierCache(size_t earlier)
    {
        std::filesystem::create_directories(sCache);
        WriteFile(sCache + "Earlier.bin", earlier);
    }
    // `space` starts on the folder with the size `size`.
    void Start(ClientCore::CacheSpace& space, uint64 size) const
    {
        space.SetSize(size);
        space.Recount(EngineCore::String(sCache.c_str()));
    }

    const TempFolder oFolder;
    const std::string sCache = oFolder / "Cache/";
    const std::string sLedger = oFolder / "Cache.space";
};

// Files that together, or each, pass 32 bits of bytes (a download of 4 GiB, say) count whole when the
// folder is counted. Sparse: they take no room on the disk.
TEST(CacheSpaceThreads, AFolderPast32BitsOfBytesCountsWhole)
{
    const EarlierCache folder(1000);
    const uint64 large = (uint64(4) << 30) + 24, other = uint64(3) << 30;
    for (const auto& [name, bytes] : {std::pair<const char*, uint64>{"Large.bin", large}, {"Other.bin", other}})
    {
        WriteFile(folder.sCache + name, 0);
        std::filesystem::resize_file(folder.sCache + name, bytes);
    }
    ClientCore::CacheSpace space;
    folder.Start(space, uint64(16) << 30);
    EXPECT_EQ(space.GetUsed(), 1000 + large + other);
}

// The count file cut short under players that keep claiming: none of them ends, and the count they
// share is taken again from what the folder holds.
TEST(CacheSpaceThreads, ACountFileCutShortWhilePlayersClaimEndsNone)
{
    constexpr uint64 kSize = 1u << 20;
    FakeClock clock;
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

    // Cut once more between claims, a second after: the next claim starts from the folder's files, with
    // a line (the cuts while they claimed were a burst of their own, said once and counted).
    WriteFile(cache + "Other.bin", 3000);
    std::filesystem::resize_file(ledger, 0);
    EngineCore::Testing::LogRecorder log;
    clock.Advance(ClientCore::CacheWarnings::kCountMicroseconds);
    uint64 wouldUse = 0;
    EXPECT_TRUE(spaces[0].Replace(0, 100, wouldUse));
    EXPECT_EQ(wouldUse, 3100u);
    EXPECT_EQ(spaces[1].GetUsed(), 3100u);
    EXPECT_EQ(log.CountBeginningWith("Cache : '" + ledger + "' holds no count : counted again from the folder (3000 bytes)"), 1u);
    // A program that cuts it before every claim of a player has that said once, then counted.
    log.Clear();
    for (int i = 0; i < 10; ++i)
    {
        std::filesystem::resize_file(ledger, 0);
        EXPECT_TRUE(spaces[0].Replace(0, 0, wouldUse));
    }
    EXPECT_TRUE(log.Warnings().empty());
    clock.Advance(ClientCore::CacheWarnings::kCountMicroseconds);
    std::filesystem::resize_file(ledger, 0);
    EXPECT_TRUE(spaces[0].Replace(0, 0, wouldUse));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{
                                  "Cache : 10 more counts counted again from the folder : the count file held none, or one past the bound",
                                  "Cache : '" + ledger + "' holds no count : counted again from the folder (3000 bytes)"}));
}

// A count file that is not the folder's own (a folder, a link of either kind to a file elsewhere, a
// pipe, a socket in its place) is never opened nor written: the player keeps the size alone, from the
// folder as counted when it started, kept and changed by its own claims without walking the folder at
// each store, and counts the folder again a second after it last did, to see other players' files.
TEST(CacheSpaceThreads, ACountFileNotTheFoldersOwnIsLeftAloneAndTheFolderCountedOnceASecond)
{
    constexpr int64_t kSecond = ClientCore::CacheSpace::kRecountMicroseconds;
    const struct
    {
        const char* sName;
        void (*pfnMake)(const std::string& path, const std::string& elsewhere);
    } kCases[] = {
        {"a folder", [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); }},
        {"a symbolic link", [](const std::string& path, const std::string& elsewhere) { std::filesystem::create_symlink(elsewhere, path); }},
        {"a hard link", [](const std::string& path, const std::string& elsewhere) { std::filesystem::create_hard_link(elsewhere, path); }},
        {"a pipe", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); }},
        {"a socket", [](const std::string& path, const std::string&) {
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, path.c_str());
             const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(socket);
         }},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.sName);
        const EarlierCache folder(1000);
        const std::string elsewhere = folder.oFolder / "Elsewhere";
        std::ofstream(elsewhere, std::ios::binary) << "12345678";
        test.pfnMake(folder.sLedger, elsewhere);
        EngineCore::Testing::LogRecorder log;
        FakeClock clock;
        ClientCore::CacheSpace space;
        folder.Start(space, 5000);
        EXPECT_EQ(log.CountBeginningWith("Cache : cannot open '" + folder.sLedger + "'"), 1u);
        // What the folder held counts: up to the size exactly, past it by one byte is refused.
        uint64 wouldUse = 0;
        EXPECT_FALSE(space.Replace(0, 4001, wouldUse));
        EXPECT_EQ(wouldUse, 5001u);
        ASSERT_TRUE(space.Replace(0, 4000, wouldUse));
        EXPECT_FALSE(space.Replace(0, 1, wouldUse));
        // Counted once: a file put there afterwards is not walked at each store, and what the player
        // frees it may take again.
        WriteFile(folder.sCache + "Later.bin", 4000);
        space.Release(4000);
        clock.Advance(kSecond - 1);
        EXPECT_TRUE(space.Replace(0, 4000, wouldUse));
        EXPECT_EQ(space.GetUsed(), 5000u);
        // A second on, the folder is counted again, with what this player holds off it (a memory file
        // of 500 bytes): 1000 + 4000 + 500 bytes, to which the claim adds 4000 of its own.
        space.Release(4000);
        space.Hold(0, 500);
        clock.Advance(1);
        EXPECT_FALSE(space.Replace(0, 4000, wouldUse));
        EXPECT_EQ(wouldUse, 9500u);
        EXPECT_EQ(space.GetUsed(), 5500u);
        std::ifstream kept(elsewhere, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "12345678");
    }
}

// Another program holding the count file's lock holds no store past the bounded wait: the store is
// refused with a line naming the bound, the stores after it do not wait again (nor say it again), and what the player
// freed meanwhile comes off the shared count once the lock is free.
TEST(CacheSpaceThreads, ACountFileLockedByAnotherProgramHoldsNoStore)
{
    constexpr int kStores = 50;
    constexpr int kWait = ClientCore::CacheSpaceLedger::kLockWaitMilliseconds;
    // Stands still: every refusal falls in the second after the first.
    FakeClock clock;
    const EarlierCache folder(1000);
    const std::string& ledger = folder.sLedger;
    ClientCore::CacheSpace space, other;
    folder.Start(space, 5000);
    folder.Start(other, 5000);
    uint64 wouldUse = 0;
    // A descriptor of its own, as another process has.
    const int holder = open(ledger.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EngineCore::Testing::LogRecorder log;
    std::atomic<bool> done{false};
    int refused = 0;
    std::chrono::steady_clock::duration took{};
    std::thread player([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kStores; ++i)
            refused += !space.Claim(0, 10, ClientCore::CacheSpace::Claimant::kStore, "Picture.tga");
        space.Release(1000);
        took = std::chrono::steady_clock::now() - start;
        done = true;
    });
    // An unbounded wait ends only when the holder lets go: it does after the deadline, so that the
    // test ends either way.
    const bool returned = WaitUntil([&] { return done.load(); });
    flock(holder, LOCK_UN);
    close(holder);
    player.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(refused, kStores);
    // One wait, not one a store.
    EXPECT_LT(took, std::chrono::milliseconds(kWait * kStores / 2));
    // Said once: the refusals after it are counted.
    EXPECT_EQ(log.CountBeginningWith("Cache : refused to store 'Picture.tga' : '" + ledger + "' stayed locked by another program past the " +
                                     std::to_string(kWait) + " ms a store waits for it"),
              1u);
    EXPECT_EQ(other.GetUsed(), 1000u);
    EXPECT_TRUE(space.Replace(0, 5000, wouldUse));
    EXPECT_EQ(other.GetUsed(), 5000u);
    EXPECT_FALSE(other.Replace(0, 1, wouldUse));
}

// Refusals that come at every store (hundreds a frame while another program holds the count file) are
// said once per cause, then counted: the count is said, naming the cause, at most once a second, exactly
// a second after the line before; a new cause is said at once, and a cause quiet for a second is said
// whole again.
TEST(CacheSpaceThreads, RefusalsAreSaidOncePerCauseThenCountedAtMostOnceASecond)
{
    using Claimant = ClientCore::CacheSpace::Claimant;
    constexpr int64_t kSecond = 1000000;
    constexpr int64_t kFrame = kSecond / 60 + 1;
    constexpr int kStoresAFrame = 40;
    FakeClock clock;
    const EarlierCache folder(1000);
    ClientCore::CacheSpace space;
    folder.Start(space, 5000);
    const int holder = open(folder.sLedger.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EngineCore::Testing::LogRecorder log;
    const auto store = [&space](const char* name, uint64 bytes) { return space.Claim(0, bytes, Claimant::kStore, name); };
    const std::string locked = "Cache : refused to store 'Picture.tga' : '" + folder.sLedger + "' stayed locked by another program past the " +
                               std::to_string(ClientCore::CacheSpaceLedger::kLockWaitMilliseconds) + " ms a store waits for it";
    const auto lockedCount = [](int more) { return "Cache : " + std::to_string(more) + " more stores refused : the count file stayed locked by another program"; };
    // 150 frames, 2.5 s: the counts fall in the frames that start a second on from the line before
    // (frames 60 and 120).
    for (int frame = 0; frame < 150; ++frame, clock.Advance(kFrame))
        for (int i = 0; i < kStoresAFrame; ++i)
            ASSERT_FALSE(store("Picture.tga", 10));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{locked, lockedCount(60 * kStoresAFrame), lockedCount(60 * kStoresAFrame)}));
    // The limit: a second less a microsecond after the last count says nothing, a second says it.
    log.Clear();
    clock.Advance(120 * kFrame + kSecond - 1 - 150 * kFrame);
    EXPECT_FALSE(store("Picture.tga", 10));
    EXPECT_TRUE(log.Warnings().empty());
    clock.Advance(1);
    EXPECT_FALSE(store("Picture.tga", 10));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{lockedCount(30 * kStoresAFrame + 1)});

    // Another cause is said at once, a store's and a download's apart; the count of a burst that ends
    // is said by the first store that goes through a second after the line before.
    flock(holder, LOCK_UN);
    close(holder);
    log.Clear();
    EXPECT_FALSE(store("Big.tga", 4001));
    EXPECT_FALSE(space.Claim(0, 4001, Claimant::kDownload, "Big.bin"));
    EXPECT_FALSE(store("Big.tga", 4002));
    EXPECT_FALSE(store("Big.tga", 4003));
    EXPECT_TRUE(store("Small.tga", 10));
    clock.Advance(kSecond);
    EXPECT_TRUE(store("Small.tga", 10));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Cache : refused to store 'Big.tga' : the cache would hold 5001 bytes, past its size of 5000 bytes",
                                                        "Cache : download of 'Big.bin' refused : the cache would hold 5001 bytes, past its size of 5000 bytes",
                                                        "Cache : 2 more stores refused : the cache was full"}));
    // Quiet for a second, a cause is said whole again.
    log.Clear();
    clock.Advance(kSecond);
    EXPECT_FALSE(store("Big.tga", 4000));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Cache : refused to store 'Big.tga' : the cache would hold 5020 bytes, past its size of 5000 bytes"});
    // A clock set back counts as the second gone: nothing waits for it to catch up.
    log.Clear();
    clock.Advance(-10 * kSecond);
    EXPECT_FALSE(store("Big.tga", 4000));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Cache : refused to store 'Big.tga' : the cache would hold 5020 bytes, past its size of 5000 bytes"});

    // A count's second runs from the line before, not from the last refusal, and a store that goes
    // through says it in a cache that has said no count yet.
    log.Clear();
    {
        ClientCore::CacheSpace fresh;
        fresh.SetSize(10);
        EXPECT_FALSE(fresh.Claim(0, 20, Claimant::kDownload, "Big.bin"));
        clock.Advance(kSecond - kFrame);
        EXPECT_FALSE(fresh.Claim(0, 20, Claimant::kDownload, "Big.bin"));
        EXPECT_FALSE(fresh.Claim(0, 20, Claimant::kDownload, "Big.bin"));
        EXPECT_TRUE(fresh.Claim(0, 1, Claimant::kDownload, "Small.bin"));
        EXPECT_EQ(log.Warnings().size(), 1u);
        clock.Advance(kFrame);
        EXPECT_TRUE(fresh.Claim(0, 1, Claimant::kDownload, "Small.bin"));
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Cache : download of 'Big.bin' refused : the cache would hold 20 bytes, past its size of 10 bytes",
                                                            "Cache : 2 more downloads refused : the cache was full"}));
    }
    // A burst still counted when the game ends is said as its cache goes.
    log.Clear();
    {
        ClientCore::CacheSpace last;
        last.SetSize(10);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(last.Claim(0, 20, Claimant::kDownload, "Big.bin"));
    }
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Cache : download of 'Big.bin' refused : the cache would hold 20 bytes, past its size of 10 bytes",
                                                        "Cache : 2 more downloads refused : the cache was full"}));
}

// A count another program wrote past what any disk holds is counted again from the folder, with a line
// naming the bound; one at the bound is kept, and takes the cache for full; no sum or difference wraps.
TEST(CacheSpaceThreads, ACountPastTheBoundIsCountedAgainAndNoSumWraps)
{
    // The figure docs/Playing.md gives, written out: a count another program wrote is read against it.
    constexpr uint64 kBound = 1ull << 50;
    constexpr uint64 kSize = 1u << 20;
    const struct
    {
        const char* sName;
        uint64 iCount;
        bool bCountedAgain;
    } kCases[] = {
        {"zero", 0, false},
        {"at the bound", kBound, false},
        {"just past it", kBound + 1, true},
        {"the largest", ~uint64(0), true},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.sName);
        const EarlierCache folder(3000);
        const std::string& ledger = folder.sLedger;
        ClientCore::CacheSpace space;
        folder.Start(space, kSize);
        std::ofstream(ledger, std::ios::binary).write(reinterpret_cast<const char*>(&test.iCount), sizeof test.iCount);
        EngineCore::Testing::LogRecorder log;
        uint64 wouldUse = 0;
        const bool fits = space.Replace(0, 100, wouldUse);
        const uint64 kept = test.bCountedAgain ? 3000 : test.iCount;
        EXPECT_EQ(wouldUse, kept + 100);
        EXPECT_EQ(fits, kept + 100 <= kSize);
        EXPECT_EQ(log.CountBeginningWith("Cache : '" + ledger + "' holds a count of " + std::to_string(test.iCount) + " bytes, past the bound of " +
                                         std::to_string(kBound) + " bytes : counted again from the folder (3000 bytes)"),
                  test.bCountedAgain ? 1u : 0u);
        // The largest claim stops at the top instead of wrapping round to a small count.
        EXPECT_FALSE(space.Replace(0, ~uint64(0), wouldUse));
        EXPECT_EQ(wouldUse, ~uint64(0));
        space.Release(~uint64(0));
        EXPECT_EQ(space.GetUsed(), 0u);
    }
}
}
}
