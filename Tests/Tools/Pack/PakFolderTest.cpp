/*
 * Packs small sets of files with a PakWriter, opens the result as a PakFile and unpacks it with
 * PakFolder::Extract, then compares what lies on disk with what went in. Each test has its own
 * TempFolder, which holds the pack beside the output folder. A pack is written, opened and made
 * readable before it is queried or extracted. Warnings are muted just around the extractions that
 * are expected to fail.
 */
#include "Tools/Pack/PakFolder.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/PakFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using EngineCore::Array;
using EngineCore::Buffer;
using EngineCore::PakFile;
using EngineCore::String;
using namespace EngineCore::Testing;

// Extract reports failure when an entry's path leads out of the folder, yet still writes the
// entries that stay inside, such as sub/fine.txt.
TEST(PakFolder, ExtractWritesNothingOutsideItsFolder)
{
    TempFolder temp;
    PakWriter writer(PackOptions(6));
    for (const char* path : {"good.txt", "../escape.txt", "/absolute.txt", "sub/../../up.txt", "sub/fine.txt"})
        ASSERT_TRUE(writer.AddEntry(path, "data", 4));
    const std::string packPath = temp / "hostile.kpk";
    ASSERT_TRUE(writer.WriteToFile(packPath.c_str()));

    PakFile pack;
    ASSERT_TRUE(pack.Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pack.SetReadable(true);
    // Two levels down, so a stray file still lands where the walk below finds it: "../escape.txt"
    // from deep/out would become deep/escape.txt, and "sub/../../up.txt" would become deep/up.txt.
    const std::filesystem::path out = std::filesystem::path(temp.Path()) / "deep" / "out";
    EngineCore::Log::MuteWarnings();
    EXPECT_FALSE(PakFolder::Extract(pack, out.c_str()));
    EngineCore::Log::UnmuteWarnings();

    std::vector<std::string> written;
    for (const auto& item : std::filesystem::recursive_directory_iterator(temp.Path()))
        if (item.is_regular_file())
            written.push_back(std::filesystem::relative(item.path(), temp.Path()).string());
    // Directory iteration has no fixed order, so the names are sorted to match the list, which
    // includes the pack itself.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"deep/out/good.txt", "deep/out/sub/fine.txt", "hostile.kpk"}));
}

// The two links fare differently: the one in a file's place gives way to a real file, while
// nothing is written through the one in a folder's place. The call returns false even though
// good.txt arrives.
TEST(PakFolder, ExtractFollowsNoLinkAlreadyInItsFolder)
{
    TempFolder temp;
    PakWriter writer(PackOptions(6));
    for (const char* path : {"good.txt", "sub/fine.txt"})
        ASSERT_TRUE(writer.AddEntry(path, "data", 4));
    const std::string packPath = temp / "pack.kpk";
    ASSERT_TRUE(writer.WriteToFile(packPath.c_str()));
    // A link in a file's place and one in a folder's place, both pointing outside.
    namespace fs = std::filesystem;
    const fs::path out = fs::path(temp.Path()) / "out";
    const fs::path outside = fs::path(temp.Path()) / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    // The text differs from the packed "data", so a write through the link would show.
    temp.Write("outside/victim.txt", "keep");
    fs::create_symlink(outside / "victim.txt", out / "good.txt");
    fs::create_symlink(outside, out / "sub");

    PakFile pack;
    ASSERT_TRUE(pack.Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pack.SetReadable(true);
    EngineCore::Log::MuteWarnings();
    EXPECT_FALSE(PakFolder::Extract(pack, out.c_str()));
    EngineCore::Log::UnmuteWarnings();
    EXPECT_EQ(TempFolder::Read(outside / "victim.txt"), "keep");
    EXPECT_FALSE(fs::exists(outside / "fine.txt"));
    EXPECT_FALSE(fs::is_symlink(out / "good.txt"));
    EXPECT_EQ(TempFolder::Read(out / "good.txt"), "data");
}

TEST(PakFolder, AFolderRoundTripsWithItsStoredEntries)
{
    TempFolder temp;
    const std::filesystem::path source = std::filesystem::path(temp.Path()) / "source";
    std::filesystem::create_directories(source / "Resources" / "Sounds");
    const Bytes music = RandomBytes(30000, 1);
    const Bytes text = TextLikeBytes(30000, 2);
    WriteFile((source / "Resources" / "Sounds" / "Music.ogg").string(), music);
    WriteFile((source / "Resources" / "Level.xml").string(), text);
    WriteFile((source / "Empty.txt").string(), {});

    PakWriter writer(PackOptions(6, PakWriter::Compression::kLzma));
    Array<String> store;
    // The pattern has no folder in it, yet has to match Music.ogg two folders down.
    store.Add(String("*.ogg"));
    ASSERT_TRUE(PakFolder::AddFolder(writer, source.c_str(), store));
    const std::string packPath = temp / "folder.kpk";
    ASSERT_TRUE(writer.WriteToFile(packPath.c_str()));

    PakFile pack;
    ASSERT_TRUE(pack.Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pack.SetReadable(true);
    EXPECT_EQ(pack.GetEntryCount(), 3u);
    uint32 stored = 0, unpacked = 0;
    ASSERT_TRUE(pack.GetFileSizes(String("Resources/Sounds/Music.ogg"), stored, unpacked));
    // Equal sizes mean the entry went in as it is, although the writer is set to LZMA; Level.xml
    // matches no pattern and must shrink.
    EXPECT_EQ(stored, unpacked);
    ASSERT_TRUE(pack.GetFileSizes(String("Resources/Level.xml"), stored, unpacked));
    EXPECT_LT(stored, unpacked);

    const std::filesystem::path out = std::filesystem::path(temp.Path()) / "out";
    ASSERT_TRUE(PakFolder::Extract(pack, out.c_str()));
    EXPECT_EQ(ReadFile((out / "Resources" / "Sounds" / "Music.ogg").string()), music);
    EXPECT_EQ(ReadFile((out / "Resources" / "Level.xml").string()), text);
    EXPECT_TRUE(std::filesystem::exists(out / "Empty.txt"));
    EXPECT_EQ(std::filesystem::file_size(out / "Empty.txt"), 0u);
}
}
}
