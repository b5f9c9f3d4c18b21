// The numbers of the tools' options: the whole text reads as a number the field holds, or the option is
// refused and the field keeps its value.
#include "Tests/Support/TempFolder.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Quorin::Tools
{
namespace
{
// It would fit an int16, but no text in the table reads as -999, so it cannot be mistaken for a
// parsed value.
constexpr int64 kRefused = -999;

// The text parsed into a field of the given type: its value, or kRefused.
template <typename Number>
int64 Parsed(const std::string& text)
{
    // Starting from 7 instead of 0 shows up a parser that zeroes the field before it refuses the
    // text.
    Number value = Number(7);
    if (!ToolArguments::ParseNumber(text, value))
    {
        EXPECT_EQ(value, Number(7)) << "a refused text leaves the field alone";
        return kRefused;
    }
    // An int64 holds every value of the three field types used here, signed or unsigned, so one
    // type serves all the expected columns.
    return int64(value);
}

// Each text is read at three widths, so a row shows both the syntax and the bounds: 256 fits
// uint32 and int16 but not uint8, and -1 fits int16 alone. A leading 0 means octal, so 017 is 15
// and 08 is refused for its digit 8. A minus sign may stand before the prefix, as in -0x10 for
// -16, but a plus sign, blanks around the number and trailing text are refused.
TEST(ToolArguments, WholeNumbersReadWholeAndWithinTheirField)
{
    const struct
    {
        const char* pText;
        int64 iUnsigned32;
        int64 iUnsigned8;
        int64 iSigned16;
    } cases[] = {
        {"", kRefused, kRefused, kRefused},
        {"0", 0, 0, 0},
        {"42", 42, 42, 42},
        {"0x1F", 31, 31, 31},
        {"0X1f", 31, 31, 31},
        {"017", 15, 15, 15},
        {"08", kRefused, kRefused, kRefused},
        {"0x", kRefused, kRefused, kRefused},
        {"255", 255, 255, 255},
        {"256", 256, kRefused, 256},
        {"32767", 32767, kRefused, 32767},
        {"32768", 32768, kRefused, kRefused},
        {"-1", kRefused, kRefused, -1},
        {"-32768", kRefused, kRefused, -32768},
        {"-32769", kRefused, kRefused, kRefused},
        {"-0x10", kRefused, kRefused, -16},
        {"4294967295", 4294967295, kRefused, kRefused},
        {"4294967296", kRefused, kRefused, kRefused},
        {"99999999999999999999999", kRefused, kRefused, kRefused},
        {"-", kRefused, kRefused, kRefused},
        {"--1", kRefused, kRefused, kRefused},
        {"+1", kRefused, kRefused, kRefused},
        {" 1", kRefused, kRefused, kRefused},
        {"1 ", kRefused, kRefused, kRefused},
        {"12abc", kRefused, kRefused, kRefused},
        {"x", kRefused, kRefused, kRefused},
        {"1.5", kRefused, kRefused, kRefused},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string("'") + item.pText + "'");
        EXPECT_EQ(Parsed<uint32>(item.pText), item.iUnsigned32);
        EXPECT_EQ(Parsed<uint8>(item.pText), item.iUnsigned8);
        EXPECT_EQ(Parsed<int16>(item.pText), item.iSigned16);
    }
}

// Both ends of the range belong to it: 8 and 15 are read, while 7 and 16 are refused although a
// uint8 holds them.
TEST(ToolArguments, AWholeNumberOutsideItsGivenRangeIsRefused)
{
    const struct
    {
        const char* pText;
        bool bRead;
    } cases[] = {{"7", false}, {"8", true}, {"15", true}, {"16", false}, {"", false}};
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pText);
        uint8 value = 0;
        // The casts give the bounds the same type as the field.
        EXPECT_EQ(ToolArguments::ParseNumber(item.pText, value, uint8(8), uint8(15)), item.bRead);
    }
}

