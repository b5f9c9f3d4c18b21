#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheFileHeader.h"
#include "ClientCore/Cache/CacheTransferCallbacks.h"
#include "EngineCore/Kernel/KernelHost.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Tests/Support/CacheTestSupport.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/WaitUntil.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Quorin::Testing
{
namespace
{
using namespace EngineCore;

using CacheManagerTest = CacheTest;
using EngineCore::Testing::LogRecorder;

// A downloaded file as the cache keeps it: its header (naming `contentLength` unless null) and bytes.
void WriteDownloaded(const std::string& path, const char* key, const char* contentLength, const std::string& content)
{
    ClientCore::CacheFileHeader header;
    header.sKey = key;
    if (contentLength)
        header.sContentLength = contentLength;
    Buffer file;
    ASSERT_TRUE(header.Build(file));
    ASSERT_TRUE(file.AddData(uint32(content.size()), content.data()));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(file.SaveToFile(path.c_str()));
}

// `size` bytes stored under `name`.
bool Store(ClientCore::CacheManager& manager, const char* name, uint32 size)
{
    Buffer bytes;
    EXPECT_TRUE(bytes.AddData(size, std::string(size, 'x').data()));
    return manager.StoreBuffer(String(name), bytes);
}

// The bytes of the files in `folder`.
uint64 FolderBytes(const std::string& folder)
{
    uint64 bytes = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        bytes += file.file_size();
    return bytes;
}

// Players sharing a cache of this size store pictures of 100 bytes on disk, prefix included, one each
// a frame, ten frames a second.
constexpr uint64 kSharedSize = 10000;
constexpr uint64 kSharedPicture = 100;
constexpr uint64 kPicturesASecond = 10;

// Player `index`'s game caching into `cache`.
void StartPlayer(ClientCore::CacheManager& player, const std::string& cache, int index)
{
    player.SetCacheFolder(String(cache.c_str()));
    player.SetCurrentGame(String(("http://game.test/Player" + std::to_string(index) + ".kpk").c_str()));
    player.SetMaxStoredSize(kSharedSize);
}

// The players store in turns, frame after frame on `clock`, until neither stores for two seconds; the
// pictures they stored.
uint64 StoreInTurns(ClientCore::CacheManager (&players)[2], FakeClock& clock)
{
    constexpr int64_t kFrame = 1000000 / kPicturesASecond;
    uint64 stored[2] = {0, 0};
    for (uint64 frame = 0, idle = 0; frame < 1000 && idle < 2 * kPicturesASecond; ++frame, clock.Advance(kFrame))
    {
        bool any = false;
        for (int i = 0; i < 2; ++i)
        {
            const std::string name = "Picture" + std::to_string(i) + "_" + std::to_string(stored[i]) + ".map";
            if (Store(players[i], name.c_str(), kSharedPicture - 4))
            {
                ++stored[i];
                any = true;
            }
        }
        idle = any ? 0 : idle + 1;
    }
    return stored[0] + stored[1];
}

TEST_F(CacheManagerTest, AStoredBufferIsWrittenBehindItsPrefixAndServedWithoutIt)
{
    Buffer save;
    ASSERT_TRUE(save.AddData(5, "state"));
    ASSERT_TRUE(pManager->StoreBuffer(String("Save.dat"), save));
    EXPECT_EQ(TempFolder::Read(LocalPath("Save.dat")), "SEC2state");
    EXPECT_EQ(pManager->GetProgress(String("Save.dat"), true), 1.0f);
    EXPECT_EQ(pManager->GetHeaderSize(String("Save.dat")), 4u);
    EXPECT_EQ(ReadThroughFile("Save.dat"), "state");
}

// What the cache holds at once is bound by the cache size: a store past it is refused with a line
// and leaves nothing; replacing a stored file counts only what it adds, and a removed one frees its
// bytes. Files count as they lie on disk, prefix included; memory files count as well.
TEST_F(CacheManagerTest, AGamesStoresAreBoundByTheCacheSize)
{
    EXPECT_EQ(pManager->GetMaxStoredSize(), 100ull << 20);
    pManager->SetMaxStoredSize(24);
    const auto store = [this](const char* name, uint32 size) { return Store(*pManager, name, size); };
    LogRecorder log;
    EXPECT_TRUE(store("A.dat", 10));
    EXPECT_TRUE(store("Quorin@@Cache@@TempB", 6));
    EXPECT_FALSE(store("C.dat", 1));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : refused to store 'C.dat' : the cache would hold 25 bytes, past its size of 24 bytes"), 1u);
    EXPECT_FALSE(std::filesystem::exists(LocalPath("C.dat")));
    EXPECT_EQ(pManager->GetProgress(String("C.dat"), true), -1.0f);
    EXPECT_TRUE(store("A.dat", 5));
    EXPECT_TRUE(store("C.dat", 5));
    EXPECT_EQ(pManager->GetStoredSize(), 24u);
    EXPECT_FALSE(store("D.dat", 1));
    EXPECT_TRUE(pManager->RemoveFile(String("Quorin@@Cache@@TempB")));
    EXPECT_TRUE(store("D.dat", 2));
    // A new game finds the files the last one left; 0 is the default size.
    pManager->SetCurrentGame(Text(kGameURL));
    EXPECT_EQ(pManager->GetStoredSize(), 24u);
    EXPECT_FALSE(store("E.dat", 1));
    pManager->SetMaxStoredSize(0);
    EXPECT_EQ(pManager->GetMaxStoredSize(), 100ull << 20);
    EXPECT_TRUE(store("E.dat", 1000));
}

// The player's clear-cache action deletes the cache's files and leaves the game's entries: the files
// it deleted count no more, also when their entries are stored again or removed later, while the
// memory files the game still holds go on counting. The count stays what the cache holds, and the
// size holds.
TEST_F(CacheManagerTest, ClearingTheFilesUnderTheEntriesKeepsTheCountTrue)
{
    pManager->SetMaxStoredSize(24);
    // 14 bytes on disk, prefix included, and 6 in memory.
    ASSERT_TRUE(Store(*pManager, "A.dat", 10));
    ASSERT_TRUE(Store(*pManager, "Quorin@@Cache@@TempB", 6));
    pManager->EmptyCache();
    EXPECT_FALSE(std::filesystem::exists(LocalPath("A.dat")));
    EXPECT_EQ(pManager->GetStoredSize(), 6u);
    ASSERT_TRUE(Store(*pManager, "C.dat", 10));
    EXPECT_EQ(pManager->GetStoredSize(), 20u);
    EXPECT_TRUE(pManager->RemoveFile(String("A.dat")));
    EXPECT_EQ(pManager->GetStoredSize(), 20u);
    EXPECT_TRUE(Store(*pManager, "A.dat", 0));
    EXPECT_EQ(pManager->GetStoredSize(), 24u);
    EXPECT_FALSE(Store(*pManager, "D.dat", 0));
    EXPECT_TRUE(pManager->RemoveFile(String("Quorin@@Cache@@TempB")));
    EXPECT_EQ(pManager->GetStoredSize(), 18u);
}

// A game that stores until refused, run again and again over the same cache folder: what earlier
// runs left counts, so the folder never holds more than the cache size; a store replacing a file an
// earlier run left counts only what it adds.
TEST_F(CacheManagerTest, TheCacheSizeHoldsAcrossRuns)
{
    const auto folderBytes = [this] { return FolderBytes(oFolder / "Cache"); };
    Buffer picture;
    ASSERT_TRUE(picture.AddData(96, std::string(96, 'p').data()));
    int stored = 0;
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        if (run)
        {
            // The player starts again: a new cache over the same folder.
            oTransfers.Reset(false);
            Memory::Delete(pManager, kMemoryTagCache);
            pManager = QUORIN_NEW(ClientCore::CacheManager, kMemoryTagCache);
            pManager->SetCacheFolder(Text(oFolder / "Cache"));
            pManager->Attach(&oTransfers, pKernel);
            pManager->SetCurrentGame(String(kGameURL));
        }
        pManager->SetMaxStoredSize(1000);
        const int before = stored;
        while (stored < 100 && pManager->StoreBuffer(String(("Picture" + std::to_string(stored) + ".map").c_str()), picture))
            ++stored;
        EXPECT_EQ(stored, 10) << "stored in this run: " << stored - before;
        EXPECT_LE(folderBytes(), 1000u);
        EXPECT_EQ(pManager->GetStoredSize(), folderBytes());
        EXPECT_TRUE(pManager->StoreBuffer(String("Picture0.map"), picture));
    }
}

// A store made while another program holds the lock of the count file waits for it no longer than its
// bound, is refused as a full cache refuses it, and leaves the file it would replace as it was; once the
// lock is free, the store goes through and the count holds it.
TEST_F(CacheManagerTest, AStoreWhileAnotherProgramHoldsTheCountFileIsRefusedAndLeavesTheOldFile)
{
    ASSERT_TRUE(Store(*pManager, "Save.dat", 10));
    const std::string ledger = oFolder / "Cache.space";
    const int holder = open(ledger.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    LogRecorder log;
    std::atomic<int> stored{-1};
    std::thread game([&] { stored = Store(*pManager, "Save.dat", 20); });
    // Without a bound the store waits for the holder: it lets go after the deadline, so that the test
    // ends either way.
    EXPECT_TRUE(WaitUntil([&] { return stored >= 0; }));
    flock(holder, LOCK_UN);
    close(holder);
    game.join();
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : refused to store 'Save.dat' : '" + ledger + "' stayed locked by another program past the " +
                                              std::to_string(ClientCore::CacheSpaceLedger::kLockWaitMilliseconds) + " ms"),
              1u);
    EXPECT_EQ(TempFolder::Read(LocalPath("Save.dat")), "SEC2" + std::string(10, 'x'));
    EXPECT_EQ(pManager->GetStoredSize(), 14u);
    EXPECT_TRUE(Store(*pManager, "Save.dat", 20));
    EXPECT_EQ(pManager->GetStoredSize(), 24u);
}

