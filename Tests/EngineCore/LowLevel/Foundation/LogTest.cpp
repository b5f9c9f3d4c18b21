#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogLimits.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
struct Received
{
    char cLevel;
    uint32 iCategory;
    std::string sText;
};
std::vector<Received> gReceived;

void OnMessage(uint32 category, const char* text) { gReceived.push_back({'M', category, text}); }
void OnWarning(uint32 category, const char* text) { gReceived.push_back({'W', category, text}); }
void OnError(uint32 category, const char* text) { gReceived.push_back({'E', category, text}); }

// Routes the log to a temporary file and to the recording callbacks for one test.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gReceived.clear();
        pFile = std::tmpfile();
        Log::SetLogFile(pFile);
        Log::SetMessageCallback(OnMessage);
        Log::SetWarningCallback(OnWarning);
        Log::SetErrorCallback(OnError);
        Log::SetEnabled(true);
    }
    void TearDown() override
    {
        Log::SetLogFile(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Log::SetEnabled(true);
        std::fclose(pFile);
    }

    std::string FileText()
    {
        std::fflush(pFile);
        std::rewind(pFile);
        std::string text;
        char chunk[512];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pFile)) > 0)
            text.append(chunk, n);
        return text;
    }

    static std::string Stamp(std::time_t when)
    {
        std::tm local{};
        localtime_r(&when, &local);
        char text[32];
        std::snprintf(text, sizeof text, "[%02d/%02d %02d:%02d:%02d]", local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
        return text;
    }

    std::FILE* pFile = nullptr;
};

TEST_F(LogTest, EachLevelWritesItsExactFileLine)
{
    struct Case
    {
        void (*write)(uint32, const char*);
        const char* pMarker;
    };
    const Case cases[] = {{Log::Message, "..."}, {Log::Warning, "!!!"}, {Log::Error, "XXX"}};
    for (const Case& c : cases)
    {
        std::rewind(pFile);
        const std::time_t before = std::time(nullptr);
        c.write(116, "Text");
        const std::time_t after = std::time(nullptr);
        const std::string line = FileText().substr(0, FileText().find('\n') + 1);
        const std::string tail = std::string(" ") + c.pMarker + " Text\n";
        EXPECT_TRUE(line == Stamp(before) + tail || line == Stamp(after) + tail) << line;
        std::fclose(pFile);
        pFile = std::tmpfile();
        Log::SetLogFile(pFile);
    }
}

// Lines held before a file exists open the next file set, and that file only; the callbacks still
// get them at once.
TEST_F(LogTest, HeldLinesBeginTheNextFileOnly)
{
    Log::SetLogFile(nullptr);
    Log::HoldLinesUntilFileSet();
    Log::Message(LogCategory::kDebug, "kernel up");
    Log::WarningF(LogCategory::kRendering, "held %d", 2);
    EXPECT_EQ(gReceived.size(), 2u);
    Log::SetLogFile(pFile);
    Log::Message(LogCategory::kDebug, "after");
    const std::string text = FileText();
    EXPECT_NE(text.find("... kernel up\n"), std::string::npos) << text;
    EXPECT_LT(text.find("kernel up"), text.find("!!! held 2\n"));
    EXPECT_LT(text.find("held 2"), text.find("... after\n"));
    std::FILE* next = std::tmpfile();
    Log::SetLogFile(next);
    Log::Message(LogCategory::kDebug, "next");
    Log::SetLogFile(pFile);
    std::rewind(next);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, next), nullptr);
    EXPECT_NE(std::string(line).find("... next\n"), std::string::npos) << line;
    EXPECT_EQ(std::fgets(line, sizeof line, next), nullptr) << line;
    std::fclose(next);
}

TEST_F(LogTest, CallbacksReceiveCategoryAndTextWithoutAFile)
{
    Log::SetLogFile(nullptr);
    Log::Message(LogCategory::kLoadSave, "loaded");
    Log::WarningF(LogCategory::kNetwork, "retry %d of %s", 2, "net");
    Log::ErrorF(LogCategory::kNone, "%s", "bad");
    ASSERT_EQ(gReceived.size(), 3u);
    EXPECT_EQ(gReceived[0].cLevel, 'M');
    EXPECT_EQ(gReceived[0].iCategory, 3u);
    EXPECT_EQ(gReceived[1].sText, "retry 2 of net");
    EXPECT_EQ(gReceived[1].iCategory, 116u);
    EXPECT_EQ(gReceived[2].cLevel, 'E');
}