// The accepted syntax is narrower than that of strtod, which would also take inf, nan, 0x10, a
// plus sign and leading blanks. Size counts as well: 1e39 is past the largest float, and 1e-46
// would round to 0, so it is refused instead of being read as a silent zero.
TEST(ToolArguments, RealNumbersAreDecimalAndFinite)
{
    const struct
    {
        const char* pText;
        bool bRead;
        float fValue;
    } cases[] = {
        {"", false, 0.0f},       {"0", true, 0.0f},        {"1.5", true, 1.5f},         {"-2.25", true, -2.25f},    {".5", true, 0.5f},
        {"1e3", true, 1000.0f},  {"1e39", false, 0.0f},    {"3e38", true, 3e38f},       {"inf", false, 0.0f},       {"nan", false, 0.0f},
        {"1.5x", false, 0.0f},   {" 1", false, 0.0f},      {"1 ", false, 0.0f},         {"+1", false, 0.0f},        {"0x10", false, 0.0f},
        {"x", false, 0.0f},      {"1,2", false, 0.0f},     {"-", false, 0.0f},
        // The least a float holds is read, and nothing between it and 0.
        {"1.5e-45", true, 1.401298e-45f}, {"1e-46", false, 0.0f}, {"-1e-46", false, 0.0f},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string("'") + item.pText + "'");
        // No row expects 7, so a missing write on success shows as clearly as a stray write on
        // refusal.
        float value = 7.0f;
        EXPECT_EQ(ToolArguments::ParseNumber(item.pText, value), item.bRead);
        // Exact comparison works because each expected literal rounds to the same float as its
        // text: 1.5e-45 and 1.401298e-45 both become the smallest float above 0.
        EXPECT_EQ(value, item.bRead ? item.fValue : 7.0f);
    }
    // A double holds what a float cannot.
    double wide = 0.0;
    EXPECT_TRUE(ToolArguments::ParseNumber("1e39", wide));
    EXPECT_EQ(wide, 1e39);
    // The same rule at the wider type: 1e400 is past the largest double, which is about 1.8e308.
    EXPECT_FALSE(ToolArguments::ParseNumber("1e400", wide));
}

// The result is how many numbers were read, and 0 stands for a refusal as well as for an empty
// text. A list longer than the limit is refused whole and not cut short: 1,2,3,4 with a limit of 3
// gives 0, not 3. An empty part refuses the list wherever it stands, at the start, in the middle
// or at the end.
TEST(ToolArguments, ListsOfRealNumbersCountTheirParts)
{
    const struct
    {
        const char* pText;
        uint32 iMost;
        uint32 iCount;
    } cases[] = {
        {"", 3, 0},        {"1", 3, 1},      {"1,2,3", 3, 3},  {"1,2,3,4", 3, 0}, {"1,,3", 3, 0},
        {"1,2,", 3, 0},    {",1", 3, 0},     {"1,x,3", 3, 0},  {"1;2", 3, 0},     {"1,2", 0, 0},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string("'") + item.pText + "'");
        float values[4] = {};
        EXPECT_EQ(ToolArguments::ParseNumbers(item.pText, ',', values, item.iMost), item.iCount);
        // Each accepted list counts up from 1, so element i has to be i + 1; rows with a count of
        // 0 check no values.
        for (uint32 i = 0; i < item.iCount; ++i)
            EXPECT_EQ(values[i], float(i + 1));
    }
}

