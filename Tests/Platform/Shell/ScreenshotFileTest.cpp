/*
 * Checks where a screenshot may be written and that saving it either completes or changes nothing.
 * Place splits the given name into a folder and a file name, or refuses it; Save then writes only
 * under the name that was placed.
 */
#include "Platform/Shell/ScreenshotFile.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace Quorin::Platform
{
namespace
{
TEST(ScreenshotFile, RelativeNamesStayInThePackFolderAbsolutePathsAreTheUsers)
{
    struct Case
    {
        const char* pGiven;
        bool bPlaced;
        const char* pFolder;
        const char* pName;
    };
    // An absolute path is split at its last slash, and a relative one keeps its subfolders in the
    // name. Dot segments, backslashes, an empty name and a trailing slash are refused.
    const Case cases[] = {
        {"shot.bmp", true, "/packs", "shot.bmp"},
        {"shots/last.tga", true, "/packs", "shots/last.tga"},
        {"/tmp/out/shot.jpg", true, "/tmp/out", "shot.jpg"},
        {"/shot.bmp", true, "/", "shot.bmp"},
        {"../shot.bmp", false, "", ""},
        {"shots/../../shot.bmp", false, "", ""},
        {"./shot.bmp", false, "", ""},
        {"shots\\shot.bmp", false, "", ""},
        {"/tmp/out/", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& test : cases)
    {
        ScreenshotFile file;
        ASSERT_EQ(file.Place(test.pGiven, "/packs"), test.bPlaced) << test.pGiven;
        if (!test.bPlaced)
            continue;
        EXPECT_STREQ(file.GetFolder().GetBuffer(), test.pFolder) << test.pGiven;
        EXPECT_STREQ(file.GetName().GetBuffer(), test.pName) << test.pGiven;
    }
    ScreenshotFile file;
    ASSERT_TRUE(file.Place("shots/last.tga", "/packs"));
    EXPECT_STREQ(file.GetPath().GetBuffer(), "/packs/shots/last.tga");
    ASSERT_TRUE(file.Place("/shot.bmp", "/packs"));
    // With the root as folder, the join must not double the slash.
    EXPECT_STREQ(file.GetPath().GetBuffer(), "/shot.bmp");
}

TEST(ScreenshotFile, SavesTheBytesUnderItsNameAndNothingElse)
{
    Testing::TempFolder folder;
    ScreenshotFile file;
    ASSERT_TRUE(file.Place("shots/last.bmp", folder.Path().c_str()));
    const std::string bytes = "BM picture";
    // The `shots` folder was not made by the test, so Save has to create it.
    EXPECT_EQ(ScreenshotFile::Save("shots/last.bmp", bytes.data(), unsigned(bytes.size()), &file), 1);
    EXPECT_EQ(Testing::TempFolder::Read(folder / "shots/last.bmp"), bytes);
    // Another name is not the placed file's.
    EXPECT_EQ(ScreenshotFile::Save("other.bmp", bytes.data(), unsigned(bytes.size()), &file), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "other.bmp"));
}

// A write that fails half-way (here: past the process's file size limit) is a failure and leaves
// the old picture whole, with no part-written file beside it.
TEST(ScreenshotFile, AFailedWriteKeepsTheOldFile)
{
    Testing::TempFolder folder;
    folder.Write("shot.bmp", "old picture");
    ScreenshotFile file;
    ASSERT_TRUE(file.Place((folder / "shot.bmp").c_str(), "/packs"));
    const std::string bytes(64 * 1024, 'x');

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which would kill the process by default. Ignored, it
    // lets the write fail with an error.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered, so it can be raised again. The 65536 bytes run past 4096
    // part-way.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int saved = ScreenshotFile::Save("shot.bmp", bytes.data(), unsigned(bytes.size()), &file);
    // Restored before any check, so that a failing one can't leave the limit on later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(saved, 0);
    EXPECT_EQ(Testing::TempFolder::Read(folder / "shot.bmp"), "old picture");
    uint32 entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}
}
}