TEST_F(LogTest, MutesNestPerLevel)
{
    Log::MuteWarnings();
    Log::MuteWarnings();
    Log::UnmuteWarnings();
    Log::Warning(LogCategory::kNone, "dropped");
    Log::Message(LogCategory::kNone, "kept message");
    Log::Error(LogCategory::kNone, "kept error");
    Log::UnmuteWarnings();
    Log::Warning(LogCategory::kNone, "kept warning");

    ASSERT_EQ(gReceived.size(), 3u);
    EXPECT_EQ(gReceived[0].sText, "kept message");
    EXPECT_EQ(gReceived[1].sText, "kept error");
    EXPECT_EQ(gReceived[2].sText, "kept warning");
    EXPECT_EQ(FileText().find("dropped"), std::string::npos);
}

TEST_F(LogTest, DisabledOrEmptyWritesNothing)
{
    Log::SetEnabled(false);
    EXPECT_FALSE(Log::IsEnabled());
    Log::Message(LogCategory::kNone, "off");
    Log::ErrorF(LogCategory::kNone, "off %d", 1);
    Log::SetEnabled(true);
    Log::Message(LogCategory::kNone, "");
    Log::Warning(LogCategory::kNone, nullptr);
    const char* emptyFormat = "";
    Log::MessageF(LogCategory::kNone, emptyFormat, 0);
    EXPECT_TRUE(gReceived.empty());
    EXPECT_EQ(FileText(), "");
}

TEST_F(LogTest, LongFormattedTextsAreCutNotOverrun)
{
    const std::string big(20000, 'x');
    Log::MessageF(LogCategory::kNone, "%s", big.c_str());
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].sText.size(), Log::kFormatBufferSize - 1);
}

// A file line holds at most the line buffer: a longer text keeps its start, in whole characters, and
// says it was cut; every line ends with its break, so the next one starts a line of its own. The
// host gets the text whole.
TEST_F(LogTest, ALineLongerThanTheFileLineIsCutAndEndsWithItsBreak)
{
    // "[mm/dd hh:mm:ss] ... " before the text; the line break and the terminator after it, or the cut's
    // note, its break and the terminator.
    constexpr size_t kStamp = 21, kLine = Log::kFormatBufferSize + 32, kCutKeeps = kLine - 13 - kStamp;
    const std::string cut = " [line cut]";
    const struct
    {
        const char* sName;
        std::string sText;
        std::string sKept;
    } cases[] = {
        {"exactly the longest whole line", std::string(kLine - 2 - kStamp, 'a'), std::string(kLine - 2 - kStamp, 'a')},
        {"one character longer", std::string(kLine - 1 - kStamp, 'b'), std::string(kCutKeeps, 'b') + cut},
        {"far longer", std::string(9006, 'c'), std::string(kCutKeeps, 'c') + cut},
        {"a character across the cut", std::string(kCutKeeps - 1, 'd') + "\xC3\xA9" + std::string(900, 'd'),
         std::string(kCutKeeps - 1, 'd') + cut},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        std::fclose(pFile);
        pFile = std::tmpfile();
        Log::SetLogFile(pFile);
        gReceived.clear();
        Log::Message(LogCategory::kNone, c.sText.c_str());
        Log::Message(LogCategory::kNone, "next");
        ASSERT_EQ(gReceived.size(), 2u);
        EXPECT_EQ(gReceived[0].sText, c.sText);
        const std::string text = FileText();
        const size_t end = text.find('\n');
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text.substr(kStamp, end - kStamp), c.sKept);
        EXPECT_EQ(text.substr(end + 1 + kStamp - 4), "... next\n");
    }
}

// A line that comes again and again reaches the file once, then its count when the burst ends: at
// another line, at the end of a frame, or when the file changes. The host gets every line.
TEST_F(LogTest, RepeatedLinesReachTheFileOnceWithTheirCount)
{
    for (int i = 0; i < 100000; ++i)
        Log::WarningF(LogCategory::kNone, "Too many recursive events flushing calls (max %d), ignored.", 32);
    Log::Message(LogCategory::kNone, "other");
    // The same text at another level or in another category is another line.
    Log::Message(LogCategory::kNone, "same");
    Log::Warning(LogCategory::kNone, "same");
    Log::Warning(LogCategory::kDebug, "same");
    Log::Warning(LogCategory::kDebug, "same");
    LogLimits::EndRepeats();
    // Nothing repeated: nothing to say.
    LogLimits::EndRepeats();
    // After the end of a burst the line is written again.
    Log::Warning(LogCategory::kDebug, "same");
    Log::Error(LogCategory::kDebug, "once");
    Log::Error(LogCategory::kDebug, "once");
    // The file that goes is told how its last burst ended.
    Log::SetLogFile(nullptr);

    EXPECT_EQ(gReceived.size(), 100000u + 8);
    const std::vector<std::string> expected = {"!!! Too many recursive events flushing calls (max 32), ignored.",
                                               "!!! Last line repeated 99999 more times",
                                               "... other",
                                               "... same",
                                               "!!! same",
                                               "!!! same",
                                               "!!! Last line repeated 1 more times",
                                               "!!! same",
                                               "XXX once",
                                               "XXX Last line repeated 1 more times"};
    std::vector<std::string> fileLines;
    const std::string text = FileText();
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        fileLines.push_back(text.substr(at + 17, end - at - 17));
    EXPECT_EQ(fileLines, expected) << text;
}

