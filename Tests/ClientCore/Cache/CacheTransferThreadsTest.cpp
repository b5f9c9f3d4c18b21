#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheFileHeader.h"
#include "ClientCore/Cache/CacheTransferCallbacks.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "Tests/Support/CacheTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tools/Movie/OggTheoraWriter.h"
#include "Tools/Pack/PakWriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace Quorin::Testing
{
namespace
{
using namespace EngineCore;
using ClientCore::CacheFileEntry;
using ClientCore::CacheFileHeader;
using EngineCore::Testing::LogRecorder;

// Downloads run on the scripted source's worker thread while the test is the main thread.
class CacheTransferThreads : public CacheTest
{
protected:
    void Add(const char* key, const std::string& url, bool stream = false)
    {
        pManager->AddFile(String(key), Text(url), String(), String(), nullptr, nullptr, nullptr, stream, false);
    }
    void Serve(const std::string& url, const std::string& header, std::vector<std::string> chunks, uint32 total = 0)
    {
        ScriptedTransfers::Script script;
        script.sHeader = header;
        script.iTotal = total;
        for (auto& chunk : chunks)
            script.aSteps.push_back({chunk});
        oTransfers.Serve(url, script);
    }
    // A stream served a chunk at a time, opened as a game reads it once its first chunk arrived.
    void OpenGatedStream(const char* key, const std::string& url, const std::vector<std::string>& chunks, File& file)
    {
        size_t total = 0;
        for (const std::string& chunk : chunks)
            total += chunk.size();
        Serve(url, OkHeader("s", total), chunks, uint32(total));
        oTransfers.SetGated(true);
        Add(key, url, true);
        oTransfers.Release(1);
        ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetAnswers().size() == 1; }));
        ASSERT_TRUE(file.OpenForLoad(key, true, nullptr, true, true));
    }
    // Takes what the file worker moved into the stream off its front.
    static void TakeStreamed(File& file, std::string& got)
    {
        file.Lock(true);
        got.append(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize());
        file.GetBuffer().RemoveLeft(file.GetDataSize());
        file.Lock(false);
    }
    // A pack of one entry, made by the project's pack writer.
    static std::string BuildPack(const char* path, const std::string& content)
    {
        Tools::PakWriter writer{Tools::PakWriter::Options()};
        Buffer pack;
        EXPECT_TRUE(writer.AddEntry(path, content.data(), uint32(content.size())));
        EXPECT_TRUE(writer.Build(pack));
        return std::string(reinterpret_cast<const char*>(pack.GetData()), pack.GetDataSize());
    }
};

TEST_F(CacheTransferThreads, ChunksReachTheDiskBehindTheirHeaderAndReadBackThroughFile)
{
    const std::string url = "http://example.test/Notes.txt";
    Serve(url, OkHeader("\"n1\"", 11), {"hello ", "wor", "ld"});
    Add("Notes.txt", url);
    ASSERT_TRUE(WaitForProgress("Notes.txt", 1.0f));
    EXPECT_EQ(ReadThroughFile("Notes.txt"), "hello world");

    const std::string onDisk = TempFolder::Read(LocalPath("Notes.txt"));
    CacheFileHeader header;
    ASSERT_TRUE(header.Parse(reinterpret_cast<const uint8*>(onDisk.data()), uint32(onDisk.size())));
    EXPECT_STREQ(header.sKey.GetBuffer(), "Notes.txt");
    EXPECT_STREQ(header.sETag.GetBuffer(), " \"n1\"");
    EXPECT_TRUE(header.MatchesContentSize(11));
    EXPECT_EQ(onDisk.substr(header.iHeaderSize), "hello world");
}

// Pending work files in the cache folder.
std::vector<std::string> WorkFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename().string().find(".pending") != std::string::npos)
            names.push_back(item.path().string());
    return names;
}