// A store made while another player takes its brief turn at the count file waits for the turn to end,
// and goes through: only after a wait that ran out do stores skip the wait.
TEST_F(CacheManagerTest, AStoreWaitsOutAnotherPlayersBriefTurnAtTheCountFile)
{
    const std::string ledger = oFolder / "Cache.space";
    const int holder = open(ledger.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    LogRecorder log;
    std::atomic<bool> storing{false};
    std::atomic<int> stored{-1};
    std::thread game([&] {
        storing = true;
        stored = Store(*pManager, "Save.dat", 10);
    });
    // The turn lasts a fifth of the wait, or until the store is over: a store that tries the lock
    // only once finds it taken.
    ASSERT_TRUE(WaitUntil([&] { return storing.load(); }));
    const auto turn = std::chrono::milliseconds(ClientCore::CacheSpaceLedger::kLockWaitMilliseconds / 5);
    const auto end = std::chrono::steady_clock::now() + turn;
    WaitUntil([&] { return stored >= 0 || std::chrono::steady_clock::now() >= end; });
    flock(holder, LOCK_UN);
    close(holder);
    game.join();
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : refused to store 'Save.dat'"), 0u);
    EXPECT_EQ(pManager->GetStoredSize(), 14u);
}

// Two players on one data folder whose count file cannot be used (a folder in its place) keep the count
// alone, each counting the folder again once a second as it stores: together they stop near the size,
// past it by at most what the other stored in the second before, where counts made only at the start
// would let each fill the size alone.
TEST_F(CacheManagerTest, PlayersWithoutACountFileCountTheFolderAgainOnceASecond)
{
    FakeClock clock;
    const std::string cache = oFolder / "Shared";
    std::filesystem::create_directories(cache + ".space");
    LogRecorder log;
    ClientCore::CacheManager players[2];
    for (int i = 0; i < 2; ++i)
        StartPlayer(players[i], cache, i);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : cannot open '" + cache + ".space'"), 2u);
    const uint64 stored = StoreInTurns(players, clock);
    EXPECT_GT(FolderBytes(cache), kSharedSize - kSharedPicture);
    EXPECT_LE(FolderBytes(cache), kSharedSize + kPicturesASecond * kSharedPicture);
    EXPECT_EQ(FolderBytes(cache), stored * kSharedPicture);
    // What one frees, the other sees at its next count, a second later.
    clock.Advance(ClientCore::CacheSpace::kRecountMicroseconds);
    EXPECT_FALSE(Store(players[1], "After.map", kSharedPicture - 4));
    for (uint64 i = 0; i <= kPicturesASecond; ++i)
        EXPECT_TRUE(players[0].RemoveFile(Text("Picture0_" + std::to_string(i) + ".map")));
    EXPECT_FALSE(Store(players[1], "After.map", kSharedPicture - 4));
    clock.Advance(ClientCore::CacheSpace::kRecountMicroseconds);
    EXPECT_TRUE(Store(players[1], "After.map", kSharedPicture - 4));
    // A memory file lies off the folder, and counts at every count of it.
    EXPECT_TRUE(Store(players[1], "Quorin@@Cache@@TempM", uint32(kSharedSize - FolderBytes(cache))));
    clock.Advance(ClientCore::CacheSpace::kRecountMicroseconds);
    EXPECT_FALSE(Store(players[1], "Last.map", 1));
}

// A count file that another program puts in place of the one a player shares (the players started
// after it open that one) is joined within a second, with a line: the players keep the size together.
TEST_F(CacheManagerTest, APlayerWhoseCountFileIsReplacedJoinsTheOneInItsPlace)
{
    FakeClock clock;
    const std::string cache = oFolder / "Shared";
    LogRecorder log;
    ClientCore::CacheManager players[2];
    StartPlayer(players[0], cache, 0);
    std::ofstream(oFolder / "Other.space", std::ios::binary) << std::string(8, '\0');
    std::filesystem::rename(oFolder / "Other.space", cache + ".space");
    StartPlayer(players[1], cache, 1);
    const uint64 stored = StoreInTurns(players, clock);
    EXPECT_EQ(FolderBytes(cache), kSharedSize);
    EXPECT_EQ(stored * kSharedPicture, kSharedSize);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : '" + cache + ".space' is no longer the count file this player opened : counted again from the folder"), 1u);
}

// Two players on one data folder, of one game or of two, keep the cache size together: each counts
// what the other stores and what it frees, and a new game started by either counts what both left.
TEST_F(CacheManagerTest, TwoPlayersOnOneDataFolderKeepTheSizeTogether)
{
    ClientCore::CacheManager other;
    other.SetCacheFolder(Text(oFolder / "Cache"));
    other.SetCurrentGame(String("http://other.test/Other.kpk"));
    pManager->SetMaxStoredSize(40);
    other.SetMaxStoredSize(40);
    LogRecorder log;
    // 14 and 14 bytes on disk, prefixes included.
    EXPECT_TRUE(Store(*pManager, "A.dat", 10));
    EXPECT_TRUE(Store(other, "B.dat", 10));
    EXPECT_EQ(pManager->GetStoredSize(), 28u);
    EXPECT_EQ(other.GetStoredSize(), 28u);
    EXPECT_FALSE(Store(*pManager, "C.dat", 9));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : refused to store 'C.dat' : the cache would hold 41 bytes, past its size of 40 bytes"), 1u);
    EXPECT_TRUE(Store(other, "D.dat", 8));
    EXPECT_FALSE(Store(*pManager, "C.dat", 0));
    EXPECT_TRUE(other.RemoveFile(String("B.dat")));
    EXPECT_TRUE(Store(*pManager, "C.dat", 10));
    EXPECT_EQ(other.GetStoredSize(), 40u);
    // A game started again over the folder finds both players' files.
    pManager->SetCurrentGame(Text(kGameURL));
    EXPECT_EQ(other.GetStoredSize(), 40u);
    EXPECT_FALSE(Store(other, "E.dat", 0));
}

// A copy to a local file that the cache may not make (a downloaded file, no local copies allowed)
// reads as failed, also after an earlier copy of the same file went through.
TEST_F(CacheManagerTest, ACopyThatIsNotMadeReadsAsFailed)
{
    pManager->SetRevalidate(false);
    WriteDownloaded(LocalPath("Down.txt"), "Down.txt", "4", "data");
    pManager->SetCurrentGame(Text(kGameURL));
    ASSERT_TRUE(WaitForProgress("Down.txt", 1.0f));
    const String target = Text("file://" + (oFolder / "Out/Down.txt"));
    EXPECT_FALSE(pManager->SendFile(String("Down.txt"), target));
    EXPECT_EQ(pManager->GetSendProgress(String("Down.txt")), -2.0f);
    oTransfers.bAllowLocalCopy = true;
    EXPECT_TRUE(pManager->SendFile(String("Down.txt"), target));
    EXPECT_EQ(pManager->GetSendProgress(String("Down.txt")), 1.0f);
    oTransfers.bAllowLocalCopy = false;
    EXPECT_FALSE(pManager->SendFile(String("Down.txt"), target));
    EXPECT_EQ(pManager->GetSendProgress(String("Down.txt")), -2.0f);
}

TEST_F(CacheManagerTest, LocalSourcesStayInsideTheGameFolders)
{
    oFolder.Write("Local/Here.txt", "here");
    const struct
    {
        const char* sURL;
        float fProgress;
    } cases[] = {
        {"file://Local/Here.txt", 1.0f},
        {"Local/Here.txt", 1.0f},
        {"file:///etc/hostname", -1.0f},
        {"file://../outside.txt", -1.0f},
        {"file://Local/../../outside.txt", -1.0f},
    };
    for (const auto& c : cases)
    {
        pManager->AddFile(String(c.sURL), String(c.sURL), String(), String(), nullptr, nullptr, nullptr, false, false);
        // A plain file is ready once the file manager has preloaded it.
        EXPECT_TRUE(MainThreadUntil([&] { return pManager->GetProgress(String(c.sURL), true) == c.fProgress; })) << c.sURL;
    }
    // A plain local file is never the cache's to delete.
    EXPECT_TRUE(pManager->RemoveFile(String("Local/Here.txt")));
    EXPECT_TRUE(std::filesystem::exists(oFolder / "Local/Here.txt"));
    EXPECT_EQ(oTransfers.GetRequestCount(), 0);
}

TEST_F(CacheManagerTest, ACopyToAFileTargetStaysInsideTheGameFolders)
{
    // Outside the game's folders, yet the test's own: nothing is left behind for the next run.
    const TempFolder outside;
    Buffer save;
    ASSERT_TRUE(save.AddData(2, "ok"));
    ASSERT_TRUE(pManager->StoreBuffer(String("Copy.dat"), save));
    EXPECT_FALSE(pManager->SendFile(String("Copy.dat"), Text("file://" + (outside / "escape.dat"))));
    EXPECT_FALSE(std::filesystem::exists(outside / "escape.dat"));
    // A folder of the game's that links elsewhere is not written through.
    std::filesystem::create_directory_symlink(outside.Path(), oFolder / "Linked");
    EXPECT_FALSE(pManager->SendFile(String("Copy.dat"), Text("file://" + (oFolder / "Linked/escape.dat"))));
    EXPECT_FALSE(std::filesystem::exists(outside / "escape.dat"));
    EXPECT_TRUE(pManager->SendFile(String("Copy.dat"), Text("file://" + (oFolder / "Out/Copy.dat"))));
    EXPECT_EQ(TempFolder::Read(oFolder / "Out/Copy.dat"), "ok");
}

// A local file read into a memory file (a document a script receives) is opened from its folder
// without following links and only when it is a regular file: a link to a file elsewhere, a path
// through a linked folder and a FIFO give nothing (and never wait), a regular file its bytes.
TEST_F(CacheManagerTest, AMemoryFileReadsOnlyARegularFileReachedWithoutLinks)
{
    const TempFolder outside;
    const std::string secret = outside.Write("secret.xml", "secret");
    oFolder.Write("Local/Own.xml", "own");
    std::filesystem::create_symlink(secret, oFolder / "Local/Link.xml");
    std::filesystem::create_directory_symlink(outside.Path(), oFolder / "Linked");
    ASSERT_EQ(mkfifo((oFolder / "Local/Fifo.xml").c_str(), 0600), 0);
    const struct
    {
        const char* pURL;
        const char* pContent;
    } cases[] = {{"file://Local/Own.xml", "own"}, {"file://Local/Link.xml", ""}, {"file://Linked/secret.xml", ""}, {"file://Local/Fifo.xml", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pURL);
        const String name((std::string(KernelHost::kTemporaryCacheMarker) + "/doc.xml").c_str());
        pManager->RemoveFile(name);
        ASSERT_TRUE(pManager->StoreBuffer(name, Buffer()));
        pManager->AddFile(name, String(c.pURL), String(), String(), nullptr, nullptr, nullptr, false, false);
        ClientCore::CacheFileEntry* entry = pManager->Find(name);
        ASSERT_NE(entry, nullptr);
        const Buffer* content = entry->GetBufferCount() ? entry->GetBufferAt(0) : nullptr;
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(content->GetData()), content->GetDataSize()), c.pContent);
    }
}