// Unlike the whole numbers above, these digits take no 0x prefix and no sign. Eight digits fill
// the 32 bits, as FFFFFFFF does, so the nine of 100000000 are refused.
TEST(ToolArguments, HexadecimalTakesOneToEightDigitsAlone)
{
    const struct
    {
        const char* pText;
        bool bRead;
        uint32 iValue;
    } cases[] = {
        {"", false, 0},         {"0", true, 0},          {"ff", true, 0xFF},       {"FF00FF80", true, 0xFF00FF80},
        {"FFFFFFFF", true, 0xFFFFFFFF}, {"100000000", false, 0}, {"0x10", false, 0}, {"-1", false, 0},
        {"+1", false, 0},       {"1g", false, 0},        {" 1", false, 0},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pText);
        uint32 value = 7;
        EXPECT_EQ(ToolArguments::ParseHexadecimal(item.pText, value), item.bRead);
        EXPECT_EQ(value, item.bRead ? item.iValue : 7u);
    }
}
// Every refusal of the parsers says why, in words an author can act on.
TEST(ToolArguments, ARefusedTextGivesItsReason)
{
    // The lambdas below become plain function pointers, so they can capture nothing; the variables
    // they write to are static so that they can be named without a capture.
    static const ToolArguments::NamedValue kKinds[] = {{"box", 1}, {"sphere", 2}};
    static uint32 sWhole = 0;
    static uint8 sSmall = 0;
    static float sReal = 0.0f, sNumbers[3] = {};
    static std::string sLeft, sRight;
    // Some rows also fix which reason wins when two could apply. With the range 0 to 1, -1 is
    // reported as outside the range, but 1e39 as too large for a float. In the same way -1e-46
    // lies between -1 and 1 and is still refused, as too small for a float.
    const struct
    {
        const char* pCase;
        bool (*pRefuse)();
        const char* pReason;
    } cases[] = {
        {"whole", [] { return ToolArguments::ParseNumber(std::string("x"), sWhole); }, "'x' is not a whole number from 0 to 4294967295"},
        {"ranged whole", [] { return ToolArguments::ParseNumber(std::string("16"), sSmall, uint8(8), uint8(15)); },
         "'16' is not a whole number from 8 to 15"},
        {"real", [] { return ToolArguments::ParseNumber(std::string("nan"), sReal); }, "'nan' is not a finite number"},
        {"ranged real", [] { return ToolArguments::ParseNumber(std::string("-1"), sReal, 0.0f, 1.0f); }, "'-1' is not a number from 0 to 1"},
        {"real below the least float", [] { return ToolArguments::ParseNumber(std::string("1e-46"), sReal); },
         "'1e-46' is too small for a float, which holds nothing between 0 and 1.4013e-45 (give 0 for none)"},
        {"ranged real below the least float", [] { return ToolArguments::ParseNumber(std::string("-1e-46"), sReal, -1.0f, 1.0f); },
         "'-1e-46' is too small for a float, which holds nothing between 0 and 1.4013e-45 (give 0 for none)"},
        {"real past the largest float", [] { return ToolArguments::ParseNumber(std::string("1e39"), sReal, 0.0f, 1.0f); },
         "'1e39' is too large for a float, which holds at most 3.40282e+38"},
        {"too few", [] { return ToolArguments::ParseExactNumbers("1,2", ',', sNumbers, 3); }, "'1,2' is not 3 numbers separated by ','"},
        {"too many", [] { return ToolArguments::ParseExactNumbers("1,2,3,4", ',', sNumbers, 3); }, "'1,2,3,4' holds more than 3 numbers"},
        {"a list's part", [] { return ToolArguments::ParseExactNumbers("1,y,3", ',', sNumbers, 3); }, "'y' is not a finite number"},
        {"colour", [] { return ToolArguments::ParseColor("FF00FF", sWhole); }, "'FF00FF' is not a colour RRGGBBAA (eight hexadecimal digits)"},
        {"word", [] { return ToolArguments::FindNamed(kKinds, "cone", sWhole); }, "'cone' is none of: box, sphere"},
        {"split", [] { return ToolArguments::Split("a,b", ':', sLeft, sRight); }, "'a,b' has no ':'"},
        {"own reason", [] { return ToolArguments::Refuse("a radius of %g is below 0", -1.0); }, "a radius of -1 is below 0"},
        {"empty name", [] { return ToolArguments::CheckResourceName(""); }, "a name cannot be empty"},
        {"name leaving its folder", [] { return ToolArguments::CheckResourceName("Sub/../../Out"); },
         "'Sub/../../Out' leads out of its folder (absolute or with a '..' part)"},
        {"absolute name", [] { return ToolArguments::CheckResourceName("/etc/Out"); }, "'/etc/Out' leads out of its folder (absolute or with a '..' part)"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pCase);
        // Without this, a parser that refused without giving a reason would leave the previous
        // row's text to be compared.
        ToolArguments::ClearRefusal();
        EXPECT_FALSE(item.pRefuse());
        // The whole message is compared, so a change to a parser's wording has to be made in this
        // table too.
        EXPECT_EQ(ToolArguments::GetRefusal(), item.pReason);
    }
}
// Names below their folder are taken as given.
TEST(ToolArguments, ANameBelowItsFolderIsTaken)
{
    // The two dots in a..b are inside a name and do not form a '..' part of the path, so they do
    // not lead out of the folder.
    for (const char* name : {"Wood", "Crates/Wood", "a..b"})
        EXPECT_TRUE(ToolArguments::CheckResourceName(name)) << name;
}