// A download goes to a work file beside its cache file as it arrives, never into memory, and
// takes the cache file's place only whole; one that would pass the limit for a file stops there,
// its work file gone and the cached copy it would have replaced kept.
TEST_F(CacheTransferThreads, ADownloadStreamsToDiskAndStopsAtTheFileLimit)
{
    constexpr uint32 kLimit = 1u << 16;
    pManager->SetMaxFileSize(kLimit);
    const std::string chunk(4096, 'x');
    const std::vector<std::string> whole(kLimit / chunk.size(), chunk);
    std::vector<std::string> past = whole;
    past.push_back("y");
    const std::vector<std::string> endless(200, chunk);
    const std::string noLength = "HTTP/1.0 200 OK\r\n\r\n";
    const struct
    {
        const char* pName;
        std::string sHeader;
        const std::vector<std::string>& aChunks;
        uint32 iTotal;
        float fStatus;
    } cases[] = {
        {"at the limit", OkHeader("a", kLimit), whole, kLimit, 1.0f},
        {"at the limit without a length", noLength, whole, 0, 1.0f},
        {"one byte past, announced", OkHeader("b", kLimit + 1), past, kLimit + 1, -2.0f},
        {"one byte past, unannounced", noLength, past, 0, -2.0f},
        {"endless", noLength, endless, 0, -2.0f},
    };
    const std::string folder = oFolder / "Cache";
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pName);
        const char* key = "Stream.bin";
        const std::string url = std::string("http://example.test/") + item.pName;
        // An earlier copy, which only a whole new file may replace.
        pManager->RemoveFile(String(key));
        ASSERT_TRUE(std::filesystem::create_directories(folder) || std::filesystem::is_directory(folder));
        std::ofstream(LocalPath(key), std::ios::binary) << "earlier copy";
        Serve(url, item.sHeader, item.aChunks, item.iTotal);
        oTransfers.SetGated(true);
        LogRecorder log;
        const size_t answered = oTransfers.GetAnswers().size();
        Add(key, url);
        oTransfers.Release(1);
        ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetAnswers().size() > answered; }));
        CacheFileEntry* entry = pManager->Find(String(key));
        ASSERT_NE(entry, nullptr);
        if (item.iTotal <= kLimit)
        {
            MutexLock lock(entry->GetLock());
            EXPECT_EQ(entry->GetBufferedSize(), 0u);
            const std::vector<std::string> work = WorkFiles(folder);
            ASSERT_EQ(work.size(), 1u);
            EXPECT_EQ(std::filesystem::file_size(work[0]), entry->GetHeaderSize() + uint64(entry->GetReceived()));
            EXPECT_EQ(TempFolder::Read(LocalPath(key)), "earlier copy");
        }
        oTransfers.SetGated(false);
        oTransfers.Release(1);
        ASSERT_TRUE(MainThreadUntil([&] { return pManager->GetProgress(String(key), true) == item.fStatus; }));
        EXPECT_TRUE(WorkFiles(folder).empty());
        if (item.fStatus == 1.0f)
        {
            EXPECT_EQ(ReadThroughFile(key).size(), size_t(kLimit));
        }
        else
        {
            EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : download of 'Stream.bin' refused : more than 65536 bytes"), 1u);
            EXPECT_EQ(TempFolder::Read(LocalPath(key)), "earlier copy");
        }
        oTransfers.WaitForFinished(oTransfers.GetRequestCount());
    }
}

// A download whose whole file cannot take its place fails; the earlier copy stays and no work file
// is left behind.
TEST_F(CacheTransferThreads, AFailedRenameFailsTheDownloadAndKeepsTheEarlierCopy)
{
    const char* key = "Kept.bin";
    const std::string url = "http://example.test/Kept.bin";
    pManager->GetProgress(String(key), true);
    std::ofstream(LocalPath(key), std::ios::binary) << "earlier copy";
    Serve(url, OkHeader("k", 6), {"abc", "def"}, 6);
    FileSaver::SetFaultHook([](FileSaver::Step step) { return step == FileSaver::Step::kRename ? EIO : 0; });
    LogRecorder log;
    Add(key, url);
    const bool failed = WaitForProgress(key, -2.0f);
    FileSaver::SetFaultHook(nullptr);
    ASSERT_TRUE(failed);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : could not write '" + LocalPath(key) + "'"), 1u);
    EXPECT_EQ(TempFolder::Read(LocalPath(key)), "earlier copy");
    EXPECT_TRUE(WorkFiles(oFolder / "Cache").empty());
}

