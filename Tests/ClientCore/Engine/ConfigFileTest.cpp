/*
 * Checks how a ConfigFile turns the text of a settings file into an ordered table of keys and
 * values, changes that table in memory and writes it back. Tests of reading put exact bytes into a
 * temporary folder, build a ConfigFile on the path and compare the whole table through EntriesOf,
 * so order and duplicates count too. A first constructor argument of 1 reads the file at once; 0
 * leaves the table empty until Read or a setter fills it. The fault hook, root path and settings
 * folder outlive a ConfigFile, so tests that change them reset them.
 */
#include "ClientCore/Engine/ConfigFile.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <iterator>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::String;
using EngineCore::Testing::LogRecorder;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the table into standard strings, so that one EXPECT_EQ can compare and print all of it,
// including order and repeated keys.
Entries EntriesOf(const ConfigFile& file)
{
    Entries entries;
    for (int32 i = 0; i < file.GetEntryCount(); ++i)
        entries.emplace_back(file.GetKeyAt(i).GetBuffer(), file.GetValueAt(i).GetBuffer());
    return entries;
}

// GoogleTest builds a new fixture object for each test, so no test shares its folder object with
// another.
class ConfigFileTest : public ::testing::Test
{
protected:
    // Hands back the path to open. A second call replaces the earlier content, which the
    // table-driven test below relies on for its rows.
    std::string Write(const std::string& bytes) { return oFolder.Write("QelClient.cfg", bytes); }

    Testing::TempFolder oFolder;
};

TEST_F(ConfigFileTest, LinesReadAsTrimmedEntriesInFileOrder)
{
    // The row with the zero byte passes its length, because a string built from the bare literal
    // would end at that byte: 4 + 5 + 4 = 13 bytes for its three lines.
    const struct
    {
        const char* pName;
        std::string sBytes;
        Entries aEntries;
    } cases[] = {
        {"plain", "RenderLevel=1\nAALevel=2\n", {{"RenderLevel", "1"}, {"AALevel", "2"}}},
        {"blanks around key and value", "  ResWidth \t=  1024 \r\n", {{"ResWidth", "1024"}}},
        {"value keeps inner blanks and later '='", "UpdatePath= a b=c \n", {{"UpdatePath", "a b=c"}}},
        {"sections and lines without '=' skipped", "[Display]\nno equal sign\nShowLog=1\n", {{"ShowLog", "1"}}},
        {"text after the last line break ignored", "A=1\nB=2", {{"A", "1"}}},
        {"blank lines", "\n\nA=1\n\n\nB=2\n", {{"A", "1"}, {"B", "2"}}},
        {"empty key and empty value", "=x\ny=\n", {{"", "x"}, {"y", ""}}},
        {"a key twice keeps both", "A=1\nA=2\n", {{"A", "1"}, {"A", "2"}}},
        {"a line holding a zero byte is skipped", std::string("A=1\nB=\0x\nC=3\n", 13), {{"A", "1"}, {"C", "3"}}},
        {"no line break at all", "A=1", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const std::string path = Write(c.sBytes);
        ConfigFile file(1, path.c_str());
        EXPECT_EQ(EntriesOf(file), c.aEntries);
        // Reading again over a filled table gives the file's own count, not a sum: the row with A
        // twice gives 2, the row without a line break 0.
        EXPECT_EQ(file.Read(), int32(c.aEntries.size()));
    }
}

TEST_F(ConfigFileTest, AMissingOrEmptyFileReadsNothingAndKeepsTheEntries)
{
    // The entry set by hand shows that a read which finds no file leaves the table as it was
    // instead of clearing it first.
    ConfigFile file(0, (oFolder / "Missing.cfg").c_str());
    ASSERT_TRUE(file.SetString("Kept", "1"));
    EXPECT_EQ(file.Read(), 0);
    EXPECT_EQ(EntriesOf(file), (Entries{{"Kept", "1"}}));

    ConfigFile empty(1, Write("").c_str());
    EXPECT_EQ(empty.GetEntryCount(), 0);
}

TEST_F(ConfigFileTest, ADamagedFileKeepsItsFirst64EntriesWithAWarning)
{
    // The length 14 keeps the zero byte and what follows it in the string. This first line is
    // dropped without using up a slot, so the 64 kept entries run from Key0 to Key63 and Key64 to
    // Key69 are left out.
    std::string bytes("\xff\xfe\x00\x01garbage=\x80\n", 14);
    for (int i = 0; i < 70; ++i)
        bytes += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    const std::string path = Write(bytes);

    // Recording has to start before the ConfigFile exists, because its constructor already reads
    // the file and logs the warnings.
    LogRecorder log;
    ConfigFile file(1, path.c_str());
    EXPECT_EQ(file.GetEntryCount(), ConfigFile::kMaxEntryCount);
    EXPECT_EQ(EntriesOf(file).front(), (std::pair<std::string, std::string>{"Key0", "0"}));
    EXPECT_EQ(EntriesOf(file).back(), (std::pair<std::string, std::string>{"Key63", "63"}));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Configuration file '" + path + "': line with a zero byte skipped"), 1u);
    // Six entries are too many, yet the warning comes once for the file and not once per entry.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Configuration file '" + path + "': more than 64 entries"), 1u);
}

TEST_F(ConfigFileTest, SetReplacesTheFirstEntryOrAppendsUntilTheTableIsFull)
{
    ConfigFile file(0, "");
    EXPECT_TRUE(file.SetString("A", "1"));
    EXPECT_TRUE(file.SetInt("B", -12));
    EXPECT_TRUE(file.SetString("A", "replaced"));
    EXPECT_EQ(EntriesOf(file), (Entries{{"A", "replaced"}, {"B", "-12"}}));

    // A and B hold two slots already, so counting from 2 adds 62 entries and fills the table to
    // exactly 64.
    for (int i = 2; i < ConfigFile::kMaxEntryCount; ++i)
        ASSERT_TRUE(file.SetInt(("K" + std::to_string(i)).c_str(), i));
    EXPECT_FALSE(file.SetString("OneTooMany", "x"));
    // A full table refuses new keys only; replacing the value of a key it holds needs no slot.
    EXPECT_TRUE(file.SetString("B", "still replaceable"));
    EXPECT_EQ(file.GetEntryCount(), ConfigFile::kMaxEntryCount);
}

TEST_F(ConfigFileTest, TextThatWouldNotReadBackIsRefused)
{
    // Written out, these would come back as something else: key "A=B" with value "1" would read as
    // key "A" with value "B=1", and the third row would add a RenderLevel entry of its own.
    const struct
    {
        const char* pKey;
        const char* pValue;
    } refused[] = {{"A=B", "1"}, {"A\nB", "1"}, {"A", "1\nRenderLevel=0"}, {"A", "\n"}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.pKey);
        ConfigFile file(0, "");
        LogRecorder log;
        EXPECT_FALSE(file.SetString(c.pKey, c.pValue));
        EXPECT_EQ(file.GetEntryCount(), 0);
        EXPECT_EQ(LogRecorder::Lines().size(), 1u);
    }
}

