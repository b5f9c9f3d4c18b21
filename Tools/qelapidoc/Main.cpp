// qelapidoc: writes the script reference page (docs/ScriptAPI.md) from the engine's script packages and
// their reference lines (EngineCore/HighLevel/ScriptAPI/Reference).

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/ScriptDoc/ScriptAPIReference.h"

#include <cstdio>

// Composes the reference page from the engine's script packages and the folder of reference lines,
// then writes it to the given path. Every problem Compose reports is printed, and one is enough to
// leave the page unwritten. The exit code is 2 for wrong arguments and 1 for problems or a failed
// write.
int main(int argc, char** argv)
{
    Quorin::Tools::ToolArguments::PrintLogUnder("qelapidoc");
    if (argc != 3 || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: qelapidoc <reference lines folder> <ScriptAPI.md>\n");
        return 2;
    }
    const Quorin::EngineCore::AIScriptAPI api;
    std::vector<std::string> problems;
    const std::string page = Quorin::Tools::ScriptAPIReference::Compose(api, argv[1], problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "qelapidoc: %s\n", problem.c_str());
    if (!problems.empty())
        return 1;
    return Quorin::Tools::ScriptAPIReference::WriteToFile(page, argv[2]) ? 0 : 1;
}
