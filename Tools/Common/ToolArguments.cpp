/*
 * Gives command-line tools their shared argument handling: collecting arguments, parsing values,
 * reading input files and reporting failures. Parsers return false after Refuse has stored a
 * reason in one module-wide string, which stays until it is replaced or cleared, so it must be
 * cleared before an option whose failure is to be told apart from an unknown one. Collect also
 * records where each argument came from in a list parallel to the arguments, and PrintRefusal
 * looks it up by index.
 */
#include "Tools/Common/ToolArguments.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <charconv>
#include <cinttypes>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

namespace Quorin::Tools
{
namespace
{
// Holds the caller's pointer, not a copy, so the name given to PrintLogUnder must stay valid as
// long as anything is logged.
const char* sLogTool = "";
// One tool applies one option at a time, on one thread.
std::string sRefusal;
// Where each argument Collect gave came from: "FILE:LINE" for an @file's, empty for the command line's.
std::vector<std::string> aOrigins;

void PrintLine(uint32, const char* text) { std::fprintf(stderr, "%s: %s\n", sLogTool, text); }
}

void ToolArguments::PrintLogUnder(const char* tool)
{
    sLogTool = tool;
    EngineCore::Log::SetWarningCallback(&PrintLine);
    EngineCore::Log::SetErrorCallback(&PrintLine);
}

// The result is false in every case, so that a parser can end with `return Refuse(...)`. The text
// is built in a local buffer first, which lets an argument point into the old refusal, and is cut
// to 511 characters.
bool ToolArguments::Refuse(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    sRefusal = text;
    return false;
}

const std::string& ToolArguments::GetRefusal() { return sRefusal; }

void ToolArguments::ClearRefusal() { sRefusal.clear(); }

// A null `value` means the option was the last argument, and an empty refusal means that nothing
// recognised it. `index` is the option's place in the collected arguments, not in argv, since one
// option file may add many.
void ToolArguments::PrintRefusal(const char* tool, size_t index, const std::string& option, const std::string* value)
{
    const std::string origin = index < aOrigins.size() && !aOrigins[index].empty() ? aOrigins[index] + ": " : "";
    if (!value)
        std::fprintf(stderr, "%s: %soption '%s' has no value\n", tool, origin.c_str(), option.c_str());
    else if (sRefusal.empty())
        std::fprintf(stderr, "%s: %sunknown option '%s'\n", tool, origin.c_str(), option.c_str());
    else
        std::fprintf(stderr, "%s: %sbad option '%s %s': %s\n", tool, origin.c_str(), option.c_str(), value->c_str(), sRefusal.c_str());
}

bool ToolArguments::Collect(int argc, char** argv, int first, const char* tool, std::vector<std::string>& arguments)
{
    for (int i = first; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // At least one character must follow the '@', so a lone "@" passes through as an ordinary
        // argument.
        if (argument.size() < 2 || argument[0] != '@')
        {
            arguments.push_back(argument);
            // Growing the list adds an empty origin, which marks the argument as the command
            // line's and keeps both lists the same length.
            aOrigins.resize(arguments.size());
            continue;
        }
        if (!ReadOptionFile(argument.substr(1), arguments))
        {
            std::fprintf(stderr, "%s: %s\n", tool, sRefusal.c_str());
            return false;
        }
    }
    return true;
}

// Appends the file's lines as pairs of option and value. "--size 4" gives both at once, while
// "--size" alone waits for the next line that holds more than blanks or a comment. A '#' starts a
// comment anywhere in a line, so a value cannot contain one.
bool ToolArguments::ReadOptionFile(const std::string& path, std::vector<std::string>& arguments)
{
    std::string text;
    if (!ReadFileText(path, text))
        return false;
    // The pushes below add to both lists together, so the two must start at equal lengths.
    aOrigins.resize(arguments.size());
    std::istringstream file(text);
    std::string line;
    // An option alone on its line, waiting for its value on the next.
    bool waiting = false;
    for (uint32 number = 1; std::getline(file, line); ++number)
    {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        const std::string text = line.substr(first, last - first + 1);
        const std::string origin = path + ":" + std::to_string(number);
        // A line that is an option starts a pair: one waiting before it gets an empty value.
        const bool option = text.starts_with("--");
        if (waiting && option)
            arguments.push_back(""), aOrigins.push_back(aOrigins.back());
        // A waiting option takes the whole trimmed line, inner blanks included, so "two words"
        // stays one value.
        if (waiting && !option)
        {
            arguments.push_back(text), aOrigins.push_back(origin);
            waiting = false;
            continue;
        }
        const size_t space = text.find_first_of(" \t");
        arguments.push_back(text.substr(0, space)), aOrigins.push_back(origin);
        // Blanks after the option and nothing else: the author gave it an empty value.
        waiting = space == std::string::npos && line.find_first_of(" \t", first) == std::string::npos;
        // Trailing blanks were trimmed from `text`, so a blank found in it has a value after it
        // and the inner search cannot fail.
        if (space != std::string::npos)
            arguments.push_back(text.substr(text.find_first_not_of(" \t", space))), aOrigins.push_back(origin);
        else if (!waiting)
            arguments.push_back(""), aOrigins.push_back(origin);
    }
    // The last option of the file takes no value from the arguments after it.
    if (waiting)
        arguments.push_back(""), aOrigins.push_back(aOrigins.back());
    return true;
}

// Reads a whole number from `least` to `most` in C notation: "0x1F" is 31, "017" is 15, and a lone
// "0" stays decimal. `value` is written only on success.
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
        // A bare "0x" has nothing left after this step, which the `first == last` test below
        // refuses.
        first += hexadecimal ? 2 : 1;
    }
    uint64 magnitude = 0;
    // For an unsigned type from_chars takes no minus sign, so a second one, as in "--5", fails
    // here.
    const auto [end, error] = std::from_chars(first, last, magnitude, base);
    const int64 number = negative ? -int64(magnitude) : int64(magnitude);
    // The test of `negative` against `least` catches "-0", whose value 0 would otherwise pass a
    // range that starts at 0.
    if (first == last || end != last || error != std::errc() || magnitude > uint64(std::numeric_limits<int64>::max()) ||
        (negative && least >= 0) || number < least || number > most)
        return Refuse("'%s' is not a whole number from %" PRId64 " to %" PRId64, text.c_str(), least, most);
    value = number;
    return true;
}