// Byte counters are 64-bit: a file past 2 GiB keeps counting, and its answers still mean "go on".
TEST_F(CacheTransferThreads, CountersPassTwoGigabytesAndStopAtTheLargestLimit)
{
    pManager->SetMaxFileSize(ClientCore::CacheManager::kMostMaxFileSize);
    EXPECT_EQ(pManager->GetMaxFileSize(), ClientCore::CacheManager::kMostMaxFileSize);
    CacheFileEntry* entry = pManager->AddEntry(String("Huge.bin"));
    ASSERT_NE(entry, nullptr);
    const std::string bytes(100, 'h');
    const uint8* data = reinterpret_cast<const uint8*>(bytes.data());
    entry->SetReceiveState(int64(INT32_MAX) - 10, 0, false);
    const int32 answer = ClientCore::CacheTransferCallbacks::OnDownloadData(data, 100, 0, false, String(), entry, pManager);
    EXPECT_GT(answer, 0);
    EXPECT_EQ(entry->GetReceived(), int64(INT32_MAX) + 90);

    entry->SetReceiveState(int64(ClientCore::CacheManager::kMostMaxFileSize) - 50, 0, false);
    LogRecorder log;
    EXPECT_EQ(ClientCore::CacheTransferCallbacks::OnDownloadData(data, 100, 0, false, String(), entry, pManager), -2);
    EXPECT_EQ(entry->GetReceived(), -2);
    EXPECT_TRUE(WorkFiles(oFolder / "Cache").empty());
    pManager->SetMaxFileSize(0);
    EXPECT_EQ(pManager->GetMaxFileSize(), ClientCore::CacheManager::kDefaultMaxFileSize);
}

// Downloads take their room in the cache as they arrive: one that would pass the cache size is
// refused with a line partway and leaves nothing behind, its room given back; one that fits counts, so
// a store after it finds less room, and its room is freed with its file.
TEST_F(CacheTransferThreads, DownloadsCountTowardTheCacheSize)
{
    pManager->SetMaxStoredSize(600);
    const std::string chunk(200, 'd');
    Serve("http://example.test/Big.bin", OkHeader("b", 800), {chunk, chunk, chunk, chunk}, 800);
    LogRecorder log;
    Add("Big.bin", "http://example.test/Big.bin");
    ASSERT_TRUE(WaitForProgress("Big.bin", -2.0f));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : download of 'Big.bin' refused : the cache would hold "), 1u);
    EXPECT_FALSE(std::filesystem::exists(LocalPath("Big.bin")));
    EXPECT_TRUE(WorkFiles(oFolder / "Cache").empty());
    EXPECT_EQ(pManager->GetStoredSize(), 0u);

    Serve("http://example.test/Small.bin", OkHeader("s", 400), {chunk, chunk}, 400);
    Add("Small.bin", "http://example.test/Small.bin");
    ASSERT_TRUE(WaitForProgress("Small.bin", 1.0f));
    const uint64 small = std::filesystem::file_size(LocalPath("Small.bin"));
    EXPECT_EQ(pManager->GetStoredSize(), small);
    Buffer save;
    ASSERT_TRUE(save.AddData(300, std::string(300, 's').data()));
    EXPECT_FALSE(pManager->StoreBuffer(String("Save.dat"), save));
    EXPECT_TRUE(pManager->RemoveFile(String("Small.bin")));
    EXPECT_EQ(pManager->GetStoredSize(), 0u);
    EXPECT_TRUE(pManager->StoreBuffer(String("Save.dat"), save));
}

