/*
 * Checks the FileUtils helpers: confining and normalising paths, matching and listing names,
 * opening files and folders below a root, times, sizes, whole-file transfer and copying. The path
 * rules are tested on plain strings. The rest works on real files, links and FIFOs in temporary
 * folders that each test makes for itself. Results are judged by return value, output argument,
 * errno and logged lines, and many tests also check that a refusal leaves its output or the old
 * file as it was.
 */
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// A ".." is refused only as a whole component, so "a/..b" passes, while "a/.." fails even though
// it would not leave the folder. Backslashes count as separators here as well. A zero byte is
// refused because system calls would see the path end there.
TEST(FileUtilsIsConfinedPath, RefusesPathsThatLeaveTheFolder)
{
    const std::pair<std::string, bool> cases[] = {
        {"a.txt", true},       {"Resources/Meshes/a.msh", true}, {"...", true},         {"a/..b", true},     {"a/b../c", true},
        {"", false},           {"/etc/passwd", false},           {"\\root", false},     {"../x", false},     {"a/../../x", false},
        {"a/..", false},       {"..", false},                    {"..\\x", false},      {"a\\..\\b", false}, {std::string("a\0b", 3), false},
    };
    for (const auto& [path, confined] : cases)
    {
        // Added with an explicit length, because building the String from a C string would cut
        // "a\0b" down to "a".
        String text;
        text.AddData(uint32(path.size()), path.data());
        EXPECT_EQ(FileUtils::IsConfinedPath(text), confined) << path;
    }
}

// The one rule for script paths: relative, absolute or a "file://" URL, always a plain path below the
// folder; the result is the absolute path, and a refusal leaves the path as it was.
TEST(FileUtilsConfineToFolder, KeepsScriptPathsBelowTheFolder)
{
    // A null pResult means refused. "/games/onetwo" begins with the text "/games/one" but is
    // another folder, so the comparison has to end at a separator. The folder itself is refused
    // too, and an empty folder confines nothing, so even plain names fail with it.
    const struct
    {
        const char* pFolder;
        const char* pPath;
        const char* pResult;
    } cases[] = {
        {"/games/one", "clip.ogg", "/games/one/clip.ogg"},
        {"/games/one/", "Movies/clip.ogg", "/games/one/Movies/clip.ogg"},
        {"/games/one", "file://Movies/clip.ogg", "/games/one/Movies/clip.ogg"},
        {"/games/one", "/games/one/clip.ogg", "/games/one/clip.ogg"},
        {"/games/one", "file:///games/one/a/b.ogg", "/games/one/a/b.ogg"},
        {"/games/one", "", nullptr},
        {"/games/one", "file://", nullptr},
        {"/games/one", "/games/one", nullptr},
        {"/games/one", "/games/one/", nullptr},
        {"/games/one", "/games/onetwo/clip.ogg", nullptr},
        {"/games/one", "/games/two/clip.ogg", nullptr},
        {"/games/one", "../two/clip.ogg", nullptr},
        {"/games/one", "/games/one/../two/clip.ogg", nullptr},
        {"/games/one", "file://../../etc/passwd", nullptr},
        {"/games/one", "a/../../b", nullptr},
        {"/games/one", "..\\b", nullptr},
        {"", "clip.ogg", nullptr},
        {"", "", nullptr},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.pFolder) + " " + item.pPath);
        String path(item.pPath);
        EXPECT_EQ(FileUtils::ConfineToFolder(path, String(item.pFolder)), item.pResult != nullptr);
        EXPECT_STREQ(path.GetBuffer(), item.pResult ? item.pResult : item.pPath);
    }
}

using Quorin::Testing::TempFolder;
using Testing::LogRecorder;
using Testing::LogLine;

// Keeps the order of the array, so the comparisons also check how a listing is sorted.
std::vector<std::string> Names(const Array<String>& names)
{
    std::vector<std::string> result;
    for (const String& name : names)
        result.emplace_back(name.GetBuffer());
    return result;
}