TEST_F(CacheManagerTest, AStoredNameNeverPicksAFileOfItsOwn)
{
    oFolder.Write("Trust.pem", "trusted");
    Buffer bytes;
    ASSERT_TRUE(bytes.AddData(6, "forged"));
    String withNul("Save.dat");
    withNul.AddData(6, "x\0.pem");
    const String names[] = {Text("file://" + (oFolder / "Trust.pem")), String("file://Trust.pem"), String("file:Trust.pem"),
                            String("http://host/Trust.pem"), String("../Trust.pem"), Text(oFolder / "Trust.pem"),
                            String("Cache/../../Trust.pem"), withNul};
    FakeClock clock;
    LogRecorder log;
    for (const String& name : names)
    {
        SCOPED_TRACE(name.GetBuffer());
        EXPECT_FALSE(pManager->StoreBuffer(name, bytes));
        EXPECT_EQ(pManager->Find(name), nullptr);
    }
    EXPECT_EQ(TempFolder::Read(oFolder / "Trust.pem"), "trusted");
    EXPECT_FALSE(std::filesystem::exists(oFolder / "Cache"));
    // A script that repeats them at every store is told once, then how many more, once a second.
    clock.Advance(ClientCore::CacheWarnings::kCountMicroseconds);
    EXPECT_FALSE(pManager->StoreBuffer(names[0], bytes));
    const std::string refused = std::string("Cache : refused to store '") + names[0].GetBuffer() + "' : not a cache file name";
    EXPECT_EQ(LogRecorder::Warnings(), (std::vector<std::string>{refused, "Cache : 7 more stores refused : not a cache file name", refused}));
}

