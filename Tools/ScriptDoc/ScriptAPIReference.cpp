#include "Tools/ScriptDoc/ScriptAPIReference.h"

#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "Tools/Common/WriterOutput.h"

#include <cstdio>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

struct Section
{
    const char* pFunctionsTitle;
    const char* pConstantsTitle;
    ScriptAPIPackage::ListIndex eList;
};
constexpr Section kSections[] = {{"Functions", "Constants", ScriptAPIPackage::kListPublic},
                                 {"Internal functions", "Internal constants", ScriptAPIPackage::kListInternal},
                                 {"Deprecated functions", "Deprecated constants", ScriptAPIPackage::kListDeprecated}};

// Text in a table cell: a pipe would end the cell and a line break the row.
std::string Cell(const std::string& text)
{
    std::string cell;
    for (const char c : text)
        cell += c == '|' ? "\\|" : c == '\n' ? " " : std::string(1, c);
    return cell;
}

std::string Code(const std::string& text) { return text.empty() ? std::string() : "`" + Cell(text) + "`"; }

// A number as a script prints it: Lua's "%.14g" of the double the engine pushes for the float.
std::string ConstantValue(const ScriptAPIConstant& constant)
{
    if (constant.iType == ScriptAPIConstant::kTypeString)
        return Code("\"" + std::string(constant.pText ? constant.pText : "") + "\"");
    if (constant.iType != ScriptAPIConstant::kTypeNumber)
        return "`nil`";
    char text[32];
    std::snprintf(text, sizeof(text), "%.14g", ScriptValues::ShortestNumber(constant.fValue));
    return text;
}

// The rows of every list the page shows, functions or constants by `field`.
uint32 Count(const ScriptAPIPackage& package, uint32 ScriptAPIPackage::List::*field)
{
    uint32 count = 0;
    for (const Section& section : kSections)
        count += package.GetList(section.eList).*field;
    return count;
}

void AddFunctions(std::string& page, const char* package, const char* title, const ScriptAPIPackage::List& list)
{
    if (!list.iFunctionCount)
        return;
    bool described = false;
    for (uint32 i = 0; i < list.iFunctionCount; ++i)
        described |= list.pFunctions[i].pDescription[0] != 0;
    page += std::string("\n### ") + title + "\n\n";
    page += described ? "| Function | Arguments | Results | Description |\n| --- | --- | --- | --- |\n" : "| Function | Arguments | Results |\n| --- | --- | --- |\n";
    for (uint32 i = 0; i < list.iFunctionCount; ++i)
    {
        const ScriptAPIFunction& function = list.pFunctions[i];
        page += "| " + Code(std::string(package) + "." + function.pName) + " | " + Code(function.pArguments) + " | " + Code(function.pResults) + " |";
        page += described ? " " + Cell(function.pDescription) + " |\n" : "\n";
    }
}

void AddConstants(std::string& page, const char* package, const char* title, const ScriptAPIPackage::List& list)
{
    if (!list.iConstantCount)
        return;
    page += std::string("\n### ") + title + "\n\n| Constant | Value |\n| --- | --- |\n";
    for (uint32 i = 0; i < list.iConstantCount; ++i)
        page += "| " + Code(std::string(package) + "." + list.pConstants[i].pName) + " | " + ConstantValue(list.pConstants[i]) + " |\n";
}

constexpr const char* kIntroduction =
    "# Script API\n"
    "\n"
    "<!-- Written by qelapidoc from the engine's script packages: do not edit. After a change to a package, run\n"
    "     cmake --build build/release --target qelapidoc && build/release/Tools/qelapidoc docs/ScriptAPI.md -->\n"
    "\n"
    "The packages that AI models call (`object.rotate ( hObject, nRx, nRy, nRz, kSpace )`), with each function's\n"
    "arguments and results as the engine registers them, and each constant with its value.\n"
    "[Making a game](MakingAGame.md) shows a few of them at work.\n"
    "\n"
    "Most names begin with their type: `n` a number, `s` a string, `b` a boolean, `h` a handle (an object, a\n"
    "user, a HUD component...), `t` a table, `k` one of the package's constants, `v` a value of any type;\n"
    "coordinates and colour channels named by a bare letter (`x`, `y`, `z`, `r`, `g`, `b`, `a`...) are\n"
    "numbers. `...` stands for any number of further arguments, and `= value` for what an argument that is\n"
    "left out is taken as. Internal functions are the ones the engine's generated model code and Lua's\n"
    "own string library call; deprecated ones are older names, still bound.\n"
    "\n"
    "## Packages\n"
    "\n"
    "| Package | Functions | Constants |\n"
    "| --- | --- | --- |\n";
}

std::string ScriptAPIReference::Compose(const ScriptAPI& api)
{
    std::string page = kIntroduction;
    for (uint32 p = 0; p < api.GetPackageCount(); ++p)
    {
        const ScriptAPIPackage& package = *api.GetPackageAt(p);
        page += "| [" + std::string(package.GetName()) + "](#" + package.GetName() + ") | " + std::to_string(Count(package, &ScriptAPIPackage::List::iFunctionCount)) +
                " | " + std::to_string(Count(package, &ScriptAPIPackage::List::iConstantCount)) + " |\n";
    }
    for (uint32 p = 0; p < api.GetPackageCount(); ++p)
    {
        const ScriptAPIPackage& package = *api.GetPackageAt(p);
        page += std::string("\n## ") + package.GetName() + "\n";
        for (const Section& section : kSections)
        {
            AddFunctions(page, package.GetName(), section.pFunctionsTitle, package.GetList(section.eList));
            AddConstants(page, package.GetName(), section.pConstantsTitle, package.GetList(section.eList));
        }
    }
    return page;
}

void ScriptAPIReference::Write(const ScriptAPI& api, File& file)
{
    const std::string page = Compose(api);
    file.WriteBuffer(page.data(), uint32(page.size()), 1);
}

bool ScriptAPIReference::WriteToFile(const ScriptAPI& api, const char* path) { return WriterOutput::ToFile(&Write, api, path, "script reference"); }
}