// The clear action deletes the work file of a download still arriving: its bytes count no more, so
// what the download writes after that and gives back when it ends (on a file that went, or removed)
// leaves the count at what the cache folder holds.
TEST_F(CacheTransferThreads, ClearingTheCacheUnderADownloadKeepsTheCountTrue)
{
    const std::string chunk(200, 'd');
    const std::string url = "http://example.test/Cut.bin";
    const auto onDisk = [this] {
        uint64 bytes = 0;
        for (const auto& item : std::filesystem::directory_iterator(oFolder / "Cache"))
            bytes += std::filesystem::file_size(item.path());
        return bytes;
    };
    Buffer save;
    ASSERT_TRUE(save.AddData(100, std::string(100, 's').data()));
    for (const bool removed : {false, true})
    {
        SCOPED_TRACE(removed ? "removed" : "finished");
        Serve(url, OkHeader("c", 400), {chunk, chunk}, 400);
        oTransfers.SetGated(true);
        const size_t answers = oTransfers.GetAnswers().size();
        const int finished = oTransfers.GetFinishedCount();
        Add("Cut.bin", url);
        oTransfers.Release(1);
        ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetAnswers().size() == answers + 1; }));
        ASSERT_EQ(WorkFiles(oFolder / "Cache").size(), 1u);
        EXPECT_EQ(pManager->GetStoredSize(), onDisk());

        pManager->EmptyCache();
        EXPECT_EQ(pManager->GetStoredSize(), 0u);
        ASSERT_TRUE(pManager->StoreBuffer(String("Save.dat"), save));
        if (removed)
            EXPECT_TRUE(pManager->RemoveFile(String("Cut.bin")));
        else
        {
            LogRecorder log;
            oTransfers.Release(1);
            ASSERT_TRUE(WaitForProgress("Cut.bin", -2.0f));
            EXPECT_EQ(LogRecorder::CountBeginningWith("Cache : could not write '" + LocalPath("Cut.bin") + "'"), 1u);
        }
        oTransfers.SetGated(false);
        ASSERT_TRUE(oTransfers.WaitForFinished(finished + 1));
        EXPECT_TRUE(WorkFiles(oFolder / "Cache").empty());
        EXPECT_EQ(pManager->GetStoredSize(), onDisk());
        EXPECT_EQ(pManager->GetStoredSize(), 104u);
        pManager->EmptyCache();
    }
}

TEST_F(CacheTransferThreads, APausedTransferWaitsUntilResumed)
{
    const std::string url = "http://example.test/Slow.txt";
    Serve(url, OkHeader("a", 6), {"abc", "def"});
    EXPECT_EQ(pManager->GetProgress(String("Slow.txt"), true), -1.0f);
    ASSERT_NE(pManager->PauseFileReceiving(String("Slow.txt")), nullptr);
    Add("Slow.txt", url);
    // The source polls the pause query: nothing arrives while it holds.
    for (int i = 0; i < 50; ++i)
    {
        Files().Update();
        EXPECT_EQ(pManager->GetProgress(String("Slow.txt"), true), 0.0f);
    }
    EXPECT_TRUE(oTransfers.GetAnswers().empty());
    pManager->ResumeFileReceiving(String("Slow.txt"));
    ASSERT_TRUE(WaitForProgress("Slow.txt", 1.0f));
    EXPECT_EQ(ReadThroughFile("Slow.txt"), "abcdef");
}

TEST_F(CacheTransferThreads, GatedChunksShowTheirProgressAndAPartialFileIsNeverServed)
{
    const std::string url = "http://example.test/Big.bin";
    Serve(url, OkHeader("b", 8), {"1234", "5678"}, 8);
    oTransfers.SetGated(true);
    Add("Big.bin", url);
    oTransfers.Release(1);
    ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetAnswers().size() == 1; }));
    EXPECT_EQ(oTransfers.GetAnswers()[0], 4 + 3);
    EXPECT_FLOAT_EQ(pManager->GetProgress(String("Big.bin"), true), 0.5f);
    EXPECT_EQ(ReadThroughFile("Big.bin"), "<missing>");
    oTransfers.Release(1);
    ASSERT_TRUE(WaitForProgress("Big.bin", 1.0f));
    EXPECT_EQ(oTransfers.GetAnswers().back(), 0);
    EXPECT_EQ(ReadThroughFile("Big.bin"), "12345678");
}

