/*
 * Checks the Markdown page that ScriptAPIReference::Compose makes from registered script packages
 * and a text file of descriptions for each, and the list of problems it returns beside the page.
 * The constexpr tables below form one package with something in every list and one with nothing.
 * The fixture registers both and writes the spinner's descriptions into a temporary folder, from
 * which Compose reads them. The tests then compare the whole package part of the page, the exact
 * problems for faulty descriptions, and the saved file.
 */
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ScriptDoc/ScriptAPIReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// Builds a table row without a native function behind it, which is enough for a page made from
// names and signatures. Results come before arguments, as in the struct, while the page shows the
// arguments first.
constexpr ScriptAPIFunction Function(const char* name, const char* results, const char* arguments, uint32 flags = 0)
{
    return {name, nullptr, results, arguments, flags, nullptr, 0};
}

// One row has a default value in its arguments; the other has neither arguments nor results, so
// that both cells stay empty.
constexpr ScriptAPIFunction kPublic[] = {Function("spin", "bOK", "hObject, nTurns = 1"), Function("stop", "", "")};
// Each value tests one way of printing: 0.1f has to come out as 0.1 without the float's rounding
// error, a million as 1000000 without an exponent, and the string's pipe has to be escaped. The
// last has type 0, so its 5.0f is ignored and the page says nil.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kTenth", 0.1f), ScriptAPINumber("kMillion", 1000000.0f),
                                            {"kBar", ScriptAPIConstant::kTypeString, {.pText = "a|b"}, 0},
                                            {"kNothing", 0, {.fValue = 5.0f}, 0}};
// The pipe in the arguments needs the same escape as one in a string value.
constexpr ScriptAPIFunction kInternal[] = {Function("pick", "vValue", "tItems | nil", 1), Function("clear", "", "", 1)};
constexpr ScriptAPIFunction kDeprecated[] = {Function("turn", "", "nTurns", 1)};
constexpr ScriptAPIConstant kDeprecatedConstants[] = {ScriptAPINumber("kOld", -2.5f, 1)};
// Plug-ins alone call it: scripts never see it.
constexpr ScriptAPIFunction kNativeOnly[] = {Function("nativeSpin", "", "")};

// The lists go in as public, internal, deprecated and native only. The internal list has no
// constants, so the page has no heading for them, and the last list adds neither rows nor counts.
constinit const ScriptAPIPackage oSpinner("spinner", ScriptAPIPackage::MakeList(kPublic, kConstants), ScriptAPIPackage::MakeList(kInternal),
                                          ScriptAPIPackage::MakeList(kDeprecated, kDeprecatedConstants), ScriptAPIPackage::MakeList(kNativeOnly));
constinit const ScriptAPIPackage oEmpty("empty");

// A line for every function, and for every constant its own or a group's ("kM*" wins over "k*" for
// kMillion).
constexpr const char* kLines = "# The spinner's lines.\n"
                               "spin: Spins `hObject` by nTurns turns; false when it is no object.\n"
                               "\n"
                               "stop: Stops every spin.\r\n"
                               "pick: Chooses one of `tItems` at random.\n"
                               "clear: Forgets the picks.\n"
                               "turn: Use `spinner.spin`.\n"
                               "kTenth: A tenth of a turn.\n"
                               "kM*: Large counts.\n"
                               "k*: Anything else.\n";

// Each test gets a new fixture, so a table of lines written by one test is never seen by another.
class ScriptAPIReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The page lists packages in this order, in the contents and in the sections.
        oAPI.AddPackage(&oSpinner);
        oAPI.AddPackage(&oEmpty);
    }

    // The page composed with `lines` as the spinner's table (none when null), and its problems.
    std::string Compose(const char* lines, std::vector<std::string>& problems) const
    {
        // Null writes nothing but doesn't delete a file from an earlier call; a test that composes
        // more than once has to remove it first.
        if (lines)
            oFolder.Write("spinner.txt", lines);
        // Compose finds a package's table by name, as spinner.txt in this folder. There is no
        // empty.txt, and that must not count as a problem.
        return ScriptAPIReference::Compose(oAPI, oFolder.Path(), problems);
    }

    ScriptAPI oAPI;
    Quorin::Testing::TempFolder oFolder;
};