TEST(FileUtils, NormalizeFileURL)
{
    const struct
    {
        const char* pIn;
        const char* pOut;
    } kCases[] = {
        {"file:///var/data/", "/var/data"}, {"file:///", "/"}, {"/a/", "/a"},  {"a/", "a"}, {"/", "/"},
        {"", ""},                           {"file://a", "a"}, {"x/y", "x/y"}, {"file://", ""},
    };
    for (const auto& test : kCases)
    {
        String path(test.pIn);
        FileUtils::NormalizeFileURL(path);
        EXPECT_STREQ(path.GetBuffer(), test.pOut) << test.pIn;
        // Both variants have to give the same result for the same input.
        String copy(test.pIn);
        FileUtils::NormalizeFileURLCopy(copy);
        EXPECT_STREQ(copy.GetBuffer(), test.pOut) << test.pIn;
    }
}

// The pattern must cover the whole name, with case respected, and a star may stand for nothing.
// For "abcbc" against "a*bc" the first "bc" leaves text over, so matching has to go on to the
// second. An empty name matches no pattern, not even "*".
TEST(FileUtils, WildcardMatch)
{
    const struct
    {
        const char* pName;
        const char* pPattern;
        bool bMatches;
    } kCases[] = {
        {"abc", "a*c", true},      {"abc", "*", true},          {"abc", "a**", true},      {"abc", "abc", true},
        {"abc", "a*b", false},     {"abc", "ABC", false},       {"", "*", false},          {"", "", false},
        {"abc", "", false},        {"abc", "ab", false},        {"ab", "abc", false},      {"a.txt", "*.txt", true},
        {"atxt", "*.txt", false},  {"abcbc", "a*bc", true},     {"ac", "a*c", true},       {"a", "a*", true},
        {"x.tar.gz", "*.gz", true}, {"x.tar.gz", "*.tar", false}, {"aXbXc", "a*X*c", true}, {"aXb", "a*X*c", false},
    };
    for (const auto& test : kCases)
        EXPECT_EQ(FileUtils::WildcardMatch(String(test.pName), String(test.pPattern)), test.bMatches) << test.pName << " ~ " << test.pPattern;
}

TEST(FileUtils, ListFilesKeepsMatchingRegularFilesInDescendingOrder)
{
    TempFolder folder;
    folder.Write("dir/b.txt", "b");
    folder.Write("dir/a.txt", "a");
    folder.Write("dir/d.bin", "d");
    // The folder's name fits the pattern, so only the check for regular files keeps it out of the
    // list.
    std::filesystem::create_directory(folder / "dir/c.txt");

    Array<String> names;
    // An entry that is already there shows that listing appends to the array and sorts only what
    // it adds.
    names.Add(String("kept"));
    EXPECT_TRUE(FileUtils::ListFiles(String((folder / "dir/*.txt").c_str()), names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"kept", "b.txt", "a.txt"}));
}

// Finding nothing counts as failure, just like a missing folder. A pattern without a folder part
// is refused rather than applied to the working directory.
TEST(FileUtils, ListFilesRefusals)
{
    TempFolder folder;
    folder.Write("dir/a.txt", "a");
    const std::string kPatterns[] = {"", "*.txt", folder / "missing/*.txt", folder / "dir/*.png"};
    for (const std::string& pattern : kPatterns)
    {
        Array<String> names;
        EXPECT_FALSE(FileUtils::ListFiles(String(pattern.c_str()), names)) << pattern;
        EXPECT_EQ(names.GetCount(), 0u) << pattern;
    }
}

TEST(FileUtils, ListDirectories)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "dir/x");
    std::filesystem::create_directories(folder / "dir/y");
    folder.Write("dir/z", "file");

    Array<String> names;
    EXPECT_TRUE(FileUtils::ListDirectories(String((folder / "dir").c_str()), names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"y", "x"}));

    Array<String> none;
    // An existing folder without subfolders gives false as well, so the result alone does not tell
    // it from a missing one.
    EXPECT_FALSE(FileUtils::ListDirectories(String((folder / "dir/x").c_str()), none));
    EXPECT_FALSE(FileUtils::ListDirectories(String((folder / "dir/z").c_str()), none));
    EXPECT_FALSE(FileUtils::ListDirectories(String(""), none));
    EXPECT_EQ(none.GetCount(), 0u);
}

