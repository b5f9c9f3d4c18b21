/*
 * Checks that FolderWriter keeps its writes inside the folder it is given. The rule for names is
 * tested on strings alone, then real writes go through Write into a temporary folder, and Tree
 * returns the exact set of files found there afterwards. Comparing the whole set also shows up
 * leftover work files and writes that landed elsewhere in the temporary folder.
 */
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::TempFolder;
namespace fs = std::filesystem;

// Targets "plugins" below the temporary folder, not the folder itself, so a name such as
// "../outside/victim" leads to a real place that Tree still covers.
bool Write(const TempFolder& folder, const std::string& relative, const std::string& bytes)
{
    return FolderWriter::WriteFile(String((folder / "plugins").c_str()), String(relative.c_str()), reinterpret_cast<const uint8*>(bytes.data()),
                                   bytes.size());
}

std::set<std::string> Tree(const TempFolder& folder)
{
    std::set<std::string> names;
    // is_directory() follows links, so a link to a folder needs the is_symlink() test to get into
    // the set. The iterator does not descend into such links: "plugins/folder-link" is listed,
    // what lies behind it is not.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.Path()))
        if (!entry.is_directory() || entry.is_symlink())
            names.insert(entry.path().lexically_relative(folder.Path()).string());
    return names;
}

TEST(FolderWriterTest, OnlyPlainRelativeNamesAreWritable)
{
    for (const char* path : {"a", "a/b/c.so", "Plugins/X/Contents/Linux/lib.so", "a/.hidden", "a/..b", "a/b..", "...", "a b/c"})
    {
        SCOPED_TRACE(path);
        EXPECT_TRUE(FolderWriter::IsWritablePath(path));
    }
    for (const char* path : {"", "/abs", "../x", "a/../../b", "a/..", "..", ".", "./a", "a/./b", "a//b", "a/", "a\\b", "..\\x"})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(FolderWriter::IsWritablePath(path));
    }
    // A NUL inside the name.
    String withNul("a");
    // The length is passed because the text holds a NUL: the name becomes the five bytes a, /,
    // NUL, /, b.
    withNul.AddData(4, "/\0/b");
    EXPECT_FALSE(FolderWriter::IsWritablePath(withNul));
}

TEST(FolderWriterTest, WritesMakeTheirFoldersAndReplaceEarlierFiles)
{
    TempFolder folder;
    ASSERT_TRUE(Write(folder, "a/b/c.bin", "first"));
    ASSERT_TRUE(Write(folder, "a/b/c.bin", "second"));
    ASSERT_TRUE(Write(folder, "a/empty", ""));
    EXPECT_EQ(TempFolder::Read(folder / "plugins/a/b/c.bin"), "second");
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"plugins/a/b/c.bin", "plugins/a/empty"}));
}

TEST(FolderWriterTest, AFileNamedLikeAnotherFilesWorkCopyIsKept)
{
    // Names come from packs: one may be another's name plus whatever the writer adds while it writes.
    TempFolder folder;
    ASSERT_TRUE(Write(folder, "a/lib.so.pending", "kept"));
    // The longer name is already there: a work copy under that fixed name would overwrite it or
    // rename it away.
    ASSERT_TRUE(Write(folder, "a/lib.so", "library"));
    EXPECT_EQ(TempFolder::Read(folder / "plugins/a/lib.so.pending"), "kept");
    EXPECT_EQ(TempFolder::Read(folder / "plugins/a/lib.so"), "library");
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"plugins/a/lib.so", "plugins/a/lib.so.pending"}));
}

TEST(FolderWriterTest, NothingIsWrittenThroughLinksOrOutsideTheFolder)
{
    TempFolder folder;
    folder.Write("outside/victim", "keep");
    folder.Write("outside/linked", "keep");
    fs::create_directories(folder / "plugins/a");
    fs::create_directory_symlink(folder / "outside", folder / "plugins/folder-link");
    fs::create_symlink(folder / "outside/victim", folder / "plugins/a/file-link");
    fs::create_hard_link(folder / "outside/linked", folder / "plugins/a/hard-link");

    // The first three names break the rule for plain names. The "folder-link" names keep it, so
    // only the link on disk can give them away; "folder-link/new" would otherwise turn up as
    // "outside/new".
    for (const char* path : {"../outside/victim", "a/../../outside/victim", "/tmp/quorin-folder-writer-escape", "folder-link/victim", "folder-link/new"})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Write(folder, path, "written"));
    }
    // The links in a file's place are replaced, not written through.
    EXPECT_TRUE(Write(folder, "a/file-link", "written"));
    EXPECT_TRUE(Write(folder, "a/hard-link", "written"));
    EXPECT_FALSE(fs::is_symlink(folder / "plugins/a/file-link"));
    EXPECT_EQ(TempFolder::Read(folder / "plugins/a/file-link"), "written");
    EXPECT_EQ(TempFolder::Read(folder / "plugins/a/hard-link"), "written");
    EXPECT_EQ(TempFolder::Read(folder / "outside/victim"), "keep");
    EXPECT_EQ(TempFolder::Read(folder / "outside/linked"), "keep");
    EXPECT_FALSE(fs::exists("/tmp/quorin-folder-writer-escape"));
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"outside/victim", "outside/linked", "plugins/folder-link", "plugins/a/file-link", "plugins/a/hard-link"}));
}
}
}