namespace
{
enum class RealRead : uint8
{
    kRead,
    kNotANumber,
    // A number the type cannot hold, refused with why.
    kOutOfRange
};

// Reads the whole text as a finite number and tells a text that is no number from one out of
// range, so that a caller with limits of its own can keep the more exact refusal. The words "inf"
// and "nan" do parse, and are refused by the isfinite test.
template <typename Real>
RealRead ReadReal(const std::string& text, Real& value)
{
    Real number = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, number);
    if (!text.empty() && end == last && error == std::errc::result_out_of_range)
    {
        // Past what the type holds, nearer 0 or farther from it: written as 0 or the largest, it would
        // read as another number.
        long double wide = 0;
        // The wider type shows which way the number missed: for a float, "1e-60" comes out below 1
        // and is too small, and "1e60" comes out above 1 and is too large.
        std::from_chars(text.data(), last, wide);
        const char* type = sizeof(Real) == sizeof(float) ? "a float" : "a double";
        if (std::fabs(wide) < 1)
            ToolArguments::Refuse("'%s' is too small for %s, which holds nothing between 0 and %g (give 0 for none)", text.c_str(), type,
                                  double(std::numeric_limits<Real>::denorm_min()));
        else
            ToolArguments::Refuse("'%s' is too large for %s, which holds at most %g", text.c_str(), type, double(std::numeric_limits<Real>::max()));
        return RealRead::kOutOfRange;
    }
    if (text.empty() || end != last || error != std::errc() || !std::isfinite(number))
        return ToolArguments::Refuse("'%s' is not a finite number", text.c_str()), RealRead::kNotANumber;
    value = number;
    return RealRead::kRead;
}

template <typename Real>
bool ParseReal(const std::string& text, Real& value)
{
    return ReadReal(text, value) == RealRead::kRead;
}
}

bool ToolArguments::ParseNumber(const std::string& text, float& value) { return ParseReal(text, value); }

bool ToolArguments::ParseNumber(const std::string& text, float& value, float least, float most)
{
    float number = 0;
    const RealRead read = ReadReal(text, number);
    // A number too small or too large for the type keeps that reason.
    if (read == RealRead::kOutOfRange)
        return false;
    // Text that is no number gets its general refusal replaced by one that states the range.
    if (read != RealRead::kRead || number < least || number > most)
        return Refuse("'%s' is not a number from %g to %g", text.c_str(), double(least), double(most));
    value = number;
    return true;
}