// Everything after the page's fixed introduction.
std::string Packages(const std::string& page)
{
    // Without the heading the result is empty, so the comparison fails with a readable difference,
    // where substr would throw on npos.
    const size_t at = page.find("## Packages\n");
    return at == std::string::npos ? std::string() : page.substr(at);
}

// The contents count each package's public functions and constants, and its internal and deprecated
// rows apart; each list has its tables, every function its anchor and line, a group's line beside the
// first of its constants in each table; pipes escaped inside cells, numbers as a script prints them,
// strings quoted, a constant of no known type as nil; a package without rows keeps its heading and
// needs no table of lines.
TEST_F(ScriptAPIReferenceTest, PageListsEveryPackageWithItsRowsValuesAndLines)
{
    // The line of "k*" appears beside kBar, the first constant it covers in the public table, and
    // is left out beside kNothing. It appears again beside kOld, because the deprecated constants
    // have a table of their own.
    std::vector<std::string> problems;
    EXPECT_EQ(Packages(Compose(kLines, problems)),
              "## Packages\n"
              "\n"
              "Functions and Constants count each package's public rows; Internal and Deprecated count the rows of its\n"
              "other two lists.\n"
              "\n"
              "| Package | Functions | Constants | Internal | Deprecated |\n"
              "| --- | --- | --- | --- | --- |\n"
              "| [spinner](#spinner) | 2 | 4 | 2 | 2 |\n"
              "| [empty](#empty) | 0 | 0 | 0 | 0 |\n"
              "\n"
              "## spinner\n"
              "\n"
              "### Functions\n"
              "\n"
              "| Function | Arguments | Results | Description |\n"
              "| --- | --- | --- | --- |\n"
              "| <a id=\"spinner.spin\"></a>`spinner.spin` | `hObject, nTurns = 1` | `bOK` | Spins `hObject` by nTurns turns; false when it is no object. |\n"
              "| <a id=\"spinner.stop\"></a>`spinner.stop` |  |  | Stops every spin. |\n"
              "\n"
              "### Constants\n"
              "\n"
              "| Constant | Value | Description |\n"
              "| --- | --- | --- |\n"
              "| `spinner.kTenth` | 0.1 | A tenth of a turn. |\n"
              "| `spinner.kMillion` | 1000000 | Large counts. |\n"
              "| `spinner.kBar` | `\"a\\|b\"` | Anything else. |\n"
              "| `spinner.kNothing` | `nil` |  |\n"
              "\n"
              "### Internal functions\n"
              "\n"
              "| Function | Arguments | Results | Description |\n"
              "| --- | --- | --- | --- |\n"
              "| <a id=\"spinner.pick\"></a>`spinner.pick` | `tItems \\| nil` | `vValue` | Chooses one of `tItems` at random. |\n"
              "| <a id=\"spinner.clear\"></a>`spinner.clear` |  |  | Forgets the picks. |\n"
              "\n"
              "### Deprecated functions\n"
              "\n"
              "| Function | Arguments | Results | Description |\n"
              "| --- | --- | --- | --- |\n"
              "| <a id=\"spinner.turn\"></a>`spinner.turn` | `nTurns` |  | Use `spinner.spin`. |\n"
              "\n"
              "### Deprecated constants\n"
              "\n"
              "| Constant | Value | Description |\n"
              "| --- | --- | --- |\n"
              "| `spinner.kOld` | -2.5 | Anything else. |\n"
              "\n"
              "## empty\n");
    EXPECT_EQ(problems, std::vector<std::string>());
}