TEST_F(CacheTransferThreads, AFailedTransferReportsMinusTwoUntilAddedAgain)
{
    const std::string url = "http://example.test/Gone.txt";
    ScriptedTransfers::Script failing;
    failing.sHeader = "HTTP/1.0 404 Not Found";
    failing.aSteps.push_back({"", true});
    oTransfers.Serve(url, failing);
    Add("Gone.txt", url);
    ASSERT_TRUE(WaitForProgress("Gone.txt", -2.0f));
    EXPECT_STREQ(pManager->GetFileHTTPHeader(String("Gone.txt")).GetBuffer(), "HTTP/1.0 404 Not Found");
    EXPECT_EQ(ReadThroughFile("Gone.txt"), "<missing>");

    Serve(url, OkHeader("g", 4), {"back"});
    Add("Gone.txt", url);
    ASSERT_TRUE(WaitForProgress("Gone.txt", 1.0f));
    EXPECT_EQ(ReadThroughFile("Gone.txt"), "back");
}

TEST_F(CacheTransferThreads, ARevalidatedCopyStaysOnA206AndIsReplacedWhenItsETagChanges)
{
    const std::string url = "http://example.test/Level.dat";
    Serve(url, OkHeader("v1", 5), {"first"});
    Add("Level.dat", url);
    ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetFinishedCount() == 1; }));
    ASSERT_TRUE(WaitForProgress("Level.dat", 1.0f));

    // A range answer skips the length comparison: the same ETag keeps the copy, no byte is taken.
    // The copy already reads complete, so the wait is on the transfer itself, before the next answer
    // is scripted.
    Serve(url, "HTTP/1.1 206 Partial Content\r\nEtag: v1\r\n\r\n", {"xx"});
    Add("Level.dat", url);
    ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetFinishedCount() == 2; }));
    ASSERT_TRUE(WaitForProgress("Level.dat", 1.0f));
    EXPECT_EQ(oTransfers.GetAnswers().back(), 0);
    EXPECT_EQ(ReadThroughFile("Level.dat"), "first");

    Serve(url, OkHeader("v2", 6), {"second"});
    Add("Level.dat", url);
    ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetFinishedCount() == 3; }));
    ASSERT_TRUE(WaitForProgress("Level.dat", 1.0f));
    EXPECT_EQ(ReadThroughFile("Level.dat"), "second");
}

// Field names have no case: a copy revalidated against a server that spells them its own way is still
// compared, so new content of the same length replaces it.
TEST_F(CacheTransferThreads, RevalidationReadsFieldNamesInAnyCase)
{
    for (const char* field : {"ETag", "etag", "ETAG", "last-modified"})
    {
        SCOPED_TRACE(field);
        const std::string url = std::string("http://example.test/") + field;
        const std::string key = std::string(field) + ".dat";
        const auto answer = [&](const char* value) {
            return std::string("HTTP/1.1 200 OK\r\n") + field + ": " + value + "\r\nContent-Length: 5\r\n\r\n";
        };
        const int before = oTransfers.GetFinishedCount();
        Serve(url, answer("a"), {"first"});
        Add(key.c_str(), url);
        ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetFinishedCount() == before + 1; }));
        ASSERT_TRUE(WaitForProgress(key.c_str(), 1.0f));

        // The same value keeps the copy and takes no byte.
        Serve(url, answer("a"), {"other"});
        Add(key.c_str(), url);
        ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetFinishedCount() == before + 2; }));
        ASSERT_TRUE(WaitForProgress(key.c_str(), 1.0f));
        EXPECT_EQ(oTransfers.GetAnswers().back(), 0);
        EXPECT_EQ(ReadThroughFile(key), "first");

        Serve(url, answer("b"), {"fresh"});
        Add(key.c_str(), url);
        ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetFinishedCount() == before + 3; }));
        ASSERT_TRUE(WaitForProgress(key.c_str(), 1.0f));
        EXPECT_EQ(ReadThroughFile(key), "fresh");
    }
}

TEST_F(CacheTransferThreads, ADroppedTransferStopsAndLeavesNoFile)
{
    const std::string url = "http://example.test/Drop.txt";
    Serve(url, OkHeader("d", 6), {"abc", "def"});
    oTransfers.SetGated(true);
    Add("Drop.txt", url);
    oTransfers.Release(1);
    ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetAnswers().size() == 1; }));
    EXPECT_TRUE(pManager->RemoveFile(String("Drop.txt")));
    EXPECT_EQ(oTransfers.GetFinishedCount(), 1);
    EXPECT_EQ(pManager->GetProgress(String("Drop.txt"), true), -1.0f);
    EXPECT_FALSE(std::filesystem::exists(LocalPath("Drop.txt")));
}

