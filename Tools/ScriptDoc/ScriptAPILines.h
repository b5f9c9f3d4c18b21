#pragma once

#include <map>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class ScriptAPIPackage;
}

namespace Quorin::Tools
{
// The reference lines of one script package, kept beside the package sources in
// EngineCore/HighLevel/ScriptAPI/Reference/<package>.txt: one "name: text" line per function (its
// name without the package) and per constant, or per group of constants ("kAlign*": every constant
// starting with the prefix that has no line of its own; the longest prefix wins). Lines starting with
// '#' are comments and blank lines are ignored; the text is one line of Markdown without '|'.
class ScriptAPILines
{
public:
    struct Line
    {
        std::string sName;
        std::string sText;
        int iNumber = 0;
    };

    // Reads `folder`/`package`.txt; what it cannot parse becomes a problem ("hud.txt:12: ...").
    ScriptAPILines(const std::string& folder, const char* package);

    // The line named `name` exactly; null when there is none.
    [[nodiscard]] const Line* Find(const std::string& name) const;
    // The line that describes a constant: its own, or its group's; null when none does.
    [[nodiscard]] const Line* FindConstant(const std::string& name) const;

    // The problems of reading, then every function or constant of `package` (in any list a script
    // reaches) without a line, and every line that names nothing registered.
    [[nodiscard]] std::vector<std::string> Check(const EngineCore::ScriptAPIPackage& package) const;

private:
    std::string sFile;
    bool bFound = false;
    std::map<std::string, Line> aLines;
    std::vector<std::string> aProblems;
};
}
