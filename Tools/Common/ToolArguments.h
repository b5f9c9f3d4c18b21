#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace Quorin::Tools
{
// The command lines of the writer tools: "--option value" pairs, given inline or read from "@file"
// arguments (one pair a line, '#' starting a comment; an option alone on its line takes the next line
// as its value unless that line is an option, and an option followed by blanks alone has an empty value).
class ToolArguments
{
public:
    // argv[first] onwards with every @file replaced by the pairs it holds; false, with a line naming
    // the tool, when a file cannot be read.
    static bool Collect(int argc, char** argv, int first, const char* tool, std::vector<std::string>& arguments);

    // Hands each pair to `apply` in order; false, with a line naming the tool, at the first pair it
    // refuses or an option without a value. A check that refuses says why through Refuse (the parsers
    // below do so themselves); a pair refused without a reason is an option the tool does not know.
    template <typename Apply>
    static bool ApplyPairs(const std::vector<std::string>& arguments, const char* tool, Apply apply)
    {
        for (size_t i = 0; i < arguments.size(); i += 2)
        {
            if (i + 1 == arguments.size())
                return PrintRefusal(tool, i, arguments[i], nullptr), false;
            ClearRefusal();
            if (!apply(arguments[i], arguments[i + 1]))
                return PrintRefusal(tool, i, arguments[i], &arguments[i + 1]), false;
        }
        return true;
    }

    // Records why the option being applied is refused (printf-style); always false, so that a check
    // reads `return Refuse("...")`. A later reason replaces an earlier one.
    [[gnu::format(printf, 1, 2)]] static bool Refuse(const char* format, ...);
    // The reason the last refusal gave, empty when none did.
    static const std::string& GetRefusal();
    static void ClearRefusal();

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
        BeginSaves();
        const bool saved = save(argv[1]);
        return EndSaves(tool) && saved ? 0 : 1;
    }
    // A content tool's files are rebuilt from its inputs: each still replaces its old file whole (a
    // new file renamed over it), but they reach the disk together, in one flush at the end, instead
    // of one wait on the disk each. EndSaves is false, with a line naming the tool and the reason,
    // when that flush fails.
    static void BeginSaves();
    static bool EndSaves(const char* tool);

    // Numbers of the options: the whole text must read as a number the field can hold, else the option
    // is refused with the range it takes (and the field left as it was). A whole number is in C notation (decimal, 0x
    // hexadecimal, 0 octal), with a '-' only for a signed field; a real number is decimal and finite.
    template <typename Whole>
        requires(std::is_integral_v<Whole> && sizeof(Whole) <= sizeof(uint32))
    static bool ParseNumber(const std::string& text, Whole& value)
    {
        return ParseNumber(text, value, std::numeric_limits<Whole>::min(), std::numeric_limits<Whole>::max());
    }
    // The same within `least`..`most`.
    template <typename Whole>
        requires(std::is_integral_v<Whole> && sizeof(Whole) <= sizeof(uint32))
    static bool ParseNumber(const std::string& text, Whole& value, Whole least, Whole most)
    {
        int64 number = 0;
        if (!ParseWhole(text, int64(least), int64(most), number))
            return false;
        value = Whole(number);
        return true;
    }
    static bool ParseNumber(const std::string& text, float& value);
    static bool ParseNumber(const std::string& text, double& value);
    // A real number within `least`..`most`, both included.
    static bool ParseNumber(const std::string& text, float& value, float least, float most);
    // Real numbers between separators, at most `most` of them: how many, 0 when one does not read.
    static uint32 ParseNumbers(const std::string& text, char separator, float* values, uint32 most);
    // Exactly `count` real numbers between separators.
    static bool ParseExactNumbers(const std::string& text, char separator, float* values, uint32 count);
    // Hexadecimal digits alone (as colours are written), 1 to 8 of them.
    static bool ParseHexadecimal(const std::string& text, uint32& value);
    // A colour as the documents write it: RRGGBBAA, exactly eight hexadecimal digits.
    static bool ParseColor(const std::string& text, uint32& color);
    // The most bytes ReadFileBytes reads from one file.
    static constexpr uint64 kMostFileBytes = uint64(256) << 20;
    // The bytes of the file at `path`, added to `bytes`; false, refused with the reason and a line
    // naming the tool, when it cannot be read, is not a regular file (a device, a pipe, a folder) or
    // is larger than `most` bytes.
    static bool ReadFileBytes(const char* tool, const std::string& path, EngineCore::Array<uint8>& bytes, uint64 most = kMostFileBytes);
    // The regular file at `path`, of at most `most` bytes (its size in `size`), opened for reading
    // without ever waiting on a pipe or device under the name: the descriptor, to be closed by the
    // caller, or -1, refused with the reason and printing nothing.
    static int OpenRegularFile(const std::string& path, uint64 most, uint64& size);
    // Reads `count` bytes of the open file whole, through interruptions; false at its end or an error.
    static bool ReadWhole(int file, uint8* data, uint64 count);
    // The same into `text`, refused with the reason and printing nothing.
    static bool ReadFileText(const std::string& path, std::string& text, uint64 most = kMostFileBytes);
    // A resource name (relative to its kind's folder): refused when empty or when it leads out of the
    // folder (absolute, a ".." part, a NUL).
    static bool CheckResourceName(const std::string& name);
    // The name of a file or resource that stays inside its folder: not empty (unless `emptyForNone`),
    // relative, without a ".." part or a NUL; refused with why otherwise.
    static bool ParseName(const std::string& text, EngineCore::String& name, bool emptyForNone = false);
    // A resource kind that has resources (ResourceKind), as a number.
    static bool ParseResourceKind(const std::string& text, uint8& kind);
    // The tag a resource file starts with: "RwX", "RwI" or "RwP".
    static bool ParseFileTag(const std::string& text, EngineCore::String& tag);
    // "A<separator>B" into its two sides, at the first separator.
    static bool Split(const std::string& text, char separator, std::string& left, std::string& right);

    // A word an option takes and the number it stands for.
    struct NamedValue
    {
        const char* pName;
        uint32 iValue;
    };
    // The number `name` stands for in `table`; false, refused with the words it takes, when it is none.
    template <size_t Count>
    static bool FindNamed(const NamedValue (&table)[Count], const std::string& name, uint32& value)
    {
        return FindNamed(table, Count, name, value);
    }
    static bool FindNamed(const NamedValue* table, size_t count, const std::string& name, uint32& value);

private:
    // The refusal of the option at `index` of what Collect gave, with the file and line it came from.
    static void PrintRefusal(const char* tool, size_t index, const std::string& option, const std::string* value);
    static bool ParseWhole(const std::string& text, int64 least, int64 most, int64& value);
    static bool ReadOptionFile(const std::string& path, std::vector<std::string>& arguments);
};
}