TEST_F(ConfigFileTest, GetAnswersTheFirstEntryAndLeavesTheOutputWithoutOne)
{
    const std::string path = Write("N=42\nN=7\nS=text\n");
    ConfigFile file(1, path.c_str());
    // Both outputs start with values that the file does not hold, so a getter that wrote nothing
    // would show.
    int32 number = -1;
    String text("untouched");
    EXPECT_TRUE(file.GetInt("N", number));
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(file.GetString("S", text));
    EXPECT_STREQ(text.GetBuffer(), "text");
    // Keys are compared with case, so "n" does not find "N". The failed lookups must leave 42 and
    // "text" from the earlier calls in place.
    EXPECT_FALSE(file.GetInt("n", number));
    EXPECT_FALSE(file.GetString("Absent", text));
    EXPECT_EQ(number, 42);
    EXPECT_STREQ(text.GetBuffer(), "text");
}

TEST_F(ConfigFileTest, NumbersReadAsDecimalPrefixesSaturatedTo32Bits)
{
    // Reading stops at the first character that is no digit, so "0x10" gives the 0 before the x
    // and "- 3" gives 0. 2147483648 is one above INT_MAX and is clamped instead of wrapping to a
    // negative number; the 20-digit row would overflow 64 bits as well.
    const struct
    {
        const char* pText;
        int32 iValue;
    } cases[] = {{"12", 12},        {"-7", -7},   {"+5", 5},   {" \t9", 9},        {"12abc", 12},
                 {"abc", 0},        {"", 0},      {"- 3", 0},  {"0x10", 0},        {"2147483647", INT_MAX},
                 {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN}, {"-99999999999", INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(ConfigFile::ToInt(c.pText), c.iValue) << '"' << c.pText << '"';
}

TEST_F(ConfigFileTest, WriteAndReadBackGiveTheSameEntries)
{
    const std::string path = oFolder / "nested/folder/QelClient.cfg";
    ConfigFile file(0, path.c_str());
    ASSERT_TRUE(file.SetString("UpdatePath", "/some where/x"));
    ASSERT_TRUE(file.SetInt("RenderLevel", 1));
    ASSERT_TRUE(file.SetString("", "empty key"));
    ASSERT_TRUE(file.SetString("Markup", "<a & b>"));
    ASSERT_TRUE(file.SetString("[NotASection", "kept"));
    EXPECT_EQ(file.Write(), 5);
    // The key that begins with '[' is written after a blank, since a line starting with '[' would
    // be skipped as a section. Reading trims the blank away again, so the table compared below is
    // unchanged.
    EXPECT_EQ(Testing::TempFolder::Read(path), "UpdatePath=/some where/x\nRenderLevel=1\n=empty key\nMarkup=<a & b>\n [NotASection=kept\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    ConfigFile again(1, path.c_str());
    EXPECT_EQ(EntriesOf(again), EntriesOf(file));
}

TEST_F(ConfigFileTest, AFailedWriteLeavesThePreviousFileWhole)
{
    const std::string previous = "RenderLevel=2\nMyKey=abc\n";
    const std::string path = Write(previous);
    ConfigFile file(1, path.c_str());
    ASSERT_TRUE(file.SetInt("RenderLevel", 0));
    for (EngineCore::FileSaver::Step step : {EngineCore::FileSaver::Step::kWrite, EngineCore::FileSaver::Step::kFlush, EngineCore::FileSaver::Step::kRename})
    {
        // Being static, it can be read by the lambda below without a capture; it is set anew in
        // each round.
        static EngineCore::FileSaver::Step failing;
        failing = step;
        // The hook answers with an error number for the chosen step and 0 for the others, so the
        // save runs normally up to the step under test.
        EngineCore::FileSaver::SetFaultHook([](EngineCore::FileSaver::Step at) { return at == failing ? ENOSPC : 0; });
        LogRecorder log;
        EXPECT_EQ(file.Write(), 0);
        // Removed before the checks, so that no later save in this process meets the fault.
        EngineCore::FileSaver::SetFaultHook(nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Configuration file '" + path + "' could not be written"), 1u);
        EXPECT_EQ(Testing::TempFolder::Read(path), previous);
        // One directory entry means that only the old file is there: the failed save has left no
        // work file behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(oFolder.Path()), std::filesystem::directory_iterator()), 1);
    }
}

// A link planted where a fixed work name would be is never written through.
TEST_F(ConfigFileTest, ALinkBesideTheFileIsNotFollowed)
{
    const std::string path = Write("RenderLevel=2\n");
    const std::string victim = oFolder.Write("Victim.txt", "precious");
    std::filesystem::create_symlink(victim, path + ".tmp");
    ConfigFile file(1, path.c_str());
    ASSERT_TRUE(file.SetInt("RenderLevel", 0));
    // The save still succeeds with that name taken, and the new content lands in the real file.
    EXPECT_EQ(file.Write(), 1);
    EXPECT_EQ(Testing::TempFolder::Read(path), "RenderLevel=0\n");
    EXPECT_EQ(Testing::TempFolder::Read(victim), "precious");
}

TEST_F(ConfigFileTest, AFileThatCannotBeReplacedIsNotTouched)
{
    // A folder under the file's name cannot be replaced by a file.
    const std::string path = oFolder / "Folder.cfg";
    std::filesystem::create_directory(path);
    // Built with 0, so the folder is not opened for reading and only the write is tested.
    ConfigFile file(0, path.c_str());
    ASSERT_TRUE(file.SetInt("A", 1));
    LogRecorder log;
    EXPECT_EQ(file.Write(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(ConfigFileTest, TheDefaultPathIsInTheSettingsFolderNeverTheDataFolder)
{
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    // Root path and settings folder belong to the process, not to this test, so the old root is
    // kept to be put back at the end. Only EXPECT checks are used, so a failing one does not skip
    // that.
    const String savedRoot = kernel->GetRootPath();
    kernel->SetRootPath((oFolder / "data/").c_str());
    EngineCore::System::SetSettingsFolder("");
    // Without a settings folder an empty path stays empty instead of falling back to the root
    // path, and there is nowhere to write.
    EXPECT_TRUE(ConfigFile(0, "").GetPath().IsEmpty());
    EXPECT_EQ(ConfigFile(0, "").Write(), 0);

    EngineCore::System::SetSettingsFolder((oFolder / "settings").c_str());
    oFolder.Write("settings/QelClient.cfg", "A=1\n");
    oFolder.Write("data/QelClient.cfg", "A=2\n");
    // Both folders hold a file of the default name with different values, so reading A as 1 proves
    // which one was chosen.
    ConfigFile file(1, "");
    EXPECT_EQ(std::string(file.GetPath().GetBuffer()), oFolder / "settings/QelClient.cfg");
    EXPECT_EQ(EntriesOf(file), (Entries{{"A", "1"}}));
    EngineCore::System::SetSettingsFolder("");
    kernel->SetRootPath(savedRoot);
}
}
}