TEST_F(CacheTransferThreads, ADeliveredPackIsStoredMountedAndOpened)
{
    const std::string text = "from the downloaded pack";
    const std::string bytes = BuildPack("Readme.txt", text);
    const std::string url = "http://example.test/Extra.kpk";
    Serve(url, OkHeader("p", bytes.size()), {bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2)});
    Add("Extra.kpk", url);
    ASSERT_TRUE(WaitForProgress("Extra.kpk", 1.0f));

    // Mounted under the key without its extension, as the game names its files.
    EXPECT_EQ(ReadThroughFile("Extra/Readme.txt"), text);
    // And the pack opens where the client engine opens it: after the cache header.
    PakFile opened;
    EXPECT_TRUE(opened.Open(Text(LocalPath("Extra.kpk")), false, nullptr, String("gam"), pManager->GetHeaderSize(String("Extra.kpk")), nullptr, false));
    // Added again, a complete pack is not fetched twice.
    const int requests = oTransfers.GetRequestCount();
    Add("Extra.kpk", url);
    EXPECT_EQ(oTransfers.GetRequestCount(), requests);
}

TEST_F(CacheTransferThreads, ADownloadedPackHoldingAGameIsRefused)
{
    const std::string bytes = BuildPack("Games/Other.gam", "game");
    const std::string url = "http://example.test/Other.kpk";
    Serve(url, OkHeader("o", bytes.size()), {bytes});
    Add("Other.kpk", url);
    ASSERT_TRUE(WaitForProgress("Other.kpk", -2.0f));
}

TEST_F(CacheTransferThreads, AStreamIsHandedToTheReaderAsItArrives)
{
    const std::string url = "http://example.test/Radio.ogg";
    Serve(url, OkHeader("s", 6), {"abc", "def"});
    Add("Radio.ogg", url, true);
    ASSERT_TRUE(WaitForProgress("Radio.ogg", 1.0f));
    EXPECT_EQ(ReadThroughFile("Radio.ogg"), "abcdef");
    EXPECT_FALSE(std::filesystem::exists(LocalPath("Radio.ogg")));
}

TEST_F(CacheTransferThreads, AStreamedFileIsRefilledByTheFileWorkerWhileBytesArrive)
{
    // The transfer thread appends, the file manager's worker moves bytes into the file, the test
    // takes them off its front.
    File file;
    OpenGatedStream("Live.ogg", "http://example.test/Live.ogg", {"abc", "def", "ghi"}, file);
    oTransfers.Release(2);
    std::string got;
    EXPECT_TRUE(MainThreadUntil([&] {
        TakeStreamed(file, got);
        return got.size() >= 9;
    }));
    EXPECT_EQ(got, "abcdefghi");
    EXPECT_EQ(file.GetTotalSize(), 9u);
    file.Close();
}