// A confined path opens one folder at a time below the root and never through a link; listings in
// the open folder leave links out.
TEST(FileUtils, FoldersBelowARootNeverLeadOutOfIt)
{
    // The second folder is where every link leads. Whatever is reached through "out", "linked" or
    // "z.txt" would lie outside the root.
    TempFolder root, outside;
    root.Write("sub/b.txt", "b");
    root.Write("sub/a.txt", "a");
    std::filesystem::create_directories(root / "sub/inner");
    const std::string secret = outside.Write("secret.txt", "s");
    std::filesystem::create_directory_symlink(outside.Path(), root / "out");
    std::filesystem::create_directory_symlink(outside.Path(), root / "sub/linked");
    std::filesystem::create_symlink(secret, root / "sub/z.txt");
    const String base(root.Path().c_str());

    struct Row
    {
        const char* pRelative;
        bool bOpens;
    };
    // A path that climbs out of the root and back down into the other folder by its real name,
    // without using a link.
    const std::string away = "../" + std::filesystem::path(outside.Path()).filename().string();
    // An empty path opens the root itself, and "." steps and a trailing slash are accepted.
    // "sub/../sub" would end up inside the root, but any ".." is refused.
    const Row kRows[] = {{"", true},         {"sub", true},       {"./sub/", true},      {"sub/inner", true}, {"out", false},   {"sub/linked", false},
                         {"sub/a.txt", false}, {"missing", false}, {"sub/../sub", false}, {away.c_str(), false}, {"/tmp", false}, {"..", false}};
    for (const Row& row : kRows)
    {
        // The wrapper owns the descriptor and closes it at the end of each round. A refusal is a
        // negative value.
        const FileDescriptor folder(FileUtils::OpenFolderBelow(base, String(row.pRelative)));
        EXPECT_EQ(folder.Get() >= 0, row.bOpens) << row.pRelative;
    }
    EXPECT_EQ(FileUtils::OpenFolderBelow(String(), String("sub")), -1);

    const FileDescriptor sub(FileUtils::OpenFolderBelow(base, String("sub")));
    Array<String> names;
    names.Add(String("kept"));
    EXPECT_TRUE(FileUtils::ListFilesIn(sub.Get(), String("*.txt"), names));
    // "z.txt" fits the pattern and points to a regular file, yet it is left out because it is a
    // link. "linked" is missing from the folders below for the same reason.
    EXPECT_EQ(Names(names), (std::vector<std::string>{"kept", "b.txt", "a.txt"}));
    Array<String> folders;
    EXPECT_TRUE(FileUtils::ListDirectoriesIn(sub.Get(), folders));
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"inner"}));
    Array<String> none;
    EXPECT_FALSE(FileUtils::ListFilesIn(sub.Get(), String("*.png"), none));
    // A failed OpenFolderBelow gives -1, and that value can be passed on: the listing is refused
    // and adds nothing.
    EXPECT_FALSE(FileUtils::ListFilesIn(-1, String("*"), none));
    EXPECT_FALSE(FileUtils::ListDirectoriesIn(-1, none));
    EXPECT_EQ(none.GetCount(), 0u);

    uint32 kilobytes = 0;
    EXPECT_TRUE(FileUtils::GetDirectoryFreeSpace(sub.Get(), kilobytes));
    EXPECT_GT(kilobytes, 0u);
    EXPECT_FALSE(FileUtils::GetDirectoryFreeSpace(-1, kilobytes));
}