TEST_F(CacheManagerTest, ThePlayersSettingsAreOutOfTheCachesReach)
{
    // Even a settings folder put inside the data folder is neither read nor written through the cache.
    System::SetSettingsFolder(Text(oFolder / "Settings"));
    oFolder.Write("Settings/QelClient.cfg", "kept");
    Buffer save;
    ASSERT_TRUE(save.AddData(6, "forged"));
    ASSERT_TRUE(pManager->StoreBuffer(String("Copy.dat"), save));
    EXPECT_FALSE(pManager->SendFile(String("Copy.dat"), Text("file://" + (oFolder / "Settings/QelClient.cfg"))));
    EXPECT_FALSE(pManager->SendFile(String("Copy.dat"), String("file://Settings/PluginTrustStore.pem")));
    pManager->AddFile(String("Config.txt"), String("file://Settings/QelClient.cfg"), String(), String(), nullptr, nullptr, nullptr, false, false);
    EXPECT_EQ(pManager->GetProgress(String("Config.txt"), true), -1.0f);
    System::SetSettingsFolder(String());
    EXPECT_EQ(TempFolder::Read(oFolder / "Settings/QelClient.cfg"), "kept");
    EXPECT_FALSE(std::filesystem::exists(oFolder / "Settings/PluginTrustStore.pem"));
}

