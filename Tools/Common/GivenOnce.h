#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::Tools
{
// What a file holds once (a setting by its name, a chunk's texture slot, an option): given again, the
// last would win without a word, so the second is refused instead. Options listed as repeating add one
// more each time (a key, a child, a line); a part of the file (an object, a component) holds its own
// options once each, forgotten when the next part starts.
class GivenOnce
{
public:
    using Names = std::span<const char* const>;

    GivenOnce() = default;
    // `repeating`: the options taken any number of times. `part`: what holds the options not in
    // `whole` once ("the object"), named in the refusal; without it the file holds them all.
    explicit GivenOnce(Names repeating, const char* part = nullptr, Names whole = {})
        : aRepeating(repeating), aWhole(whole), pPart(part)
    {
    }

    // True the first time `key` comes; false after, refused with the value it was given first and
    // what holds one (`holder`, or as the key's option says).
    bool Take(const std::string& key, const std::string& value, const char* holder = nullptr);
    // Take(option) unless the option repeats.
    bool TakeOption(const std::string& option, const std::string& value);
    // A new part starts: the options of the last one may come again.
    void StartPart();

    // The line a usage ends with: which options repeat, the rest being refused given twice.
    static std::string DescribeRepeating(Names repeating, Names more = {});

    // Whether `option` is one of `names`.
    static bool Holds(Names names, const std::string& option);

private:

    // Kept in a vector: the descriptions that hold one are moved as bytes by the engine's arrays.
    std::vector<std::pair<std::string, std::string>> aGiven;
    Names aRepeating, aWhole;
    const char* pPart = nullptr;
};
}
