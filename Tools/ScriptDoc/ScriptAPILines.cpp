/*
 * Reads a package's reference text into a map keyed by name, looks lines up in it, and compares it
 * with what the package registers. The constructor does all the reading and keeps its problems,
 * which Check puts ahead of its own. Keys ending in '*' are prefixes for groups of constants, and
 * only FindConstant matches by prefix.
 */
#include "Tools/ScriptDoc/ScriptAPILines.h"

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "Tools/Common/ToolArguments.h"

#include <cctype>
#include <sstream>
#include <set>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// A Lua name, or a constant prefix ending with '*'.
bool IsName(const std::string& name)
{
    // The '*' is left out of the check: "kAlign*" is tested as "kAlign", and a lone "*" leaves end
    // at 0 and is refused.
    const size_t end = !name.empty() && name.back() == '*' ? name.size() - 1 : name.size();
    if (!end || !(std::isalpha(uint8(name[0])) || name[0] == '_'))
        return false;
    for (size_t i = 1; i < end; ++i)
        if (!(std::isalnum(uint8(name[i])) || name[i] == '_'))
            return false;
    return true;
}

// Needs a non-empty name, which holds for the map's keys because IsName refuses an empty one.
bool IsGroup(const std::string& name) { return name.back() == '*'; }
}

ScriptAPILines::ScriptAPILines(const std::string& folder, const char* package) : sFile(folder + "/" + package + ".txt")
{
    std::string text;
    bFound = ToolArguments::ReadFileText(sFile, text);
    std::istringstream stream(text);
    std::string line;
    // The number also advances past skipped lines, so problems give the line's real place in the
    // file.
    for (int number = 1; std::getline(stream, line); ++number)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        const std::string where = sFile + ":" + std::to_string(number) + ": ";
        const size_t colon = line.find(": ");
        // The first ": " splits the line and later ones stay in the text. Exactly one space may
        // follow the colon, and the text may not be empty.
        if (colon == std::string::npos || !IsName(line.substr(0, colon)) || colon + 2 == line.size() || line[colon + 2] == ' ')
        {
            aProblems.push_back(where + "not \"name: text\"");
            continue;
        }
        Line entry{line.substr(0, colon), line.substr(colon + 2), number};
        // A line with '|' is not stored, so Check can report its name as missing too. Of two lines
        // with one name, the first is kept.
        if (entry.sText.find('|') != std::string::npos)
            aProblems.push_back(where + "'|' in the text of " + entry.sName + " would end its table cell");
        else if (const auto [at, added] = aLines.emplace(entry.sName, entry); !added)
            aProblems.push_back(where + entry.sName + " has a line already, at line " + std::to_string(at->second.iNumber));
    }
}

const ScriptAPILines::Line* ScriptAPILines::Find(const std::string& name) const
{
    const auto at = aLines.find(name);
    return at == aLines.end() ? nullptr : &at->second;
}

const ScriptAPILines::Line* ScriptAPILines::FindConstant(const std::string& name) const
{
    if (const Line* own = Find(name))
        return own;
    const Line* group = nullptr;
    // The longest prefix wins: for "kAlignLeftTop", "kAlignLeft*" beats "kAlign*". Both lengths
    // compared include the '*'.
    for (const auto& [key, line] : aLines)
        if (IsGroup(key) && name.compare(0, key.size() - 1, key, 0, key.size() - 1) == 0 && (!group || key.size() > group->sName.size()))
            group = &line;
    return group;
}

std::vector<std::string> ScriptAPILines::Check(const ScriptAPIPackage& package) const
{
    std::vector<std::string> problems = aProblems;
    std::set<std::string> functions, constants;
    for (uint32 l = 0; l < ScriptAPIPackage::kListCount; ++l)
    {
        const ScriptAPIPackage::List& list = package.GetList(l);
        // The insert comes first, so names are collected even without a file, and one that stands
        // in several lists is reported once.
        for (uint32 i = 0; i < list.iFunctionCount; ++i)
            if (functions.insert(list.pFunctions[i].pName).second && bFound && !Find(list.pFunctions[i].pName))
                problems.push_back(sFile + ": function " + list.pFunctions[i].pName + " has no line");
        for (uint32 i = 0; i < list.iConstantCount; ++i)
            if (constants.insert(list.pConstants[i].pName).second && bFound && !FindConstant(list.pConstants[i].pName))
                problems.push_back(sFile + ": constant " + list.pConstants[i].pName + " has no line, and no group covers it");
    }
    // An unreadable file gives this one problem instead of one per name, and none when the package
    // registers nothing.
    if (!bFound && !(functions.empty() && constants.empty()))
        problems.push_back(sFile + ": cannot be read; every function and constant of the package needs a line there");
    for (const auto& [name, line] : aLines)
    {
        const std::string where = sFile + ":" + std::to_string(line.iNumber) + ": ";
        if (IsGroup(name))
        {
            const std::string prefix = name.substr(0, name.size() - 1);
            // The set is sorted, so if the first constant not below the prefix does not start with
            // it, none does. A group passes even when its constants all have lines of their own.
            const auto first = constants.lower_bound(prefix);
            if (first == constants.end() || first->compare(0, prefix.size(), prefix) != 0)
                problems.push_back(where + "the group " + name + " covers no constant of the package");
        }
        else if (!functions.count(name) && !constants.count(name))
            problems.push_back(where + name + " names no function or constant of the package");
    }
    return problems;
}
}