TEST_F(CacheManagerTest, AFailedStoreKeepsTheOldFileAndSaysSo)
{
    Buffer old;
    ASSERT_TRUE(old.AddData(3, "old"));
    ASSERT_TRUE(pManager->StoreBuffer(String("Save.dat"), old));
    const std::string before = TempFolder::Read(LocalPath("Save.dat"));
    // The disk takes no more than 16 bytes in a file: the new file is cut short as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    Buffer longer;
    ASSERT_TRUE(longer.AddData(40, "a new state that no longer fits the disk"));
    const bool stored = pManager->StoreBuffer(String("Save.dat"), longer);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(stored);
    EXPECT_EQ(TempFolder::Read(LocalPath("Save.dat")), before);
    EXPECT_NE(pManager->GetProgress(String("Save.dat"), true), 1.0f);
    // Nothing is left beside it.
    uint32 files = 0;
    for (const auto& item : std::filesystem::directory_iterator(oFolder / "Cache"))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

// A file on disk holds when its header does; one whose header names a length holds only at that length.
TEST_F(CacheManagerTest, ACacheFileOnDiskHoldsWhenItsHeaderDoes)
{
    pManager->SetRevalidate(false);
    Buffer save;
    ASSERT_TRUE(save.AddData(5, "state"));
    ASSERT_TRUE(pManager->StoreBuffer(String("Save.dat"), save));
    WriteDownloaded(LocalPath("Download.txt"), "Download.txt", "4", "data");
    WriteDownloaded(LocalPath("Chunked.txt"), "Chunked.txt", nullptr, "data");
    {
        std::ofstream counted(LocalPath("Counted.dat"), std::ios::binary);
        counted << std::string("SEC3\x05\0\0\0state", 13);
        std::ofstream empty(LocalPath("Empty.dat"), std::ios::binary);
        empty << "SEC2";
    }
    struct Case
    {
        const char* pKey;
        bool bCut;
        float fProgress;
    };
    const Case cases[] = {
        {"Save.dat", false, 1.0f},
        {"Download.txt", false, 1.0f},
        {"Download.txt", true, -1.0f},
        // No length to check against: a chunked download and a stored buffer were each renamed into
        // place whole, and hold.
        {"Chunked.txt", false, 1.0f},
        {"Empty.dat", false, 1.0f},
        // A stored buffer of an earlier player's cache, with its length.
        {"Counted.dat", false, 1.0f},
        {"Counted.dat", true, -1.0f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.pKey) + (test.bCut ? " cut" : ""));
        if (test.bCut)
            std::filesystem::resize_file(LocalPath(test.pKey), std::filesystem::file_size(LocalPath(test.pKey)) - 1);
        // A new game's table finds the files on disk again.
        pManager->SetCurrentGame(Text(kGameURL));
        EXPECT_EQ(pManager->GetProgress(String(test.pKey), false), test.fProgress);
        if (std::string(test.pKey) == "Counted.dat" && !test.bCut)
        {
            EXPECT_EQ(ReadThroughFile("Counted.dat"), "state");
        }
    }
}

