#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ScriptDoc/ScriptAPIReference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

constexpr ScriptAPIFunction Function(const char* name, const char* results, const char* arguments, const char* description = "", uint32 flags = 0)
{
    return {name, nullptr, results, arguments, description, flags, nullptr, 0};
}

constexpr ScriptAPIFunction kPublic[] = {Function("spin", "bOK", "hObject, nTurns = 1"), Function("stop", "", "")};
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kTenth", 0.1f), ScriptAPINumber("kMillion", 1000000.0f),
                                            {"kBar", ScriptAPIConstant::kTypeString, {.pText = "a|b"}, 0},
                                            {"kNothing", 0, {.fValue = 5.0f}, 0}};
constexpr ScriptAPIFunction kInternal[] = {Function("pick", "vValue", "tItems | nil", "Chooses one\nat random", 1), Function("clear", "", "", "", 1)};
constexpr ScriptAPIFunction kDeprecated[] = {Function("turn", "", "nTurns", "Deprecated", 1)};
constexpr ScriptAPIConstant kDeprecatedConstants[] = {ScriptAPINumber("kOld", -2.5f, 1)};
// Plug-ins alone call it: scripts never see it.
constexpr ScriptAPIFunction kNativeOnly[] = {Function("nativeSpin", "", "")};

constinit const ScriptAPIPackage oSpinner("spinner", ScriptAPIPackage::MakeList(kPublic, kConstants), ScriptAPIPackage::MakeList(kInternal),
                                          ScriptAPIPackage::MakeList(kDeprecated, kDeprecatedConstants), ScriptAPIPackage::MakeList(kNativeOnly));
constinit const ScriptAPIPackage oEmpty("empty");

class ScriptAPIReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oAPI.AddPackage(&oSpinner);
        oAPI.AddPackage(&oEmpty);
    }

    ScriptAPI oAPI;
};

// Everything after the page's fixed introduction.
std::string Packages(const std::string& page)
{
    const size_t at = page.find("## Packages\n");
    return at == std::string::npos ? std::string() : page.substr(at);
}

// The contents give each package's rows of every list a script reaches; each list has its tables, a
// description column only where a row has a description, pipes escaped and line breaks flattened inside
// cells, numbers as a script prints them, strings quoted, a constant of no known type as nil; a package
// without rows keeps its heading.
TEST_F(ScriptAPIReferenceTest, PageListsEveryPackageWithItsRowsAndValues)
{
    EXPECT_EQ(Packages(ScriptAPIReference::Compose(oAPI)), "## Packages\n"
                                                            "\n"
                                                            "| Package | Functions | Constants |\n"
                                                            "| --- | --- | --- |\n"
                                                            "| [spinner](#spinner) | 5 | 5 |\n"
                                                            "| [empty](#empty) | 0 | 0 |\n"
                                                            "\n"
                                                            "## spinner\n"
                                                            "\n"
                                                            "### Functions\n"
                                                            "\n"
                                                            "| Function | Arguments | Results |\n"
                                                            "| --- | --- | --- |\n"
                                                            "| `spinner.spin` | `hObject, nTurns = 1` | `bOK` |\n"
                                                            "| `spinner.stop` |  |  |\n"
                                                            "\n"
                                                            "### Constants\n"
                                                            "\n"
                                                            "| Constant | Value |\n"
                                                            "| --- | --- |\n"
                                                            "| `spinner.kTenth` | 0.1 |\n"
                                                            "| `spinner.kMillion` | 1000000 |\n"
                                                            "| `spinner.kBar` | `\"a\\|b\"` |\n"
                                                            "| `spinner.kNothing` | `nil` |\n"
                                                            "\n"
                                                            "### Internal functions\n"
                                                            "\n"
                                                            "| Function | Arguments | Results | Description |\n"
                                                            "| --- | --- | --- | --- |\n"
                                                            "| `spinner.pick` | `tItems \\| nil` | `vValue` | Chooses one at random |\n"
                                                            "| `spinner.clear` |  |  |  |\n"
                                                            "\n"
                                                            "### Deprecated functions\n"
                                                            "\n"
                                                            "| Function | Arguments | Results | Description |\n"
                                                            "| --- | --- | --- | --- |\n"
                                                            "| `spinner.turn` | `nTurns` |  | Deprecated |\n"
                                                            "\n"
                                                            "### Deprecated constants\n"
                                                            "\n"
                                                            "| Constant | Value |\n"
                                                            "| --- | --- |\n"
                                                            "| `spinner.kOld` | -2.5 |\n"
                                                            "\n"
                                                            "## empty\n");
}

// The file holds the page as composed; a folder that does not exist makes the save fail.
TEST_F(ScriptAPIReferenceTest, FileHoldsThePageAndAMissingFolderFails)
{
    Quorin::Testing::TempFolder folder;
    const std::string path = folder / "ScriptAPI.md";
    ASSERT_TRUE(ScriptAPIReference::WriteToFile(oAPI, path.c_str()));
    std::ostringstream written;
    written << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(written.str(), ScriptAPIReference::Compose(oAPI));

    EXPECT_FALSE(ScriptAPIReference::WriteToFile(oAPI, (folder / "missing/ScriptAPI.md").c_str()));
}
}
}
