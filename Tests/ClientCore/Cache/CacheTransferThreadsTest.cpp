#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheFileHeader.h"
#include "ClientCore/Cache/CacheTransferCallbacks.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "Tests/Support/CacheTestSupport.h"
#include "Tools/Pack/PakWriter.h"

#include <atomic>
#include <thread>

namespace Quorin::Testing
{
namespace
{
using namespace EngineCore;
using ClientCore::CacheFileEntry;
using ClientCore::CacheFileHeader;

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