TEST_F(CacheManagerTest, ACachedFileOnDiskCountsAsCompleteOnlyWithoutRevalidation)
{
    WriteDownloaded(LocalPath("Old.txt"), "Old.txt", "3", "old");

    pManager->SetRevalidate(true);
    EXPECT_EQ(pManager->GetProgress(String("Old.txt"), true), -1.0f);
    pManager->SetRevalidate(false);
    pManager->SetCurrentGame(Text(kGameURL));
    ASSERT_TRUE(WaitForProgress("Old.txt", 1.0f));
    EXPECT_EQ(ReadThroughFile("Old.txt"), "old");
}

TEST_F(CacheManagerTest, SendingAnIncompleteEntryMakesNoRequest)
{
    EXPECT_EQ(pManager->GetProgress(String("Never.txt"), true), -1.0f);
    EXPECT_FALSE(pManager->SendFile(String("Never.txt"), String("http://example.test/up")));
    EXPECT_EQ(oTransfers.GetRequestCount(), 0);
}

TEST_F(CacheManagerTest, DataCallbackAnswers)
{
    pManager->GetProgress(String("Edge.txt"), true);
    ClientCore::CacheFileEntry* entry = pManager->Find(String("Edge.txt"));
    ASSERT_NE(entry, nullptr);
    const uint8 bytes[4] = {1, 2, 3, 4};
    entry->AddFlags(ClientCore::CacheFileEntry::kFlagPaused);
    EXPECT_EQ(ClientCore::CacheTransferCallbacks::OnDownloadData(bytes, 2, 4, false, String(), entry, pManager), -256);
    EXPECT_EQ(ClientCore::CacheTransferCallbacks::OnDownloadData(bytes, 2, 4, true, String(), entry, pManager), 0);
    entry->AddFlags(ClientCore::CacheFileEntry::kFlagDropped);
    EXPECT_EQ(ClientCore::CacheTransferCallbacks::OnDownloadData(bytes, 2, 4, false, String(), entry, pManager), 0);
    EXPECT_EQ(entry->GetReceived(), 0);
}