// The files a tool reads: a regular file whole, up to the bound; a device that never ends, a folder, a
// missing file or a larger file are refused with the reason, and what was already read stays.
TEST(ToolArguments, ReadsOnlyRegularFilesUpToTheBound)
{
    Quorin::Testing::TempFolder folder;
    const std::string small = folder.Path() + "/small", pastBound = folder.Path() + "/past";
    // Each temporary stream creates its file and closes it by the end of its statement. The comma
    // expression below makes the file first and then yields its path, since resize_file needs a
    // file that exists.
    std::ofstream(small, std::ios::binary) << "abc";
    // A sparse file: its size costs no disk.
    std::filesystem::resize_file((std::ofstream(pastBound), pastBound), ToolArguments::kMostFileBytes + 1);
    // A pipe no one writes to: refused at once, never waited on.
    const std::string pipe = folder.Path() + "/pipe";
    // An ordinary open of a pipe for reading blocks until a writer comes, so a reader that did
    // that would hang the test and not fail it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Most reasons are only fragments, because the full messages contain the temporary folder's
    // path, which differs on each run.
    const struct
    {
        std::string sPath;
        const char* pReason;
    } cases[] = {
        {"/dev/zero", "'/dev/zero' is not a regular file"},
        {folder.Path(), "is not a regular file"},
        {folder.Path() + "/missing", "cannot read '"},
        {pastBound, "is larger than the 268435456 bytes a tool reads"},
        {pipe, "is not a regular file"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.sPath);
        EngineCore::Array<uint8> bytes;
        // The byte put in beforehand shows that a refused read neither clears the array nor adds
        // to it.
        bytes.Add(7);
        ToolArguments::ClearRefusal();
        EXPECT_FALSE(ToolArguments::ReadFileBytes("test", item.sPath, bytes));
        EXPECT_NE(ToolArguments::GetRefusal().find(item.pReason), std::string::npos) << ToolArguments::GetRefusal();
        ASSERT_EQ(bytes.GetCount(), 1u);
    }
    EngineCore::Array<uint8> bytes;
    bytes.Add(7);
    ASSERT_TRUE(ToolArguments::ReadFileBytes("test", small, bytes));
    // A read appends: the byte already there and the file's three make 4, so the text is looked
    // for from offset 1.
    ASSERT_EQ(bytes.GetCount(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()) + 1, 3), "abc");
    // A smaller bound, at the file's size and just below it.
    EngineCore::Array<uint8> bounded;
    // The bound is inclusive: three bytes pass a bound of 3 and fail a bound of 2, and the count
    // of 3 left by the first read then stays.
    EXPECT_TRUE(ToolArguments::ReadFileBytes("test", small, bounded, 3));
    EXPECT_EQ(bounded.GetCount(), 3u);
    EXPECT_FALSE(ToolArguments::ReadFileBytes("test", small, bounded, 2));
    EXPECT_EQ(bounded.GetCount(), 3u);
    // As text, through the same checks.
    std::string text;
    EXPECT_TRUE(ToolArguments::ReadFileText(small, text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(ToolArguments::ReadFileText(pipe, text));
    // The refusal before this one was about a file's size, so this text can only have come from
    // the pipe.
    EXPECT_NE(ToolArguments::GetRefusal().find("is not a regular file"), std::string::npos) << ToolArguments::GetRefusal();
}

// An option file's line is one option and its value; an option alone takes the next line unless that
// is an option, or blanks or tabs follow it (then its value is empty and the next line stays its own);
// a refusal names the file and the line.
TEST(ToolArguments, AnOptionFileLineIsOneOptionAndItsValue)
{
    const struct
    {
        const char* pCase;
        const char* pText;
        std::vector<std::string> aArguments;
        // The refusal: the line and what follows "bad option" or "unknown option".
        const char* pRefused;
    } cases[] = {
        {"pairs", "--text \n--height 0.6\n# a comment\n--name\nCrate\n--flag\n--size 2 3 # two\n--last\n",
         {"--text", "", "--height", "0.6", "--name", "Crate", "--flag", "", "--size", "2 3", "--last", ""}, ":7: bad option '--size 2 3': no size"},
        {"blanks after an option alone", "--text \t\nCrate\n--note\t\n--name Box\n", {"--text", "", "Crate", "", "--note", "", "--name", "Box"},
         ":2: unknown option 'Crate'"},
    };
    Quorin::Testing::TempFolder folder;
    const std::string path = folder.Path() + "/options.txt";
    // The leading @ marks the argument as an option file. The strings are not const because argv
    // needs writable characters.
    std::string argument = "@" + path, tool = "test";
    char* argv[] = {tool.data(), argument.data()};
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pCase);
        // Opening the stream empties the file, so the second row does not see the first row's
        // options.
        std::ofstream(path) << item.pText;
        std::vector<std::string> arguments;
        // This has to run before ApplyPairs, whose messages name a file and line that the plain
        // strings in the vector do not carry.
        ASSERT_TRUE(ToolArguments::Collect(2, argv, 1, "test", arguments));
        EXPECT_EQ(arguments, item.aArguments);
        // Capturing starts after Collect, so the text compared below is that of ApplyPairs alone.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ToolArguments::ApplyPairs(arguments, "test", [](const std::string& option, const std::string&) {
            // The two ways to return false give the two messages: a plain false for a text without
            // -- is an unknown option, while Refuse returns false and leaves a reason, which makes
            // --size a bad option with 'no size' after it.
            return option.starts_with("--") && (option != "--size" || ToolArguments::Refuse("no size"));
        }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "test: " + path + item.pRefused + "\n");
    }
}