bool ToolArguments::ParseNumber(const std::string& text, double& value) { return ParseReal(text, value); }

// Returns how many numbers were read, or 0 after a refusal. An empty text is refused by
// ParseNumber, so 0 never stands for an empty list. Numbers read before a bad one have already
// been stored in `values`.
uint32 ToolArguments::ParseNumbers(const std::string& text, char separator, float* values, uint32 most)
{
    uint32 count = 0;
    size_t from = 0;
    for (;;)
    {
        const size_t at = text.find(separator, from);
        // The test comes before the parse, so nothing is written at `values[most]`.
        if (count == most)
            return Refuse("'%s' holds more than %u numbers", text.c_str(), most), 0;
        if (!ParseNumber(text.substr(from, at == std::string::npos ? std::string::npos : at - from), values[count]))
            return 0;
        ++count;
        if (at == std::string::npos)
            return count;
        from = at + 1;
    }
}

bool ToolArguments::ParseExactNumbers(const std::string& text, char separator, float* values, uint32 count)
{
    const uint32 read = ParseNumbers(text, separator, values, count);
    if (read == count)
        return true;
    // A count of 0 means ParseNumbers has refused with a closer reason, which is kept. A short
    // list, such as "1,2" where three are wanted, is refused here.
    return read == 0 && !sRefusal.empty() ? false : Refuse("'%s' is not %u numbers separated by '%c'", text.c_str(), count, separator);
}

bool ToolArguments::ParseHexadecimal(const std::string& text, uint32& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    uint32 number = 0;
    const auto [end, error] = std::from_chars(first, last, number, 16);
    // With base 16 from_chars takes no prefix, so "0x1F" stops at the 'x' and is refused. The
    // length limit also refuses surplus leading zeros, as in "000000001".
    if (first == last || last - first > 8 || end != last || error != std::errc())
        return Refuse("'%s' is not 1 to 8 hexadecimal digits", text.c_str());
    value = number;
    return true;
}

bool ToolArguments::ParseColor(const std::string& text, uint32& color)
{
    // ParseHexadecimal accepts shorter texts, so "FF00" would pass without the length test. Its
    // own refusal is replaced by the one for colours.
    if (text.size() != 8 || !ParseHexadecimal(text, color))
        return Refuse("'%s' is not a colour RRGGBBAA (eight hexadecimal digits)", text.c_str());
    return true;
}

// The match is exact, case included. The list of words grows as the search goes, so that a miss
// can name every choice.
bool ToolArguments::FindNamed(const NamedValue* table, size_t count, const std::string& name, uint32& value)
{
    std::string words;
    for (size_t i = 0; i < count; ++i)
    {
        if (name == table[i].pName)
        {
            value = table[i].iValue;
            return true;
        }
        words += (i ? ", " : "") + std::string(table[i].pName);
    }
    return Refuse("'%s' is none of: %s", name.c_str(), words.c_str());
}

// Loops because read may return fewer bytes than asked for, and repeats a call that a signal
// interrupted. An end of file before `count` bytes is a failure. With a count of 0 nothing is
// read, so `data` may then be null.
bool ToolArguments::ReadWhole(int file, uint8* data, uint64 count)
{
    while (count > 0)
    {
        const ssize_t read = ::read(file, data, count);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        data += read;
        count -= uint64(read);
    }
    return true;
}

namespace
{
// The file at `path` into the room `grow(size)` makes (null when it cannot).
template <typename Grow>
bool ReadRegularFile(const std::string& path, uint64 most, Grow grow)
{
    uint64 size = 0;
    const EngineCore::FileDescriptor file(ToolArguments::OpenRegularFile(path, most, size));
    if (file.Get() < 0)
        return false;
    uint8* room = grow(size);
    uint8 past = 0;
    // The extra one-byte read must meet the end of the file: had the file grown since its size was
    // taken, it would return 1, and the file is refused rather than cut short. A null room is
    // accepted only for an empty file.
    const bool read = (room || size == 0) && ToolArguments::ReadWhole(file.Get(), room, size) && ::read(file.Get(), &past, 1) == 0;
    if (!read)
        ToolArguments::Refuse("cannot read '%s' whole (it changed while read, or memory ran out)", path.c_str());
    return read;
}
}

void ToolArguments::BeginSaves() { EngineCore::FileSaver::DeferFlushes(); }