TEST_F(CacheManagerTest, StreamsAreServedFromMemoryWithinTheReadersRoom)
{
    using Callbacks = ClientCore::CacheTransferCallbacks;
    pManager->AddFile(String("Music/Song.ogg"), String("http://example.test/Song.ogg"), String(), String(), nullptr, nullptr, nullptr, true, false);
    oTransfers.Reset(false);
    ClientCore::CacheFileEntry* entry = pManager->Find(String("Music/Song.ogg"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->GetKind(), ClientCore::CacheFileEntry::kKindStream);
    const std::string first = "0123456789";
    Callbacks::OnDownloadData(reinterpret_cast<const uint8*>(first.data()), int32(first.size()), 40, false, String(), entry, pManager);

    // Too little room: nothing moves, the size is told all the same.
    String path("Music/Song.ogg");
    Buffer small;
    ASSERT_TRUE(small.Reserve(FileManager::kStreamWindow));
    ASSERT_TRUE(small.AddData(FileManager::kStreamWindow - Callbacks::kMinimumStreamRoom, nullptr));
    float progress = 0.0f;
    uint32 offset = 0, size = 0;
    ASSERT_TRUE(Callbacks::OnFileOpen(path, small, progress, offset, size, pManager));
    EXPECT_EQ(small.GetDataSize(), FileManager::kStreamWindow - Callbacks::kMinimumStreamRoom);
    EXPECT_EQ(size, 40u);

    // A path under folders that are not part of the key still finds it.
    String nested("Some/Where/Music/Song.ogg");
    Buffer reader;
    progress = 0.0f;
    ASSERT_TRUE(Callbacks::OnFileOpen(nested, reader, progress, offset, size, pManager));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.GetData()), reader.GetDataSize()), first);

    // Once the reader closed, bytes are counted but no longer kept.
    Callbacks::OnFileClose(String("Music/Song.ogg"), pManager);
    Callbacks::OnDownloadData(reinterpret_cast<const uint8*>(first.data()), int32(first.size()), 40, false, String(), entry, pManager);
    EXPECT_EQ(entry->GetReceived(), 20);
    MutexLock lock(entry->GetLock());
    EXPECT_FALSE(entry->HasBufferedBytes());
}
}
}