// A file below a root opens only as a regular file reached without links: a link at its place or on
// the way, a FIFO (without waiting for a writer), a folder and a missing file are refused, each with
// its errno; the same holds for a script's path confined to the folder.
TEST(FileUtils, FilesBelowARootOpenOnlyAsRegularFilesWithoutLinks)
{
    TempFolder root, outside;
    root.Write("sub/a.txt", "a");
    const std::string secret = outside.Write("secret.txt", "s");
    std::filesystem::create_directory_symlink(outside.Path(), root / "linked");
    std::filesystem::create_symlink(secret, root / "sub/link.txt");
    std::filesystem::create_directories(root / "sub/inner");
    // Opening a FIFO for reading normally blocks until a writer comes. There is none here, so an
    // open that waits would hang the test.
    ASSERT_EQ(mkfifo((root / "sub/fifo").c_str(), 0600), 0);
    // A backslash is no separator on this file system: these names are checked as the file system reads them.
    root.Write("b\\a.txt", "a");
    std::filesystem::create_symlink(secret, root / "l\\x.txt");
    const String base(root.Path().c_str());

    struct Row
    {
        const char* pRelative;
        int iError;
    };
    // The error tells the cases apart: a link as the last name gives ELOOP, but a link on the way
    // gives ENOTDIR, as it is not accepted as a folder. Something that exists but is no regular
    // file gives EINVAL, and a path that can only name a folder, empty or ending in a slash, gives
    // EISDIR. Leaving the root gives EACCES.
    const Row kRows[] = {{"sub/a.txt", 0},           {"./sub//a.txt", 0},         {"sub/link.txt", ELOOP}, {"linked/secret.txt", ENOTDIR},
                         {"sub/fifo", EINVAL},       {"sub/inner", EINVAL},       {"sub/", EISDIR},        {"", EISDIR},
                         {"sub/missing.txt", ENOENT}, {"missing/a.txt", ENOENT},  {"../x", EACCES},        {"sub/a.txt/x", ENOTDIR},
                         {"l\\x.txt", ELOOP},        {"b\\a.txt", 0},             {"sub\\a.txt", ENOENT}};
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.pRelative);
        // A successful call need not reset errno, so a value from the previous row could otherwise
        // be taken for this one's.
        errno = 0;
        const FileDescriptor file(FileUtils::OpenFileBelow(base, String(row.pRelative)));
        EXPECT_EQ(file.Get() >= 0, row.iError == 0);
        if (row.iError)
            EXPECT_EQ(errno, row.iError);
        else
        {
            char byte = 0;
            // Reading a byte proves that the descriptor belongs to the intended file and is open
            // for reading.
            EXPECT_EQ(read(file.Get(), &byte, 1), 1);
            EXPECT_EQ(byte, 'a');
        }
        // A script's name for it, as a URL of the absolute path or relative: a missing file may yet arrive.
        const bool passes = row.iError == 0 || row.iError == ENOENT;
        const String url(("file://" + root.Path() + "/" + row.pRelative).c_str());
        // Iterates over copies, since an accepted path is rewritten in place.
        for (String path : {url, String(row.pRelative)})
        {
            const String given(path);
            // Null means accepted; a refusal returns something else. The path changes exactly when
            // it is accepted, so a caller can still report the original name after a refusal.
            EXPECT_EQ(FileUtils::ConfineToGameFile(path, base) == nullptr, passes);
            EXPECT_EQ(path == given, !passes);
        }
    }
    EXPECT_EQ(FileUtils::OpenFileBelow(String(), String("sub/a.txt")), -1);
    String outsidePath(secret.c_str());
    EXPECT_NE(FileUtils::ConfineToGameFile(outsidePath, base), nullptr);
}

