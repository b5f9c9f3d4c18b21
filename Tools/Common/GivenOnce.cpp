#include "Tools/Common/GivenOnce.h"

#include "Tools/Common/ToolArguments.h"

namespace Quorin::Tools
{
bool GivenOnce::Take(const std::string& key, const std::string& value)
{
    const auto [given, first] = aGiven.emplace(key, value);
    return first || ToolArguments::Refuse("%s is given already, as '%s': the file holds one, and the last would win", key.c_str(), given->second.c_str());
}
}