// Closes what BeginSaves opened. The deferred flushes run here, so a save that seemed done can
// still fail at this point.
bool ToolArguments::EndSaves(const char* tool)
{
    if (EngineCore::FileSaver::FlushDeferred())
        return true;
    std::fprintf(stderr, "%s: cannot flush the files written to disk: %s\n", tool, std::strerror(errno));
    return false;
}

// Returns a descriptor that the caller must close, or -1 with the reason in the refusal. `size` is
// set only on success.
int ToolArguments::OpenRegularFile(const std::string& path, uint64 most, uint64& size)
{
    EngineCore::FileDescriptor file(EngineCore::FileUtils::OpenRegularFile(path.c_str()));
    struct stat status = {};
    if (file.Get() < 0 && errno == EINVAL)
        Refuse("'%s' is not a regular file", path.c_str());
    else if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0)
        Refuse("cannot read '%s': %s", path.c_str(), std::strerror(errno));
    else if (uint64(status.st_size) > most)
        Refuse("'%s' is larger than the %llu bytes a tool reads", path.c_str(), (unsigned long long)most);
    else
    {
        size = uint64(status.st_size);
        return file.Release();
    }
    return -1;
}

// Appends to `bytes` rather than replacing them. It prints its own failure under the tool's name,
// where ReadFileText leaves the reason in the refusal. The room is added before the read, so after
// a failure the array may hold bytes that do not come from the file.
bool ToolArguments::ReadFileBytes(const char* tool, const std::string& path, EngineCore::Array<uint8>& bytes, uint64 most)
{
    const uint32 first = bytes.GetCount();
    const bool read = ReadRegularFile(path, most, [&bytes, first](uint64 size) -> uint8* {
        // Array counts are 32-bit, so a larger size is turned down before the cast could shorten
        // it.
        return size <= std::numeric_limits<uint32>::max() && bytes.AddEmpty(uint32(size), false) != kNotFound ? bytes.GetData() + first : nullptr;
    });
    if (!read)
        std::fprintf(stderr, "%s: %s\n", tool, sRefusal.c_str());
    return read;
}

bool ToolArguments::ReadFileText(const std::string& path, std::string& text, uint64 most)
{
    text.clear();
    return ReadRegularFile(path, most, [&text](uint64 size) {
        text.resize(size_t(size));
        return reinterpret_cast<uint8*>(text.data());
    });
}

bool ToolArguments::CheckResourceName(const std::string& name)
{
    EngineCore::String checked;
    return ParseName(name, checked);
}

// Accepts a name that stays inside its folder and stores it only once it has passed. An empty text
// is refused unless `emptyForNone` lets it stand for no name.
bool ToolArguments::ParseName(const std::string& text, EngineCore::String& name, bool emptyForNone)
{
    if (text.empty())
        return emptyForNone ? (name.Empty(), true) : Refuse("a name cannot be empty");
    // The length check catches a NUL that the C string would hide.
    const EngineCore::String candidate(text.c_str());
    if (candidate.GetCharCount() != text.size() || !EngineCore::FileUtils::IsConfinedPath(candidate))
        return Refuse("'%s' leads out of its folder (absolute or with a '..' part)", text.c_str());
    name = candidate;
    return true;
}

bool ToolArguments::ParseResourceKind(const std::string& text, uint8& kind)
{
    uint8 number = 0;
    // Kinds run from 1 to kCount - 1, and kNoClass is refused on its own afterwards.
    if (!ParseNumber(text, number, uint8(1), uint8(EngineCore::ResourceKind::kCount - 1)))
        return false;
    if (number == EngineCore::ResourceKind::kNoClass)
        return Refuse("kind %u has no resources", number);
    kind = number;
    return true;
}

bool ToolArguments::ParseFileTag(const std::string& text, EngineCore::String& tag)
{
    static constexpr NamedValue kTags[] = {{"RwX", 3}, {"RwI", 2}, {"RwP", 1}};
    uint32 format = 0;
    // The number found goes unused: the lookup serves to prove that the text is a known tag.
    return FindNamed(kTags, text, format) && (tag = text.c_str(), true);
}

// Cuts at the first separator, so "3:a:b" gives "3" and "a:b", and either side may come out empty.
// `left` must not be the same string as `text`, which is read again after `left` is assigned.
bool ToolArguments::Split(const std::string& text, char separator, std::string& left, std::string& right)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
        return Refuse("'%s' has no '%c'", text.c_str(), separator);
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}
}