// Creates each missing folder along the path, and a folder that already exists counts as success,
// so calling it again does no harm.
TEST(FileUtils, CreateDirectoryMakesEveryMissingFolder)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "a");
    LogRecorder warnings;
    EXPECT_TRUE(FileUtils::CreateDirectory(String((folder / "a/b/c").c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/c"));
    EXPECT_TRUE(FileUtils::CreateDirectory(String((folder / "a/b/c").c_str())));
    // The backslash ends a step but stays part of the name. The steps made for "d\e/" are "d" and
    // then "d\e", which are two folders side by side on this file system.
    EXPECT_TRUE(FileUtils::CreateDirectoryAt(FileUtils::kLocationSaves, String((folder / "d\\e/").c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "d"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "d\\e"));
    EXPECT_TRUE(warnings.Warnings().empty());
    EXPECT_FALSE(FileUtils::CreateDirectory(String("")));
}

TEST(FileUtils, CreateDirectoryLogsFailuresAndGoesOn)
{
    TempFolder folder;
    const std::string file = folder.Write("file", "x");
    LogRecorder warnings;
    // The result is true although no folder was made: the failure of a step is only logged. A
    // caller that needs the folder has to check for it.
    EXPECT_TRUE(FileUtils::CreateDirectory(String((file + "/sub").c_str())));
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "Could not create directory: '" + file + "/sub' (errno: " + std::to_string(ENOTDIR) + ")");

    // Empties the shared record, so that the count below covers only the second call.
    LogRecorder::Clear();
    const std::string tooLong = folder / std::string(1100, 'n');
    EXPECT_FALSE(FileUtils::CreateDirectory(String(tooLong.c_str())));
    EXPECT_EQ(warnings.Warnings().size(), 1u);
}

TEST(FileUtils, CompareDateTimeIgnoresTheWeekday)
{
    // The fields run year, month, weekday, day, hour, minute, second, millisecond, so the 1 is the
    // weekday and the 6 is the day.
    const DateTime base{2013, 4, 1, 6, 7, 8, 9, 0};
    EXPECT_EQ(FileUtils::CompareDateTime(base, base), 0);
    DateTime otherWeekday = base;
    otherWeekday.iWeekday = 5;
    EXPECT_EQ(FileUtils::CompareDateTime(base, otherWeekday), 0);

    // Pointers to members let one loop raise each field in turn. The weekday is absent because it
    // must not decide anything.
    uint16 DateTime::*const kFields[] = {&DateTime::iYear,   &DateTime::iMonth,  &DateTime::iDay,        &DateTime::iHour,
                                         &DateTime::iMinute, &DateTime::iSecond, &DateTime::iMillisecond};
    for (const auto field : kFields)
    {
        DateTime later = base;
        ++(later.*field);
        // An earlier weekday must not outweigh a later field.
        later.iWeekday = 0;
        EXPECT_EQ(FileUtils::CompareDateTime(base, later), -1);
        EXPECT_EQ(FileUtils::CompareDateTime(later, base), 1);
    }
    // Earlier fields decide before later ones.
    DateTime laterYear = base;
    laterYear.iYear = 2014;
    // The lower month makes the two fields disagree: 2014 with month 0 is still later than 2013
    // with month 4.
    laterYear.iMonth = 0;
    EXPECT_EQ(FileUtils::CompareDateTime(base, laterYear), -1);
}

TEST(FileUtils, FileModificationTimeIsLocalTime)
{
    TempFolder folder;
    const std::string path = folder.Write("f", "x");
    // std::tm counts years from 1900 and months from 0, so 4 is May. DateTime keeps the same month
    // numbering, as the expected value below has 4 too.
    std::tm when{};
    when.tm_year = 2013 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 6;
    when.tm_hour = 7;
    when.tm_min = 8;
    when.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving applies, so the test does not
    // depend on the time zone.
    when.tm_isdst = -1;
    // mktime also fills in tm_wday, which is used for the expected weekday further down.
    const std::time_t stamp = std::mktime(&when);
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    DateTime time;
    // A leftover 99 would make the comparison fail, which shows that the milliseconds are set as
    // well.
    time.iMillisecond = 99;
    ASSERT_TRUE(FileUtils::GetFileModificationTime(String(path.c_str()), time));
    const DateTime expected{2013, 4, uint16(when.tm_wday), 6, 7, 8, 9, 0};
    EXPECT_EQ(FileUtils::CompareDateTime(time, expected), 0);
    // Checked separately, because CompareDateTime ignores the weekday.
    EXPECT_EQ(time.iWeekday, when.tm_wday);
    EXPECT_FALSE(FileUtils::GetFileModificationTime(String((folder / "missing").c_str()), time));
}

TEST(FileUtils, ExistenceAndSize)
{
    TempFolder folder;
    const String file((folder.Write("f", "12345")).c_str());
    const String missing((folder / "missing").c_str());
    const String directory(folder.Path().c_str());

    EXPECT_TRUE(FileUtils::FileExists(file));
    // FileExists is true for anything that exists, folders included. DirectoryExists is needed to
    // tell the two apart.
    EXPECT_TRUE(FileUtils::FileExists(directory));
    EXPECT_FALSE(FileUtils::FileExists(missing));
    EXPECT_FALSE(FileUtils::FileExists(String("")));
    EXPECT_TRUE(FileUtils::DirectoryExists(directory));
    EXPECT_FALSE(FileUtils::DirectoryExists(file));
    EXPECT_FALSE(FileUtils::DirectoryExists(missing));

    uint32 size = 77;
    EXPECT_TRUE(FileUtils::GetFileSizeByPath(file, size));
    EXPECT_EQ(size, 5u);
    size = 77;
    EXPECT_FALSE(FileUtils::GetFileSizeByPath(missing, size));
    // A failed query leaves the caller's value untouched, so the size may be used only after a
    // true result.
    EXPECT_EQ(size, 77u);
}

TEST(FileUtils, CreateDeleteAndRemove)
{
    TempFolder folder;
    const String file((folder.Write("f", "old")).c_str());

    // A file that already exists is emptied, not refused.
    EXPECT_TRUE(FileUtils::CreateEmptyFile(FileUtils::kLocationCache, file));
    EXPECT_EQ(TempFolder::Read(file.GetBuffer()), "");
    // The location number is checked before the disk is touched: an unknown one fails and leaves
    // no file behind.
    EXPECT_FALSE(FileUtils::CreateEmptyFile(3, String((folder / "g").c_str())));
    EXPECT_FALSE(FileUtils::FileExists(String((folder / "g").c_str())));
    EXPECT_FALSE(FileUtils::CreateEmptyFile(FileUtils::kLocationSaves, String((folder / "no/g").c_str())));

    EXPECT_TRUE(FileUtils::DeleteFile(FileUtils::kLocationSaves, file));
    // DeleteFile reports a file that is already gone, whereas RemoveFile below returns 0 in both
    // cases and so cannot tell.
    EXPECT_FALSE(FileUtils::DeleteFile(FileUtils::kLocationSaves, file));

    const String other((folder.Write("h", "x")).c_str());
    EXPECT_EQ(FileUtils::RemoveFile(other), 0u);
    EXPECT_FALSE(FileUtils::FileExists(other));
    EXPECT_EQ(FileUtils::RemoveFile(other), 0u);
}

TEST(FileUtils, WholeFileThroughABuffer)
{
    TempFolder folder;
    const String path((folder / "data.bin").c_str());
    Buffer written;
    // The zero bytes inside the data would cut it short if any step treated it as a C string, so
    // the length of 6 is given and checked explicitly.
    ASSERT_TRUE(written.AddData(6, "a\0b\0cd"));
    EXPECT_TRUE(FileUtils::WriteFileFromBuffer(FileUtils::kLocationCache, path, written));

    Buffer read;
    ASSERT_TRUE(FileUtils::ReadFileToBuffer(FileUtils::kLocationCache, path, read));
    ASSERT_EQ(read.GetDataSize(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.GetData()), 6), std::string("a\0b\0cd", 6));
    EXPECT_FALSE(FileUtils::ReadFileToBuffer(0, String((folder / "missing").c_str()), read));
    EXPECT_FALSE(FileUtils::WriteFileFromBuffer(0, String((folder / "no/such").c_str()), written));
}

TEST(FileUtils, GetFileSizeKeepsThePosition)
{
    TempFolder folder;
    const std::string path = folder.Write("f", "0123456789");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Starts away from both ends, so a size query that leaves the position at the start or the end
    // is noticed.
    ASSERT_EQ(std::fseek(file, 3, SEEK_SET), 0);
    EXPECT_EQ(FileUtils::GetFileSize(file), 10u);
    EXPECT_EQ(std::ftell(file), 3);
    EXPECT_EQ(std::fgetc(file), '3');
    std::fclose(file);
    EXPECT_EQ(FileUtils::GetFileSize(nullptr), 0u);
}

TEST(FileUtils, ReadAtAnAbsoluteOffset)
{
    TempFolder folder;
    const std::string path = folder.Write("f", "0123456789");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Moves the position to 1 first. The read at offset 4 must still begin at '4', which shows
    // that offsets count from the start of the file.
    std::fgetc(file);
    char pairs[6] = {};
    EXPECT_EQ(FileUtils::ReadAt(pairs, 2, 3, file, 4), 3u);
    EXPECT_EQ(std::string(pairs, 6), "456789");
    // Only whole elements count.
    EXPECT_EQ(FileUtils::ReadAt(pairs, 4, 3, file, 5), 1u);
    // Offset 10 is exactly the end of the file, where there is nothing left to read.
    EXPECT_EQ(FileUtils::ReadAt(pairs, 1, 1, file, 10), 0u);
    EXPECT_EQ(FileUtils::ReadAt(nullptr, 1, 1, file, 0), 0u);
    std::fclose(file);
    EXPECT_EQ(FileUtils::ReadAt(pairs, 1, 1, nullptr, 0), 0u);
}

// The names in a folder, sorted: a copy leaves no work file behind.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order in which a directory is iterated is unspecified, so sorting makes the lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileUtilsCopyFile, CopiesTheBytesAndReplacesAnOldTarget)
{
    // An odd length means that copying in blocks of a power of two ends with a partial block. The
    // i / 251 term shifts the pattern along the file, so repeated or swapped blocks show up.
    std::string large(100003, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 251);
    // Besides the empty file, the carriage return and line feed check that bytes are copied
    // without any line-end conversion.
    const std::string cases[] = {"", "x", std::string("a\0b\r\n", 5), large};
    for (const std::string& bytes : cases)
        for (const bool oldTarget : {false, true})
        {
            TempFolder folder;
            const String source(folder.Write("s", bytes).c_str());
            if (oldTarget)
                folder.Write("t", "an older and longer target");
            const String target((folder / "t").c_str());
            LogRecorder log;
            EXPECT_TRUE(FileUtils::CopyFile(source, target)) << bytes.size();
            EXPECT_EQ(TempFolder::Read(target.GetBuffer()), bytes);
            EXPECT_EQ(TempFolder::Read(source.GetBuffer()), bytes);
            // Only source and target may be left, so a work file that was not renamed or removed
            // would appear here.
            EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"s", "t"}));
            EXPECT_TRUE(LogRecorder::Lines().empty());
        }
}