// A file kept on disk is read by a streamed open while it arrives, from its work file; its own path
// only ever holds it whole.
TEST_F(CacheTransferThreads, AFileStillArrivingIsReadAsItComesAndTakesItsPathOnlyWhole)
{
    const char* key = "Intro.bin";
    const std::string url = "http://example.test/Intro.bin";
    Serve(url, OkHeader("i", 9), {"abc", "def", "ghi"}, 9);
    oTransfers.SetGated(true);
    Add(key, url);
    oTransfers.Release(1);
    ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetAnswers().size() == 1; }));
    File file;
    ASSERT_TRUE(file.OpenForLoad(key, true, nullptr, true, true));
    std::string got;
    EXPECT_TRUE(MainThreadUntil([&] {
        TakeStreamed(file, got);
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, "abc");
    EXPECT_FALSE(std::filesystem::exists(LocalPath(key)));
    EXPECT_LT(pManager->GetProgress(String(key), true), 1.0f);

    oTransfers.Release(2);
    EXPECT_TRUE(MainThreadUntil([&] {
        TakeStreamed(file, got);
        return got.size() >= 9;
    }));
    EXPECT_EQ(got, "abcdefghi");
    file.Close();
    ASSERT_TRUE(WaitForProgress(key, 1.0f));
    EXPECT_EQ(ReadThroughFile(key), "abcdefghi");
}

// A movie whose download comes slowly plays its first frames from what has arrived, and plays on to
// its end once the rest is there.
TEST_F(CacheTransferThreads, AMovieServedSlowlyStartsPlayingBeforeItsDownloadEnds)
{
    Tools::MovieSpec spec;
    spec.iWidth = 64;
    spec.iHeight = 32;
    spec.iRateNumerator = 10;
    spec.iFrameCount = 40;
    // Ten frames of each colour.
    const std::vector<uint32_t> colours = {0xE01010, 0x10E010, 0x1010E0, 0xE0E010};
    std::vector<uint32_t> frames;
    for (uint32_t frame = 0; frame < spec.iFrameCount; ++frame)
        frames.push_back(colours[frame * colours.size() / spec.iFrameCount]);
    const std::string bytes = Tools::EncodeOggTheora(spec, Tools::PaintSolidColours(frames));
    // All but the last page first: the headers and the first frames are there, the end is not.
    const size_t last = bytes.rfind("OggS");
    ASSERT_NE(last, std::string::npos);
    const std::string url = "http://example.test/Intro.ogg";
    Serve(url, OkHeader("v", bytes.size()), {bytes.substr(0, last), bytes.substr(last)}, uint32(bytes.size()));
    oTransfers.SetGated(true);
    Add("Intro.ogg", url);
    oTransfers.Release(1);
    ASSERT_TRUE(MainThreadUntil([&] { return oTransfers.GetAnswers().size() == 1; }));

    // The movie's picture goes to a texture of a recording device, made by the kernel's factory.
    EngineCore::Testing::RecordingTextureHost textures;
    CoreServices::SetResourceFactory(pKernel->GetResourceFactory());
    auto* movie = static_cast<MOVMovie*>(pKernel->GetResourceFactory()->GetResource(MOVMovie::kResourceType, String("Intro"), String(), false));
    ASSERT_NE(movie, nullptr);
    // A frame of the game: the movie's step, then the draw that asks for its picture.
    const auto frame = [&] {
        MOVPlayerThread::StepMovie(*movie, 0.01f);
        (void)movie->GetTexture();
    };
    // The player thread converts frames into the buffer under the decode lock: read it under that lock too.
    const auto centre = [&] {
        if (!movie->GetFrameBuffer() || !movie->TryLockDecode())
            return std::optional<uint32_t>();
        const uint8* pixel = movie->GetFrameBuffer() + (size_t(spec.iHeight / 2) * movie->GetTextureWidth() + spec.iWidth / 2) * 4;
        const uint32_t colour = uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2];
        movie->UnlockDecode();
        return std::optional<uint32_t>(colour);
    };
    const auto near = [](std::optional<uint32_t> got, uint32_t want) {
        if (!got)
            return false;
        for (int shift : {0, 8, 16})
            if (std::abs(int(*got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 24)
                return false;
        return true;
    };
    // The first colour shows while the end of the file is still to come.
    ASSERT_TRUE(MainThreadUntil([&] {
        frame();
        return movie->GetFrameBuffer() && movie->GetPlaybackCursor() > 0.0f && near(centre(), colours[0]);
    }));
    EXPECT_LT(pManager->GetProgress(String("Intro.ogg"), true), 1.0f);

    oTransfers.Release(1);
    EXPECT_TRUE(MainThreadUntil([&] {
        frame();
        return near(centre(), colours.back());
    }));
    movie->Release();
}

TEST_F(CacheTransferThreads, AMemoryFileIsKeptOffTheDisk)
{
    const char* key = "Quorin@@Cache@@Temp/Score.txt";
    const std::string url = "http://example.test/Score.txt";
    Serve(url, OkHeader("m", 5), {"12", "345"});
    Add(key, url);
    ASSERT_TRUE(WaitForProgress(key, 1.0f));
    EXPECT_EQ(ReadThroughFile(key), "12345");
    EXPECT_FALSE(std::filesystem::exists(LocalPath(key)));
}

TEST_F(CacheTransferThreads, AnUploadReportsItsProgressUntilFinished)
{
    const std::string url = "http://example.test/Report.txt";
    Serve(url, OkHeader("r", 6), {"report"});
    Add("Logs/Report.txt", url);
    ASSERT_TRUE(WaitForProgress("Logs/Report.txt", 1.0f));
    EXPECT_EQ(pManager->GetSendProgress(String("Logs/Report.txt")), -1.0f);
    ASSERT_TRUE(pManager->SendFile(String("Logs/Report.txt"), String("http://example.test/upload")));
    ASSERT_TRUE(MainThreadUntil([&] { return pManager->GetSendProgress(String("Logs/Report.txt")) == 1.0f; }));
    const auto uploads = oTransfers.GetUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].sFileName, "Report.txt");
    EXPECT_EQ(uploads[0].sBody, "report");
}