// The file takes lines up to its bound, then one line that says it is full and nothing more, while
// the host still gets every line; the next file starts again from its own size. The files are memory
// files: the bound is tens of megabytes.
TEST_F(LogTest, TheFileStopsAtItsBound)
{
    std::vector<char> bytes(LogLimits::kMaxFileBytes + 65536);
    // What the file holds: its bytes up to where it stands.
    auto written = [&bytes](std::FILE* file) {
        std::fflush(file);
        return std::string(bytes.data(), size_t(std::ftell(file)));
    };
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "w+");
    ASSERT_NE(file, nullptr);
    Log::SetLogFile(file);
    const std::string filler(Log::kFormatBufferSize - 100, 'x');
    const uint64 linesToFill = LogLimits::kMaxFileBytes / filler.size() + 2;
    for (uint64 i = 0; i < linesToFill; ++i)
        Log::MessageF(LogCategory::kNone, "%llu %s", static_cast<unsigned long long>(i), filler.c_str());
    Log::Message(LogCategory::kNone, "after the bound");
    std::string text = written(file);
    EXPECT_LE(text.size(), LogLimits::kMaxFileBytes);
    // Filled up to within a line of the bound.
    EXPECT_GT(text.size(), LogLimits::kMaxFileBytes - Log::kFormatBufferSize - 256);
    const std::string note = "!!! Log file size limit reached (33554432 bytes), later lines are not written to it\n";
    ASSERT_GE(text.size(), note.size());
    EXPECT_EQ(text.substr(text.size() - note.size()), note);
    EXPECT_EQ(text.find("after the bound"), std::string::npos);
    EXPECT_EQ(gReceived.size(), linesToFill + 1);
    EXPECT_EQ(gReceived.back().sText, "after the bound");
    Log::SetLogFile(pFile);
    std::fclose(file);

    // A file that already holds lines counts them: 36 bytes of line and the room kept for the note
    // pass the bound by one byte at 291 bytes short of it, and fit at 292.
    const struct
    {
        uint64 iShort;
        bool bFits;
    } cases[] = {{291, false}, {292, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.iShort);
        const size_t held = LogLimits::kMaxFileBytes - c.iShort;
        std::fill(bytes.begin(), bytes.begin() + held, 'y');
        file = fmemopen(bytes.data(), bytes.size(), "r+");
        ASSERT_NE(file, nullptr);
        std::fseek(file, long(held), SEEK_SET);
        Log::SetLogFile(file);
        Log::Message(LogCategory::kNone, "past the bound");
        text = written(file).substr(held);
        Log::SetLogFile(pFile);
        std::fclose(file);
        EXPECT_LE(held + text.size(), LogLimits::kMaxFileBytes);
        EXPECT_EQ(text.ends_with(" ... past the bound\n"), c.bFits) << text;
        EXPECT_EQ(text.ends_with(note), !c.bFits) << text;
    }
    // A fresh file takes lines again.
    Log::Message(LogCategory::kNone, "fresh");
    EXPECT_NE(FileText().find("... fresh\n"), std::string::npos);
}