TEST(FileUtilsCopyFile, ReadsOnlyARegularFileAndWritesOnlyIntoAFolderThatExists)
{
    struct Case
    {
        const char* pSource;
        const char* pTarget;
        const char* pWhy;
    };
    // Folder and FIFO fail as "Invalid argument" because the source has to be a regular file. The
    // link is refused even though it points to the readable file "s".
    const Case cases[] = {
        {"missing", "t", "cannot read the source (No such file or directory)"},
        {"", "t", "cannot read the source (No such file or directory)"},
        {"folder", "t", "cannot read the source (Invalid argument)"},
        {"fifo", "t", "cannot read the source (Invalid argument)"},
        {"link", "t", "cannot read the source (Too many levels of symbolic links)"},
        {"s", "nowhere/t", "cannot write the target (No such file or directory)"},
        {"s", "", "cannot write the target (No such file or directory)"},
        {"s", "folder", "cannot write the target (Is a directory)"},
    };
    for (const Case& test : cases)
    {
        TempFolder folder;
        folder.Write("s", "source");
        folder.Write("t", "old");
        std::filesystem::create_directory(folder / "folder");
        ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
        std::filesystem::create_symlink(folder / "s", folder / "link");
        // Taken before the call, so that the check at the end finds anything a failed copy created
        // or removed.
        const std::vector<std::string> before = NamesIn(folder.Path());
        // An empty name is passed on as empty, since joining it to the folder would name the
        // folder itself and test something else.
        const String source(*test.pSource ? (folder / test.pSource).c_str() : "");
        const String target(*test.pTarget ? (folder / test.pTarget).c_str() : "");
        LogRecorder log;
        EXPECT_FALSE(FileUtils::CopyFile(source, target)) << test.pSource << " " << test.pTarget;
        const std::string line = "Could not copy '" + std::string(source.GetBuffer()) + "' to '" + target.GetBuffer() + "' : " + test.pWhy;
        // Compares the whole log, so a second line for the same failure would also be an error.
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, line}}));
        EXPECT_EQ(TempFolder::Read(folder / "t"), "old");
        EXPECT_EQ(NamesIn(folder.Path()), before);
    }
}