// Options given twice are refused, with the value given first, but those that repeat; a part's own
// are taken again in the next part, the whole file's are not.
TEST(ToolArguments, AnOptionGivenTwiceIsRefusedButThoseThatRepeat)
{
    static constexpr const char* kRepeating[] = {"--part", "--key"};
    static constexpr const char* kWhole[] = {"--version"};
    // The second argument is the name the messages use for the unit that holds one value; options
    // in the last list are reported as held by the file.
    GivenOnce given(kRepeating, "the part", kWhole);
    EXPECT_TRUE(given.TakeOption("--version", "1"));
    EXPECT_TRUE(given.TakeOption("--part", "A"));
    EXPECT_TRUE(given.TakeOption("--size", "2"));
    EXPECT_TRUE(given.TakeOption("--key", "x"));
    EXPECT_TRUE(given.TakeOption("--key", "y"));
    // The refused 3 does not replace the value on record, so the message quotes the 2 given first.
    EXPECT_FALSE(given.TakeOption("--size", "3"));
    EXPECT_EQ(ToolArguments::GetRefusal(), "--size is given already, as '2': the part holds one, and the last would win");
    // This forgets the 2 given for --size, so the next line may give it again, but keeps
    // --version, which is on the whole file's list. Taking --part above did not do so by itself: a
    // caller starts each part with this call.
    given.StartPart();
    EXPECT_TRUE(given.TakeOption("--size", "3"));
    EXPECT_FALSE(given.TakeOption("--version", "2"));
    EXPECT_EQ(ToolArguments::GetRefusal(), "--version is given already, as '1': the file holds one, and the last would win");
    // A keyed option holds one value per key: other keys of it are taken, the same key again is not.
    EXPECT_TRUE(given.Take("--setting friction", "0.5"));
    // The option and its key are passed as one string, so friction and bounce are recorded apart
    // and only a second friction clashes.
    EXPECT_TRUE(given.Take("--setting bounce", "0.2"));
    EXPECT_FALSE(given.Take("--setting friction", "0.7"));
    EXPECT_EQ(ToolArguments::GetRefusal(), "--setting friction is given already, as '0.5': the part holds one, and the last would win");
    EXPECT_EQ(GivenOnce::DescribeRepeating(kRepeating), "Each option is taken once (given again, it is refused), but --part, --key, which repeat.\n");
    // With nothing that repeats, the clause beginning with 'but' is left out altogether, not
    // printed with an empty list.
    EXPECT_EQ(GivenOnce::DescribeRepeating({}), "Each option is taken once (given again, it is refused).\n");
}
}
}
