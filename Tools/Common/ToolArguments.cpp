#include "Tools/Common/ToolArguments.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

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

bool ToolArguments::ParseWhole(const std::string& text, int64 least, int64 most, int64& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const bool negative = first != last && *first == '-';
    first += negative;
    int base = 10;
    if (last - first > 1 && first[0] == '0')
    {
        const bool hexadecimal = first[1] == 'x' || first[1] == 'X';
        base = hexadecimal ? 16 : 8;
        first += hexadecimal ? 2 : 1;
    }
    uint64 magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude, base);
    if (first == last || end != last || error != std::errc() || magnitude > uint64(std::numeric_limits<int64>::max()))
        return false;
    const int64 number = negative ? -int64(magnitude) : int64(magnitude);
    if ((negative && least >= 0) || number < least || number > most)
        return false;
    value = number;
    return true;
}

namespace
{
template <typename Real>
bool ParseReal(const std::string& text, Real& value)
{
    Real number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || end != text.data() + text.size() || error != std::errc() || !std::isfinite(number))
        return false;
    value = number;
    return true;
}
}

bool ToolArguments::ParseNumber(const std::string& text, float& value) { return ParseReal(text, value); }

bool ToolArguments::ParseNumber(const std::string& text, double& value) { return ParseReal(text, value); }

uint32 ToolArguments::ParseNumbers(const std::string& text, char separator, float* values, uint32 most)
{
    uint32 count = 0;
    size_t from = 0;
    for (;;)
    {
        const size_t at = text.find(separator, from);
        if (count == most || !ParseNumber(text.substr(from, at == std::string::npos ? std::string::npos : at - from), values[count]))
            return 0;
        ++count;
        if (at == std::string::npos)
            return count;
        from = at + 1;
    }
}

bool ToolArguments::ParseHexadecimal(const std::string& text, uint32& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    uint32 number = 0;
    const auto [end, error] = std::from_chars(first, last, number, 16);
    if (first == last || last - first > 8 || end != last || error != std::errc())
        return false;
    value = number;
    return true;
}

bool ToolArguments::ReadFileBytes(const char* tool, const std::string& path, EngineCore::Array<uint8>& bytes)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::fprintf(stderr, "%s: cannot read '%s'\n", tool, path.c_str()), false;
    for (std::istreambuf_iterator<char> it(stream), end; it != end; ++it)
        if (bytes.Add(uint8(*it)) == kNotFound)
            return false;
    return true;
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