// A copy is written as every save is: a step that fails keeps the old target whole.
TEST(FileUtilsCopyFile, AStepThatFailsKeepsTheOldTarget)
{
    for (const FileSaver::Step step : {FileSaver::Step::kWrite, FileSaver::Step::kFlush, FileSaver::Step::kRename})
    {
        TempFolder folder;
        const String source(folder.Write("s", std::string(40000, 'n')).c_str());
        const String target(folder.Write("t", "old").c_str());
        // The hook captures nothing and can still use this variable because it is static. The
        // value is assigned separately, as an initialiser would run only in the first round and
        // keep the first step.
        static FileSaver::Step failing;
        failing = step;
        // The hook is asked at each step of a save: 0 lets the step go on, any other value is the
        // errno it fails with.
        FileSaver::SetFaultHook([](FileSaver::Step seen) { return seen == failing ? EIO : 0; });
        LogRecorder log;
        EXPECT_FALSE(FileUtils::CopyFile(source, target));
        // The hook is static state. It is removed before the checks, so that no later save in the
        // program fails because of it.
        FileSaver::SetFaultHook(nullptr);
        EXPECT_EQ(LogRecorder::Lines().size(), 1u);
        EXPECT_EQ(TempFolder::Read(target.GetBuffer()), "old");
        EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"s", "t"}));
    }
}

