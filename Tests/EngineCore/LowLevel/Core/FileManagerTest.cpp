/*
 * Drives a FileManager through mounted packs, preloads, queued writes, streams and cache file
 * checks, using real files in a temporary folder. The fixture registers its manager in
 * CoreServices, so that File reaches the same one. Requests are made on the test's thread, a
 * worker does the disk work, and finished preloads and writes show up as Update runs, which is why
 * the tests poll through UpdateUntil. Streams are instead drained from the File itself, under its
 * lock. Cached bytes, failure marks and recorded warnings then tell how a request ended.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "Tests/Support/HeldFifo.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PakFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Entry = FileManager::FileEntry;

// An upper limit for the waits, not a delay: a wait ends as soon as its condition holds, and only
// a failing test spends the whole time.
constexpr auto kTimeout = std::chrono::seconds(10);

std::string Text(const Buffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()); }
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file manager of its own, reachable the way the engine reaches it, with packs and files in a
// temporary folder.
class FileManagerTest : public ::testing::Test
{
protected:
    FileManagerTest() : pManager(new (QUORIN_HERE) FileManager()) { CoreServices::SetFileManager(pManager); }
    ~FileManagerTest() override
    {
        // The services keep bare pointers, so both are cleared for the next test. That covers the
        // root path too, which points at a String local to a test and would dangle if an assertion
        // left that test early.
        delete pManager;
        CoreServices::SetFileManager(nullptr);
        CoreServices::SetRootPath(nullptr);
    }

    // Returns the full path, which most tests then use as the file's key. A name may contain
    // folders, as in "Meshes/disk.msh"; they are created first.
    std::string WriteDisk(const std::string& name, const Bytes& bytes)
    {
        const std::string path = oFolder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, bytes);
        return path;
    }

    // Writes the pack, opens it and mounts it under `prefix`.
    PakFile* Mount(const std::string& name, const std::vector<PakEntrySpec>& entries, const char* prefix = "", const Bytes* packBytes = nullptr)
    {
        // When packBytes is given it is written as it stands and the entries are ignored. Tests
        // use this for a damaged pack and for one built with another codec.
        const std::string path = WriteDisk(name, packBytes ? *packBytes : BuildPack(PackOptions(6), entries));
        PakFile* pak = new (QUORIN_HERE) PakFile();
        if (!pak->Open(String(path.c_str()), false, nullptr, String("gam"), 0, nullptr, false))
        {
            ADD_FAILURE() << "cannot open " << path;
            // A pack that did not open has not been added to the manager, so it is released here;
            // the caller gets null.
            delete pak;
            return nullptr;
        }
        pak->SetMountPrefix(String(prefix));
        pak->SetReadable(true);
        EXPECT_TRUE(pManager->AddPakFile(pak));
        return pak;
    }

    // Runs the main-thread step until `done` holds; false after the timeout.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        // Each round runs Update once and then asks the condition, so a condition that already
        // holds still costs one Update. The yield between rounds gives the worker a chance to run.
        const auto end = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < end)
        {
            pManager->Update();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // True means that the request was taken and has left the queue, not that the file loaded: a
    // missing file also ends this way, with a failure mark. Tests that care ask IsFileLoaded or
    // HasFileLoadFailed afterwards.
    bool Preload(const std::string& path)
    {
        const String key(path.c_str());
        return pManager->PreloadFile(key) && UpdateUntil([&] { return !pManager->IsFilePreloading(key); });
    }

    // A count of 0 reads from the offset to the end. Without a cache budget the read also takes
    // the file out of the table, so a second call for the same path would fail.
    std::string LoadedText(const std::string& path, uint32 offset = 0, uint32 count = 0)
    {
        Buffer out;
        EXPECT_TRUE(pManager->GetLoadedFileData(String(path.c_str()), out, offset, count)) << path;
        return Text(out);
    }

    Testing::TempFolder oFolder;
    FileManager* pManager;
};

// Packs and paths, answered on the main thread.
using FileManagerPacks = FileManagerTest;
// Everything that goes through the worker.
using FileManagerThreads = FileManagerTest;

// The prefix a pack is mounted under, the path asked for, and the path the pack then looks up; a
// null pSeen means that the pack does not answer.
struct PrefixCase
{
    const char* pPrefix;
    const char* pPath;
    const char* pSeen;
};

TEST(FileManagerPrefix, APrefixedPackAnswersOnlyPathsHoldingItsFolder)
{
    // The prefix must match a whole folder name, at any depth. "x/A/b.png" leaves "b.png", while
    // "x/AB/b.png" does not match. In "Ax/A/c" the search has to pass over the "A" that only
    // begins a longer name, and "x/A" has nothing behind the folder to look up.
    const PrefixCase cases[] = {
        {"", "b.png", "b.png"},       {"", "x/A/b.png", "x/A/b.png"}, {"A", "x/A/b.png", "b.png"}, {"A", "A/b.png", "b.png"},
        {"A", "b.png", nullptr},      {"A", "x/AB/b.png", nullptr},   {"A", "Ax/A/c", "c"},        {"A", "x/A", nullptr},
    };
    for (const PrefixCase& test : cases)
    {
        PakFile pak;
        pak.SetMountPrefix(String(test.pPrefix));
        const char* seen = FileManager::GetPathInPakFile(pak, test.pPath);
        if (!test.pSeen)
            EXPECT_EQ(seen, nullptr) << test.pPrefix << " " << test.pPath;
        else
            EXPECT_STREQ(seen, test.pSeen) << test.pPrefix << " " << test.pPath;
    }
}

TEST_F(FileManagerPacks, TheNewestPackAnswersFirstAndUnmountingUncoversTheOlder)
{
    PakFile* older = Mount("old.kpk", {{"a.txt", BytesOf("old a")}, {"only-old.txt", BytesOf("o")}});
    PakFile* newer = Mount("new.kpk", {{"a.txt", BytesOf("new a")}});
    ASSERT_TRUE(older && newer);
    ASSERT_EQ(pManager->GetPakFileCount(), 2u);
    // Packs are counted in mounting order, so the newest has the highest index; lookups therefore
    // have to go from the end to the front.
    EXPECT_EQ(pManager->GetPakFileAt(1), newer);

    // Takes its own copy of the path, because the load may rewrite the path it is given. An offset
    // and a count of 0 ask for the whole file.
    const auto load = [&](const char* path) {
        String seen(path);
        Buffer out;
        uint32 total = 0;
        return pManager->LoadFileFromPakFiles(seen, out, &total, 0, 0) ? Text(out) : std::string("<none>");
    };
    EXPECT_EQ(load("a.txt"), "new a");
    EXPECT_EQ(load("only-old.txt"), "o");
    EXPECT_EQ(load("missing.txt"), "<none>");
    // The answer is the CRC of the entry and not a plain yes, with 0 for a path that no pack
    // holds. The CRCs of the two packs differ, as checked next, so the value also tells which pack
    // answered.
    EXPECT_EQ(pManager->IsFileInPakFiles(String("a.txt")), newer->GetFileCRC(String("a.txt")));
    EXPECT_NE(newer->GetFileCRC(String("a.txt")), older->GetFileCRC(String("a.txt")));
    EXPECT_EQ(pManager->IsFileInPakFiles(String("missing.txt")), 0u);
    // What an entry unpacks to is known before it is unpacked: readers pay for it first.
    EXPECT_EQ(pManager->GetUnpackedSizeInPakFiles(String("a.txt")), 5u);
    EXPECT_EQ(pManager->GetUnpackedSizeInPakFiles(String("only-old.txt")), 1u);
    EXPECT_EQ(pManager->GetUnpackedSizeInPakFiles(String("missing.txt")), 0u);

    // Closing a pack unmounts it.
    delete newer;
    // The entry of the newer pack had only covered the older one, so the same path now gives the
    // older text without mounting anything again.
    EXPECT_EQ(pManager->GetPakFileCount(), 1u);
    EXPECT_EQ(load("a.txt"), "old a");
}

TEST_F(FileManagerPacks, APrefixedPackServesThePathItSeesAndLetsOlderPacksAnswerTheRest)
{
    Mount("base.kpk", {{"b.png", BytesOf("base b")}, {"x/A/c.png", BytesOf("base c")}});
    Mount("mod.kpk", {{"b.png", BytesOf("mod b")}}, "A");

    String path("x/A/b.png");
    Buffer out;
    uint32 total = 0;
    // The path is both input and output: the load replaces "x/A/b.png" with "b.png", the name
    // under which the pack knows the file. This is why the test sets the path anew before each
    // later load.
    ASSERT_TRUE(pManager->LoadFileFromPakFiles(path, out, &total, 0, 0));
    EXPECT_EQ(Text(out), "mod b");
    EXPECT_STREQ(path.GetBuffer(), "b.png");
    EXPECT_EQ(total, 5u);

    // The prefixed pack does not answer a path outside its folder, nor one it lacks.
    path = "b.png";
    ASSERT_TRUE(pManager->LoadFileFromPakFiles(path, out, &total, 0, 0));
    EXPECT_EQ(Text(out), "base b");
    path = "x/A/c.png";
    ASSERT_TRUE(pManager->LoadFileFromPakFiles(path, out, &total, 0, 0));
    EXPECT_EQ(Text(out), "base c");
    // A pack mounted without a prefix sees the path unchanged, so nothing is cut off here,
    // although the path does contain the other pack's folder.
    EXPECT_STREQ(path.GetBuffer(), "x/A/c.png");
}

TEST_F(FileManagerPacks, OpenForLoadFindsAFileInsideAMountedPack)
{
    Mount("game.kpk", {{"Models/m.bin", TextLikeBytes(20000, 3)}}, "Data");
    // The same name on disk loses to the pack.
    WriteDisk("Models/m.bin", BytesOf("disk"));

    File file;
    ASSERT_TRUE(file.OpenForLoad("Data/Models/m.bin"));
    EXPECT_EQ(ToBytes(file), TextLikeBytes(20000, 3));
    // GetPath gives the name inside the pack, with the mount prefix removed, whereas
    // GetRequestedPath keeps what the caller asked for.
    EXPECT_STREQ(file.GetPath().GetBuffer(), "Models/m.bin");
    EXPECT_STREQ(file.GetRequestedPath().GetBuffer(), "Data/Models/m.bin");
    EXPECT_NE(File::ExistsInPakFiles("Data/Models/m.bin"), 0u);
    // Without the "Data" folder in front, the path does not concern this pack, although
    // "Models/m.bin" is exactly its entry's name.
    EXPECT_EQ(File::ExistsInPakFiles("Models/m.bin"), 0u);

    File missing;
    EXPECT_FALSE(missing.OpenForLoad("Data/Models/none.bin"));
    EXPECT_FALSE(missing.IsOpen());
}

// Reports success and supplies three bytes, yet names a path that does not exist. The test below
// expects the file's own text, so neither the bytes nor the name may survive in the opened file.
bool RenameToMissing(String& path, Buffer& file, float&, uint32&, uint32&, void*)
{
    path = "/nonexistent/quorin/cache.bin";
    return file.AddData(3, "cb!");
}

TEST_F(FileManagerPacks, ACallbackNamingAMissingFileLeavesTheOpenToTheDisk)
{
    const std::string path = WriteDisk("f.bin", BytesOf("disk"));
    File::SetOpenFileCallback(&RenameToMissing, nullptr);
    File file;
    const bool opened = file.OpenForLoad(path.c_str());
    // Cleared before the first assertion, since the callback is global: an assertion that ends the
    // test early would otherwise leave it installed for the tests that follow.
    File::SetOpenFileCallback(nullptr, nullptr);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Text(file), "disk");
    EXPECT_STREQ(file.GetPath().GetBuffer(), path.c_str());
}

TEST_F(FileManagerThreads, APreloadedFileIsServedFromMemoryOnce)
{
    const std::string disk = WriteDisk("Meshes/disk.msh", BytesOf("disk bytes"));
    Mount("game.kpk", {{"Meshes/packed.msh", TextLikeBytes(70000, 9)}});

    ASSERT_TRUE(Preload(disk));
    ASSERT_TRUE(Preload("Meshes/packed.msh"));
    EXPECT_TRUE(pManager->IsFileLoaded(String(disk.c_str())));
    EXPECT_TRUE(pManager->IsFileLoaded(String("Meshes/packed.msh")));
    EXPECT_FALSE(pManager->HasFileLoadFailed(String("Meshes/packed.msh")));

    // Served from the table even once the disk has changed; without a budget, only once.
    WriteFile(disk, BytesOf("changed"));
    File file;
    ASSERT_TRUE(file.OpenForLoad(disk.c_str()));
    EXPECT_EQ(Text(file), "disk bytes");
    EXPECT_FALSE(pManager->IsFileLoaded(String(disk.c_str())));
    // The first open used up the preloaded copy, so this one has to go to the disk and sees the
    // new text.
    ASSERT_TRUE(file.OpenForLoad(disk.c_str()));
    EXPECT_EQ(Text(file), "changed");

    // Reads 4 bytes at offset 69990 of 70000, a range in the middle of the data. Even such a
    // partial read uses the file up when there is no budget.
    EXPECT_EQ(LoadedText("Meshes/packed.msh", 69990, 4), std::string(reinterpret_cast<const char*>(TextLikeBytes(70000, 9).data()) + 69990, 4));
    EXPECT_FALSE(pManager->IsFileLoaded(String("Meshes/packed.msh")));
    EXPECT_EQ(pManager->GetCachedBytes(), 0u);
}

// A size of kSizeNotFound means that no file is written at all, which makes the missing file just
// another row of the table.
struct FailureCase
{
    const char* pName;
    uint32 iSize;
    bool bLoads;
};

TEST_F(FileManagerThreads, MissingEmptyAndOversizedFilesAreReportedFailed)
{
    // The limit itself is excluded: a file of exactly kSingleFileLimit bytes is refused, and one
    // byte less loads. An empty file counts as a failure too.
    const FailureCase cases[] = {
        {"missing.bin", FileManager::kSizeNotFound, false},
        {"empty.bin", 0, false},
        {"limit.bin", FileManager::kSingleFileLimit, false},
        {"below.bin", FileManager::kSingleFileLimit - 1, true},
    };
    for (const FailureCase& test : cases)
    {
        const std::string path = oFolder / test.pName;
        if (test.iSize != FileManager::kSizeNotFound)
            WriteFile(path, Bytes(test.iSize, 0x5A));
        const String key(path.c_str());
        ASSERT_TRUE(pManager->PreloadFile(key)) << test.pName;
        // Holds however fast the worker is, since a finished load is delivered by Update and none
        // has run since the request.
        EXPECT_TRUE(pManager->IsFilePreloading(key));
        ASSERT_TRUE(UpdateUntil([&] { return !pManager->IsFilePreloading(key); })) << test.pName;
        EXPECT_EQ(pManager->IsFileLoaded(key), test.bLoads) << test.pName;
        // Loaded and failed are exact opposites once the request has left the queue; a caller that
        // polls sees one of the two.
        EXPECT_EQ(pManager->HasFileLoadFailed(key), !test.bLoads) << test.pName;
    }
    // A new request clears the old failure until it fails again.
    const String missing((oFolder / "missing.bin").c_str());
    // The mark from the loop is still set at this point. The request alone must remove it, before
    // any Update, so that a caller does not take the old failure for the new result.
    ASSERT_TRUE(pManager->PreloadFile(missing));
    EXPECT_FALSE(pManager->HasFileLoadFailed(missing));
    ASSERT_TRUE(UpdateUntil([&] { return pManager->HasFileLoadFailed(missing); }));
    // Returns whether there was a mark to clear, so the second call gives false.
    EXPECT_TRUE(pManager->ClearFileLoadFailed(missing));
    EXPECT_FALSE(pManager->ClearFileLoadFailed(missing));
}

TEST_F(FileManagerThreads, AnEntryNoPackDeliversIsAFailedLoad)
{
    Bytes pack = BuildPack(PackOptions(6), {{"broken.bin", TextLikeBytes(5000, 4)}});
    // Damages the last byte of the pack. The pack still has to mount, so that the failure comes
    // from reading the entry and not from a path nobody knows.
    pack.back() ^= 0xFF;
    Mount("broken.kpk", {}, "", &pack);

    const String key("broken.bin");
    ASSERT_TRUE(Preload("broken.bin"));
    EXPECT_FALSE(pManager->IsFileLoaded(key));
    EXPECT_TRUE(pManager->HasFileLoadFailed(key));
    Buffer out;
    EXPECT_FALSE(pManager->GetLoadedFileData(key, out, 0, 0));
}

TEST_F(FileManagerThreads, KeysDropTheRootFolderAndAMissingFolderIsSkipped)
{
    const String root((oFolder.Path() + "/").c_str());
    // The service is given the address of root, so root has to outlive its use; it is reset at the
    // end of the test, before the String goes away.
    CoreServices::SetRootPath(&root);
    WriteDisk("a.msh", BytesOf("flat"));

    // Found at the root folder followed by the text after the key's first folder.
    ASSERT_TRUE(Preload("Meshes/a.msh"));
    // The file was requested as "Meshes/a.msh" and is found here by its full path: both lose the
    // root folder and become the same key. The bytes came from "a.msh" directly in the root
    // folder.
    const std::string full = oFolder / "Meshes/a.msh";
    EXPECT_TRUE(pManager->IsFileLoaded(String(full.c_str())));
    EXPECT_EQ(LoadedText(full), "flat");
    EXPECT_STREQ(FileManager::GetRelativePath(String(full.c_str())).GetBuffer(), "Meshes/a.msh");
    CoreServices::SetRootPath(nullptr);
}

TEST_F(FileManagerThreads, WithABudgetTheLeastReadFileIsEvicted)
{
    // With a budget, files stay in the table after being read. Here a and b take 2000 of 3000
    // bytes; adding c with 1500 would make 3500, so one of them has to go.
    pManager->SetCacheBudget(3000);
    const std::string a = WriteDisk("a.bin", Bytes(1000, 'a'));
    const std::string b = WriteDisk("b.bin", Bytes(1000, 'b'));
    const std::string c = WriteDisk("c.bin", Bytes(1500, 'c'));
    ASSERT_TRUE(Preload(a));
    ASSERT_TRUE(Preload(b));
    EXPECT_EQ(pManager->GetCachedBytes(), 2000u);

    EXPECT_EQ(LoadedText(a, 0, 3), "aaa");
    // A read from offset 998 to the end of 1000 bytes gives the last 2. Partial reads count as
    // full uses, so a now stands at two and b, read next, at one.
    EXPECT_EQ(LoadedText(a, 998), "aa");
    EXPECT_EQ(LoadedText(b).size(), 1000u);
    Buffer out;
    // The offset lies past the end of the 1000 bytes. Such a read fails and does not count as a
    // use, which is why the count below is still 2.
    EXPECT_FALSE(pManager->GetLoadedFileData(String(a.c_str()), out, 1001, 0));
    EXPECT_EQ(pManager->FindLoadedFile(String(a.c_str()))->iUseCount, 2u);

    ASSERT_TRUE(Preload(c));
    EXPECT_TRUE(pManager->IsFileLoaded(String(a.c_str())));
    EXPECT_FALSE(pManager->IsFileLoaded(String(b.c_str())));
    EXPECT_TRUE(pManager->IsFileLoaded(String(c.c_str())));
    // b had the fewest reads and was dropped: 1000 for a and 1500 for c remain.
    EXPECT_EQ(pManager->GetCachedBytes(), 2500u);

    // Preloading a loaded file loads it afresh.
    WriteFile(a, Bytes(10, 'A'));
    // The old 1000 bytes of a must be released when the new 10 arrive; the total is then 1500 + 10
    // = 1510.
    ASSERT_TRUE(Preload(a));
    EXPECT_EQ(LoadedText(a), std::string(10, 'A'));
    EXPECT_EQ(pManager->GetCachedBytes(), 1510u);

    // Mounting a pack drops everything loaded.
    Mount("p.kpk", {{"z", BytesOf("z")}});
    EXPECT_FALSE(pManager->IsFileLoaded(String(c.c_str())));
    EXPECT_EQ(pManager->GetCachedBytes(), 0u);
}

TEST_F(FileManagerThreads, PreloadsQueueOnceAndCancelledOnesGiveTheirSlotsBack)
{
    // A write pending on the head's path keeps the worker from looking the head up, so nothing is
    // delivered, and no file behind it becomes current, until the test lets the head go.
    const String head(WriteDisk("head", Bytes(50, 'h')).c_str());
    // A write that is queued but not marked ready stays pending until it is cancelled, which makes
    // it a dependable way to hold the worker at this path.
    ASSERT_TRUE(pManager->QueueFileWrite(head));
    ASSERT_TRUE(pManager->PreloadFile(head));
    constexpr uint32 kSize = 100;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(WriteDisk("f" + std::to_string(i), Bytes(kSize, uint8('a' + i))));
    for (const std::string& path : paths)
        ASSERT_TRUE(pManager->PreloadFile(String(path.c_str())));
    Entry* queued = pManager->FindQueuedFile(String(paths[0].c_str()));
    // A path that is already queued is accepted again but gets no second entry. One cancel is
    // therefore enough to remove it, although it was requested twice.
    ASSERT_TRUE(pManager->PreloadFile(String(paths[0].c_str())));
    EXPECT_EQ(pManager->FindQueuedFile(String(paths[0].c_str())), queued);
    EXPECT_TRUE(pManager->CancelFilePreload(String(paths[0].c_str())));
    EXPECT_FALSE(pManager->IsFilePreloading(String(paths[0].c_str())));

    // Behind the held head, seven files take the seven slots it leaves; the others wait for one.
    ASSERT_TRUE(UpdateUntil([&] { return pManager->GetCachedBytes() == (FileManager::kBufferSlots - 1) * kSize; }));
    for (int i = 1; i < 9; ++i)
    {
        // Cancels both kinds of waiting file: f1 to f7, whose bytes already lie in slots, and f8,
        // which is still waiting for one. The total can only fall to 0 if every filled slot is
        // given back.
        EXPECT_TRUE(pManager->CancelFilePreload(String(paths[i].c_str()))) << i;
        EXPECT_FALSE(pManager->IsFilePreloading(String(paths[i].c_str()))) << i;
    }
    EXPECT_EQ(pManager->GetCachedBytes(), 0u);

    // Once the head loads, the cancelled files leave the queue and their slots serve the rest.
    pManager->CancelFileWrite(head);
    EXPECT_FALSE(pManager->IsFileWritePending(head));
    for (int i = 9; i < 12; ++i)
    {
        // Three files remain. They were never cancelled, and can load only in slots that the
        // cancelled ones have released.
        ASSERT_TRUE(UpdateUntil([&] { return pManager->IsFileLoaded(String(paths[i].c_str())); })) << i;
        EXPECT_EQ(LoadedText(paths[i]), std::string(kSize, char('a' + i)));
    }
    EXPECT_EQ(LoadedText(head.GetBuffer()), std::string(50, 'h'));
    for (int i = 0; i < 9; ++i)
    {
        // A cancelled file leaves no trace at all: it is neither loaded nor queued, and it is not
        // marked as failed either, since cancelling is not an error.
        const String path(paths[i].c_str());
        EXPECT_FALSE(pManager->IsFileLoaded(path)) << i;
        EXPECT_FALSE(pManager->IsFilePreloading(path)) << i;
        EXPECT_FALSE(pManager->HasFileLoadFailed(path)) << i;
    }
    // Cancelling does not bar a path; it can be requested again and then loads normally.
    ASSERT_TRUE(Preload(paths[0]));
    EXPECT_EQ(LoadedText(paths[0]), std::string(kSize, 'a'));
}

TEST_F(FileManagerThreads, AFullLoadQueueRefusesMore)
{
    // Nothing is delivered while no Update runs, so the queue fills.
    for (uint32 i = 0; i < FileManager::kQueueCapacity; ++i)
        ASSERT_TRUE(pManager->PreloadFile(String(("q" + std::to_string(i)).c_str())));
    EXPECT_FALSE(pManager->PreloadFile(String("one-more")));
    // A path that is already in the queue needs no new entry, so it is accepted even when the
    // queue is full.
    EXPECT_TRUE(pManager->PreloadFile(String("q0")));
}

TEST_F(FileManagerThreads, QueuedWritesReachTheDiskInOrder)
{
    const std::string first = oFolder / "first.txt";
    const std::string second = oFolder / "second.txt";
    WriteFile(second, BytesOf("head "));

    ASSERT_TRUE(pManager->QueueFileWrite(String(first.c_str())));
    ASSERT_TRUE(pManager->QueueFileWrite(String(second.c_str())));
    // Repeating a request succeeds without adding another. The order stays first, then second.
    EXPECT_TRUE(pManager->QueueFileWrite(String(first.c_str())));
    Entry* secondRequest = pManager->FindWriteRequest(String(second.c_str()));
    ASSERT_NE(secondRequest, nullptr);
    secondRequest->oData.AddData(4, "tail");
    // Makes this write append: the file keeps its "head " and gains "tail". The first request
    // leaves the field alone.
    secondRequest->iExtra = 1;
    // Set last, because from then on the entry may be written; its data and its mode have to be
    // complete by that time.
    secondRequest->AddFlags(Entry::kFlagReadyToWrite);

    // The first request is not ready: it holds back the second.
    for (int i = 0; i < 50; ++i)
        pManager->Update();
    EXPECT_TRUE(pManager->IsFileWritePending(String(second.c_str())));
    // Repeated Updates must not let the ready request overtake the one ahead of it, so the file
    // still has its old text.
    EXPECT_EQ(ReadFile(second), BytesOf("head "));

    Entry* firstRequest = pManager->FindWriteRequest(String(first.c_str()));
    ASSERT_NE(firstRequest, nullptr);
    firstRequest->oData.AddData(5, "hello");
    firstRequest->AddFlags(Entry::kFlagReadyToWrite);
    // Waiting for the second request is enough, since writes finish in queue order; the first must
    // be gone by then as well.
    ASSERT_TRUE(UpdateUntil([&] { return !pManager->IsFileWritePending(String(second.c_str())); }));
    EXPECT_FALSE(pManager->IsFileWritePending(String(first.c_str())));
    EXPECT_EQ(ReadFile(first), BytesOf("hello"));
    EXPECT_EQ(ReadFile(second), BytesOf("head tail"));
}

TEST_F(FileManagerThreads, AFailedWriteIsReportedToItsOwnerAndLogged)
{
    struct WriteCase
    {
        const char* pName;
        bool bWritable;
    };
    const WriteCase cases[] = {{"ok.bin", true}, {"no-such-folder/x.bin", false}};
    for (const WriteCase& test : cases)
    {
        LogRecorder warnings;
        const std::string path = oFolder / test.pName;
        // This entry belongs to the test, not to the manager. It has to stay alive until kFlagDone
        // is set, which is what the wait below is for.
        Entry entry;
        entry.sPath = path.c_str();
        entry.oData.AddData(3, "abc");
        ASSERT_TRUE(pManager->QueueEntryWrite(&entry));
        ASSERT_TRUE(UpdateUntil([&] { return entry.HasFlags(Entry::kFlagDone); })) << test.pName;
        EXPECT_EQ(entry.HasFlags(Entry::kFlagFailed), !test.bWritable) << test.pName;
        // The ready mark is gone once the entry is done, whether or not the write succeeded, so
        // the owner is not left with an entry that still looks queued.
        EXPECT_FALSE(entry.HasFlags(Entry::kFlagReadyToWrite));
        const std::string line = "Could not write file '" + path + "'";
        // A write that succeeds logs nothing, and one that fails logs exactly one line with the
        // path in it.
        EXPECT_EQ(LogRecorder::Warnings(), test.bWritable ? std::vector<std::string>{} : std::vector<std::string>{line}) << test.pName;
        if (test.bWritable)
        {
            EXPECT_EQ(ReadFile(path), BytesOf("abc"));
        }
    }

    // An owned request is freed; its failure is logged all the same.
    LogRecorder warnings;
    const String owned((oFolder / "no-such-folder/y.bin").c_str());
    ASSERT_TRUE(pManager->QueueFileWrite(owned));
    // The entry is freed when the request ends, so from here on the test watches the path and
    // keeps no pointer to the entry.
    pManager->FindWriteRequest(owned)->AddFlags(Entry::kFlagReadyToWrite);
    ASSERT_TRUE(UpdateUntil([&] { return !pManager->IsFileWritePending(owned); }));
    EXPECT_EQ(LogRecorder::Warnings().size(), 1u);
}

// Holds the worker inside its disk write until the test lets it go.
struct StalledDisk
{
    StalledDisk()
    {
        // Reset for each use, because the flags are static. They have to be: the hook captures
        // nothing and can reach only static state.
        bEntered = false;
        bReleased = false;
        FileSaver::SetFaultHook([](FileSaver::Step step) {
            if (step != FileSaver::Step::kWrite)
                return 0;
            bEntered = true;
            // The wait has its own limit, so a test that fails before it sets bReleased does not
            // hang the worker for good. Returning 0 lets the write go on.
            const auto end = std::chrono::steady_clock::now() + kTimeout;
            while (!bReleased && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        });
    }
    ~StalledDisk() { FileSaver::SetFaultHook(nullptr); }
    static inline std::atomic<bool> bEntered;
    static inline std::atomic<bool> bReleased;
};

TEST_F(FileManagerThreads, TheMainThreadIsNotHeldWhileTheWorkerWritesToDisk)
{
    const std::string path = WriteDisk("slow.txt", BytesOf("old"));
    StalledDisk disk;
    Entry entry;
    entry.sPath = path.c_str();
    entry.oData.AddData(3, "new");
    ASSERT_TRUE(pManager->QueueEntryWrite(&entry));
    // Ends only when the worker has reported from inside the hook, so the polls below certainly
    // run while a write is under way.
    ASSERT_TRUE(UpdateUntil([&] { return StalledDisk::bEntered.load(); }));
    // The worker is in the middle of its write: the main thread's polls still answer at once.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
    {
        pManager->Update();
        EXPECT_TRUE(pManager->IsFileWritePending(entry.sPath));
    }
    // The hook can hold the worker for up to 10 seconds. If Update or the pending check waited for
    // it, these 20 rounds would run far beyond 2 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The old text is still in place while the write is held; the new text may appear only after
    // the release.
    EXPECT_EQ(ReadFile(path), BytesOf("old"));
    StalledDisk::bReleased = true;
    ASSERT_TRUE(UpdateUntil([&] { return entry.HasFlags(Entry::kFlagDone); }));
    EXPECT_FALSE(entry.HasFlags(Entry::kFlagFailed));
    EXPECT_EQ(ReadFile(path), BytesOf("new"));
}

TEST_F(FileManagerThreads, CancelledWritesLeaveNothingBehind)
{
    const String path((oFolder / "cancelled.txt").c_str());
    ASSERT_TRUE(pManager->QueueFileWrite(path));
    EXPECT_TRUE(pManager->CancelFileWrite(path));
    EXPECT_FALSE(pManager->IsFileWritePending(path));
    // Returns whether there was a request to cancel; the second call finds none.
    EXPECT_FALSE(pManager->CancelFileWrite(path));
    for (int i = 0; i < 10; ++i)
        pManager->Update();
    // The Updates before this line give a request that was not really dropped the chance to create
    // its file.
    EXPECT_FALSE(std::filesystem::exists(path.GetBuffer()));
}

std::string RefusedLine(const std::string& path) { return "Could not load file '" + path + "': it is not a regular file (a pipe, a device or a folder)"; }

struct RefusedCase
{
    const char* pName;
    // The preloaded path; below the temporary folder when it holds the FIFO.
    const char* pKey;
    // Where the FIFO lies, below the temporary folder; none for a device.
    const char* pFifo;
    // A regular file below the temporary folder that a later candidate reaches; what it loads.
    const char* pRegular;
    // Doubles as the expected outcome: with a text the preload must succeed and give it, and with
    // null it must end as failed.
    const char* pLoaded;
};

TEST_F(FileManagerThreads, WhatIsNotARegularFileIsRefusedWithAWarningAndLoadsGoOn)
{
    const RefusedCase cases[] = {
        {"fifo", "pipe.msh", "pipe.msh", nullptr, nullptr},
        // The root folder's candidate is refused; the one after it, root folder + "a.msh", loads.
        {"fifo before a regular candidate", "Meshes/a.msh", "Meshes/a.msh", "a.msh", "flat"},
        {"device", "/dev/null", nullptr, nullptr, nullptr},
    };
    const String root((oFolder.Path() + "/").c_str());
    for (const RefusedCase& test : cases)
    {
        // Made anew for each case, so the comparison at the end of the round sees only the
        // warnings of this case.
        LogRecorder log;
        const bool rooted = test.pRegular != nullptr;
        CoreServices::SetRootPath(rooted ? &root : nullptr);
        const std::string refused = test.pFifo ? oFolder / test.pFifo : test.pKey;
        // refused is the full path that the warning must name, and key is what gets requested.
        // They are equal for the plain FIFO and for the device. With a root folder the key stays
        // "Meshes/a.msh" while refused is that path below the temporary folder.
        const std::string key = test.pFifo && !rooted ? refused : test.pKey;
        // Optional because the device case has no FIFO. Otherwise it lives to the end of the
        // round, so the FIFO is there for as long as the worker may look at it.
        std::optional<HeldFifo> held;
        if (test.pFifo)
            held.emplace(refused);
        if (test.pRegular)
            WriteDisk(test.pRegular, BytesOf(test.pLoaded));
        const std::string after = WriteDisk("after-" + std::to_string(&test - cases), BytesOf("after"));

        // The file queued after the refused one still loads.
        const String refusedKey(key.c_str()), afterKey(after.c_str());
        ASSERT_TRUE(pManager->PreloadFile(refusedKey)) << test.pName;
        ASSERT_TRUE(pManager->PreloadFile(afterKey)) << test.pName;
        EXPECT_TRUE(UpdateUntil([&] {
            // Accepts either outcome for the refused path, so that a wrong one ends the wait at
            // once and is reported by the checks below rather than as a timeout.
            return (pManager->HasFileLoadFailed(refusedKey) || pManager->IsFileLoaded(refusedKey)) && pManager->IsFileLoaded(afterKey);
        })) << test.pName;
        // True would mean that the worker was blocked on opening the FIFO and had to be let go. A
        // refusal must come without such a wait.
        const bool released = held && held->Finish();
        EXPECT_FALSE(released) << test.pName << ": the worker waited for a writer";
        EXPECT_EQ(pManager->IsFileLoaded(refusedKey), test.pLoaded != nullptr) << test.pName;
        EXPECT_EQ(pManager->HasFileLoadFailed(refusedKey), test.pLoaded == nullptr) << test.pName;
        if (test.pLoaded && pManager->IsFileLoaded(refusedKey))
        {
            EXPECT_EQ(LoadedText(key), test.pLoaded) << test.pName;
        }
        EXPECT_EQ(LoadedText(after), "after") << test.pName;
        // Exactly one warning, for the refused candidate; neither the regular file found after it
        // nor the next file in the queue adds a line.
        EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{RefusedLine(refused)}) << test.pName;
        CoreServices::SetRootPath(nullptr);
    }
}

struct StreamCase
{
    const char* pName;
    // Empty: from disk.
    const char* pPrefix;
    // Chooses between mounting a pack that holds the movie and writing it as a loose file.
    bool bFromPack;
};

// Reads a streamed file to its end the way a movie player does: under the file's lock, taking what
// the worker appended off the front.
Bytes DrainStream(File& file)
{
    Bytes read;
    // On a timeout the loop ends with what has been read so far. Callers therefore compare the
    // result with the movie and do not take the return as proof of a complete stream.
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < end)
    {
        file.Lock(true);
        read.insert(read.end(), file.GetData(), file.GetData() + file.GetDataSize());
        // Frees the window. A stream keeps at most kStreamWindow bytes, so the worker can append
        // more only after the reader has taken some away.
        file.RemoveLeft(file.GetDataSize());
        // Read under the same lock as the data. If it were read after the unlock, a last refill
        // could slip in between, and its bytes would be lost when the loop ends.
        const bool streaming = file.IsStreaming();
        file.Lock(false);
        // The worker ends a stream only after its last refill, which the lock kept apart from this read.
        if (!streaming)
            break;
        std::this_thread::yield();
    }
    return read;
}

TEST_F(FileManagerThreads, AStreamedFileArrivesInChunksToItsEnd)
{
    const StreamCase cases[] = {{"pack", "", true}, {"prefixed-pack", "Movies", true}, {"disk", "", false}};
    // One and a half windows and a few bytes more, so the movie cannot arrive in one piece and its
    // end does not fall on a window boundary.
    const Bytes movie = RandomBytes(3 * FileManager::kStreamWindow / 2 + 123, 77);
    for (const StreamCase& test : cases)
    {
        std::string path;
        if (test.bFromPack)
        {
            Mount(std::string(test.pName) + ".kpk", {{"intro.ogv", movie, true}}, test.pPrefix);
            // The prefixed pack is asked for "x/Movies/intro.ogv", so each refill depends on the
            // prefix being cut off; the plain pack is asked for the entry's own name.
            path = *test.pPrefix ? std::string("x/") + test.pPrefix + "/intro.ogv" : "intro.ogv";
        }
        else
            path = WriteDisk("intro.ogv", movie);

        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true, nullptr, true, true)) << test.pName;
        file.Lock(true);
        EXPECT_TRUE(file.IsStreaming()) << test.pName;
        // The full size is known as soon as the file is open, long before all of it has been read,
        // while the buffer stays within one window.
        EXPECT_EQ(file.GetTotalSize(), uint32(movie.size())) << test.pName;
        EXPECT_LE(file.GetCapacity(), FileManager::kStreamWindow) << test.pName;
        file.Lock(false);
        // A second open of a streaming file changes nothing.
        EXPECT_TRUE(file.OpenForLoad("elsewhere", true, nullptr, true, true));

        const Bytes read = DrainStream(file);
        EXPECT_EQ(read.size(), movie.size()) << test.pName;
        EXPECT_TRUE(read == movie) << test.pName;
        EXPECT_EQ(file.GetStreamOffset(), uint32(movie.size())) << test.pName;
        file.Close();
        // Each case uses the name "intro.ogv". A pack left mounted would answer in place of the
        // source that the next case means to test.
        pManager->RemoveAllPakFiles();
    }
}

// A streamed movie's path is opened again at every refill: what has become a FIFO since is refused
// once, and the stream ends with what it had.
TEST_F(FileManagerThreads, AStreamedFileThatBecomesAFifoEndsWithAWarningAndLoadsGoOn)
{
    LogRecorder log;
    const Bytes movie = RandomBytes(3 * FileManager::kStreamWindow / 2 + 123, 79);
    const std::string path = WriteDisk("intro.ogv", movie);
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true, nullptr, true, true));
    // At most a window has been read: the rest comes from whatever the path holds now.
    HeldFifo held(path);

    const Bytes read = DrainStream(file);
    const bool released = held.Finish();
    EXPECT_FALSE(released) << "the worker waited for a writer";
    EXPECT_FALSE(file.IsStreaming());
    // At most the first window can have come from the regular file, and the movie is longer than
    // that, so the stream must end short.
    EXPECT_LT(read.size(), movie.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), movie.begin()));
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{RefusedLine(path)});
    file.Close();

    // Shows that the refusal ended only this stream: the same worker still serves an ordinary
    // preload.
    const std::string after = WriteDisk("after.bin", BytesOf("after"));
    ASSERT_TRUE(Preload(after));
    EXPECT_EQ(LoadedText(after), "after");
}

// A file still arriving, which the open callback says lies half downloaded at a local path: when that
// path has become a FIFO, the stream ends with one warning instead of waiting for the rest.
bool ServeHalfDownloaded(String& path, Buffer&, float& progress, uint32&, uint32&, void* userData)
{
    // The user data is the test's own string, which is read again at each call; the test keeps it
    // alive until it has removed the callback.
    path = static_cast<const std::string*>(userData)->c_str();
    progress = 0.5f;
    return true;
}

TEST_F(FileManagerThreads, AFileStillArrivingWhosePathBecomesAFifoEndsWithOneWarning)
{
    LogRecorder log;
    const Bytes movie = RandomBytes(3 * FileManager::kStreamWindow / 2 + 123, 80);
    std::string path = WriteDisk("arriving.ogv", movie);
    File::SetOpenFileCallback(&ServeHalfDownloaded, &path);
    File file;
    ASSERT_TRUE(file.OpenForLoad("http/arriving.ogv", true, nullptr, true, true));
    HeldFifo held(path);

    const Bytes read = DrainStream(file);
    const bool released = held.Finish();
    File::SetOpenFileCallback(nullptr, nullptr);
    EXPECT_FALSE(released) << "the worker waited for a writer";
    EXPECT_FALSE(file.IsStreaming());
    // The amount is left open, since it depends on how far the worker got before the path changed;
    // whatever arrived must be the movie's beginning.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), movie.begin()));
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{RefusedLine(path)});
    file.Close();
}

// A download whose bytes move to their own path while it streams: the open callback names where they
// lie, and for a refill or more names the place they have just left. A missing path is a download not
// yet in place, not a refusal: the stream waits, then reads on from the new place to the end.
struct Arriving
{
    // Guards the path and the progress, which the test changes while the worker may be calling the
    // callback. The call count is atomic instead, so the test can poll it without the lock.
    std::mutex oMutex;
    std::string sPath;
    float fProgress;
    std::atomic<int> iCalls{0};
};

bool ServeArriving(String& path, Buffer&, float& progress, uint32&, uint32&, void* userData)
{
    Arriving& arriving = *static_cast<Arriving*>(userData);
    std::lock_guard<std::mutex> lock(arriving.oMutex);
    path = arriving.sPath.c_str();
    progress = arriving.fProgress;
    ++arriving.iCalls;
    return true;
}

TEST_F(FileManagerThreads, AFileStillArrivingWhosePathIsMissingForARefillStreamsToItsEnd)
{
    LogRecorder log;
    const Bytes movie = RandomBytes(3 * FileManager::kStreamWindow / 2 + 123, 81);
    Arriving arriving;
    arriving.sPath = WriteDisk("arriving.part", movie);
    arriving.fProgress = 0.5f;
    File::SetOpenFileCallback(&ServeArriving, &arriving);
    File file;
    ASSERT_TRUE(file.OpenForLoad("http/arriving.ogv", true, nullptr, true, true));
    const std::string whole = oFolder / "arriving.ogv";
    // The bytes move, but arriving still names the old path, so the refills that follow look for a
    // file that is gone.
    std::filesystem::rename(arriving.sPath, whole);
    // Room in the window, so that the worker refills, from the path the callback still names.
    Bytes read;
    file.Lock(true);
    read.insert(read.end(), file.GetData(), file.GetData() + file.GetDataSize());
    // Emptying the buffer is what prompts the next refill. The bytes taken here are the first part
    // of the result; the final drain supplies the rest.
    file.RemoveLeft(file.GetDataSize());
    file.Lock(false);
    // The path is changed only further down, so any call counted beyond this number was answered
    // with the old, missing name.
    const int before = arriving.iCalls;
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (arriving.iCalls == before && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_GT(arriving.iCalls, before) << "no refill";
    {
        // Both values change under one lock, so the callback cannot hand out the new path together
        // with the old progress.
        std::lock_guard<std::mutex> lock(arriving.oMutex);
        arriving.sPath = whole;
        arriving.fProgress = 1.0f;
    }
    const Bytes rest = DrainStream(file);
    File::SetOpenFileCallback(nullptr, nullptr);
    read.insert(read.end(), rest.begin(), rest.end());
    EXPECT_EQ(read.size(), movie.size());
    EXPECT_TRUE(read == movie);
    EXPECT_FALSE(file.IsStreaming());
    // Looking for a file that was not there must leave no warning, unlike finding a FIFO at the
    // path.
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    file.Close();
}

// A download whose bytes are not yet at the path the open callback names when the stream opens: the
// stream waits for them, then reads them from the start to the end.
TEST_F(FileManagerThreads, AFileNotYetInPlaceWhenItsStreamOpensIsReadOnceItArrives)
{
    LogRecorder log;
    const Bytes movie = RandomBytes(3 * FileManager::kStreamWindow / 2 + 123, 82);
    Arriving arriving;
    arriving.sPath = oFolder / "later.part";
    arriving.fProgress = 0.5f;
    File::SetOpenFileCallback(&ServeArriving, &arriving);
    File file;
    ASSERT_TRUE(file.OpenForLoad("http/later.ogv", true, nullptr, true, true));
    EXPECT_TRUE(file.IsStreaming());
    // Refills that find nothing yet.
    const int before = arriving.iCalls;
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    // Waits for two more calls and not just one: when the second begins, the stream has evidently
    // survived a refill that found nothing.
    while (arriving.iCalls < before + 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_GE(arriving.iCalls, before + 2) << "no refill";
    // The whole file is written before the progress becomes 1. In the other order the callback
    // could announce a complete download whose bytes are not all there.
    WriteDisk("later.part", movie);
    {
        std::lock_guard<std::mutex> lock(arriving.oMutex);
        arriving.fProgress = 1.0f;
    }
    const Bytes read = DrainStream(file);
    File::SetOpenFileCallback(nullptr, nullptr);
    EXPECT_EQ(read.size(), movie.size());
    EXPECT_TRUE(read == movie);
    EXPECT_FALSE(file.IsStreaming());
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    file.Close();
}

// A loose file found at a later candidate path: the candidates before it that are missing are the
// lookup's usual misses and log nothing.
TEST_F(FileManagerThreads, ALooseFileFoundAtALaterCandidateLogsNothing)
{
    LogRecorder log;
    const String root((oFolder.Path() + "/").c_str());
    CoreServices::SetRootPath(&root);
    WriteDisk("b.msh", BytesOf("found"));
    // The candidate "Meshes/b.msh" below the root folder does not exist; "b.msh" directly in the
    // root folder is the later one that loads.
    EXPECT_TRUE(Preload("Meshes/b.msh"));
    EXPECT_EQ(LoadedText("Meshes/b.msh"), "found");
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    CoreServices::SetRootPath(nullptr);
}

// A movie packed compressed streams as a stored one does: its ranges are unpacked as they are read,
// with either codec.
TEST_F(FileManagerThreads, AStreamedCompressedPackEntryArrivesUnpackedInChunks)
{
    // Text is used here because it compresses, whereas random bytes would leave the packed entry
    // about as large as the movie.
    const Bytes movie = TextLikeBytes(3 * FileManager::kStreamWindow / 2 + 123, 78);
    for (const auto codec : {Tools::PakWriter::Compression::kZlib, Tools::PakWriter::Compression::kLzma})
    {
        const Bytes pack = BuildPack(PackOptions(6, codec), {{"intro.ogv", movie}});
        Mount("packed.kpk", {}, "", &pack);
        File file;
        ASSERT_TRUE(file.OpenForLoad("intro.ogv", true, nullptr, true, true));
        file.Lock(true);
        EXPECT_TRUE(file.IsStreaming());
        // The size reported is that of the unpacked movie, and the stream offset at the end counts
        // unpacked bytes as well.
        EXPECT_EQ(file.GetTotalSize(), uint32(movie.size()));
        EXPECT_LE(file.GetCapacity(), FileManager::kStreamWindow);
        file.Lock(false);
        EXPECT_TRUE(DrainStream(file) == movie);
        EXPECT_EQ(file.GetStreamOffset(), uint32(movie.size()));
        file.Close();
        // The next codec's pack has the same file name and the same entry, so this one has to be
        // unmounted first.
        pManager->RemoveAllPakFiles();
    }
}

TEST_F(FileManagerThreads, ClosingAStreamingFileStopsItsRefills)
{
    Mount("movie.kpk", {{"long.ogv", RandomBytes(2 * FileManager::kStreamWindow, 5), true}});
    for (int i = 0; i < 20; ++i)
    {
        File file;
        ASSERT_TRUE(file.OpenForLoad("long.ogv", true, nullptr, true, true));
        file.Lock(true);
        // Taking half of what has arrived gives the worker reason to refill just as the file goes
        // out of scope. Twenty rounds vary the moment at which the destruction meets that refill.
        file.RemoveLeft(file.GetDataSize() / 2);
        file.Lock(false);
        std::this_thread::yield();
    }
    File closed;
    ASSERT_TRUE(closed.OpenForLoad("long.ogv", true, nullptr, true, true));
    closed.Close();
    EXPECT_FALSE(closed.IsStreaming());
    // The buffer is released along with the stream, so nothing is left for a late refill to append
    // to.
    EXPECT_EQ(closed.GetCapacity(), 0u);
}

TEST_F(FileManagerThreads, CacheFileChecksPassSoundPacksAndFailDamagedOnes)
{
    const Bytes pack = BuildPack(PackOptions(6), {{"a", TextLikeBytes(3000, 1)}});
    // The pack lies 100 bytes into its cache file.
    Bytes prefixed(100 + pack.size(), 0xEE);
    // The first 100 bytes remain filler, so the check can pass only if it starts at the offset
    // given with the request.
    std::copy(pack.begin(), pack.end(), prefixed.begin() + 100);
    const std::string sound = WriteDisk("sound.cache", prefixed);
    Bytes damaged = prefixed;
    // A single flipped bit in the last byte must be enough to fail the check.
    damaged.back() ^= 1;
    const std::string broken = WriteDisk("broken.cache", damaged);

    ASSERT_TRUE(pManager->PreloadCacheFile(String(sound.c_str()), 100));
    ASSERT_TRUE(pManager->PreloadCacheFile(String(broken.c_str()), 100));
    EXPECT_TRUE(pManager->IsCacheFilePreloading(String(sound.c_str())));
    // Waits only for the broken file: it was queued second, so the sound one ahead of it is
    // expected to be done by then.
    ASSERT_TRUE(UpdateUntil([&] { return !pManager->IsCacheFilePreloading(String(broken.c_str())); }));
    EXPECT_TRUE(pManager->IsCacheFileLoaded(String(sound.c_str())));
    EXPECT_FALSE(pManager->HasFileLoadFailed(String(sound.c_str())));
    EXPECT_FALSE(pManager->IsCacheFileLoaded(String(broken.c_str())));
    EXPECT_TRUE(pManager->HasFileLoadFailed(String(broken.c_str())));
    // Returns whether the file was loaded, so the second call gives false.
    EXPECT_TRUE(pManager->UnloadCacheFile(String(sound.c_str())));
    EXPECT_FALSE(pManager->UnloadCacheFile(String(sound.c_str())));
}

TEST_F(FileManagerThreads, ClearDropsQueuedWorkButKeepsPacksAndFailures)
{
    // Mounted first, since mounting a pack drops everything loaded and would take "kept" with it
    // if done later.
    Mount("p.kpk", {{"x", BytesOf("x")}});
    // No such file exists. Preload still returns true, because the request has ended, and it
    // leaves the failure mark that Clear must keep.
    ASSERT_TRUE(Preload(oFolder / "gone"));
    const std::string kept = WriteDisk("kept", BytesOf("k"));
    ASSERT_TRUE(Preload(kept));
    ASSERT_TRUE(pManager->PreloadFile(String("x")));
    ASSERT_TRUE(pManager->QueueFileWrite(String((oFolder / "w").c_str())));
    // At this point one file is loaded, one is still queued, one write is pending, one path is
    // marked failed and one pack is mounted. The first three must go and the last two must stay.
    pManager->Clear();
    EXPECT_FALSE(pManager->IsFileLoaded(String(kept.c_str())));
    EXPECT_FALSE(pManager->IsFilePreloading(String("x")));
    EXPECT_FALSE(pManager->IsFileWritePending(String((oFolder / "w").c_str())));
    EXPECT_TRUE(pManager->HasFileLoadFailed(String((oFolder / "gone").c_str())));
    EXPECT_EQ(pManager->GetPakFileCount(), 1u);
    EXPECT_EQ(pManager->GetCachedBytes(), 0u);
}
}
}
