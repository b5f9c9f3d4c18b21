#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Quorin::Tools
{
// The command lines of the writer tools: "--option value" pairs, given inline or read from "@file"
// arguments (one pair a line, '#' starting a comment).
class ToolArguments
{
public:
    // argv[first] onwards with every @file replaced by the pairs it holds; false, with a line naming
    // the tool, when a file cannot be read.
    static bool Collect(int argc, char** argv, int first, const char* tool, std::vector<std::string>& arguments);

    // Hands each pair to `apply` in order; false, with a line naming the tool, at the first pair it
    // refuses or an option without a value.
    template <typename Apply>
    static bool ApplyPairs(const std::vector<std::string>& arguments, const char* tool, Apply apply)
    {
        for (size_t i = 0; i < arguments.size(); i += 2)
        {
            if (i + 1 < arguments.size() && apply(arguments[i], arguments[i + 1]))
                continue;
            std::fprintf(stderr, "%s: bad option '%s%s%s'\n", tool, arguments[i].c_str(), i + 1 < arguments.size() ? " " : "",
                         i + 1 < arguments.size() ? arguments[i + 1].c_str() : "");
            return false;
        }
        return true;
    }

    // The engine's warnings and errors printed on stderr as "<tool>: <text>".
    static void PrintLogUnder(const char* tool);

    // The whole main of a tool that writes one file (argv[1]) from the pairs after it: the usage when
    // no file is named or a pair is refused, 1 when a file of options cannot be read or the save fails.
    template <typename Apply, typename Save>
    static int WriteOneFile(int argc, char** argv, const char* tool, int (*usage)(), Apply apply, Save save)
    {
        PrintLogUnder(tool);
        if (argc < 2 || argv[1][0] == '-')
            return usage();
        std::vector<std::string> arguments;
        if (!Collect(argc, argv, 2, tool, arguments))
            return 1;
        if (!ApplyPairs(arguments, tool, apply))
            return usage();
        return save(argv[1]) ? 0 : 1;
    }

    // A whole number in C notation (decimal, 0x hexadecimal, 0 octal).
    static bool ParseNumber(const std::string& text, uint32& value);
    // The same into a narrower field: a number the field cannot hold is refused.
    template <typename Narrow>
        requires(sizeof(Narrow) < sizeof(uint32))
    static bool ParseNumber(const std::string& text, Narrow& value)
    {
        uint32 number = 0;
        if (!ParseNumber(text, number) || number > uint32(Narrow(~Narrow(0))))
            return false;
        value = Narrow(number);
        return true;
    }
    // "A<separator>B" into its two sides, at the first separator.
    static bool Split(const std::string& text, char separator, std::string& left, std::string& right);

private:
    static bool ReadOptionFile(const std::string& path, std::vector<std::string>& arguments);
};
}
