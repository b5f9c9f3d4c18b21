#pragma once

#include "EngineCore/LowLevel/Core/File.h"

#include <string>

namespace Quorin::EngineCore
{
class ScriptAPI;
}

namespace Quorin::Tools
{
// The script reference page (docs/ScriptAPI.md) from a registry of script packages: a contents table
// of the packages, then per package its functions (arguments and results as the rows declare them)
// and constants (with their values), public first, then its internal and deprecated rows. Callbacks
// without a Lua face are for plug-ins, not scripts, and stay out.
class ScriptAPIReference
{
public:
    [[nodiscard]] static std::string Compose(const EngineCore::ScriptAPI& api);
    static void Write(const EngineCore::ScriptAPI& api, EngineCore::File& file);
    static bool WriteToFile(const EngineCore::ScriptAPI& api, const char* path);
};
}