TEST_F(CacheTransferThreads, ScriptsReachTheCacheThroughTheKernel)
{
    const std::string url = "http://example.test/Kernel.txt";
    Serve(url, OkHeader("k", 2), {"ok"});
    pKernel->GetHost().CacheAddFile(String("Kernel.txt"), Text(url), String(), false);
    ASSERT_TRUE(MainThreadUntil([&] { return pKernel->GetHost().CacheGetFileStatus(String("Kernel.txt")) == 1.0f; }));
    EXPECT_NE(pKernel->GetHost().CacheGetFileHTTPHeader(String("Kernel.txt")).FindFirst("Etag: k"), kNotFound);
    EXPECT_TRUE(pKernel->GetHost().CacheRemoveFile(String("Kernel.txt")));
    EXPECT_EQ(pKernel->GetHost().CacheGetFileStatus(String("Kernel.txt")), -1.0f);
}

// The cache's table and paths change on the main thread while the workers search them.
using CacheLockThreads = CacheTransferThreads;

TEST_F(CacheLockThreads, AFileStreamsThroughTheCacheWhileTheMainThreadStoresOthers)
{
    std::vector<std::string> chunks;
    std::string whole;
    for (int i = 0; i < 24; ++i)
    {
        chunks.push_back(std::string(64, char('a' + i)));
        whole += chunks.back();
    }
    // The file worker refills the stream through the cache (searching its table) while the main
    // thread adds entries, which grows the table, and gives new ones their paths.
    File file;
    OpenGatedStream("Long.ogg", "http://example.test/Long.ogg", chunks, file);
    Buffer stored;
    ASSERT_TRUE(stored.AddData(4, "save"));
    std::string got;
    int released = 1;
    int stores = 0;
    EXPECT_TRUE(MainThreadUntil([&] {
        if (released < int(chunks.size()))
            oTransfers.Release(1), ++released;
        String name;
        name.Format("Stored%d.dat", stores++);
        EXPECT_TRUE(pManager->StoreBuffer(name, stored));
        TakeStreamed(file, got);
        return got.size() >= whole.size();
    }));
    EXPECT_EQ(got, whole);
    file.Close();
    for (int i = 0; i < stores; i += 17)
    {
        String name;
        name.Format("Stored%d.dat", i);
        EXPECT_EQ(ReadThroughFile(name.GetBuffer()), "save");
    }
}

TEST_F(CacheLockThreads, TheGameEntryIsSwappedWhileAWorkerServesFiles)
{
    Buffer stored;
    ASSERT_TRUE(stored.AddData(4, "save"));
    ASSERT_TRUE(pManager->StoreBuffer(String("Kept.dat"), stored));
    // A worker asks for the file as the file manager's would, while the main thread replaces the
    // game's table (a game change) and fills the new one.
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::thread worker([&] {
        while (!stop.load())
        {
            String path("Kept.dat");
            Buffer buffer;
            float progress = 0.0f;
            uint32 offset = 0, size = 0;
            served += ClientCore::CacheTransferCallbacks::OnFileOpen(path, buffer, progress, offset, size, pManager) ? 1 : 0;
        }
    });
    for (int round = 0; round < 200; ++round)
    {
        pManager->BeginGame(Text(kGameURL));
        EXPECT_TRUE(pManager->StoreBuffer(String("Kept.dat"), stored));
    }
    stop = true;
    worker.join();
    EXPECT_GT(served.load(), 0);
}
}
}