// A log file named at its path turns over where it would stop: the full file ends with a line that says
// so and is kept as "<path>.1" (replacing the one kept before), and the line goes to a new file at the
// path, each within the bound. The files are sparse: they hold lines only at their ends.
TEST_F(LogTest, ANamedFileTurnsOverAtItsBound)
{
    Testing::TempFolder folder;
    const std::string path = folder / "QelClient.log", previous = path + ".1";
    const std::string note = "!!! Log file size limit reached (33554432 bytes): the log goes on in a new QelClient.log, this one is kept as "
                             "QelClient.log.1\n";
    // A file's size and its last bytes (past the hole before them).
    auto tail = [](const std::string& file) {
        std::ifstream stream(file, std::ios::binary | std::ios::ate);
        const std::streamoff size = stream.tellg();
        stream.seekg(std::max<std::streamoff>(size - 512, 0));
        std::string end(std::istreambuf_iterator<char>(stream), {});
        return std::pair{uint64(size), end};
    };
    // The file at `path`, already `held` bytes long, takes one line.
    auto logAfter = [&path](uint64 held, const char* text) {
        std::fclose(std::fopen(path.c_str(), "a"));
        std::FILE* file = std::fopen(path.c_str(), "r+");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(file), off_t(held)), 0);
        std::fseek(file, long(held), SEEK_SET);
        Log::SetLogFile(file, path.c_str());
        Log::Message(LogCategory::kNone, text);
        Log::SetLogFile(nullptr);
        std::fclose(file);
    };
    // 36 bytes of line (a text of 14 characters) and the note's room fit at 292 bytes short of the
    // bound, and pass it at 291.
    const uint64 fits = LogLimits::kMaxFileBytes - 292;
    ASSERT_NO_FATAL_FAILURE(logAfter(fits, "right at bound"));
    EXPECT_TRUE(tail(path).second.ends_with(" ... right at bound\n"));
    EXPECT_FALSE(std::filesystem::exists(previous));

    ASSERT_NO_FATAL_FAILURE(logAfter(fits + 1, "past the bound"));
    auto [keptSize, kept] = tail(previous);
    // The note's time stamp takes 17 bytes.
    EXPECT_EQ(keptSize, fits + 1 + 17 + note.size());
    EXPECT_TRUE(kept.ends_with(note)) << kept;
    const std::string fresh = Testing::TempFolder::Read(path);
    EXPECT_TRUE(fresh.ends_with(" ... past the bound\n") && fresh.size() < 64) << fresh;

    // The next turn over replaces the file kept before.
    ASSERT_NO_FATAL_FAILURE(logAfter(fits + 1, "past it again."));
    std::tie(keptSize, kept) = tail(previous);
    EXPECT_LE(keptSize, LogLimits::kMaxFileBytes);
    EXPECT_TRUE(kept.ends_with(note));
    EXPECT_TRUE(Testing::TempFolder::Read(path).ends_with(" ... past it again.\n"));

    // Where the full file cannot be kept (a folder holds its name), it stops as an unnamed file does.
    std::filesystem::remove(previous);
    std::filesystem::create_directories(previous + "/taken");
    ASSERT_NO_FATAL_FAILURE(logAfter(fits + 1, "past, no room."));
    const auto [size, end] = tail(path);
    EXPECT_TRUE(end.ends_with("!!! Log file size limit reached (33554432 bytes), later lines are not written to it\n")) << end;
    EXPECT_LE(size, LogLimits::kMaxFileBytes);
    // The host got every line.
    ASSERT_GE(gReceived.size(), 4u);
    EXPECT_EQ(gReceived.back().sText, "past, no room.");
}

TEST(LogCategories, FirstRegistrationWinsAndRangeIsChecked)
{
    Log::ClearCategories();
    EXPECT_STREQ(Log::GetCategoryName(0), "None");
    Log::RegisterCategory(1, "Debug");
    Log::RegisterCategory(1, "Other");
    EXPECT_STREQ(Log::GetCategoryName(1), "Debug");
    Log::RegisterCategory(300, "Outside");
    EXPECT_STREQ(Log::GetCategoryName(300), "");

    const std::string longName(100, 'n');
    Log::RegisterCategory(7, longName.c_str());
    EXPECT_EQ(std::string(Log::GetCategoryName(7)), longName.substr(0, Log::kCategoryNameSize));

    Log::UnregisterCategories();
    EXPECT_STREQ(Log::GetCategoryName(0), "");
    EXPECT_STREQ(Log::GetCategoryName(1), "");
}

TEST(LogThreads, FormattedLinesOfTwoThreadsNeverMix)
{
    std::FILE* file = std::tmpfile();
    Log::SetLogFile(file);
    // Numbered, so that no line repeats the one before and is folded.
    auto writer = [](char c) {
        for (int i = 0; i < 200; ++i)
            Log::MessageF(LogCategory::kNone, "%c%c%c%c%c%c%c%c %03d", c, c, c, c, c, c, c, c, i);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    Log::SetLogFile(nullptr);

    std::rewind(file);
    char line[128];
    int lines = 0;
    while (std::fgets(line, sizeof line, file))
    {
        const std::string text(line);
        const std::string body = text.substr(text.find("... ") + 4);
        EXPECT_TRUE(body.starts_with("aaaaaaaa ") || body.starts_with("bbbbbbbb ")) << text;
        EXPECT_EQ(body.size(), 13u) << text;
        ++lines;
    }
    EXPECT_EQ(lines, 400);
    std::fclose(file);
}
}
}
