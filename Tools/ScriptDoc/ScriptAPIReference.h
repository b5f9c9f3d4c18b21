#pragma once

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class ScriptAPI;
}

namespace Quorin::Tools
{
// The script reference page (docs/ScriptAPI.md) from a registry of script packages and their reference
// lines (`ScriptAPILines`): the script runtime, a contents table of the packages, then per package its
// functions (arguments and results as the rows declare them, each with its line and an anchor) and
// constants (with their values and lines), public first, then its internal and deprecated rows.
// Callbacks without a Lua face are for plug-ins, not scripts, and stay out.
class ScriptAPIReference
{
public:
    // The page, with the lines of the tables in `linesFolder`; what the tables lack or hold amiss is
    // added to `problems`, and a page composed with problems is not one to keep.
    [[nodiscard]] static std::string Compose(const EngineCore::ScriptAPI& api, const std::string& linesFolder, std::vector<std::string>& problems);
    static bool WriteToFile(const std::string& page, const char* path);
};
}