TEST(FileUtils, PlatformAnswers)
{
    TempFolder folder;
    // Removing a folder is refused, and the next check confirms that the folder is still there.
    EXPECT_FALSE(FileUtils::RemoveDirectory(String(folder.Path().c_str())));
    EXPECT_TRUE(FileUtils::DirectoryExists(String(folder.Path().c_str())));

    EXPECT_TRUE(FileUtils::CheckLocalStorageDevice());
    EXPECT_TRUE(FileUtils::CheckLocalStorageSpace());
    EXPECT_TRUE(FileUtils::CheckLocalStorageWriteAccess());
    EXPECT_TRUE(FileUtils::CheckLocalStorageExistence());
    EXPECT_TRUE(FileUtils::CheckLocalStorageValidity());
    // Closing the device changes nothing: the check still succeeds afterwards.
    FileUtils::CloseLocalStorageDevice();
    EXPECT_TRUE(FileUtils::CheckLocalStorageDevice());

    // There is no manager to open, yet setting a title or a description reports success, so
    // callers need no special case.
    EXPECT_FALSE(FileUtils::HasPersistentStorageManager());
    EXPECT_FALSE(FileUtils::OpenPersistentStorageManager());
    EXPECT_TRUE(FileUtils::SetPersistentStorageTitle("Title"));
    EXPECT_TRUE(FileUtils::SetPersistentStorageDescription("Description"));

    EXPECT_FALSE(FileUtils::IsStorageUIActive());
    FileUtils::UpdateStorageUI();
    EXPECT_FALSE(FileUtils::IsStorageOperationPending());
    // Beginning an operation succeeds with result 0, though none was pending before it.
    EXPECT_TRUE(FileUtils::BeginStorageOperation());
    EXPECT_EQ(FileUtils::GetStorageOperationResult(), 0u);
    // The wait hands back the number it was given.
    EXPECT_EQ(FileUtils::StorageOperationWait(42), 42u);
}
}
}
