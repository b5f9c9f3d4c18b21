// qelapidoc: writes the script reference page (docs/ScriptAPI.md) from the engine's script packages.

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/ScriptDoc/ScriptAPIReference.h"

#include <cstdio>

int main(int argc, char** argv)
{
    Quorin::Tools::ToolArguments::PrintLogUnder("qelapidoc");
    if (argc != 2 || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: qelapidoc <ScriptAPI.md>\n");
        return 2;
    }
    const Quorin::EngineCore::AIScriptAPI api;
    return Quorin::Tools::ScriptAPIReference::WriteToFile(api, argv[1]) ? 0 : 1;
}