// A table of lines that leaves a registered function or constant without a line, names something not
// registered, or holds a line that is not "name: text" gives one problem for each, naming its file
// (and line).
TEST_F(ScriptAPIReferenceTest, EveryGapOrStrayInTheLinesIsAProblem)
{
    // One table of lines and the problems it must give, in the order Compose reports them.
    struct Case
    {
        const char* pName;
        // Null stands for no file at all, which differs from an empty one. The pointer is
        // borrowed, so the strings built below have to outlive the cases.
        const char* pLines;
        std::vector<std::string> aProblems;
    };
    const std::string file = oFolder / "spinner.txt";
    const std::string all = kLines;
    // Cuts one line out of the full table. The text has to occur there exactly, line ending
    // included, which is "\r\n" for stop; with no match, the offsets would be meaningless.
    const auto without = [&](const char* line) { return all.substr(0, all.find(line)) + all.substr(all.find(line) + std::strlen(line)); };
    const std::string noStop = without("stop: Stops every spin.\r\n");
    // With "k*" gone, kTenth keeps its own line, kMillion has "kM*" and kNothing the new "kN*",
    // which leaves kBar and kOld uncovered.
    const std::string noGroup = without("k*: Anything else.\n") + "kN*: Nothing much.\n";
    const std::string stray = all + "spun: Spun.\nnativeSpin: Plug-ins only.\nkZ*: Zeds.\n";
    const std::string malformed = all + "stop Stops.\nkOld:Old.\n: Nothing.\nk**: Stars.\nspin:  Two spaces.\nk A: Blank.\n  \n";
    const std::string repeated = all + "# Again:\nstop: Stops again.\nspin: Spins | turns.\n";
    // An empty file gives ten problems, one for each function and constant, with the public rows
    // first, then the internal and the deprecated. A file that cannot be read gives a single one.
    const std::vector<Case> cases = {
        {"complete", kLines, {}},
        {"a missing function", noStop.c_str(), {file + ": function stop has no line"}},
        {"constants outside every group", noGroup.c_str(),
         {file + ": constant kBar has no line, and no group covers it", file + ": constant kOld has no line, and no group covers it"}},
        {"stray names, a plug-in's function and a group of nothing", stray.c_str(),
         {file + ":13: the group kZ* covers no constant of the package", file + ":12: nativeSpin names no function or constant of the package",
          file + ":11: spun names no function or constant of the package"}},
        {"malformed lines", malformed.c_str(),
         {file + ":11: not \"name: text\"", file + ":12: not \"name: text\"", file + ":13: not \"name: text\"", file + ":14: not \"name: text\"",
          file + ":15: not \"name: text\"", file + ":16: not \"name: text\""}},
        {"a name twice and a pipe", repeated.c_str(),
         {file + ":12: stop has a line already, at line 4", file + ":13: '|' in the text of spin would end its table cell"}},
        {"the empty file", "",
         {file + ": function spin has no line", file + ": function stop has no line", file + ": constant kTenth has no line, and no group covers it",
          file + ": constant kMillion has no line, and no group covers it", file + ": constant kBar has no line, and no group covers it",
          file + ": constant kNothing has no line, and no group covers it", file + ": function pick has no line", file + ": function clear has no line",
          file + ": function turn has no line", file + ": constant kOld has no line, and no group covers it"}},
        {"no file", nullptr, {file + ": cannot be read; every function and constant of the package needs a line there"}},
    };
    for (const Case& test : cases)
    {
        // Compose writes no file for a null table, so the previous case's file would otherwise be
        // read in its place. Removing a file that isn't there, as on the first pass, is no error.
        std::filesystem::remove(file);
        std::vector<std::string> problems;
        (void)Compose(test.pLines, problems);
        EXPECT_EQ(problems, test.aProblems) << test.pName;
    }
}

// The file holds the page as given; a folder that does not exist makes the save fail.
TEST_F(ScriptAPIReferenceTest, FileHoldsThePageAndAMissingFolderFails)
{
    const std::string path = oFolder / "ScriptAPI.md";
    ASSERT_TRUE(ScriptAPIReference::WriteToFile("# Script API\n", path.c_str()));
    std::ostringstream written;
    // Read in binary, so that a changed line ending would show.
    written << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(written.str(), "# Script API\n");

    // The save must not create the folder it lacks.
    EXPECT_FALSE(ScriptAPIReference::WriteToFile("# Script API\n", (oFolder / "missing/ScriptAPI.md").c_str()));
}
}
}
