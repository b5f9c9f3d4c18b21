#include "Tools/Common/ToolArguments.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdlib>
#include <fstream>

namespace Quorin::Tools
{
namespace
{
const char* sLogTool = "";

void PrintLine(uint32, const char* text) { std::fprintf(stderr, "%s: %s\n", sLogTool, text); }
}

void ToolArguments::PrintLogUnder(const char* tool)
{
    sLogTool = tool;
    EngineCore::Log::SetWarningCallback(&PrintLine);
    EngineCore::Log::SetErrorCallback(&PrintLine);
}

bool ToolArguments::Collect(int argc, char** argv, int first, const char* tool, std::vector<std::string>& arguments)
{
    for (int i = first; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.size() < 2 || argument[0] != '@')
        {
            arguments.push_back(argument);
            continue;
        }
        if (!ReadOptionFile(argument.substr(1), arguments))
        {
            std::fprintf(stderr, "%s: cannot read '%s'\n", tool, argument.c_str() + 1);
            return false;
        }
    }
    return true;
}

bool ToolArguments::ReadOptionFile(const std::string& path, std::vector<std::string>& arguments)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line))
    {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        const std::string text = line.substr(first, last - first + 1);
        const size_t space = text.find_first_of(" \t");
        arguments.push_back(text.substr(0, space));
        if (space != std::string::npos)
            arguments.push_back(text.substr(text.find_first_not_of(" \t", space)));
    }
    return true;
}

bool ToolArguments::ParseNumber(const std::string& text, uint32& value)
{
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
    value = uint32(parsed);
    return !text.empty() && *end == 0;
}

bool ToolArguments::Split(const std::string& text, char separator, std::string& left, std::string& right)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
        return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}
}
